#pragma once

// The main frame's part that runs the program-wide commands of the tabs'
// menus (monitoring, always on top, options, locking, links, help) and
// gives their check and enable states. It binds them on the frame while it
// lives.

#include "shell/MainFrame.h"

class MainFrame::Commands
{
public:
    explicit Commands(MainFrame& frame);
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

private:
    void OnCommand(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    // The options dialog; every setting its pages change reaches the
    // running program at OK.
    void RunOptionsDialog();

    MainFrame& m_frame;
};
