// The history tab's paste engine as the main window's hotkeys reach it:
// the quick paste of the previous or next clip and the plain-text paste of
// the clipboard.

#include "history/CHFrame.h"

#include "core/FormatFilter.h"
#include "core/MyDataProvider.h"
#include "history/HistoryPasteHost.h"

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
    }
    // The store is replaced by every database load and the options change
    // with the options dialog: take both as they are now.
    m_pasteState->host.SetProvider(m_provider.get());
    m_pasteState->host.SetPlainTextFilter(m_plainFilter.get());
    m_pasteState->paster.SetOptions(HistoryPasteHost::CurrentOptions());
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
