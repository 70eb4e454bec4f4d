#pragma once

// One GET over HTTPS with libcurl, on a worker thread: https only, the
// address rule on every address including redirect targets, at most five
// redirects followed by hand, certificate checks on, time-outs, a deadline
// and a size limit. The body goes to memory or straight to a file.

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace AppUpdate {

struct HttpOptions
{
    long connectTimeoutMs = 8000; // name look-up, connection and TLS handshake
    long receiveTimeoutMs = 15000; // longest silence while waiting for data
    long checkDeadlineMs = 60000;
    long downloadDeadlineMs = 600000;
    // Tests only: a certificate authority to trust instead of the system's,
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" overrides, and no proxy.
    std::string caPem;
    std::vector<std::string> connectTo;
    bool noProxy = false;
};

struct HttpRequest
{
    wxString address;
    bool download = false;     // the longer deadline
    std::uint64_t sizeLimit = 0;
    std::uint64_t exactSize = 0; // 0: any size up to the limit
    std::FILE* file = nullptr;   // the body's destination; null: `body`
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<std::int64_t>* received = nullptr;
};

inline constexpr int kMaxRedirects = 5;

// True when a 200 response arrived in full within every limit.
bool HttpGet(const HttpRequest& request, const HttpOptions& options, std::string& body);

} // namespace AppUpdate
