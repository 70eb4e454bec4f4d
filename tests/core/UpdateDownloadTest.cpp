// Feed checks and package downloads against a local HTTPS server with a
// certificate authority of the test's own: redirects, bad answers, sizes,
// stalls, cancel, and where the package ends up.

#include "core/updates/PackageSignature.h"
#include "core/updates/UpdateJob.h"
#include "support/TempDir.h"
#include "support/TlsTestServer.h"
#include "support/WaitUntil.h"
#include "support/TestKeyPair.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

using namespace AppUpdate;
using testsupport::TlsResponse;
using testsupport::TlsTestServer;
namespace fs = std::filesystem;

namespace {

// A download job ends on its own thread; loopback transfers end well
// inside this.
bool WaitFor(const std::function<bool()>& done)
{
    // The result is false if the condition does not hold within 20 seconds. Tests that want to
    // prove something ended early set their time-outs far above this limit.
    return testsupport::WaitUntil(done, std::chrono::seconds(20));
}

using Signer = testsupport::TestKeyPair;

// Starts with the signature of a zip entry and continues with a pattern that repeats every 251
// bytes, beginning with 524 % 251 = 22 at index 4. Bytes lost or moved within a transfer therefore
// show up when the contents are compared. A size below 4 still gives the four signature bytes.
std::string ZipLike(std::size_t size)
{
    std::string s = "PK\x03\x04";
    for (std::size_t i = s.size(); i < size; ++i)
        s += char((i * 131) % 251);
    return s;
}

// There is a top-level installer but no top-level portable package; the portable one stands under
// x64 only. A check that yields p64.zip has therefore read the x64 section.
const char* kFeed = R"({"version":"5.8",)"
                    R"("installer":{"url":"https://example.org/setup.exe","size":2048},)"
                    R"("x64":{"installer":{"url":"https://example.org/setup64.exe","size":2048},)"
                    R"("portable":{"url":"https://example.org/p64.zip","size":4096}},)"
                    R"("releases":[{"version":"5.8","whats_new":{"en":"New"}}]})";

// Each test routes answers on the server, starts a job through the real JobRunner and looks at the
// Job and the Updates folder afterwards. The settings are passed to every start, so a test may
// change them between jobs.
class UpdateDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ok());
        settings.feedUrl = "https://example.org/feed.json";
        // The trailing slash matters: package names are expected to follow this text directly, and
        // the last test cuts the slash off to get the folder's own name.
        settings.downloadFolder = wxString::FromUTF8(dir.Path()) + "/Updates/";
        // Downloads are only made for a portable copy, so most tests need this;
        // InstalledCopyNeverDownloads turns it off.
        settings.portable = true;
        settings.publicKeyPem = signer.PublicPem();
        settings.http.caPem = server.CaPem();
        // The addresses keep the name example.org, which the address rule and the certificate
        // check look at, while the connection itself goes to the local server.
        settings.http.connectTo = server.ConnectTo();
        settings.http.noProxy = true;
    }

    JobPtr RunToEnd(bool download, const FeedInfo& feed = {})
    {
        JobPtr job = runner->Start(download, feed, settings);
        // This is an EXPECT, so after a time-out the caller still gets the job, and its fields may
        // then belong to a worker that is still running.
        EXPECT_TRUE(WaitFor([&] { return job->done.load(); })) << "the job never finished";
        return job;
    }

    // A feed naming a portable package at `path` with the given size and signature.
    FeedInfo PackageFeed(const std::string& path, std::uint32_t size, const std::string& signature)
    {
        // Only the fields for the portable package are filled in; the installer stays empty
        // because these download tests use a portable copy.
        FeedInfo feed;
        feed.version = "5.8";
        feed.portableUrl = wxString::FromUTF8("https://example.org" + path);
        feed.portableSize = size;
        feed.portableSignature = signature;
        return feed;
    }

    std::vector<fs::path> UpdatesFolder() const
    {
        std::vector<fs::path> files;
        const fs::path folder(settings.downloadFolder.utf8_string());
        // A folder that was never created counts as empty, so a test can ask for "nothing left
        // behind" in both cases.
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                files.push_back(e.path());
        return files;
    }

    // Lets go of the job and waits until the worker has too.
    void Release(JobPtr& job, const wxString path)
    {
        // The path is taken by value because callers pass job->packagePath, which may be destroyed
        // by this reset. The wait is needed since the worker can hold its own reference for a
        // moment after done is set, and the file goes with the last one. An empty path ends the
        // wait at once.
        job.reset();
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(path.utf8_string()); })) << "the package outlived its job";
    }

    // The folder is declared first and so removed last, after the runner and its workers are gone.
    testsupport::TempDir dir;
    TlsTestServer server;
    Signer signer;
    JobSettings settings;
    // Last: its workers end before the server they talk to.
    std::unique_ptr<JobRunner> runner = std::make_unique<JobRunner>();
};

} // namespace

TEST_F(UpdateDownload, FeedCheckThroughRedirects)
{
    struct Chain
    {
        const char* name;
        int redirects;
        bool ok;
    } chains[] = {{"no redirect", 0, true}, {"five redirects", 5, true}, {"six redirects", 6, false}};
    for (const Chain& c : chains) {
        // Every redirect status; alternately absolute (the other accepted
        // host name) and relative.
        const int codes[] = {301, 302, 303, 307, 308};
        // Each chain gets its own path prefix, so the routes do not overwrite each other and the
        // request list can be told apart by chain at the end.
        const std::string prefix = "/" + std::to_string(c.redirects) + "/";
        for (int i = 0; i < c.redirects; ++i) {
            // The last redirect leads to the feed and the others to the next number. With five
            // redirects the path is r0, r1, r2, r3, r4, feed.json, where r0 answers with an
            // absolute address on the www name and r1 with a relative one. With six, r5 uses
            // status 301 again.
            const std::string next = prefix + (i + 1 == c.redirects ? "feed.json" : "r" + std::to_string(i + 1));
            const std::string location = i % 2 ? next : "https://www.example.org" + next;
            server.Route(prefix + "r" + std::to_string(i), TlsTestServer::Status(codes[i % 5], location));
        }
        server.Route(prefix + "feed.json", TlsTestServer::Ok200(kFeed));
        settings.feedUrl = wxString::FromUTF8("https://example.org" + prefix + (c.redirects ? "r0" : "feed.json"));
        JobPtr job = RunToEnd(false);
        EXPECT_EQ(job->result, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(job->feed.version, "5.8") << c.name;
            EXPECT_EQ(job->feed.portableUrl, "https://example.org/p64.zip") << c.name;
        }
    }
    // The six-redirect chain never asked for the feed itself.
    const auto requests = server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/6/feed.json"), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/5/feed.json"), 1);
}

TEST_F(UpdateDownload, FeedCheckRefusals)
{
    struct Case
    {
        const char* name;
        TlsResponse response;
    };
    // The text is a valid feed followed by spaces, which the parser accepts after the object. Only
    // its size, above 65536 bytes, can be the reason for refusing it.
    std::string big = std::string(kFeed) + std::string(70000, ' ');
    Case cases[] = {
        {"404", TlsTestServer::Status(404)},
        {"304", TlsTestServer::Status(304)},
        {"redirect to plain http", TlsTestServer::Status(302, "http://example.org/feed2.json")},
        {"redirect to another host", TlsTestServer::Status(302, "https://example.net/feed2.json")},
        {"redirect to another scheme", TlsTestServer::Status(302, "ftp://example.org/feed2.json")},
        {"redirect to another port", TlsTestServer::Status(302, "https://example.org:8443/feed2.json")},
        {"redirect without a location", TlsTestServer::Status(302)},
        {"announced length over 64 KiB", TlsTestServer::Ok200(std::string(70000, ' '))},
        {"no length, body over 64 KiB", TlsTestServer::Ok200(big, false)},
        {"connection closed before the announced length", [] {
             // The whole feed is sent, but the header announces 2000 bytes, more than the feed
             // has. The text would parse, so the check must fail because of the missing bytes.
             TlsResponse r = TlsTestServer::Ok200(kFeed);
             r.head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2000";
             return r;
         }()},
        {"not a feed", TlsTestServer::Ok200("{}")},
    };
    // A good feed waits at the address the refused redirects name, so a redirect followed by
    // mistake on this server would turn into a success or a logged request.
    server.Route("/feed2.json", TlsTestServer::Ok200(kFeed));
    for (const Case& c : cases) {
        server.Route("/feed.json", c.response);
        JobPtr job = RunToEnd(false);
        EXPECT_FALSE(job->result) << c.name;
        EXPECT_TRUE(job->feed.version.empty()) << c.name;
        // The extra expectations are picked by the case's name. Renaming the case in the table
        // without changing the text here would switch them off silently.
        if (std::string(c.name) == "announced length over 64 KiB") {
            EXPECT_EQ(job->received.load(), 0) << "refused before any byte was read";
        }
        if (std::string(c.name) == "no length, body over 64 KiB") {
            EXPECT_LE(job->received.load(), std::int64_t(kMaxFeedBytes)) << "a check never holds more than 64 KiB";
        }
    }
    const auto requests = server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/feed2.json"), 0) << "no refused address was asked";
}

// An answer other than 200 ends its request at its headers: a body that
// trickles in (never silent long enough for the receive time-out) holds
// neither a check nor a download until the overall deadline.
TEST_F(UpdateDownload, ErrorAnswersEndAtTheirHeaders)
{
    auto trickling = [](TlsResponse r) {
        // The 17 characters of "Content-Length: 5" are replaced, so this relies on Status()
        // announcing a length that starts with 5. If the text is not found, replace() throws
        // std::out_of_range.
        r.head.replace(r.head.find("Content-Length: 5"), 17, "Content-Length: 100000");
        r.body = std::string(100000, 'x');
        r.stall = TlsResponse::Stall::Trickle;
        // Ten bytes at a time make 10000 parts out of the body, so reading it to the end would
        // take far longer than reading the headers.
        r.partBytes = 10;
        return r;
    };
    const std::string package = ZipLike(4096);
    server.Route("/feed2.json", TlsTestServer::Ok200(kFeed));
    server.Route("/p2.zip", TlsTestServer::Ok200(package));
    struct Case
    {
        const char* name;
        TlsResponse response;
        bool ok; // a redirect leads on to a good answer
    };
    const Case cases[] = {
        {"404", trickling(TlsTestServer::Status(404)), false},
        {"500", trickling(TlsTestServer::Status(500)), false},
        {"304", trickling(TlsTestServer::Status(304)), false},
        {"302 to a good address", trickling(TlsTestServer::Status(302, "/feed2.json")), true},
        {"301 to a good address", trickling(TlsTestServer::Status(301, "https://example.org/feed2.json")), true},
    };
    // Deadlines far beyond the wait for the job: only ending at the
    // headers finishes it in time.
    settings.http.checkDeadlineMs = 600000;
    // Ten minutes stand against the 20 seconds that WaitFor() allows.
    settings.http.downloadDeadlineMs = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("/feed.json", c.response);
        JobPtr check = RunToEnd(false);
        EXPECT_EQ(check->result, c.ok);
        EXPECT_EQ(check->feed.version == "5.8", c.ok);

        TlsResponse packageAnswer = c.response;
        // The same answer is reused for the download, with the 11 characters of "/feed2.json" in
        // the Location header exchanged for the package's path. This works for the relative and
        // the absolute address alike.
        if (c.ok)
            packageAnswer.head.replace(packageAnswer.head.find("/feed2.json"), 11, "/p2.zip");
        server.Route("/p.zip", packageAnswer);
        // Size and signature match the package at /p2.zip, so the redirect cases can succeed and
        // the others fail because of the status alone.
        JobPtr download = RunToEnd(true, PackageFeed("/p.zip", 4096, signer.Sign(package)));
        EXPECT_EQ(download->result, c.ok);
    }
}

TEST_F(UpdateDownload, UntrustedCertificateFails)
{
    server.Route("/feed.json", TlsTestServer::Ok200(kFeed));
    // A second server brings its own certificate authority, which is well formed but did not sign
    // the first server's certificate.
    TlsTestServer other; // a different authority
    settings.http.caPem = other.CaPem();
    JobPtr job = RunToEnd(false);
    EXPECT_FALSE(job->result);
    settings.http.caPem = server.CaPem();
    // This counter-check shows that the failure above came from the authority and not from the
    // route or the feed.
    EXPECT_TRUE(RunToEnd(false)->result) << "the same server passes with its own authority";
}

TEST_F(UpdateDownload, VerifiedPackageEndsInTheUpdatesFolder)
{
    const std::string package = ZipLike(200000);
    server.Route("/p.zip", TlsTestServer::Ok200(package, false)); // no length: the exact size still holds
    JobPtr job = RunToEnd(true, PackageFeed("/p.zip", 200000, signer.Sign(package)));
    ASSERT_TRUE(job->result);
    const wxString path = job->packagePath;
    // The ending .tmp.zip shows the rename: the file is written under a name ending in .tmp and
    // gets .zip only after it has passed the checks.
    EXPECT_TRUE(path.StartsWith(settings.downloadFolder + "tvu")) << path;
    EXPECT_TRUE(path.EndsWith(".tmp.zip")) << path;
    EXPECT_EQ(job->received.load(), 200000);
    std::ifstream in(path.utf8_string(), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, package);
    struct stat st;
    ASSERT_EQ(::stat(path.utf8_string().c_str(), &st), 0);
    // The mask leaves out the file type bits. Only the owner may read or write the package, and
    // below only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(settings.downloadFolder.utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(UpdatesFolder().size(), 1u) << "nothing but the package";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "nothing outside the Updates folder";

    // A package handed on stays when the job goes.
    job->launched = true;
    job.reset();
    EXPECT_TRUE(fs::exists(path.utf8_string()));
}

TEST_F(UpdateDownload, BadPackagesAreDeleted)
{
    const std::string package = ZipLike(4096);
    struct Case
    {
        const char* name;
        TlsResponse response;
        std::uint32_t feedSize;
        std::string signature;
        Job::Refusal refusal = Job::Refusal::None; // a whole file that may not be used
    };
    // The first 4096 bytes are exactly the signed package, so a download that stopped reading at
    // the expected size would miss the five extra bytes.
    TlsResponse longer = TlsTestServer::Ok200(package + "extra", false);
    TlsResponse announcedOther = TlsTestServer::Ok200(package + "x");
    // Without a length header, the end of the connection looks like a regular end after 4000
    // bytes; only the size from the feed shows that 96 are missing.
    TlsResponse shortBody = TlsTestServer::Ok200(package.substr(0, 4000), false);
    // The replaced text keeps its length of 4096 and is signed as it stands below, so size and
    // signature are right and the first bytes alone decide.
    const std::string notZip = "MZ" + package.substr(2);
    // Cases without a named refusal never yield a whole file of the right size and keep
    // Refusal::None. The named ones arrive complete and are turned down afterwards, which is how a
    // caller can tell a failed transfer from a refused package.
    Case cases[] = {
        {"length differs from the feed", announcedOther, 4096, signer.Sign(package)},
        {"body larger than the feed says", longer, 4096, signer.Sign(package)},
        {"body shorter than the feed says", shortBody, 4096, signer.Sign(package)},
        {"not a zip", TlsTestServer::Ok200(notZip), 4096, signer.Sign(notZip), Job::Refusal::NotAZip},
        {"signature of other bytes", TlsTestServer::Ok200(package), 4096, signer.Sign(package + "x"),
         Job::Refusal::Signature},
        {"no signature", TlsTestServer::Ok200(package), 4096, "", Job::Refusal::Signature},
        {"404", TlsTestServer::Status(404), 4096, signer.Sign(package)},
    };
    for (Case& c : cases) {
        server.Route("/p.zip", c.response);
        JobPtr job = RunToEnd(true, PackageFeed("/p.zip", c.feedSize, c.signature));
        EXPECT_FALSE(job->result) << c.name;
        EXPECT_EQ(job->refusal, c.refusal) << c.name;
        const wxString path = job->packagePath;
        EXPECT_FALSE(path.EndsWith(".zip")) << c.name << ": never renamed into place";
        // The file is tied to the job's lifetime, so the folder can only be looked at once the
        // last reference is gone.
        Release(job, path);
        EXPECT_TRUE(UpdatesFolder().empty()) << c.name;
    }
}

TEST_F(UpdateDownload, InstalledCopyNeverDownloads)
{
    const std::string package = ZipLike(4096);
    server.Route("/p.zip", TlsTestServer::Ok200(package));
    // The package, size and signature are all good, so this setting is what stops the job, and it
    // does so before a request is sent or a folder is made.
    settings.portable = false;
    JobPtr job = RunToEnd(true, PackageFeed("/p.zip", 4096, signer.Sign(package)));
    EXPECT_FALSE(job->result);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(UpdatesFolder().empty());
}

TEST_F(UpdateDownload, StalledServerHitsTheTimeouts)
{
    settings.http.receiveTimeoutMs = 300;
    TlsResponse silent;
    silent.stall = TlsResponse::Stall::BeforeHeaders;
    server.Route("/feed.json", silent);
    EXPECT_FALSE(RunToEnd(false)->result) << "no answer at all";

    const std::string package = ZipLike(100000);
    TlsResponse half = TlsTestServer::Ok200(package);
    // The server sends 50000 of the 100000 announced bytes and then falls silent with the
    // connection open, so the job sees no end of data, only the time-out.
    half.stall = TlsResponse::Stall::AfterPart;
    half.partBytes = 50000;
    server.Route("/p.zip", half);
    JobPtr job = RunToEnd(true, PackageFeed("/p.zip", 100000, signer.Sign(package)));
    EXPECT_FALSE(job->result) << "silence in the middle of the body";
    Release(job, job->packagePath);

    // The overall deadline holds however the server trickles.
    settings.http.receiveTimeoutMs = 15000;
    // The route for the feed is still the silent one from above. With the receive time-out raised
    // to 15 seconds, the overall deadline of 300 ms is the first limit to be reached.
    settings.http.checkDeadlineMs = 300;
    EXPECT_FALSE(RunToEnd(false)->result);
}

TEST_F(UpdateDownload, CancelDeletesThePartialFile)
{
    const std::string package = ZipLike(100000);
    TlsResponse half = TlsTestServer::Ok200(package);
    half.stall = TlsResponse::Stall::AfterPart;
    half.partBytes = 40000;
    server.Route("/p.zip", half);
    JobPtr job = runner->Start(true, PackageFeed("/p.zip", 100000, signer.Sign(package)), settings);
    // Waiting for exactly 40000 works because the server stops after that many bytes, so the count
    // cannot run past the value between two looks.
    ASSERT_TRUE(WaitFor([&] { return job->received.load() == 40000; })) << "the first part never arrived";
    const wxString path = job->packagePath;
    // Seeing the partial file first gives the later check its meaning: its absence then proves a
    // deletion.
    EXPECT_TRUE(fs::exists(path.utf8_string()));
    job->cancel = true;
    ASSERT_TRUE(WaitFor([&] { return job->done.load(); }));
    EXPECT_FALSE(job->result);
    Release(job, path);
    EXPECT_TRUE(UpdatesFolder().empty());
}

TEST_F(UpdateDownload, TheRunnerCancelsAndJoinsItsWorkersWhenItGoes)
{
    const std::string package = ZipLike(100000);
    TlsResponse half = TlsTestServer::Ok200(package);
    half.stall = TlsResponse::Stall::AfterPart;
    half.partBytes = 40000;
    server.Route("/p.zip", half);
    // The second job never gets any headers, so the runner has to end one worker in the middle of
    // a body and one that is still waiting for an answer.
    server.Route("/feed.json", TlsResponse{"HTTP/1.1 200 OK", "", TlsResponse::Stall::BeforeHeaders});
    settings.http.checkDeadlineMs = 600000;
    settings.http.receiveTimeoutMs = 600000;
    JobPtr download = runner->Start(true, PackageFeed("/p.zip", 100000, signer.Sign(package)), settings);
    JobPtr check = runner->Start(false, FeedInfo(), settings);
    // The download must have a file on disk before the runner goes, otherwise the last expectation
    // would hold without anything being deleted.
    ASSERT_TRUE(WaitFor([&] { return download->received.load() == 40000; })) << "the first part never arrived";
    EXPECT_EQ(runner->Workers(), 2u);
    const wxString path = download->packagePath;

    // Both transfers stall with no time-out near: only the cancel ends them.
    runner.reset();
    // There is no waiting here on purpose: the runner's destructor joins its threads, so done must
    // already be set when reset() returns.
    EXPECT_TRUE(download->done.load()) << "a worker outlived its runner";
    EXPECT_TRUE(check->done.load()) << "a worker outlived its runner";
    EXPECT_TRUE(download->cancel.load());
    EXPECT_FALSE(download->result);
    // With the workers joined, this is the last reference, so the file is gone at once and
    // Release() with its wait is not needed.
    download.reset();
    EXPECT_FALSE(fs::exists(path.utf8_string())) << "the partial package outlived its job";
}

TEST_F(UpdateDownload, UnwritableUpdatesFolderLeavesNothing)
{
    const std::string package = ZipLike(4096);
    server.Route("/p.zip", TlsTestServer::Ok200(package));
    // A file where the folder should be.
    std::ofstream(settings.downloadFolder.BeforeLast('/').utf8_string()) << "x";
    // The path without its trailing slash is now a plain file, so the folder cannot be created.
    // The job must find this out before it contacts the server, which is why the request list
    // stays empty.
    JobPtr job = RunToEnd(true, PackageFeed("/p.zip", 4096, signer.Sign(package)));
    EXPECT_FALSE(job->result);
    EXPECT_TRUE(job->packagePath.empty());
    EXPECT_TRUE(server.Requests().empty());
}
