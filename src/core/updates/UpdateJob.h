#pragma once

// Background work of the update client: a feed check or a package download,
// each one shared record and one worker thread that a JobRunner owns. The
// GUI never waits on a running job: it polls `done` from a timer, reads the
// results once done is set, and asks the worker to stop through `cancel`.

#include "core/updates/UpdateFeed.h"
#include "core/updates/UpdateHttp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace AppUpdate {

// Where and how a job works; the program's comes from DefaultJobSettings,
// tests pass their own (local server, own key, short time-outs).
struct JobSettings
{
    wxString feedUrl;
    std::string language = "en"; // the interface language's canonical name
    wxString downloadFolder;     // the Updates folder, ending in '/'
    bool portable = false;
    // A portable copy's program folder (no trailing '/') and executable
    // name: a verified package is staged for them before the job ends.
    std::string targetFolder;
    std::string executableName;
    std::string publicKeyPem;    // the only key a package signature may verify against
    HttpOptions http;
};

struct Job
{
    std::atomic<bool> done{false};   // set last by the worker
    std::atomic<bool> cancel{false}; // set by the GUI
    std::atomic<std::int64_t> received{0};
    std::atomic<bool> staging{false}; // the verified package is being checked and unpacked

    // Written before the worker starts, or by the worker before `done`.
    FeedInfo feed;
    JobSettings settings;
    bool download = false;
    bool result = false;
    wxString packagePath; // the package file, empty until one exists
    std::string stageRoot;  // the staged transaction folder of a portable package
    // A package that arrived whole but may not be applied: fetching it
    // again would give the same file.
    enum class Refusal { None, NotAZip, Signature, Contents };
    Refusal refusal = Refusal::None;
    std::string stageError; // with Contents: what staging found wrong
    // The package was handed on (started or kept): no longer deleted with the job.
    bool launched = false;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Deletes a package (and its staged files) that was never handed on,
    // whatever went wrong.
    ~Job();

    // The package size this job expects (the portable zip's for a portable copy).
    std::uint32_t ExpectedSize() const { return settings.portable ? feed.portableSize : feed.installerSize; }
};

using JobPtr = std::shared_ptr<Job>;
// How the GUI starts jobs; tests hand in fakes.
using JobStarter = std::function<JobPtr(bool download, const FeedInfo& feed)>;

// The running program's settings: the feed address from the update link,
// the Updates folder beside a portable program or in the data folder, the
// built-in public key.
JobSettings DefaultJobSettings(const std::string& language, bool portable);

// The running executable's file name, which an update keeps.
std::string ProgramFileName();

// Starts jobs and owns their threads, so no worker outlives the program
// parts it reports to. Going away cancels the jobs still running and joins
// them: a transfer sees the cancel within curl's progress interval; staging
// a verified package is short local work.
class JobRunner
{
public:
    JobRunner() = default;
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // A job that already runs; a thread that cannot start gives a failed job.
    JobPtr Start(bool download, const FeedInfo& feed, const JobSettings& settings);
    // Workers not yet joined (a finished one is joined at the next Start).
    std::size_t Workers() const { return m_workers.size(); }

private:
    // Weak: a job the GUI let go of ends with its worker, and with it its
    // files.
    std::vector<std::pair<std::weak_ptr<Job>, std::thread>> m_workers;
};
// The worker's body (runs on the calling thread).
void RunJob(const JobPtr& job);

} // namespace AppUpdate
