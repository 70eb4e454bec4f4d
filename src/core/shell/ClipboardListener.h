#pragma once

// Turns the desktop's clipboard change notifications into captures for the
// capturing history tab, with the short suppression window that keeps the
// program's own paste writes (and the bursts some programs produce when they
// copy) from being stored as new clips.
//
// A change is handed on when more than 149 ms (32-bit wrapping milliseconds)
// have passed since the suppression tick; after every change the tick is set
// to "now" (read after the capture) minus the delay compensator, whether the
// change was handed on or not. A change of another program that is dropped
// (too soon, or while a capture runs) is not lost: once the clipboard has
// been quiet for 150 ms the state the burst ended in is handed on as the
// burst's end. GUI thread only.

#include "core/capture/CaptureTimer.h"
#include "platform/Clipboard.h"

#include <cstdint>
#include <functional>
#include <memory>

// What the capturing history tab offers the listener.
class ClipboardCaptureSink
{
public:
    virtual ~ClipboardCaptureSink() = default;
    // One clipboard change that passed the suppression window. The sink
    // decides by itself whether monitoring or an armed Smart Capture lets it
    // store anything; it may read the clipboard (and run the event loop
    // while it does).
    virtual void CatchClipboardData() = 0;
    // The clipboard has been quiet for the window after changes that were
    // dropped: what it holds now ends the burst that the last change handed
    // on began.
    virtual void CatchBurstEnd() { CatchClipboardData(); }
};

class ClipboardListener
{
public:
    // Milliseconds that wrap at 2^32, like a system tick count.
    using TickSource = std::function<std::uint32_t()>;

    // A monotonic millisecond clock; the default tick source.
    static std::uint32_t SystemTick();

    // Quiet time after a dropped change before the burst's end is handed on.
    static constexpr int kQuietMs = 150;

    explicit ClipboardListener(TickSource tick = &SystemTick,
                               const capture::TimerFactory& timers = &capture::MakeEventLoopTimer);
    ~ClipboardListener();
    ClipboardListener(const ClipboardListener&) = delete;
    ClipboardListener& operator=(const ClipboardListener&) = delete;

    // The capturing tab; nullptr drops changes (the tick still moves).
    void SetSink(ClipboardCaptureSink* sink) { m_sink = sink; }

    // Milliseconds subtracted from the tick after each change; only the low
    // 32 bits count. Positive values shorten the window (150 or more switch
    // it off); negative ones move it into the future.
    void SetDelayCompensator(std::int64_t ms) { m_compensator = ms; }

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
    void SetCatchTick(std::uint32_t tick) { m_catchTick = tick; }

    // Before writing the clipboard for a paste: the write's own notification
    // then falls inside the suppression window.
    void MarkPasteWrite() { m_catchTick = m_tick(); }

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

    TickSource m_tick;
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
};
