#include "kit/ProgramWindows.h"

#include "kit/FitDialogToDisplay.h"
#include "kit/UiThemeSetup.h"
#include "core/layout/WindowFit.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include <memory>

bool IsPlacedByProgram(const wxWindow* window)
{
    auto* top = wxDynamicCast(window, wxTopLevelWindow);
    return top && top->HasFlag(wxCAPTION) && (wxDynamicCast(top, wxDialog) || top->GetParent());
}

void KeepInRoomAsItOpens(wxTopLevelWindow* window)
{
    if (!window)
        return;
    KeepFrameInRoom(window);
    // Until the window has been active and a look then found its frame in
    // the room: the window manager may finish its placement after the
    // activation (a frame that came out taller went to the top edge).
    struct Opening
    {
        bool open = true, activated = false;
    };
    auto opening = std::make_shared<Opening>();
    const auto placeAgain = [window, opening] {
        window->CallAfter([window, opening] {
            if (!opening->open || window->IsMaximized() || window->IsFullScreen())
                return;
            bool settled = false;
            if (!KeepFrameInRoom(window, &settled) && settled && opening->activated)
                opening->open = false;
        });
    };
    window->Bind(wxEVT_MOVE, [opening, placeAgain](wxMoveEvent& event) {
        event.Skip();
        if (opening->open)
            placeAgain();
    });
    window->Bind(wxEVT_SIZE, [opening, placeAgain](wxSizeEvent& event) {
        event.Skip();
        if (opening->open)
            placeAgain();
    });
    window->Bind(wxEVT_ACTIVATE, [opening, placeAgain](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && opening->open) {
            opening->activated = true;
            placeAgain();
        }
    });
}

namespace {

// The toolkit's file chooser, which wx makes and sizes without us: GTK
// gives it the size it remembers or reckons, up to the whole height of the
// screen, and the window manager then puts it at the top edge.
void KeepChooserInRoom(void* handle)
{
    LayoutRect frame;
    if (!platform::FrameRect(handle, frame.x, frame.y, frame.width, frame.height))
        return;
    const auto monitor = platform::MonitorNearest({frame.x + frame.width / 2, frame.y + frame.height / 2});
    if (!monitor)
        return;
    const LayoutRect area{monitor->workArea.x, monitor->workArea.y, monitor->workArea.width, monitor->workArea.height};
    const LayoutRect placed = PlaceFrame(frame, {}, area, kPlacementMargin);
    if (placed != frame)
        platform::SetFrameRect(handle, placed.x, placed.y, placed.width, placed.height);
}

} // namespace

void ProgramWindowFilter::Install()
{
    platform::WatchFileChoosersOpening(KeepChooserInRoom);
    if (m_installed)
        return;
    wxEvtHandler::AddFilter(this);
    m_installed = true;
}

void ProgramWindowFilter::Remove()
{
    if (!m_installed)
        return;
    wxEvtHandler::RemoveFilter(this);
    m_installed = false;
}

int ProgramWindowFilter::FilterEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_CREATE)
        return Event_Skip;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    ApplyInterfaceFontToNewWindow(window);
    if (IsPlacedByProgram(window))
        KeepInRoomAsItOpens(static_cast<wxTopLevelWindow*>(window));
    return Event_Skip;
}
