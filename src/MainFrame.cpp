#include "MainFrame.h"

#include "core/Version.h"

#include <wx/log.h>

MainFrame* g_mainFrame = nullptr;

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, AppDisplayName(), wxDefaultPosition, wxSize(420, 560))
{
    g_mainFrame = this;
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
}

MainFrame::~MainFrame()
{
    g_mainFrame = nullptr;
}

void MainFrame::ToggleMainWindow()
{
    if (IsShown() && IsActive()) {
        Hide();
        wxLogMessage("Main window hidden");
    } else {
        Show();
        Raise();
        wxLogMessage("Main window shown");
    }
}

void MainFrame::OnClose(wxCloseEvent&)
{
    Destroy();
}
