/*
 * Does the work of one update job on its own thread: it fetches and parses the feed, or downloads
 * a portable package, verifies it and stages it. JobRunner::Start fills a shared Job and gives the
 * thread its own reference; RunJob picks the work and sets done last, after which the plain fields
 * may be read elsewhere. A download passes its checks in a fixed order: size, zip signature,
 * package signature, staging. Job's destructor removes what was made unless launched is set.
 */
#include "core/updates/UpdateJob.h"

#include "core/program/ShellPaths.h"
#include "core/program/StartStatistics.h"
#include "core/updates/PackageSignature.h"
#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateLauncher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppUpdate {

namespace {

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Each missing folder is made private (0700). Quiet: no log from a worker.
bool MakeFolders(const std::string& folder)
{
    std::string path;
    std::size_t pos = 0;
    // Grows the path slash by slash: "/a/b/" tries "/a", "/a/b" and "/a/b/". The search starts at
    // pos + 1, so the leading slash is not tried as a folder.
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes from a plain file of that name, so the result still has to prove to be a
    // folder.
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RunCheck(Job& job)
{
    std::string body;
    HttpRequest request;
    request.address = job.settings.feedUrl;
    request.sizeLimit = kMaxFeedBytes;
    request.cancel = &job.cancel;
    request.received = &job.received;
    // cancel is read again because it may be set after the transfer's last callback.
    if (!HttpGet(request, job.settings.http, body) || job.cancel)
        return false;
    return ParseFeed(body, job.settings.language, job.feed, true);
}

// Reads through the stream that wrote the download; C requires a flush or a seek such as this
// fseek between writing and reading.
bool HasZipSignature(std::FILE* file)
{
    unsigned char head[4] = {};
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fread(head, 1, 4, file) == 4 &&
           std::memcmp(head, "PK\x03\x04", 4) == 0;
}

// Only a portable copy downloads: a copy that a package manager installed is
// updated by it, and the installer in the feed is for another system.
bool RunDownload(Job& job)
{
    const JobSettings& s = job.settings;
    if (!s.portable || job.feed.portableUrl.empty() || job.feed.portableSize == 0)
        return false;
    if (!MakeFolders(s.downloadFolder.utf8_string()))
        return false;

    // Made with O_EXCL and mode 0600 under a name nobody could predict, so
    // the download never writes through a link somebody placed there.
    std::string name = (s.downloadFolder + "tvuXXXXXX.tmp").utf8_string();
    // mkstemps writes the chosen name back into `name`; 4 is the length of ".tmp", which it leaves
    // alone.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return false;
    // Recorded at once, so that ~Job deletes the file whichever return follows.
    job.packagePath = wxString::FromUTF8(name);
    // On success the stream owns fd and closes it; fd is closed by hand only when fdopen fails.
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "w+b"));
    if (!file) {
        ::close(fd);
        return false;
    }

    std::string unused;
    HttpRequest request;
    request.address = job.feed.portableUrl;
    request.download = true;
    // The limit stops a longer body while it arrives; the exact size also rejects a shorter one.
    request.sizeLimit = job.feed.portableSize;
    request.exactSize = job.feed.portableSize;
    request.file = file.get();
    request.cancel = &job.cancel;
    request.received = &job.received;
    if (!HttpGet(request, s.http, unused) || job.cancel)
        return false;
    // The order matters: fsync covers only what fflush has already passed to the kernel.
    if (std::fflush(file.get()) != 0 || ::fsync(fd) != 0)
        return false;
    if (!HasZipSignature(file.get())) {
        job.refusal = Job::Refusal::NotAZip;
        return false;
    }
    file.reset();

    if (!VerifyPackageSignature(name, job.feed.portableSignature, s.publicKeyPem)) {
        job.refusal = Job::Refusal::Signature;
        return false;
    }
    // The new name is given only after the signature has passed. It ends in ".tmp.zip", a form
    // that CleanupPendingPackage accepts.
    const std::string final = name + ".zip";
    if (std::rename(name.c_str(), final.c_str()) != 0)
        return false;
    // Must follow the rename, or ~Job would delete the old name and leave the package behind.
    job.packagePath = wxString::FromUTF8(final);
    if (s.targetFolder.empty())
        return true;
    // Everything that can fail without touching the program folder is done
    // now, while the program runs and the dialog shows progress.
    StagedUpdate staged;
    job.staging = true;
    if (!StagePortablePackage(final, s.targetFolder, s.executableName, staged, job.stageError)) {
        job.refusal = Job::Refusal::Contents;
        return false;
    }
    job.stageRoot = staged.root;
    return true;
}

} // namespace

std::string ProgramFileName()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating null, so the length has to come from n.
    const std::string path(buffer, std::size_t(n));
    return path.substr(path.rfind('/') + 1);
}

// Runs where the last JobPtr is dropped, which is the worker thread if the GUI let go first.
Job::~Job()
{
    if (launched)
        return;
    if (!stageRoot.empty())
        RemoveTransaction(settings.targetFolder, stageRoot);
    if (!packagePath.empty())
        ::unlink(packagePath.utf8_string().c_str());
}

JobSettings DefaultJobSettings(const std::string& language, bool portable)
{
    JobSettings s;
    s.feedUrl = FeedUrl(g_linkUpdateFeed);
    s.language = language.empty() ? std::string("en") : language;
    // Both folders must end in '/', as the name is simply appended.
    s.downloadFolder = (portable ? g_programFolder : g_dataFolder) + "Updates/";
    s.portable = portable;
    if (portable) {
        s.targetFolder = UpdateTargetFolder(g_programFolder.utf8_string());
        s.executableName = ProgramFileName();
    }
    s.publicKeyPem = BuiltInPublicKeyPem();
    return s;
}

void RunJob(const JobPtr& job)
{
    bool ok = false;
    // An exception leaving a thread's function would end the program through std::terminate, so it
    // becomes a failed job.
    try {
        ok = job->download ? RunDownload(*job) : RunCheck(*job);
    } catch (...) {
        ok = false;
    }
    job->result = ok;
    // Comes after result: a thread that reads done as true also sees the plain fields written
    // before it.
    job->done.store(true);
}

JobPtr JobRunner::Start(bool download, const FeedInfo& feed, const JobSettings& settings)
{
    // Finished workers are gone or about to be: joining them is prompt.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        const JobPtr running = it->first.lock();
        if (!running || running->done.load()) {
            // Needed before the erase, since destroying a thread that was not joined ends the
            // program.
            it->second.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto job = std::make_shared<Job>();
    job->download = download;
    job->feed = download ? feed : FeedInfo();
    job->settings = settings;
    try {
        // Makes room before the thread exists. If emplace_back had to allocate and threw, the
        // running thread would be destroyed without a join, which ends the program.
        m_workers.reserve(m_workers.size() + 1);
        std::thread worker([job] { RunJob(job); });
        m_workers.emplace_back(job, std::move(worker));
    } catch (...) {
        job->result = false;
        job->done.store(true);
    }
    return job;
}

JobRunner::~JobRunner()
{
    // All jobs are told to stop before the first join, so they wind down together.
    for (auto& worker : m_workers)
        if (const JobPtr job = worker.first.lock())
            job->cancel = true;
    for (auto& worker : m_workers)
        worker.second.join();
}

} // namespace AppUpdate
