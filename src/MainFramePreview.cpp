// The clip preview popup as the main window runs it.

#include "MainFrame.h"

#include "shell/MyTabFrameBase.h"

#include <wx/utils.h>

namespace {

// Null covers both a missing tab and a listOf hook that was not set; the callers take it as "no
// list to work with".
wxWindow* ListOf(const PreviewListAccess& access, MyTabFrameBase* tab)
{
    return tab && access.listOf ? access.listOf(tab) : nullptr;
}

} // namespace

// The timers stop before the popup hides, the frame's own and the one of each tab's list, so no
// pending tick acts on a popup that is being put away. The popup object is kept and reused.
void MainFrame::HidePreview()
{
    if (HoverTimer)
        HoverTimer->Stop();
    if (PreviewLists.stopHoverTimer)
        for (MyTabFrameBase* tab : Tabs)
            if (wxWindow* list = ListOf(PreviewLists, tab))
                PreviewLists.stopHoverTimer(list);
    if (Preview && Preview->IsShown())
        Preview->Hide();
}

void MainFrame::ShowPreviewTip(const ClipPreviewData& data, const PreviewPlacement& placement)
{
    wxWindow* list = nullptr;
    if (!placement.atPoint) {
        list = ListOf(PreviewLists, CurrentTab);
        // Leaving here, before anything is changed, keeps a popup that is already up and its hover
        // watch as they were.
        if (!list || !list->IsShownOnScreen())
            return;
    }
    if (HoverTimer)
        HoverTimer->Stop();
    if (!Preview)
        Preview = new PreviewTip(this);
    // RepositionPreviewTip and StartHoverPreviewTimer test this flag, so a popup placed at a point
    // is neither moved with the frame nor watched.
    PreviewHoverMode = !placement.atPoint;
    Preview->SetData(data);
    if (list)
        PlacePreviewBesideList(list);
    else
        Preview->Place(placement.point, PreviewAnchor());
}

void MainFrame::PlacePreviewBesideList(wxWindow* list)
{
    if (!Preview || !list)
        return;
    // With a frame at x = 100 and 400 wide, leftLimit is 98 and the popup is offered x = 501, one
    // pixel clear of the frame's right edge at 500.
    const wxRect frame = GetScreenRect();
    PreviewAnchor anchor;
    anchor.leftLimit = frame.x - 2;
    anchor.beside = true;
    const wxRect area = PreviewLists.textArea ? PreviewLists.textArea(list) : list->GetScreenRect();
    anchor.textArea = {area.x, area.y, area.width, area.height};
    Preview->Place(wxPoint(frame.x + frame.width + 1, frame.y), anchor);
}

// The settings are reloaded even while the popup is hidden, so its next showing uses them; the
// move happens only for a visible popup beside the list.
void MainFrame::RefreshPreviewTip()
{
    if (!Preview)
        return;
    Preview->LoadSettings();
    RepositionPreviewTip();
}

void MainFrame::RepositionPreviewTip()
{
    if (!IsInitialized || !PreviewHoverMode || !Preview || !Preview->IsShown() || !IsShownOnScreen() ||
        IsIconized() || ModalRunning())
        return;
    wxWindow* list = ListOf(PreviewLists, CurrentTab);
    if (list && list->IsShownOnScreen())
        PlacePreviewBesideList(list);
}

void MainFrame::StartHoverPreviewTimer()
{
    if (!Preview || !Preview->IsShown() || !PreviewHoverMode)
        return;
    // Timer and binding are made together, once. Binding again at each start would run the handler
    // several times per tick.
    if (!HoverTimer) {
        HoverTimer = std::make_unique<wxTimer>(this);
        Bind(wxEVT_TIMER, &MainFrame::OnTimerHoverPreview, this, HoverTimer->GetId());
    }
    HoverTimer->Start(100);
}

// Collects what the pointer is over and leaves the verdict to DecideHoverWatch. The timer repeats
// every 100 ms, so Keep has nothing to do.
void MainFrame::OnTimerHoverPreview(wxTimerEvent&)
{
    const LiveOptions& live = Options.Live;
    wxWindow* list = ListOf(PreviewLists, CurrentTab);
    const bool active_ = IsInitialized && CurrentTab && live.ShowTooltipInMainWindow && live.ShowTooltipOnHover &&
                         Preview && Preview->IsShown() && IsShownOnScreen() && !IsIconized() && IsEnabled() &&
                         !ModalRunning() && IsActive();
    const wxPoint pointer = wxGetMousePosition();
    const bool tracking = list && PreviewLists.tracksHover && PreviewLists.tracksHover(list);
    const bool overPopup = Preview && Preview->GetScreenRect().Contains(pointer);
    bool overRow = false;
    if (list) {
        const wxPoint client = list->ScreenToClient(pointer);
        // The row hook is asked only for points inside the client area, in the list's own
        // coordinates.
        overRow = wxRect(list->GetClientSize()).Contains(client) && PreviewLists.hasRowAt &&
                  PreviewLists.hasRowAt(list, client);
    }
    switch (DecideHoverWatch(active_, tracking, overPopup, overRow)) {
    case HoverWatchStep::Keep:
        return;
    case HoverWatchStep::Stop:
        HoverTimer->Stop();
        return;
    case HoverWatchStep::End:
        HoverTimer->Stop();
        if (list && PreviewLists.stopHoverTimer)
            PreviewLists.stopHoverTimer(list);
        CurrentTab->ShowTooltipForCurrentItem();
        return;
    }
}
