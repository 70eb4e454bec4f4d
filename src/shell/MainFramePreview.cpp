// The clip preview popup as the main window runs it.

#include "shell/MainFrame.h"

#include "kit/MyTreeBase.h"
#include "shell/MyTabFrameBase.h"

#include <wx/utils.h>

namespace {

// A callback set in the access struct replaces the tab's own tree, here and in the helpers below.
// Null for no tab, so callers test the result before using it.
wxWindow* ListOf(const PreviewListAccess& access, MyTabFrameBase* tab)
{
    if (!tab)
        return nullptr;
    return access.listOf ? access.listOf(tab) : tab->GetTree();
}

wxRect TextAreaOf(const PreviewListAccess& access, wxWindow* list)
{
    if (access.textArea)
        return access.textArea(list);
    if (auto* tree = dynamic_cast<MyTreeBase*>(list))
        return tree->GetTextAreaRect();
    // A list that is no MyTreeBase has no known text area, so its whole screen rectangle counts.
    return list->GetScreenRect();
}

void StopHoverOf(const PreviewListAccess& access, wxWindow* list)
{
    if (access.stopHoverTimer)
        access.stopHoverTimer(list);
    else if (auto* tree = dynamic_cast<MyTreeBase*>(list))
        tree->StopHoverTimer();
}

bool TracksHover(const PreviewListAccess& access, wxWindow* list)
{
    if (access.tracksHover)
        return access.tracksHover(list);
    const auto* tree = dynamic_cast<MyTreeBase*>(list);
    // An empty hover rectangle means that no row is being tracked.
    return tree && tree->GetHoverRect().width > 0 && tree->GetHoverRect().height > 0;
}

bool HasRowAt(const PreviewListAccess& access, wxWindow* list, const wxPoint& client)
{
    if (access.hasRowAt)
        return access.hasRowAt(list, client);
    const auto* tree = dynamic_cast<MyTreeBase*>(list);
    return tree && tree->HitTest(client).IsOk();
}

} // namespace

void MainFrame::HidePreview()
{
    if (HoverTimer)
        HoverTimer->Stop();
    // Hover timers run per list, so those of the other tabs are stopped too, or one could still
    // fire after the popup has gone.
    for (MyTabFrameBase* tab : Tabs)
        if (wxWindow* list = ListOf(PreviewLists, tab))
            StopHoverOf(PreviewLists, list);
    if (Preview && Preview->IsShown())
        Preview->Hide();
}

void MainFrame::ShowPreviewTip(const ClipPreviewData& data, const PreviewPlacement& placement)
{
    wxWindow* list = nullptr;
    if (!placement.atPoint) {
        list = ListOf(PreviewLists, CurrentTab);
        // Leaves before anything is touched: a popup already up and its watch stay as they are.
        if (!list || !list->IsShownOnScreen())
            return;
    }
    if (HoverTimer)
        HoverTimer->Stop();
    if (!Preview)
        Preview = new PreviewTip(this);
    // Remembered for later calls: a popup placed at a point is neither moved by
    // RepositionPreviewTip nor watched by the hover timer.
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
    const wxRect frame = GetScreenRect();
    PreviewAnchor anchor;
    // For a frame at x 100, y 50 and 800 wide, the limit is 98 and the popup is placed from (901,
    // 50), one pixel past the right edge.
    anchor.leftLimit = frame.x - 2;
    anchor.beside = true;
    const wxRect area = TextAreaOf(PreviewLists, list);
    anchor.textArea = {area.x, area.y, area.width, area.height};
    Preview->Place(wxPoint(frame.x + frame.width + 1, frame.y), anchor);
}

void MainFrame::RefreshPreviewTip()
{
    if (!Preview)
        return;
    // Settings are loaded even while the popup is hidden; only the move that follows needs it on
    // screen.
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
    // Created and bound once, then reused: a second Bind would run the handler twice per tick.
    if (!HoverTimer) {
        HoverTimer = std::make_unique<wxTimer>(this);
        Bind(wxEVT_TIMER, &MainFrame::OnTimerHoverPreview, this, HoverTimer->GetId());
    }
    // Repeats every 100 ms until the handler or one of the methods above stops it.
    HoverTimer->Start(100);
}

void MainFrame::OnTimerHoverPreview(wxTimerEvent&)
{
    const LiveOptions& live = Options.Live;
    wxWindow* list = ListOf(PreviewLists, CurrentTab);
    const bool active_ = IsInitialized && CurrentTab && live.ShowTooltipInMainWindow && live.ShowTooltipOnHover &&
                         Preview && Preview->IsShown() && IsShownOnScreen() && !IsIconized() && IsEnabled() &&
                         !ModalRunning() && IsActive();
    const wxPoint pointer = wxGetMousePosition();
    const bool tracking = list && TracksHover(PreviewLists, list);
    const bool overPopup = Preview && Preview->GetScreenRect().Contains(pointer);
    bool overRow = false;
    if (list) {
        const wxPoint client = list->ScreenToClient(pointer);
        // The row test runs only for a pointer inside the client area, and takes list coordinates,
        // not screen ones.
        overRow = wxRect(list->GetClientSize()).Contains(client) && HasRowAt(PreviewLists, list, client);
    }
    switch (DecideHoverWatch(active_, tracking, overPopup, overRow)) {
    case HoverWatchStep::Keep:
        return;
    case HoverWatchStep::Stop:
        HoverTimer->Stop();
        return;
    case HoverWatchStep::End:
        // The watch and the list's own hover timer end first; then the popup goes back from the
        // hovered row to the current item.
        HoverTimer->Stop();
        if (list)
            StopHoverOf(PreviewLists, list);
        CurrentTab->ShowTooltipForCurrentItem();
        return;
    }
}
