/*
 * Shows a clip's preview in one reused popup, either at a given point or beside the current tab's
 * list, and keeps it in step with the main window. Show fills and places the popup, moves and
 * resizes lead to Reposition, and deactivation leads to Hide. While a hover preview is up, a timer
 * polls the pointer and DecideHoverWatch says whether to go on, stop, or hand over to the current
 * tab. The helpers at the top ask the list through PreviewListAccess first and fall back to the
 * tab's tree.
 */
#include "shell/PreviewController.h"

#include "core/options/LiveOptions.h"
#include "kit/MyTreeBase.h"
#include "tabs/MyTabFrameBase.h"

#include <wx/toplevel.h>
#include <wx/utils.h>

namespace {

wxWindow* ListOf(const PreviewListAccess& access, MyTabFrameBase* tab)
{
    // Checked before the override, so access.listOf is not called with a null tab.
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
    // A list that is no MyTreeBase counts as text area in full.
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
    // An empty hover rectangle means that the tree tracks no row.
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

PreviewController::PreviewController(wxTopLevelWindow& window, Frame frame)
    : m_window(window)
    , m_frame(std::move(frame))
{
    // The popup beside the list follows the window: a move, a resize and
    // the window manager's first placement at start.
    m_window.Bind(wxEVT_MOVE, &PreviewController::OnWindowGeometry, this);
    m_window.Bind(wxEVT_SIZE, &PreviewController::OnWindowGeometry, this);
    m_window.Bind(wxEVT_ACTIVATE, &PreviewController::OnWindowActivate, this);
}

void PreviewController::OnWindowActivate(wxActivateEvent& event)
{
    // Skipping lets the window's other handlers see the event too.
    event.Skip();
    if (!event.GetActive())
        Hide();
}

bool PreviewController::MainWindowActive() const
{
    return m_frame.settled() && m_window.IsShownOnScreen() && !m_window.IsIconized() && m_window.IsActive();
}

void PreviewController::OnWindowGeometry(wxEvent& event)
{
    event.Skip();
    Reposition();
}

PreviewController::~PreviewController()
{
    m_window.Unbind(wxEVT_MOVE, &PreviewController::OnWindowGeometry, this);
    m_window.Unbind(wxEVT_SIZE, &PreviewController::OnWindowGeometry, this);
    m_window.Unbind(wxEVT_ACTIVATE, &PreviewController::OnWindowActivate, this);
    if (m_hoverTimer)
        m_hoverTimer->Stop();
}

void PreviewController::Hide()
{
    if (m_hoverTimer)
        m_hoverTimer->Stop();
    // Goes through the lists of all tabs, since a hover may still be pending in one that is no
    // longer current.
    for (MyTabFrameBase* tab : m_frame.tabs())
        if (wxWindow* list = ListOf(m_lists, tab))
            StopHoverOf(m_lists, list);
    if (m_popup && m_popup->IsShown())
        m_popup->Hide();
}

void PreviewController::Show(const ClipPreviewData& data, const PreviewPlacement& placement)
{
    wxWindow* list = nullptr;
    if (!placement.atPoint) {
        // A row read off the GUI thread arrives when it is done, maybe after
        // another window came to the front.
        if (!MainWindowActive()) {
            // Takes down only a preview beside the list; one shown at a point stays up.
            if (m_hoverMode)
                Hide();
            return;
        }
        list = ListOf(m_lists, m_frame.currentTab());
        if (!list || !list->IsShownOnScreen())
            return;
    }
    // The old watch ends with the old preview; StartHoverTimer has to be called after Show to
    // watch the new one.
    if (m_hoverTimer)
        m_hoverTimer->Stop();
    // The window owns its child popup, so the destructor doesn't delete it.
    if (!m_popup)
        m_popup = new PreviewTip(&m_window);
    m_hoverMode = !placement.atPoint;
    if (placement.picture.IsOk())
        m_popup->SetData(data, placement.picture, data.textWithImage);
    else
        m_popup->SetData(data, data.textWithImage);
    if (list)
        PlaceBesideList(list);
    else
        m_popup->Place(placement.point, PreviewAnchor());
}

void PreviewController::PlaceBesideList(wxWindow* list)
{
    if (!m_popup || !list)
        return;
    // With the window at x 100, y 50 and 800 wide, the left limit is 98 and the popup is asked for
    // at (901, 50), one pixel clear of the right edge.
    const wxRect frame = m_window.GetScreenRect();
    PreviewAnchor anchor;
    anchor.leftLimit = frame.x - 2;
    anchor.beside = true;
    const wxRect area = TextAreaOf(m_lists, list);
    anchor.textArea = {area.x, area.y, area.width, area.height};
    m_popup->Place(wxPoint(frame.x + frame.width + 1, frame.y), anchor);
}

void PreviewController::Refresh()
{
    if (!m_popup)
        return;
    // Settings are reloaded for a hidden popup too; Reposition then returns early for it.
    m_popup->LoadSettings();
    Reposition();
}

void PreviewController::Reposition()
{
    // A preview at a point has m_hoverMode false, so it doesn't follow the window.
    if (!m_frame.settled() || !m_hoverMode || !m_popup || !m_popup->IsShown() || !m_window.IsShownOnScreen() ||
        m_window.IsIconized())
        return;
    wxWindow* list = ListOf(m_lists, m_frame.currentTab());
    if (list && list->IsShownOnScreen())
        PlaceBesideList(list);
}

void PreviewController::StartHoverTimer()
{
    if (!m_popup || !m_popup->IsShown() || !m_hoverMode)
        return;
    if (!m_hoverTimer) {
        m_hoverTimer = std::make_unique<wxTimer>(this);
        // Bound only when the timer is made; binding on each start would run the handler several
        // times per tick.
        Bind(wxEVT_TIMER, &PreviewController::OnHoverTimer, this, m_hoverTimer->GetId());
    }
    // Repeats until stopped; starting it while it runs begins the 100 ms anew.
    m_hoverTimer->Start(100);
}

void PreviewController::OnHoverTimer(wxTimerEvent&)
{
    const LiveOptions& live = m_frame.live();
    MyTabFrameBase* current = m_frame.currentTab();
    wxWindow* list = ListOf(m_lists, current);
    const bool active = MainWindowActive() && current && live.ShowTooltipInMainWindow && live.ShowTooltipOnHover &&
                        m_popup && m_popup->IsShown() && m_window.IsEnabled();
    const wxPoint pointer = wxGetMousePosition();
    const bool tracking = list && TracksHover(m_lists, list);
    const bool overPopup = m_popup && m_popup->GetScreenRect().Contains(pointer);
    bool overRow = false;
    if (list) {
        // The pointer is in screen coordinates but rows are tested in client ones; a point outside
        // the client area doesn't reach HasRowAt.
        const wxPoint client = list->ScreenToClient(pointer);
        overRow = wxRect(list->GetClientSize()).Contains(client) && HasRowAt(m_lists, list, client);
    }
    switch (DecideHoverWatch(active, tracking, overPopup, overRow)) {
    case HoverWatchStep::Keep:
        return;
    // Ends the polling but leaves the popup as it is.
    case HoverWatchStep::Stop:
        m_hoverTimer->Stop();
        return;
    case HoverWatchStep::End:
        m_hoverTimer->Stop();
        // Stopped first, so that a pending hover doesn't replace the current item's preview.
        if (list)
            StopHoverOf(m_lists, list);
        current->ShowTooltipForCurrentItem();
        return;
    }
}
