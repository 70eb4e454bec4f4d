#pragma once

// A small HTTPS server on loopback for the update client's tests. It makes
// its own certificate authority and a certificate for example.org and
// www.example.org, answers each connection on a thread of its own from a table of routes,
// and can stall to let time-outs fire. Clients reach it through curl's
// connect-to mapping, so addresses keep the placeholder host and port 443.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct TlsResponse
{
    // Trickle: after partBytes of the body, one more byte every 100 ms
    // until the client goes or the server stops.
    enum class Stall { None, BeforeHeaders, AfterPart, Trickle };
    std::string head; // status line and headers, without the blank line
    std::string body;
    Stall stall = Stall::None;
    std::size_t partBytes = 0; // with AfterPart and Trickle: body bytes sent at once
};

class TlsTestServer
{
public:
    TlsTestServer();
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool Ok() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    const std::string& CaPem() const { return m_caPem; }
    // curl connect-to entries that send both host names here.
    std::vector<std::string> ConnectTo() const;

    // Unknown paths get 404. Routes match the request target exactly.
    void Route(const std::string& target, TlsResponse response);
    static TlsResponse Ok200(const std::string& body, bool withLength = true);
    static TlsResponse Status(int code, const std::string& location = {});

    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Handle(int fd);

    int m_listen = -1;
    int m_port = 0;
    std::string m_caPem;
    void* m_ctx = nullptr; // SSL_CTX
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::map<std::string, TlsResponse> m_routes;
    std::vector<std::string> m_requests;
    std::thread m_thread;
    std::vector<std::thread> m_connections; // one each, so a stalled one holds up no other
};

} // namespace testsupport
