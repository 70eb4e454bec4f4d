/*
 * Pastes a snippet, copies it to the clipboard or types it into another window, with its macros
 * expanded first. The three ways share one State, which PasteDesktop makes on first use and gives
 * the tab's current host and options before each action. Paste and type in also call the guard's
 * BeginPaste before the paster starts, and a paste can go on from the event loop after
 * PasteSnippet has returned.
 */
#include "snippets/SnippetPasting.h"

#include "core/clips/ClipData.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/snippets/ClipMacroEnvironment.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SnippetPaste.h"
#include "tabs/HistoryPasteHost.h"
#include "snippets/SNFrame.h"

#include <wx/log.h>

// Desktop keeps the address of plainText, guard wraps desktop and paster uses guard. Members are
// destroyed in reverse order, so keep this order or one could outlast what it points to.
struct SnippetPasting::State
{
    State() { desktop.SetPlainTextFilter(&plainText); }
    // CLIPTEXT reads the clipboard as plain text.
    MyPlaintTextFormatFilter plainText;
    HistoryPasteHost desktop;
    GuardedPasteHost guard{desktop};
    HistoryPaster paster{guard, PasteOptions{}};
};

SnippetPasting::SnippetPasting(SNFrame& tab, std::function<void()> resetFilter)
    : m_tab(tab), m_resetFilter(std::move(resetFilter))
{
}

SnippetPasting::~SnippetPasting() = default;

void SnippetPasting::BindCommands()
{
    m_tab.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PasteSnippet(m_tab.FocusedSnippet(false), false); }, sncmd::Paste);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopyFocused(); }, sncmd::Copy);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { TypeInFocused(); }, sncmd::TypeIn);
}

PasteHost& SnippetPasting::PasteDesktop()
{
    if (!m_state)
        m_state = std::make_shared<State>();
    m_state->desktop.SetTabHost(m_tab.HostIfAny());
    // Must follow SetTabHost: CurrentOptions reads the host's live options and gives plain
    // defaults without a host.
    m_state->paster.SetOptions(m_state->desktop.CurrentOptions());
    return m_state->guard;
}

void SnippetPasting::LeaveHost()
{
    if (!m_state)
        return;
    // Ends the paste while the host is still set; without one, the desktop's calls to the
    // clipboard listener do nothing.
    m_state->paster.Abandon();
    m_state->desktop.SetTabHost(nullptr);
}

bool SnippetPasting::IsPasteWaiting() const
{
    return m_state && m_state->paster.IsPasting();
}

MacroEnvironment SnippetPasting::MacroEnv()
{
    return ClipMacroEnvironment([this] { return m_tab.Host().CapturingHistory(); });
}

bool SnippetPasting::PasteSnippet(const SNDataPtr& item, bool fromClipMenu)
{
    if (!item || item->type == SNT_FOLDER)
        return false;
    // Called for its effect: m_state may be null before it and is used without a test below.
    PasteDesktop();
    const MCContentDataBasePtr clip = item->GetMCContentDataBase(MacroEnv());
    if (!clip || clip->IsEmpty())
        return false;
    m_state->guard.BeginPaste();
    // The paste ends on the event loop; the state outlives this tab only
    // as long as the paste holds it.
    std::weak_ptr<State> state = m_state;
    const bool ok = m_state->paster.PasteClips(clip, fromClipMenu, nullptr, {}, [state](bool) {
        if (const auto s = state.lock(); s && s->guard.KeystrokeWithheld())
            wxLogWarning(_("The snippet could not be put on the clipboard; nothing was pasted."));
    });
    if (!fromClipMenu && m_tab.Host().Live().CollapseTreeAfterPasting) {
        m_resetFilter();
    }
    // Covers only a write that has failed by now; a later failure shows up in the callback's
    // warning alone.
    return ok && !m_state->guard.KeystrokeWithheld();
}

void SnippetPasting::CopyFocused()
{
    const SNDataPtr item = m_tab.FocusedSnippet(false);
    if (!item)
        return;
    PasteHost& desktop = PasteDesktop();
    const MCContentDataBasePtr clip = item->GetMCContentDataBase(MacroEnv());
    if (!clip || clip->IsEmpty())
        return;
    desktop.CountCopyOrPaste(true);
    if (m_state->paster.Options().catchDataCopied == 0)
        desktop.SkipDuplicateTestOnce();
    if (!desktop.WriteClip(*clip, m_state->paster.Options().markerWhenCopying)) {
        wxLogWarning(_("The snippet could not be put on the clipboard."));
        return;
    }
    // Copying leaves capture on: the change notice is handled whenever it
    // comes, and nothing below depends on it.
    const LiveOptions& live = m_tab.Host().Live();
    if (live.CollapseTreeAfterPasting)
        m_resetFilter();
    // Done here because a copy does not run the paster, which gets hideWindowAfter with its
    // options for a paste.
    if (live.HideWindowAfter)
        m_tab.Host().HideMainWindow();
}

void SnippetPasting::TypeInFocused()
{
    const SNDataPtr item = m_tab.FocusedSnippet(false);
    if (!item)
        return;
    const std::optional<wxString> text = SnippetTypeInText(*item, MacroEnv());
    if (!text)
        return;
    PasteDesktop();
    m_state->guard.BeginPaste();
    m_state->paster.TypeInText(*text);
}
