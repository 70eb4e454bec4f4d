/*
 * Runs a TLS server for tests. The constructor makes the certificates and the listening socket,
 * then starts Serve, which hands each accepted connection to a new thread running Handle; that
 * reads one request, records its target, looks up the route and replies or stalls. m_mutex guards
 * the routes, the recorded requests and m_stop, while m_stopped wakes stalled handlers. Routes can
 * be added while it runs, since the lookup happens when a request arrives.
 */
#include "support/TlsTestServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace testsupport {

namespace {

void AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A null issuer makes a self-signed CA: subject and issuer names are the same, and the caller
// passes the CA's own key as signer. Otherwise the result is a server certificate signed with the
// issuer's key. The caller frees it.
X509* MakeCert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, long serial)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* ext = issuer ? issuer : cert;
    // Hashes the public key, so that must be set first. The CA needs this identifier before a leaf
    // is made, because the leaf's keyid is copied from it.
    AddExt(cert, cert, NID_subject_key_identifier, "hash");
    if (issuer) {
        AddExt(cert, ext, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(cert, ext, NID_authority_key_identifier, "keyid");
        AddExt(cert, ext, NID_subject_alt_name, "DNS:example.org,DNS:www.example.org");
        AddExt(cert, ext, NID_ext_key_usage, "serverAuth");
    } else {
        AddExt(cert, ext, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(cert, ext, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers the names, key and extensions.
    X509_sign(cert, signer, EVP_sha256());
    return cert;
}

std::string Pem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string s(data, std::size_t(n));
    BIO_free(bio);
    return s;
}

const char* Reason(int code)
{
    switch (code) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    default: return "Not Found";
    }
}

} // namespace

TlsTestServer::TlsTestServer()
{
    // A client that gives up mid-write must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* leafKey = EVP_EC_gen("P-256");
    X509* ca = MakeCert(caKey, caKey, nullptr, "Kestrivon test CA", 1);
    X509* leaf = MakeCert(leafKey, caKey, ca, "example.org", 2);
    m_caPem = Pem(ca);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, leaf);
    SSL_CTX_use_PrivateKey(ctx, leafKey);
    m_ctx = ctx;
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(leafKey);
    EVP_PKEY_free(caKey);

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 in addr lets the kernel choose a free port, which getsockname then reads back. On
    // failure m_listen becomes -1, Ok() returns false and no thread starts.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    // Serve is joined first because it alone appends to m_connections; after that the vector can
    // be walked without a lock. The socket and the context are released once no thread uses them.
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread& t : m_connections)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

std::vector<std::string> TlsTestServer::ConnectTo() const
{
    const std::string to = ":127.0.0.1:" + std::to_string(m_port);
    return {"example.org:443" + to, "www.example.org:443" + to};
}

void TlsTestServer::Route(const std::string& target, TlsResponse response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[target] = std::move(response);
}

TlsResponse TlsTestServer::Ok200(const std::string& body, bool withLength)
{
    TlsResponse r;
    r.head = "HTTP/1.1 200 OK\r\nConnection: close";
    if (withLength)
        r.head += "\r\nContent-Length: " + std::to_string(body.size());
    r.body = body;
    return r;
}

TlsResponse TlsTestServer::Status(int code, const std::string& location)
{
    TlsResponse r;
    // The length 5 counts the body set below, so the two must change together.
    r.head = "HTTP/1.1 " + std::to_string(code) + " " + Reason(code) + "\r\nConnection: close\r\nContent-Length: 5";
    if (!location.empty())
        r.head += "\r\nLocation: " + location;
    r.body = "moved";
    return r;
}

std::vector<std::string> TlsTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void TlsTestServer::Serve()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
        }
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms limit brings the loop back to m_stop, so an idle socket does not hold up the
        // destructor's join.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Caps each blocking read or write at five seconds, so a client that goes silent cannot
        // keep this thread, and the destructor's join, waiting forever.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        m_connections.emplace_back([this, fd] {
            Handle(fd);
            ::close(fd);
        });
    }
}

void TlsTestServer::Handle(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0)
            break;
        request.append(buf, std::size_t(n));
    }
    std::string target;
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    // "GET /a HTTP/1.1" has spaces at 3 and 6, giving substr(4, 2), which is "/a". Without two
    // spaces the target stays empty and is still recorded.
    if (sp1 != std::string::npos && sp2 != std::string::npos)
        target = request.substr(sp1 + 1, sp2 - sp1 - 1);

    TlsResponse response = Status(404);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before any reply is sent, so a client that has its answer can already find the
        // target in Requests(). The route is copied, so sending needs no lock.
        m_requests.push_back(target);
        if (auto it = m_routes.find(target); it != m_routes.end())
            response = it->second;
    }
    auto stallUntilStopped = [&] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waiting releases m_mutex, so other connections can go on; the predicate ends the wait at
        // once if the stop came earlier.
        m_stopped.wait(lock, [&] { return m_stop; });
    };
    auto send = [&](const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            const int n = SSL_write(ssl, s.data() + off, int(std::min<std::size_t>(s.size() - off, 16384)));
            if (n <= 0)
                return false;
            off += std::size_t(n);
        }
        return true;
    };
    if (response.stall == TlsResponse::Stall::BeforeHeaders) {
        stallUntilStopped();
    } else if (send(response.head + "\r\n\r\n")) {
        if (response.stall == TlsResponse::Stall::AfterPart) {
            if (send(response.body.substr(0, response.partBytes)))
                stallUntilStopped();
        } else if (response.stall == TlsResponse::Stall::Trickle) {
            // With body "abcdef" and partBytes 2, "ab" goes first, then c to f one at a time, then
            // spaces until the loop ends.
            bool open = send(response.body.substr(0, response.partBytes));
            for (std::size_t next = response.partBytes; open; ++next) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_stopped.wait_for(lock, std::chrono::milliseconds(100), [&] { return m_stop; }))
                    break;
                // Unlocked before the write, which can block and would otherwise hold up the other
                // connections.
                lock.unlock();
                open = send(std::string(1, next < response.body.size() ? response.body[next] : ' '));
            }
        } else if (send(response.body)) {
            // The close notice follows a complete body only; it tells a client without a
            // Content-Length that the end is real.
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ERR_clear_error();
}

} // namespace testsupport
