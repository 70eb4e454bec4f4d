/*
 * Carries out the paste, copy and type-in commands of a history tab. One clip goes straight to the
 * paster; two or more rows go through StartJoin, which reads their texts on a thread and comes
 * back to the event loop in OnJoinDone to paste or copy the result. Paster() builds the engine at
 * its first call and brings its store, filter, host and options up to date, so the engine is
 * reached through it before a command. m_joinJob holds the one join that still counts, and
 * m_joinPastes says what to do with it.
 */
#include "history/HistoryPasting.h"

#include "core/clips/FormatFilter.h"
#include "core/history/HistoryCommands.h"
#include "core/history/ClipTextJoin.h"
#include "core/history/MyDataProvider.h"
#include "core/options/LiveOptions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "tabs/HistoryPasteHost.h"
#include "kit/NoticeBar.h"

#include <wx/weakref.h>

// The order matters: the paster is built with the host, so the host comes first and, as members go
// in reverse, is destroyed last.
struct HistoryPasting::State
{
    HistoryPasteHost host;
    HistoryPaster paster{host, PasteOptions()};
};

// The store and the filter arrive as references to the tab's own unique_ptrs and are kept that
// way, so a database load that swaps them is seen here. The tab must outlive this object.
HistoryPasting::HistoryPasting(CHFrame& tab, CHTreeCtrl* const& list, HistorySearch* const& search,
                               const std::unique_ptr<MyDataProvider>& provider,
                               const std::unique_ptr<MyPlaintTextFormatFilter>& plainFilter)
    : m_tab(tab), m_tree(list), m_searchEngine(search), m_provider(provider), m_plainFilter(plainFilter)
{
}

// Defaulted below the definition of State, where the state can be deleted as a complete type.
HistoryPasting::~HistoryPasting() = default;

// The paster gives up its work while the host is still set; after that the paste host finds null
// and leaves the window alone. A later Paster() call would take the tab's host again.
void HistoryPasting::LeaveHost()
{
    if (!m_state)
        return;
    m_state->paster.Abandon();
    m_state->host.SetTabHost(nullptr);
}

HistoryPaster& HistoryPasting::Paster()
{
    if (!m_state) {
        m_state = std::make_unique<State>();
        State* state = m_state.get();
        // The raw pointer holds, as the callback is stored inside the very state it points to.
        state->host.OnDelayedPaste = [state] { state->paster.OnDelayedPasteTimer(); };
        state->host.OnSkipDuplicateTestOnce = [this] { m_tab.SkipDuplicateTestOnce = true; };
        state->host.OnNotice = [this](const wxString& message) {
            m_tab.GetNoticeBar()->ShowMessage(message, wxICON_WARNING);
            m_tab.Layout();
        };
    }
    // The store is replaced by every database load and the options change
    // with the options dialog: take both as they are now.
    m_state->host.SetProvider(m_provider.get());
    m_state->host.SetPlainTextFilter(m_plainFilter.get());
    m_state->host.SetTabHost(m_tab.HostIfAny());
    m_state->paster.SetOptions(m_state->host.CurrentOptions());
    return m_state->paster;
}

// The tab keeps the anchor and the step between key presses. They are lent to the paster for one
// call and read back after it, so the next press goes on from the clip reached here.
void HistoryPasting::QuickPaste(bool next, bool plain)
{
    HistoryPaster& paster = Paster();
    paster.SetQuickPasteState(m_tab.quickPasteId, m_tab.quickPasteStep);
    paster.QuickPaste(next, plain, m_tab.IsDatabaseOpen());
    m_tab.quickPasteId = paster.QuickPasteAnchor();
    m_tab.quickPasteStep = paster.QuickPasteStep();
}

void HistoryPasting::PasteClipboardAsPlainText()
{
    Paster().PasteClipboardAsPlainText();
}

// ---- The list's paste, copy and type-in commands --------------------------

namespace {

std::vector<PasteRow> SelectedPasteRows(CHTreeCtrl& list, const std::vector<int32_t>& ids)
{
    std::vector<PasteRow> rows;
    rows.reserve(ids.size());
    for (int32_t id : ids)
        rows.push_back(PasteRow{id, list.GetMyItemType(list.FindItemById(id))});
    return rows;
}

// 0 stands for no focused row; CopySelection copies nothing then.
int FocusedClipId(CHTreeCtrl& list)
{
    const wxTreeItemId focused = list.GetFocusedItem();
    return focused.IsOk() ? list.GetMyItemId(focused) : 0;
}

} // namespace

void HistoryPasting::BindCommands()
{
    // Nothing is pasted or copied from a list that a search is about to
    // replace.
    const auto idle = [this] { return !m_searchEngine->IsBusy(); };
    m_tab.Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) PasteSelection(false); }, historycmd::Paste);
    m_tab.Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) PasteSelection(true); }, historycmd::PastePlain);
    m_tab.Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) CopySelection(false); }, historycmd::Copy);
    m_tab.Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) CopySelection(true); }, historycmd::CopyPlain);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { TypeInFocused(); }, historycmd::TypeIn);
}

// `paste` chooses between pasting and copying once the text is there. The rows are read in the
// background where the store can do it, otherwise before this returns.
void HistoryPasting::StartJoin(bool paste, std::vector<PasteRow> rows)
{
    // A newer copy or paste replaces one still reading.
    m_joinJob.reset();
    JoinOptions join;
    join.reverse = m_tree->NewestAtTop();
    m_joinJob = m_provider->StartJoinTexts(rows, join);
    if (!m_joinJob) {
        // A database in memory has no second connection: read it here, a
        // batch of rows a query.
        std::vector<int> highlight;
        // Paster() has to run before the join: it creates m_state and gives the host the current
        // store, from which the host loads the texts.
        HistoryPaster& paster = Paster();
        const wxString text = JoinSelectedClipTexts(rows, join, m_state->host);
        const MCContentDataBasePtr clip = MakeTextClip(text);
        // An empty text is passed to the paste as null, while a copy still gets a clip with empty
        // text.
        if (paste)
            paster.PasteJoinedClip(text.empty() ? nullptr : clip, rows, HighlightWhenPasted());
        else if (paster.CopyJoinedClip(clip, rows, &highlight))
            HighlightPastedItems(highlight);
        return;
    }
    m_joinPastes = paste;
    // The thread posts its end; no polling while it reads.
    ClipTextJoinJob* job = m_joinJob.get();
    job->OnDone([this, job] {
        // The end is reported from the thread, so the work moves to the event loop. The pointer is
        // only compared, never followed, as the job may be gone: if join A was replaced by B, A's
        // late event finds B in m_joinJob and does nothing.
        m_tab.CallAfter([this, job] {
            if (m_joinJob.get() == job)
                OnJoinDone();
        });
    });
}

void HistoryPasting::OnJoinDone()
{
    if (!m_joinJob || !m_joinJob->IsDone())
        return;
    // The job leaves the member before the paste starts. Pasting can run events, and a new join
    // begun then would otherwise delete the job whose rows are in use here.
    const std::unique_ptr<ClipTextJoinJob> job = std::move(m_joinJob);
    // The database may have been closed while the thread was reading; the result is dropped then.
    if (!job->Succeeded() || !m_provider || !m_tab.IsDatabaseOpen())
        return;
    const MCContentDataBasePtr clip = job->TakeClip();
    std::vector<int> highlight;
    HistoryPaster& paster = Paster();
    if (m_joinPastes)
        paster.PasteJoinedClip(clip, job->Rows(), HighlightWhenPasted());
    else if (paster.CopyJoinedClip(clip ? clip : MakeTextClip(wxString()), job->Rows(), &highlight))
        HighlightPastedItems(highlight);
}

// Gives the paster a callback for the pasted ids. `this` is touched only while the tab lives, so
// this object has to last as long as its tab.
std::function<void(const std::vector<int>&)> HistoryPasting::HighlightWhenPasted()
{
    // The paste ends on the event loop, maybe after this tab went.
    wxWeakRef<CHFrame> self(&m_tab);
    return [self, this](const std::vector<int>& ids) {
        if (self)
            HighlightPastedItems(ids);
    };
}

bool HistoryPasting::IsPasting() const
{
    return m_state && m_state->paster.IsPasting();
}

// With two or more rows, true means that the join was started, not that something was pasted.
// `asPlainText` counts only for a single clip, since joined text is plain anyway.
bool HistoryPasting::PasteSelection(bool asPlainText)
{
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return false;
    std::vector<PasteRow> selected = SelectedPasteRows(*m_tree, m_tab.SelectedClipIds());
    if (selected.size() >= 2) {
        StartJoin(true, std::move(selected));
        return true;
    }
    return Paster().PasteSelection(selected, FocusedClipId(*m_tree), m_tree->NewestAtTop(),
                                   asPlainText, HighlightWhenPasted());
}

bool HistoryPasting::CopyItemToClipboard(int id, bool asPlainText)
{
    if (!m_provider || !m_tab.IsDatabaseOpen())
        return false;
    // The id -1 stands for the selected rows; with another id the row list stays empty and the id
    // alone decides.
    const std::vector<PasteRow> selected =
        id == -1 ? SelectedPasteRows(*m_tree, m_tab.SelectedClipIds()) : std::vector<PasteRow>();
    std::vector<int> highlight;
    const bool ok = Paster().CopyItemToClipboard(id, selected, m_tree->NewestAtTop(), asPlainText, &highlight);
    HighlightPastedItems(highlight);
    return ok;
}

void HistoryPasting::CopySelection(bool asPlainText)
{
    wxArrayTreeItemIds rows;
    // Below two selected rows the focused row is copied, even if it is not the selected one.
    // Without a focused row the method ends here and the window stays visible.
    if (m_tree->GetSelections(rows) < 2) {
        const int id = FocusedClipId(*m_tree);
        if (id == 0)
            return;
        CopyItemToClipboard(id, asPlainText);
    } else {
        // The joined text is plain already.
        StartJoin(false, SelectedPasteRows(*m_tree, m_tab.SelectedClipIds()));
    }
    // A joined copy may still be reading at this point; the window is hidden without waiting for
    // it.
    if (Paster().Options().hideWindowAfter)
        m_tab.Host().HideMainWindow();
}

// Types the focused clip only, however many rows are selected. False means that there was no open
// store or focused row, or that the paster refused.
bool HistoryPasting::TypeInFocused()
{
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!m_provider || !m_tab.IsDatabaseOpen() || !focused.IsOk())
        return false;
    const int id = m_tree->GetMyItemId(focused);
    if (!Paster().TypeIn(id, m_tree->GetMyItemType(focused)))
        return false;
    if (Paster().Options().highlightStyle != 0)
        HighlightPastedItems({id});
    return true;
}

// Marks rows in addition to those already marked. Style 0 turns this off, and ids whose row has
// left the list since the paste began are passed over.
void HistoryPasting::HighlightPastedItems(const std::vector<int>& ids)
{
    if (ids.empty() || m_tab.Host().Live().PastedItemsHighlightStyle == 0)
        return;
    for (int id : ids) {
        const wxTreeItemId row = m_tree->FindItemById(id);
        if (row.IsOk())
            m_tree->SetHighlighted(row, true);
    }
}
