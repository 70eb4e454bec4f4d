#pragma once

// What the help windows reach of the main frame: the frame's side of
// HelpHost, one of its owned parts.

#include "core/LiveOptions.h"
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
    void LetNextClipboardChangeThrough() override { m_frame.m_listener->SetCatchTick(0); }
    void QuitAndRestart() override
    {
        m_frame.Quit(true);
        if (m_frame.m_restarter)
            m_frame.m_restarter();
    }
    void SetModalShown(bool shown) override { m_frame.m_modalShown = shown; }
    void WizardGone() override { m_frame.m_wizard = nullptr; }

private:
    MainFrame& m_frame;
};

