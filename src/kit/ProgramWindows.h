#pragma once

// What every top-level window of the program goes through as it appears,
// whoever opens it: the interface font (a dialog grown to what its controls
// need in it) and a first place whose frame keeps the window margin inside
// the work area on every side. The program installs it once its settings
// are read; the GUI tests' main installs it too, so that a test's window is
// built as the program's is. GUI thread only.

#include <wx/eventfilter.h>

class wxTopLevelWindow;
class wxWindow;

// A window with a title bar that the program places, and keeps the window
// margin inside the work area: every dialog, and a frame opened over
// another window (an editor). The main window opens where the window
// manager or the user put it; borderless windows (the clip menu) sit where
// they are asked to.
bool IsPlacedByProgram(const wxWindow* window);

// Keeps a window's frame the window margin inside the work area from now
// until it is first active: the window manager may still move it as it
// maps it (one whose frame came out taller than the toolkit reckoned goes
// to the screen's top edge). What the filter does for a placed window, for
// a window placed otherwise (the main window without a place of its own).
void KeepInRoomAsItOpens(wxTopLevelWindow* window);

class ProgramWindowFilter : public wxEventFilter
{
public:
    ProgramWindowFilter() = default;
    ~ProgramWindowFilter() override { Remove(); }
    ProgramWindowFilter(const ProgramWindowFilter&) = delete;
    ProgramWindowFilter& operator=(const ProgramWindowFilter&) = delete;

    // Sees every event from now on, until Remove (or its end).
    void Install();
    void Remove();

    int FilterEvent(wxEvent& event) override;

private:
    bool m_installed = false;
};
