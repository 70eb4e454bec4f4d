#pragma once

// Crash reports written from inside the fatal signal, with async-signal-safe
// calls only: a text file with the signal, the faulting address, a
// backtrace and a copy of the configuration file. Nothing is shown while
// crashing; the next start finds the report and offers it.

#include <string>
#include <vector>

namespace platform {

struct CrashReportSetup
{
    std::string folder;      // created when missing (mode 0700)
    std::string configFile;  // copied into the report when it can be read
    std::string programName; // first line of the report
    std::string version;
};

// Prepares the report's file name and buffers and installs the handlers of
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack (so a
// stack overflow is reported too). After writing, the signal's default
// action ends the process as it would have without the handler. False when
// the folder cannot be made or the handlers cannot be installed.
bool InstallCrashReportWriter(const CrashReportSetup& setup);

// Reports in `folder` that were written and not yet retired, oldest first.
std::vector<std::string> PendingCrashReports(const std::string& folder);

// Marks a report as offered, so that the next start does not offer it again.
bool RetireCrashReport(const std::string& path);

} // namespace platform
