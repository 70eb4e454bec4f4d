#pragma once

#include <wx/frame.h>

// The one main window. It stays hidden until it is called up; it owns the
// tabs, listens to the clipboard and dispatches hotkeys.
class MainFrame : public wxFrame
{
public:
    MainFrame();
    ~MainFrame() override;

private:
    void OnClose(wxCloseEvent& event);
};

extern MainFrame* g_mainFrame;
