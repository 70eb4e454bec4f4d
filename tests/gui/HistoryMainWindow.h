#pragma once

// The program's main window with one history tab over a file of the test's,
// hidden as at a normal start, and the keys a user presses in it: Ctrl+D
// calls it up, the rest come from another client (xdotool) as a user's.

#include "gui/TestMainWindow.h"
#include "history/CHFrame.h"
#include "kit/NoticeBar.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "shell/MainFrame.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/config.h>

#include <chrono>
#include <string>
#include <vector>

namespace historywindow {

// The notice the history tab shows while another program holds its file.
inline const char* const kHeldNotice = "Another program is using the history database";

struct Window
{
    MainFrame* frame = nullptr;
    CHFrame* tab = nullptr;

    // Made over `db` in `folder`, hidden; false when it could not be.
    bool Start(const std::string& folder, wxConfigBase& config, const std::string& db)
    {
        config.Write("/Options/HotKeysList", "1,2,68;");
        config.Write("/Options/ShowIconInSystray", 0);
        // What an earlier test left on the clipboard would become a clip.
        config.Write("/Options/MonitorClipBoard", 0);
        config.Write("/Tab/1/type", 1);
        config.Write("/Tab/1/DBPath", wxString::FromUTF8(db));
        frame = testsupport::MakeSettledMainWindow(folder, config);
        tab = frame ? dynamic_cast<CHFrame*>(frame->CatchTab()) : nullptr;
        return tab != nullptr;
    }
    bool Destroy()
    {
        const bool gone = !frame || testsupport::DestroyAndWait(frame);
        frame = nullptr;
        tab = nullptr;
        return gone;
    }

    bool InFront() const
    {
        const platform::WindowId id = platform::WindowIdOfNativeHandle(frame->GetHandle());
        return frame->IsShown() && id && platform::ForegroundWindow() == id;
    }
    static void PressCtrlD()
    {
        namespace input = platform::input;
        input::SendKeyDown(platform::keys::vk::Control);
        input::SendKeyPress('D');
        input::SendKeyUp(platform::keys::vk::Control);
    }
    bool ShowWithCtrlD()
    {
        PressCtrlD();
        return testsupport::PumpUntil([&] { return InFront(); }, std::chrono::seconds(10));
    }
    // Each step an xdotool "key" or, starting with "type ", its "type".
    static void Type(const std::vector<std::string>& steps)
    {
        for (const std::string& step : steps) {
            const bool text = step.rfind("type ", 0) == 0;
            testsupport::Child sent({"xdotool", text ? "type" : "key", text ? step.substr(5) : step});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return sent.Wait(std::chrono::milliseconds(10)).has_value(); },
                                               std::chrono::seconds(10)));
            testsupport::Settle();
        }
    }

    bool NoticeSaysHeld() const
    {
        NoticeBar* notice = tab->GetNoticeBar();
        return notice->IsShown() && notice->GetMessage().Find(kHeldNotice) != wxNOT_FOUND;
    }
};

} // namespace historywindow
