#pragma once

// The application's capture: the clipboard listener hands its changes here,
// and they go to the capture of the history that captures now (the main
// window's choice) and on to that history's store. A history joins with an
// observer of its results and hands over its store as its database opens,
// closes or changes its key; it never sees a change itself. Each history
// has a capture of its own, so that clips kept for one (its database held
// elsewhere or closed) go into no other. One thread only.

#include "core/util/Clock.h"
#include "core/capture/CaptureSink.h"
#include "core/capture/CaptureTimer.h"
#include "core/capture/ClipCapture.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capture {

// What a joined history hears of its captures.
class CaptureObserver
{
public:
    virtual ~CaptureObserver() = default;
    virtual void OnCaptureResult(const Result& result) = 0;
    // Asked as a change is handed on: true when the next capture is to skip
    // the duplicate test (the program's own copy, always captured).
    virtual bool TakeSkipDuplicateTest() { return false; }
};

class CaptureService : public ClipboardCaptureSink
{
public:
    // `clock` (Smart Capture's) must outlive the service.
    CaptureService(std::unique_ptr<ClipSource> source, ClipCapture::OptionsSource options, Clock& clock,
                   TimerFactory timers = &MakeEventLoopTimer);
    ~CaptureService() override;
    CaptureService(const CaptureService&) = delete;
    CaptureService& operator=(const CaptureService&) = delete;

    // Its results go to `history` until it leaves; joining twice is joining once.
    ClipCapture& Join(CaptureObserver& history);
    // Null for a history that has not joined.
    ClipCapture* CaptureOf(const CaptureObserver& history) const;
    // The store of `history`'s database, just opened; `file` names the
    // database. Clips kept while it was closed go into it only when it is
    // the same file again.
    void OpenStore(CaptureObserver& history, std::unique_ptr<ClipStore> store, const std::string& file);
    // Its database closes (its key changing, its lock panel shown): changes
    // are ignored and kept clips wait for the next OpenStore.
    void CloseStore(CaptureObserver& history);
    // As the history goes: what waits is stored without waiting for a lock
    // held elsewhere (once stopped, as the program ends, nothing is waited
    // for: see ClipCapture::Finish). No result is told.
    struct Left
    {
        // Clips that could not be stored; `unsettled` of them were still
        // going in, and did when the file holds rows above `afterId`.
        std::size_t lost = 0;
        std::size_t unsettled = 0;
        std::int64_t afterId = -1;
    };
    Left Leave(CaptureObserver& history);
    // Some history's clips are on their way into its store (see
    // ClipCapture::StoringClips).
    bool StoringClips(bool blockedToo) const;

    // Where clipboard changes go; none while null or not joined.
    void SetCatcher(const CaptureObserver* history) { m_catcher = history; }
    const CaptureObserver* Catcher() const { return m_catcher; }
    // Null: the options' defaults with monitoring off (the window that
    // gave them is gone).
    void SetOptions(ClipCapture::OptionsSource options) { m_options = std::move(options); }

    // `answered` runs once, as the catcher's capture has answered the next
    // change handed on: read it (stored, kept or found to be a repeat),
    // found nothing, or was off. A change that reaches no capture (none
    // catches, its store is closed) is never answered. Replaces a call
    // still waiting.
    void WhenNextChangeAnswered(std::function<void()> answered) { m_answered = std::move(answered); }

    // The program closes down: every capture, also one that joins later,
    // ignores changes (see ClipCapture::Stop); Resume undoes it.
    void Stop();
    void Resume();
    bool IsStopped() const { return m_stopped; }

    // Captures `history`'s clipboard at once (see ClipCapture::CaptureNow).
    Result CaptureNow(CaptureObserver& history, bool initial);

    // ClipboardCaptureSink
    void CatchClipboardData() override { HandOn(false); }
    void CatchBurstEnd() override { HandOn(true); }

private:
    struct Member
    {
        CaptureObserver* history = nullptr;
        // Declared first, so that it outlives the capture that points at it.
        std::unique_ptr<ClipStore> store;
        std::unique_ptr<ClipCapture> capture;
        std::string keptFor;
    };
    Member* Find(const CaptureObserver* history) const;
    void HandOverSkip(Member& member);
    void HandOn(bool burstEnd);

    std::unique_ptr<ClipSource> m_source;
    ClipCapture::OptionsSource m_options;
    Clock& m_clock;
    TimerFactory m_timers;
    std::vector<std::unique_ptr<Member>> m_members;
    const CaptureObserver* m_catcher = nullptr;
    std::function<void()> m_answered;
    bool m_stopped = false;
};

} // namespace capture
