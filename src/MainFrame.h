#pragma once

#include <wx/frame.h>

// The one main window. It stays hidden until it is called up; it owns the
// tabs, listens to the clipboard and dispatches hotkeys.
class MainFrame : public wxFrame
{
public:
    MainFrame();
    ~MainFrame() override;

    // Shown and active: hide; otherwise show and bring to the front.
    void ToggleMainWindow();

private:
    void OnClose(wxCloseEvent& event);
};

extern MainFrame* g_mainFrame;
