// The history tab's paste engine as the main window's hotkeys reach it
// (the quick paste of the previous or next clip and the plain-text paste of
// the clipboard) and as the list's commands reach it (paste, copy and type
// in the selected clips).

#include "history/CHFrame.h"

#include "core/FormatFilter.h"
#include "core/history/ClipTextJoin.h"
#include "core/MyDataProvider.h"
#include "core/LiveOptions.h"
#include "history/CHTreeCtrl.h"
#include "tabs/HistoryPasteHost.h"
#include "kit/NoticeBar.h"

#include <wx/weakref.h>

struct CHFramePasteState
{
    HistoryPasteHost host;
    HistoryPaster paster{host, PasteOptions()};
};

HistoryPaster& CHFrame::Paster()
{
    if (!m_pasteState) {
        m_pasteState = std::make_shared<CHFramePasteState>();
        CHFramePasteState* state = m_pasteState.get();
        state->host.OnDelayedPaste = [state] { state->paster.OnDelayedPasteTimer(); };
        state->host.OnSkipDuplicateTestOnce = [this] { SkipDuplicateTestOnce = true; };
        state->host.OnNotice = [this](const wxString& message) {
            m_notice->ShowMessage(message, wxICON_WARNING);
            Layout();
        };
    }
    // The store is replaced by every database load and the options change
    // with the options dialog: take both as they are now.
    m_pasteState->host.SetProvider(m_provider.get());
    m_pasteState->host.SetPlainTextFilter(m_plainFilter.get());
    m_pasteState->host.SetTabHost(HostIfAny());
    m_pasteState->paster.SetOptions(m_pasteState->host.CurrentOptions());
    return m_pasteState->paster;
}

void CHFrame::QuickPaste(bool next, bool plain)
{
    HistoryPaster& paster = Paster();
    paster.SetQuickPasteState(quickPasteId, quickPasteStep);
    paster.QuickPaste(next, plain, IsDatabaseOpen());
    quickPasteId = paster.QuickPasteAnchor();
    quickPasteStep = paster.QuickPasteStep();
}

void CHFrame::PasteClipboardAsPlainText()
{
    if (plainPasteRunning)
        return;
    plainPasteRunning = true;
    Paster().PasteClipboardAsPlainText();
    plainPasteRunning = false;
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

int FocusedClipId(CHTreeCtrl& list)
{
    const wxTreeItemId focused = list.GetFocusedItem();
    return focused.IsOk() ? list.GetMyItemId(focused) : 0;
}

} // namespace

void CHFrame::BindPasteCommands()
{
    // Nothing is pasted or copied from a list that a search is about to
    // replace.
    const auto idle = [this] { return !m_searchEngine->IsBusy(); };
    Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) PasteSelection(false); }, historycmd::Paste);
    Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) PasteSelection(true); }, historycmd::PastePlain);
    Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) CopySelection(false); }, historycmd::Copy);
    Bind(wxEVT_MENU, [this, idle](wxCommandEvent&) { if (idle()) CopySelection(true); }, historycmd::CopyPlain);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { TypeInFocused(); }, historycmd::TypeIn);
}

void CHFrame::StartJoin(bool paste, std::vector<PasteRow> rows)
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
        HistoryPaster& paster = Paster();
        const wxString text = JoinSelectedClipTexts(rows, join, m_pasteState->host);
        const MCContentDataBasePtr clip = MakeTextClip(text);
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
        CallAfter([this, job] {
            if (m_joinJob.get() == job)
                OnJoinDone();
        });
    });
}

void CHFrame::OnJoinDone()
{
    if (!m_joinJob || !m_joinJob->IsDone())
        return;
    const std::unique_ptr<ClipTextJoinJob> job = std::move(m_joinJob);
    if (!job->Succeeded() || !m_provider || !IsDatabaseOpen())
        return;
    const MCContentDataBasePtr clip = job->TakeClip();
    std::vector<int> highlight;
    HistoryPaster& paster = Paster();
    if (m_joinPastes)
        paster.PasteJoinedClip(clip, job->Rows(), HighlightWhenPasted());
    else if (paster.CopyJoinedClip(clip ? clip : MakeTextClip(wxString()), job->Rows(), &highlight))
        HighlightPastedItems(highlight);
}

std::function<void(const std::vector<int>&)> CHFrame::HighlightWhenPasted()
{
    // The paste ends on the event loop, maybe after this tab went.
    wxWeakRef<CHFrame> self(this);
    return [self](const std::vector<int>& ids) {
        if (self)
            self->HighlightPastedItems(ids);
    };
}

bool CHFrame::IsPasting() const
{
    return m_pasteState && m_pasteState->paster.IsPasting();
}

bool CHFrame::PasteSelection(bool asPlainText)
{
    if (!m_provider || !IsDatabaseOpen())
        return false;
    std::vector<PasteRow> selected = SelectedPasteRows(*m_tree, SelectedClipIds());
    if (selected.size() >= 2) {
        StartJoin(true, std::move(selected));
        return true;
    }
    return Paster().PasteSelection(selected, FocusedClipId(*m_tree), m_tree->NewestAtTop(), asPlainText,
                                   HighlightWhenPasted());
}

bool CHFrame::CopyItemToClipboard(int id, bool asPlainText)
{
    if (!m_provider || !IsDatabaseOpen())
        return false;
    const std::vector<PasteRow> selected =
        id == -1 ? SelectedPasteRows(*m_tree, SelectedClipIds()) : std::vector<PasteRow>();
    std::vector<int> highlight;
    const bool ok = Paster().CopyItemToClipboard(id, selected, m_tree->NewestAtTop(), asPlainText, &highlight);
    HighlightPastedItems(highlight);
    return ok;
}

void CHFrame::CopySelection(bool asPlainText)
{
    wxArrayTreeItemIds rows;
    if (m_tree->GetSelections(rows) < 2) {
        const int id = FocusedClipId(*m_tree);
        if (id == 0)
            return;
        CopyItemToClipboard(id, asPlainText);
    } else {
        // The joined text is plain already.
        StartJoin(false, SelectedPasteRows(*m_tree, SelectedClipIds()));
    }
    if (Paster().Options().hideWindowAfter)
        Host().HideMainWindow();
}

bool CHFrame::TypeInFocused()
{
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (!m_provider || !IsDatabaseOpen() || !focused.IsOk())
        return false;
    const int id = m_tree->GetMyItemId(focused);
    if (!Paster().TypeIn(id, m_tree->GetMyItemType(focused)))
        return false;
    if (Paster().Options().highlightStyle != 0)
        HighlightPastedItems({id});
    return true;
}

void CHFrame::HighlightPastedItems(const std::vector<int>& ids)
{
    if (ids.empty() || Host().Live().PastedItemsHighlightStyle == 0)
        return;
    for (int id : ids) {
        const wxTreeItemId row = m_tree->FindItemById(id);
        if (row.IsOk())
            m_tree->SetHighlighted(row, true);
    }
}
