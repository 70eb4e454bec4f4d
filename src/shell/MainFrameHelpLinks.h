#pragma once

// The main frame's Help part, one of its owned parts: the frame's side of
// HelpHost, and the Help menu's commands, the first-run wizard and what
// follows an upgrade (MainFrameHelp.cpp).

#include "core/options/LiveOptions.h"
#include "core/capture/CaptureService.h"
#include "help/HelpHost.h"
#include "platform/DesktopServices.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrame.h"

class MainFrame::HelpLinks final : public HelpHost
{
public:
    explicit HelpLinks(MainFrame& frame) : m_frame(frame) {}

    wxWindow* Window() override { return &m_frame; }
    platform::LinkOpener& Links() override { return platform::DesktopLinks(); }
    MyHotKeyControlWrapper* Hotkeys() override
    {
        return m_frame.m_hotKeys ? &m_frame.m_hotKeys->Hotkeys() : nullptr;
    }
    LiveOptions& LiveForChange() override { return m_frame.m_options.Live; }
    MyTabFrameBase* CatchTab() override { return m_frame.m_catchTab; }
    std::vector<MyTabFrameBase*> Tabs() override { return m_frame.m_tabs; }
    bool IsPortable() override { return m_frame.m_tabFolders.portable; }
    uint64_t CopiesAndPastes() override
    {
        const int64_t sum = m_frame.m_options.CountCopy + m_frame.m_options.CountPaste;
        return sum > 0 ? uint64_t(sum) : 0;
    }
    void LetNextClipboardChangeThrough(std::function<void()> captured) override
    {
        m_frame.m_listener->SetCatchTick(0);
        m_frame.m_capture->WhenNextChangeAnswered(std::move(captured));
    }
    void QuitAndRestart() override
    {
        m_frame.Quit(true);
        if (m_frame.m_restarter)
            m_frame.m_restarter();
    }
    void WizardGone() override { m_frame.m_wizard = nullptr; }

    // Raises the open first-run wizard, or opens it.
    void OpenFirstRunWizard();
    // A command of the Help menu (framecmd ids).
    void RunCommand(int id);
    // After a start: what's new after an upgrade, and the share prompt when
    // its turn has come.
    void AfterUpgrade(bool firstRun);

private:
    MainFrame& m_frame;
};

