#pragma once

// What tests of capturing from the live clipboard share: the history tab's
// capture filter with the options' defaults, clipboard owners started as
// child processes, and xclip reading this program's clipboard. Header-only:
// the programs that include it link the core library themselves.

#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "platform/Clipboard.h"
#include "platform/WindowInfo.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline void WriteFile(const std::string& path, std::string_view data)
{
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// Starts an owner of the clipboard and waits until it holds it. xclip reads
// all its input before it takes the clipboard: tens of MiB took over 5 s on a
// busy machine.
inline std::unique_ptr<Child> StartClipboardOwner(const std::vector<std::string>& argv)
{
    using namespace std::chrono_literals;
    auto child = std::make_unique<Child>(argv);
    const pid_t pid = child->Pid();
    EXPECT_TRUE(PumpUntil(
        [pid] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == pid; }, 30s))
        << argv[0] << " did not take the clipboard";
    return child;
}

// xclip reading the clipboard while the event loop serves it. The deadline
// only stops a hung read: xsel hands xclip 24 MB in 9 to 11 s on a quiet
// machine.
inline std::string XclipRead(const std::string& target)
{
    using namespace std::chrono_literals;
    auto result = std::async(std::launch::async, [target] {
        return Run({"xclip", "-o", "-selection", "clipboard", "-t", target}, {}, 60s);
    });
    EXPECT_TRUE(PumpUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }, 65s));
    const auto r = result.get();
    EXPECT_TRUE(r.finished && r.exitCode == 0) << target << ": " << r.err;
    return r.out;
}

class CaptureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the history tab sets up its filter, with the options' defaults
        // ("/Options/DontCatchDataWithCVIF" on).
        const CaptureFilterOptions options;
        m_filter.Configure(options.ProblemApps, options.ProblemFormats);
        m_filter.SetPrivacy(options.DontCatchDataWithCVIF);
        m_filter.SetKeepAnsi(options.optSaveTEXTOEMLOCALE);
        g_currentFormatFilter = &m_filter;
        m_oldTitleLength = g_titleLength;
        g_titleLength = 70;
    }
    void TearDown() override
    {
        g_currentFormatFilter = nullptr;
        g_titleLength = m_oldTitleLength;
        SetLiveOptions(nullptr);
        platform::clipboard::ReleaseOwnership();
    }

    // xclip owning the clipboard with one target.
    std::unique_ptr<Child> Xclip(const std::string& target, std::string_view data)
    {
        const std::string file = m_dir.File("xclip-in");
        WriteFile(file, data);
        return StartClipboardOwner({"xclip", "-quiet", "-selection", "clipboard", "-t", target, file});
    }

    static MCContentDataPtr Capture()
    {
        MyClipboardBase clipboard;
        return std::make_shared<MCContentData>(clipboard);
    }

    MyUserFormatFilter m_filter;
    TempDir m_dir;
    int64_t m_oldTitleLength = 0;
};

} // namespace testsupport
