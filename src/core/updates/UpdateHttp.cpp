/*
 * Fetches one HTTPS resource with libcurl, loaded at run time, and follows redirects itself so
 * that each new address goes through CheckUrl first. HttpGet makes a fresh Transfer for each hop
 * and hands it to curl as the user pointer of three callbacks. OnHeader notes the status, the
 * Location and the announced length, OnBody stores and counts the bytes of a 200, and OnProgress
 * stops a hop that is cancelled, late or silent. A callback stops curl through its return value,
 * so HttpGet reads the Transfer afterwards to tell an intended stop from a failure.
 */
#include "core/updates/UpdateHttp.h"

#include "core/updates/LazyLibrary.h"
#include "core/updates/UpdateFeed.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <memory>

namespace AppUpdate {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's functions, resolved at the first request (see LazyLibrary.h).
struct Curl
{
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

    // Null when libcurl cannot be loaded: every request then fails.
    static const Curl* Get()
    {
        // The initialiser of a function's static runs once, and other threads arriving meanwhile
        // wait for it, so curl_global_init is not run twice at the same time. A failure is kept
        // too: later calls get the same null without a new attempt.
        static const Curl* const api = []() -> const Curl* {
            static LazyLibrary library("libcurl.so.4");
            static Curl c;
            const bool found = library.Find(c.globalInit, "curl_global_init") &&
                               library.Find(c.easyInit, "curl_easy_init") &&
                               library.Find(c.easyCleanup, "curl_easy_cleanup") &&
                               library.Find(c.easyReset, "curl_easy_reset") &&
                               library.Find(c.easySetopt, "curl_easy_setopt") &&
                               library.Find(c.easyGetinfo, "curl_easy_getinfo") &&
                               library.Find(c.easyPerform, "curl_easy_perform") &&
                               library.Find(c.slistAppend, "curl_slist_append") &&
                               library.Find(c.slistFreeAll, "curl_slist_free_all");
            if (!found || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                return nullptr;
            return &c;
        }();
        return api;
    }
};

constexpr std::size_t kMaxLocation = 2048;

// The state of one hop. A new one for each address keeps the status, Location and byte count of a
// redirect out of the next hop; only the deadline carries over.
struct Transfer
{
    Transfer(const HttpRequest& r, std::string& b) : request(r), body(b) {}
    const HttpRequest& request;
    std::string& body;
    CURL* curl = nullptr;
    long status = 0;
    bool headersDone = false;
    bool endedAtHeaders = false; // cut off after a final answer other than 200
    std::string location;
    bool locationTooLong = false;
    // Stays -1 when the answer announces no length; the checks on it are then skipped.
    curl_off_t contentLength = -1;
    std::uint64_t total = 0;
    Clock::time_point deadline;
    Clock::time_point lastData;
    std::chrono::milliseconds silence{0};
};

// A null cancel pointer means the request cannot be cancelled.
bool Cancelled(const HttpRequest& r) { return r.cancel && r.cancel->load(); }

// Only s is lowered, so the prefix must be given in lower case: "HTTP/1.1 200" matches "http/".
bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // Blanks alone give an empty string, which is how OnHeader recognises the bare CRLF that ends
    // a header block.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// curl passes one complete header line per call, without a terminating null. Returning its size
// goes on; returning 0 makes curl_easy_perform fail.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    t.lastData = Clock::now();
    if (StartsWithNoCase(line, "http/")) {
        // A new response (an interim one may come first): forget the last.
        t.headersDone = false;
        t.location.clear();
        t.locationTooLong = false;
        return line.size();
    }
    if (StartsWithNoCase(line, "location:")) {
        t.location = Trim(line.substr(9));
        t.locationTooLong = t.location.size() > kMaxLocation;
        return line.size();
    }
    if (Trim(line).empty()) {
        // The blank line closes a header block, so curl knows the status by now.
        Curl::Get()->easyGetinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
        if (t.status < 200)
            return line.size(); // an interim answer; the final one follows
        t.headersDone = true;
        // Only a 200 has a body worth reading: a redirect needs only its
        // Location, and an error's body may trickle in until the deadline.
        if (t.status != 200) {
            // curl reports an error after the 0 below; this flag tells HttpGet that the stop was
            // intended and the status may be used.
            t.endedAtHeaders = true;
            return 0;
        }
        Curl::Get()->easyGetinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t.contentLength);
        // An announced length that cannot fit fails before any byte is read.
        if (t.contentLength >= 0 &&
            (std::uint64_t(t.contentLength) > t.request.sizeLimit ||
             (t.request.exactSize && std::uint64_t(t.contentLength) != t.request.exactSize)))
            return 0;
        if (Cancelled(t.request))
            return 0;
    }
    return line.size();
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.lastData = Clock::now();
    if (!t.headersDone || t.status != 200)
        return n; // an interim answer's body is dropped
    // The whole chunk is tested before any of it is stored: with a limit of 1000 and 990 bytes
    // held, a chunk of 20 is refused. This is what bounds an answer that announced no length.
    if (Clock::now() > t.deadline || t.total + n > t.request.sizeLimit)
        return 0;
    if (t.request.file) {
        if (std::fwrite(data, 1, n, t.request.file) != n)
            return 0;
    } else {
        t.body.append(data, n);
    }
    // Counted after the chunk is stored, so `received` does not run ahead of the data.
    t.total += n;
    if (t.request.received)
        t.request.received->store(std::int64_t(t.total));
    return Cancelled(t.request) ? 0 : n;
}

// Called at least once a second while the transfer runs, also when no byte
// arrives: the place for cancel, the deadline and the silence limit.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    // lastData starts with the hop and moves with each header line or body chunk, so look-up,
    // connection and handshake count as silence too. A non-zero return aborts the transfer.
    if (Cancelled(t.request) || now > t.deadline || now - t.lastData > t.silence)
        return 1;
    return 0;
}

// "https://host[:port]" of an address that passed the address rule.
std::string Origin(const std::string& address)
{
    const std::size_t start = address.find("://") + 3;
    const std::size_t end = address.find_first_of("/?", start);
    return "https://" + address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct CurlDeleter
{
    void operator()(CURL* c) const { Curl::Get()->easyCleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { Curl::Get()->slistFreeAll(l); }
};

} // namespace

bool HttpGet(const HttpRequest& request, const HttpOptions& options, std::string& body)
{
    const Curl* api = Curl::Get();
    if (!api)
        return false;
    // One handle serves all hops, which lets curl reuse an open connection.
    std::unique_ptr<CURL, CurlDeleter> curl(api->easyInit());
    if (!curl)
        return false;
    std::unique_ptr<curl_slist, SlistDeleter> headers(api->slistAppend(nullptr, "Cache-Control: no-cache"));
    std::unique_ptr<curl_slist, SlistDeleter> connectTo;
    // curl_slist_append takes the old head and returns the head of the longer list, hence the
    // release and the reset.
    for (const std::string& entry : options.connectTo)
        connectTo.reset(api->slistAppend(connectTo.release(), entry.c_str()));

    // Fixed before the loop, so redirects use up the same time instead of starting it anew.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(request.download ? options.downloadDeadlineMs : options.checkDeadlineMs);
    std::string address = request.address.utf8_string();
    for (int redirects = 0;;) {
        const auto now = Clock::now();
        if (Cancelled(request) || now >= deadline)
            return false;
        // Runs at the top of each pass, so a redirect's target is checked before curl sees it, and
        // Origin can rely on the form of the address.
        if (!CheckUrl(wxString::FromUTF8(address)))
            return false;

        Transfer t(request, body);
        t.curl = curl.get();
        t.deadline = deadline;
        t.lastData = now;
        t.silence = std::chrono::milliseconds(options.receiveTimeoutMs);

        CURL* c = curl.get();
        // The reset clears the options but keeps live connections. Everything is set again for
        // each hop, as the callback data of the last one pointed to a Transfer that is gone.
        api->easyReset(c);
        api->easySetopt(c, CURLOPT_URL, address.c_str());
        api->easySetopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // If curl followed by itself, the target would skip CheckUrl.
        api->easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Peer checks the certificate chain, and host at 2 checks that the certificate names the
        // requested host; one without the other would not prove who answers.
        api->easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        api->easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for its time-outs, which do not suit a worker thread.
        api->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
        api->easySetopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        api->easySetopt(c, CURLOPT_USERAGENT, "Kestrivon updater");
        api->easySetopt(c, CURLOPT_HTTPHEADER, headers.get());
        api->easySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        // To curl 0 means no time-out, and the cast drops fractions: with 0.4 ms left this gives
        // 1, not 0.
        api->easySetopt(c, CURLOPT_TIMEOUT_MS,
                         long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
        api->easySetopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
        api->easySetopt(c, CURLOPT_HEADERDATA, &t);
        api->easySetopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
        api->easySetopt(c, CURLOPT_WRITEDATA, &t);
        // curl calls the progress function only while this is 0.
        api->easySetopt(c, CURLOPT_NOPROGRESS, 0L);
        api->easySetopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        api->easySetopt(c, CURLOPT_XFERINFODATA, &t);
        if (!options.caPem.empty()) {
            curl_blob blob{const_cast<char*>(options.caPem.data()), options.caPem.size(), CURL_BLOB_COPY};
            api->easySetopt(c, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (connectTo)
            api->easySetopt(c, CURLOPT_CONNECT_TO, connectTo.get());
        if (options.noProxy)
            api->easySetopt(c, CURLOPT_NOPROXY, "*");

        // An error is forgiven only when OnHeader ended the hop on purpose; a 200 has to finish
        // without one.
        if (api->easyPerform(c) != CURLE_OK && !t.endedAtHeaders)
            return false;

        switch (t.status) {
        case 301: case 302: case 303: case 307: case 308:
            if (t.location.empty() || t.locationTooLong)
                return false;
            if (t.location[0] == '/' && (t.location.size() < 2 || t.location[1] != '/'))
                address = Origin(address) + t.location;
            else
                address = t.location;
            // Raised before the test, so the fifth redirect is followed and the sixth fails.
            if (++redirects > kMaxRedirects)
                return false;
            continue;
        case 200:
            break;
        default:
            return false;
        }
        // The body must match the announced length and exactSize, each where it is given.
        if (t.contentLength >= 0 && t.total != std::uint64_t(t.contentLength))
            return false;
        return request.exactSize == 0 || t.total == request.exactSize;
    }
}

} // namespace AppUpdate
