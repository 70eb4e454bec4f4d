#pragma once

// The receiving end of the paste tests: a GTK window of another process
// (text_peer) that reports its text after every change.

#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <wx/string.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace testpeer {

using namespace std::chrono_literals;
using testsupport::PumpUntil;

inline std::string Hex(const wxString& text)
{
    std::string out;
    char buf[3];
    for (unsigned char c : text.utf8_string()) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The receiving window belongs to a program of its own, as in real use.
class TextPeer
{
public:
    TextPeer() : m_child({TEXT_PEER, "paste peer"}) {}

    bool Start()
    {
        if (!testsupport::PumpUntil([&] { return m_child.WaitForStderr("READY ", 20ms); }, 10s))
            return false;
        const std::string& err = m_child.StderrSoFar();
        const size_t at = err.find("READY ") + 6;
        id = platform::WindowId(std::stoul(err.substr(at, err.find('\n', at) - at)));
        return Focus();
    }

    bool Focus()
    {
        return PumpUntil([&] {
            if (platform::TopLevelWindow(platform::ForegroundWindow()) == id)
                return true;
            platform::ActivateWindow(id);
            return false;
        });
    }

    // Waits until the window holds exactly `text`.
    bool Shows(const wxString& text, std::chrono::milliseconds deadline = 5s)
    {
        const std::string needle = "TEXT " + Hex(text) + "\n";
        return PumpUntil([&] { return m_child.WaitForStderr(needle, 20ms); }, deadline);
    }
    std::string Last() const
    {
        const std::string& err = m_child.StderrSoFar();
        const size_t at = err.rfind("TEXT ");
        return at == std::string::npos ? std::string() : err.substr(at);
    }

    // When the window last changed (CLOCK_MONOTONIC, as steady_clock).
    std::chrono::steady_clock::time_point LastChangeAt() const
    {
        const std::string& err = m_child.StderrSoFar();
        const size_t at = err.rfind("AT ");
        const long long ns = at == std::string::npos ? 0 : std::stoll(err.substr(at + 3));
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    }

    platform::WindowId id = 0;

private:
    testsupport::Child m_child;
};

// Whether xclip reads `text` from PRIMARY; the event loop runs meanwhile,
// since this program serves the selection it owns.
inline bool PrimaryHolds(const std::string& text)
{
    testsupport::Child xclip({"/bin/sh", "-c", "xclip -o -selection primary 1>&2; echo '<end>' 1>&2"});
    PumpUntil([&] { return xclip.WaitForStderr("<end>", 20ms); });
    return xclip.StderrSoFar() == text + "<end>\n";
}

} // namespace testpeer
