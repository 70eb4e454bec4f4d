// Pasting, copying and typing snippets. The paste goes through the history
// tab's engine (it waits for the target to read the clipboard by running
// the event loop, then puts the kept contents back), behind a guard that
// sends no keystroke after a failed write and waits for held modifiers at
// most five seconds.

#include "snippets/SNFrame.h"

#include "core/ClipData.h"
#include "core/FormatFilter.h"
#include "core/LiveOptions.h"
#include "core/snippets/ClipMacroEnvironment.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SnippetPaste.h"
#include "tabs/HistoryPasteHost.h"
#include "snippets/SNTreeCtrl.h"

#include <wx/log.h>

struct SNFramePasteState
{
    SNFramePasteState() { desktop.SetPlainTextFilter(&plainText); }
    // CLIPTEXT reads the clipboard as plain text.
    MyPlaintTextFormatFilter plainText;
    HistoryPasteHost desktop;
    GuardedPasteHost guard{desktop};
    HistoryPaster paster{guard, PasteOptions{}};
};

PasteHost& SNFrame::PasteDesktop()
{
    if (!m_pasteState)
        m_pasteState = std::make_shared<SNFramePasteState>();
    m_pasteState->desktop.SetTabHost(HostIfAny());
    m_pasteState->paster.SetOptions(m_pasteState->desktop.CurrentOptions());
    return m_pasteState->guard;
}

bool SNFrame::IsPasteWaiting() const
{
    return m_pasteState && m_pasteState->paster.IsPasting();
}

MacroEnvironment SNFrame::MacroEnv()
{
    return ClipMacroEnvironment([this] { return Host().CapturingHistory(); });
}

SNDataPtr SNFrame::FocusedSnippet(bool allowFolder)
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
    if (!d || !m_provider || !m_provider->IsOpen() || (!allowFolder && d->type == SNT_FOLDER))
        return nullptr;
    // The row may be gone from the store (deleted elsewhere): checked, not assumed.
    return m_provider->HasSnippet(d->id) ? m_provider->GetSnippetData(d->id) : nullptr;
}

bool SNFrame::PasteSnippet(const SNDataPtr& item, bool fromClipMenu)
{
    if (!item || item->type == SNT_FOLDER)
        return false;
    PasteDesktop();
    const MCContentDataBasePtr clip = item->GetMCContentDataBase(MacroEnv());
    if (!clip || clip->IsEmpty())
        return false;
    m_pasteState->guard.BeginPaste();
    // The paste ends on the event loop; the state outlives this tab only
    // as long as the paste holds it.
    std::weak_ptr<SNFramePasteState> state = m_pasteState;
    const bool ok = m_pasteState->paster.PasteClips(clip, fromClipMenu, nullptr, {}, [state](bool) {
        if (const auto s = state.lock(); s && s->guard.KeystrokeWithheld())
            wxLogWarning(_("The snippet could not be put on the clipboard; nothing was pasted."));
    });
    if (!fromClipMenu && Host().Live().CollapseTreeAfterPasting) {
        wxCommandEvent reset(wxEVT_MENU, sncmd::ResetFilter);
        OnResetFilterClick(reset);
    }
    return ok && !m_pasteState->guard.KeystrokeWithheld();
}

void SNFrame::OnPasteClick(wxCommandEvent&)
{
    PasteSnippet(FocusedSnippet(false), false);
}

void SNFrame::OnCopyClick(wxCommandEvent&)
{
    const SNDataPtr item = FocusedSnippet(false);
    if (!item)
        return;
    PasteHost& desktop = PasteDesktop();
    const MCContentDataBasePtr clip = item->GetMCContentDataBase(MacroEnv());
    if (!clip || clip->IsEmpty())
        return;
    desktop.CountCopyOrPaste(true);
    if (m_pasteState->paster.Options().catchDataCopied == 0)
        desktop.SkipDuplicateTestOnce();
    if (!desktop.WriteClip(*clip, m_pasteState->paster.Options().markerWhenCopying)) {
        wxLogWarning(_("The snippet could not be put on the clipboard."));
        return;
    }
    // Copying leaves capture on: the change notice is handled whenever it
    // comes, and nothing below depends on it.
    const LiveOptions& live = Host().Live();
    if (live.CollapseTreeAfterPasting) {
        wxCommandEvent reset(wxEVT_MENU, sncmd::ResetFilter);
        OnResetFilterClick(reset);
    }
    if (live.HideWindowAfter)
        Host().HideMainWindow();
}

void SNFrame::OnTypeInClick(wxCommandEvent&)
{
    const SNDataPtr item = FocusedSnippet(false);
    if (!item)
        return;
    const std::optional<wxString> text = SnippetTypeInText(*item, MacroEnv());
    if (!text)
        return;
    PasteHost& desktop = PasteDesktop();
    desktop.CountCopyOrPaste(false);
    desktop.HidePreview();
    desktop.HideMainWindow();
    m_pasteState->guard.BeginPaste();
    const bool showAfter = !Host().Live().HideWindowAfter;
    wxWeakRef<SNFrame> self(this);
    // Keys typed while the user still holds one would come out as shortcuts.
    // The wait belongs to the paste state, which drops it when it goes.
    m_pasteState->paster.AfterModifiersUp([&desktop] { return desktop.ModifiersDown(false); },
                                          [&desktop, self, text = *text, showAfter] {
                                              desktop.TypeText(text, [self, showAfter] {
                                                  if (self && showAfter)
                                                      self->Host().ShowMainWindow();
                                              });
                                          });
}
