#pragma once

// The main frame as the hotkey dispatcher and the tray icon see it. Kept out
// of MainFrame.h so that the frame's header needs no hotkey or tray headers.

#include "shell/MainFrame.h"

#include "core/hotkeys/HotkeyDispatch.h"
#include "shell/TrayIconOwner.h"

class MainFrame::ShellLinks : public HotkeyActionTarget, public TrayIconOwner
{
public:
    explicit ShellLinks(MainFrame& frame) : m_frame(frame) {}

    // HotkeyActionTarget
    bool AcceptsHotkeyActions() override;
    bool OpenOfferedUpdate() override;
    void RunHotkeyAction(int action) override { m_frame.RunHotkeyAction(action); }
    bool IsOwnWindow(std::uint64_t topLevel) override;
    void ShowMainWindowAtMouse(bool suppressContextMenu) override;

    // TrayIconOwner
    void ToggleMainWindow() override;
    void ShowMainWindow() override;
    void Quit() override;
    void ToggleMonitoring() override { m_frame.OnMonitorClipboard(); }
    bool IsMonitoring() const override { return m_frame.m_options.Live.MonitorClipBoard; }
    void SetTrayHoverWindow(platform::WindowId foreground) override;
    void SetPasteTarget(platform::WindowId window) override;
    platform::WindowId MainWindowId() const override;
    int ToolbarStyle() const override { return int(m_frame.m_options.Live.ToolbarSettings2); }
    bool UpdaterTakesBalloonClick() override;
    void OpenLastUpdatedSnippetTab() override { m_frame.OnLastUpdatedSNClick(); }
    void BalloonGone() override;

private:
    MainFrame& m_frame;
};
