#include "kit/ProgramWindows.h"

#include "kit/FitDialogToDisplay.h"
#include "kit/UiThemeSetup.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include <memory>

bool IsPlacedByProgram(const wxWindow* window)
{
    auto* top = wxDynamicCast(window, wxTopLevelWindow);
    return top && top->HasFlag(wxCAPTION) && (wxDynamicCast(top, wxDialog) || top->GetParent());
}

namespace {

// The window manager may still move a window as it maps it: one whose frame
// came out taller than the toolkit reckoned goes to the screen's top edge.
// Until the window is first active, where it ends up is put back inside the
// room; later moves are the user's.
void KeepInRoomWhileOpening(wxTopLevelWindow* window)
{
    auto opening = std::make_shared<bool>(true);
    const auto placeAgain = [window] { window->CallAfter([window] { KeepFrameInRoom(window); }); };
    window->Bind(wxEVT_MOVE, [opening, placeAgain](wxMoveEvent& event) {
        event.Skip();
        if (*opening)
            placeAgain();
    });
    window->Bind(wxEVT_SIZE, [opening, placeAgain](wxSizeEvent& event) {
        event.Skip();
        if (*opening)
            placeAgain();
    });
    window->Bind(wxEVT_ACTIVATE, [opening, placeAgain](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && *opening) {
            *opening = false;
            placeAgain();
        }
    });
}

} // namespace

void ProgramWindowFilter::Install()
{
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
    if (IsPlacedByProgram(window)) {
        KeepFrameInRoom(window);
        KeepInRoomWhileOpening(static_cast<wxTopLevelWindow*>(window));
    }
    return Event_Skip;
}
