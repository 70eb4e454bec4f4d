#pragma once

// Turns the desktop's clipboard change notifications into captures for the
// capture service, with the short suppression window that keeps the
// program's own paste writes (and the bursts some programs produce when they
// copy) from being stored as new clips.
//
// A change is handed on when more than 149 ms (32-bit wrapping milliseconds)
// have passed since the suppression tick; after every change the tick is set
// to "now" (read after the capture) minus the delay compensator, whether the
// change was handed on or not. A change of another program that is dropped
// (too soon, or while a capture runs) is not lost: once the clipboard has
// been quiet for 150 ms the state the burst ended in is handed on as the
// burst's end. One reported while a capture runs that its server time puts
// 150 ms or more after the window's start is read as soon as that capture
// ends. GUI thread only.
//
// Where the desktop gives the server's time of each change, the window is
// measured between the changes themselves (the server's times), not
// between the moments the program got to them: a program slowed by a loaded
// machine gets to changes 200 ms apart at nearly the same moment, and would
// merge them. The own-write tick and changes without a server time keep
// the tick rule.

#include "core/util/Clock.h"
#include "core/capture/CaptureSink.h"
#include "core/capture/CaptureTimer.h"
#include "platform/Clipboard.h"

#include <cstdint>
#include <functional>
#include <memory>

class ClipboardListener
{
public:
    // Quiet time after a dropped change before the burst's end is handed on.
    static constexpr int kQuietMs = 150;

    // `clock` must outlive the listener.
    explicit ClipboardListener(Clock& clock = SystemClock(),
                               const capture::TimerFactory& timers = &capture::MakeEventLoopTimer);
    ~ClipboardListener();
    ClipboardListener(const ClipboardListener&) = delete;
    ClipboardListener& operator=(const ClipboardListener&) = delete;

    // The capture service; nullptr drops changes (the tick still moves).
    void SetSink(ClipboardCaptureSink* sink) { m_sink = sink; }

    // Milliseconds subtracted from the tick after each change; only the low
    // 32 bits count. Positive values shorten the window (150 or more switch
    // it off); negative ones move it into the future.
    void SetDelayCompensator(std::int64_t ms) { m_compensator = ms; }

    // False: the server's times are ignored and the tick source alone
    // measures the window (a test that moves the program's clock by hand).
    void UseServerTimes(bool use) { m_serverTimes = use; }

    // A listener listens from its construction on; Start() connects it to
    // the platform's change notifications. False when the toolkit has not
    // started. Only one listener can be connected at a time (the platform
    // keeps one handler).
    bool Start();
    // Stops for good: no change is handed on after this, also none that the
    // platform had already queued.
    void Stop();

    // Not after Stop(), while one change is being handed on, or while an
    // uncaptured write is in progress.
    bool IsListening() const { return !m_stopped && m_pauses == 0; }

    std::uint32_t CatchTick() const { return m_catchTick; }
    void SetCatchTick(std::uint32_t tick)
    {
        m_catchTick = tick;
        m_serverRef = false;
    }

    // Before writing the clipboard for a paste: the write's own notification
    // then falls inside the suppression window.
    void MarkPasteWrite() { SetCatchTick(m_clock.TickMs()); }

    // Around a write of data that must not be captured. X reports the write
    // through the event loop after the write has returned, so pausing only
    // for the duration of the call would miss it: after EndUncapturedWrite
    // (true) the next notification of an own write is dropped as well. A
    // notification of another program's change in between means that the
    // own one is not coming, and it is no longer waited for. Pass false when
    // the write failed (nothing will be reported).
    void BeginUncapturedWrite();
    void EndUncapturedWrite(bool written);

    // One clipboard change, as the platform reports it.
    void OnClipboardChange(const platform::clipboard::ChangeInfo& info);

    // A burst's end is waited for.
    bool IsBurstEndPending() const { return m_quiet && m_quiet->IsRunning(); }

private:
    void HandOn(bool burstEnd);
    void OnQuiet();
    // Milliseconds from the window's start to this change, in the server's
    // times when both have one, else in ticks.
    std::uint32_t SinceWindowStart(const platform::clipboard::ChangeInfo& info, std::uint32_t now) const;
    void StartWindowAt(const platform::clipboard::ChangeInfo& info);

    Clock& m_clock;
    std::unique_ptr<capture::OneShotTimer> m_quiet;
    ClipboardCaptureSink* m_sink = nullptr;
    std::int64_t m_compensator = 0;
    std::uint32_t m_catchTick = 0;
    bool m_connected = false;
    bool m_stopped = false;
    int m_pauses = 0;
    int m_uncapturedWrites = 0;    // scopes open now
    bool m_ownSeenInWrite = false; // an own change came while one was open
    int m_ownChangesToDrop = 0;
    bool m_serverTimes = true;
    // The window starts at m_serverTime (a change's server time) rather
    // than at m_catchTick.
    bool m_serverRef = false;
    std::uint32_t m_serverTime = 0;
    // A change reported while a capture ran began a burst of its own: the
    // state taken once things are quiet is a new clip, not a burst's end.
    bool m_quietBeginsBurst = false;
    // Such a change came 150 ms or more after the window's start by the
    // server: it is read as soon as the capture running now has ended.
    bool m_readWhenCaptured = false;
    bool m_capturing = false;
};
