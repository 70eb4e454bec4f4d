#pragma once

// When the tray icon tries again to show itself while no notification area
// takes it (right after log-on the tray host may not run yet): a first
// series of quick attempts, then one series a second, and silence after
// the twelfth failed retry. Attempts are spaced by a timer, so the GUI
// thread never sleeps between them.

#include <optional>

class TrayRetrySchedule
{
public:
    static constexpr int kAttemptsPerSeries = 11;
    static constexpr int kAttemptSpacingMs = 50;
    static constexpr int kRetryIntervalMs = 1000;
    static constexpr int kMaxFailedRetries = 11; // giving up when exceeded

    // After a failed attempt: the delay before the next one, or nullopt
    // when the icon gives up.
    std::optional<int> OnAttemptFailed();
    void OnSucceeded();

    // From the first attempt to the last one before giving up.
    static int SpanMs();

    bool GaveUp() const { return m_gaveUp; }
    bool Succeeded() const { return m_succeeded; }
    int FailedRetries() const { return m_failedRetries; }
    // 0 for the series at creation, then 1, 2, ... for the retries.
    int Series() const { return m_series; }

private:
    int m_attemptInSeries = 0;
    int m_series = 0;
    int m_failedRetries = 0;
    bool m_gaveUp = false;
    bool m_succeeded = false;
};
