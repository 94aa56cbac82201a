/*
 * Runs a loopback HTTP/1.1 server for tests, optionally over TLS with a generated certificate. The
 * constructor binds a kernel-chosen port and starts an accept thread; each accepted socket becomes
 * a Connection served on its own worker thread, which parses requests, reads bodies (plain,
 * chunked or streamed to a route), records them, and writes replies shaped by HttpTestReply fields
 * such as delays, chunking, hangs and early cuts. Two mutexes split the state: m_mutex guards the
 * stop flag, counters, recorded requests and the connection and worker lists, while m_handlerMutex
 * guards routes and the body-cut hook and is held while handlers run. stop() sets the flag, shuts
 * sockets down and joins the threads.
 */
#include "tests/support/HttpTestServer.hpp"

#include "tests/support/TestCertificate.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace lctest {

namespace {

// Blocking waits poll in slices of this length so a stop request is noticed within about 50 ms.
constexpr int kPollSliceMs = 50;
// A connection that stays silent this long while a read is waiting is dropped.
constexpr double kIdleLimitSeconds = 30;
// Upper bound on how long a `hang` reply holds the connection open.
constexpr double kHangLimitSeconds = 60;
// A head, chunk-size line or trailer line that grows past 1 MiB in the buffer without its
// delimiter ends the read.
constexpr std::size_t kMaxHeadBytes = 1 << 20;
constexpr int kMaxRequestsPerConnection = 100000;

// Case-insensitive ASCII comparison for header names and token values such as chunked or close;
// strings of different length are unequal.
bool namesEqual(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// Codes not listed here get the generic phrase `Status`.
const char* reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Resume Incomplete";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Strips leading spaces and tabs, and trailing spaces, tabs and carriage returns, from header
// values.
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

}

// One accepted socket (and its TLS session), read through a buffer with
// bounded waits.
class HttpTestServer::Connection {
public:
    // Takes ownership of fd and ssl, which the destructor frees and closes; number is the 1-based
    // accept order.
    Connection(int fd, SSL* ssl, int number)
        : fd(fd)
        , ssl(ssl)
        , number(number)
    {
    }
    ~Connection()
    {
        if (ssl)
            SSL_free(ssl);
        ::close(fd);
    }

    // Shuts both directions without closing, so a thread blocked on the socket wakes while the
    // descriptor stays valid until the destructor.
    void shutdown() { ::shutdown(fd, SHUT_RDWR); }

    // Waits until the socket is readable; false on stop, error or idleness.
    bool waitReadable(const std::function<bool()>& stopping, double limitSeconds = kIdleLimitSeconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (true) {
            // TLS may already hold decrypted bytes that poll on the raw socket cannot see, so
            // those count as readable.
            if (ssl && SSL_pending(ssl) > 0)
                return true;
            pollfd descriptor { fd, POLLIN, 0 };
            int ready = ::poll(&descriptor, 1, kPollSliceMs);
            // Stop is checked after every slice, even when data has arrived.
            if (stopping())
                return false;
            if (ready > 0)
                return true;
            // An interrupted poll simply retries.
            if (ready < 0 && errno != EINTR)
                return false;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
    }

    // Appends one read, up to 16 KiB, to buffer; a closed peer, a read or TLS error, a stop or a
    // timeout returns false.
    bool fill(const std::function<bool()>& stopping)
    {
        if (!waitReadable(stopping))
            return false;
        char bytes[16384];
        int count = ssl ? SSL_read(ssl, bytes, sizeof bytes) : static_cast<int>(::recv(fd, bytes, sizeof bytes, 0));
        if (count <= 0)
            return false;
        buffer.append(bytes, static_cast<std::size_t>(count));
        return true;
    }

    bool readUntil(std::string_view delimiter, std::string& out, const std::function<bool()>& stopping)
    {
        std::size_t found;
        // Bytes after the delimiter stay in buffer, which is how a body or the next keep-alive
        // request that arrived with the head is kept.
        while ((found = buffer.find(delimiter)) == std::string::npos) {
            // The size cap is checked before each refill, so a head that never ends fails instead
            // of growing without bound.
            if (buffer.size() > kMaxHeadBytes || !fill(stopping))
                return false;
        }
        out = buffer.substr(0, found);
        buffer.erase(0, found + delimiter.size());
        return true;
    }

    bool readExactly(std::size_t count, std::string& out, const std::function<bool()>& stopping)
    {
        while (buffer.size() < count) {
            if (!fill(stopping))
                return false;
        }
        // Appends instead of assigning, so chunked bodies build up piece by piece in request.body.
        out.append(buffer, 0, count);
        buffer.erase(0, count);
        return true;
    }

    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // Loops over partial writes; MSG_NOSIGNAL keeps the plain path from raising SIGPIPE.
            int count = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                            : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            if (count <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }

    // True once the client has closed its end.
    bool peerClosed()
    {
        // POLLRDHUP reports that the client half-closed its side.
        pollfd descriptor { fd, POLLIN | POLLRDHUP, 0 };
        if (::poll(&descriptor, 1, kPollSliceMs) <= 0)
            return false;
        if (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR))
            return true;
        char byte;
        // Readable without a hang-up flag: a peek returning 0 means end of stream, while pending
        // data does not count as closed.
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    int fd;
    SSL* ssl;
    int number;
    std::string buffer;
};

// The first header with a matching name wins; names compare case-insensitively.
std::optional<std::string> HttpTestRequest::header(std::string_view name) const
{
    for (auto& [field, value] : headers) {
        if (namesEqual(field, name))
            return value;
    }
    return std::nullopt;
}

HttpTestReply HttpTestReply::text(std::string body, int status, std::string contentType)
{
    HttpTestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    // Content-Type is always the first header of a reply built here.
    reply.headers.emplace_back("Content-Type", std::move(contentType));
    return reply;
}

HttpTestReply HttpTestReply::redirect(int status, std::string location)
{
    // The body is the text `moved`, and Location follows Content-Type.
    HttpTestReply reply = text("moved", status);
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

HttpTestReply& HttpTestReply::header(std::string name, std::string value)
{
    // Appends, so setting a name twice sends both lines; returns *this so calls can chain.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpTestServer::HttpTestServer(bool tls)
{
    // A client that hangs up mid-reply must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        // The same TestCertificate supplies both certificate and key; certificatePEM() hands its
        // PEM to clients that must trust it.
        m_certificate = std::make_unique<TestCertificate>();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate(context, m_certificate->certificate()) != 1
            || SSL_CTX_use_PrivateKey(context, m_certificate->key()) != 1)
            throw std::runtime_error("HttpTestServer: TLS set-up failed");
        m_tlsContext = context;
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 128) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("HttpTestServer: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, once m_port and the TLS context are set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    // stop() joins every thread before the TLS context is freed.
    stop();
    if (m_tlsContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
}

void HttpTestServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // m_listener is -1 after a finished stop, so a second call, such as the one from the
        // destructor, returns at once.
        if (m_listener < 0)
            return;
        m_stopping = true;
        // Shutting connection sockets wakes workers blocked in reads; they also see m_stopping
        // within one poll slice.
        for (auto& connection : m_connections)
            connection->shutdown();
    }
    ::shutdown(m_listener, SHUT_RDWR);
    // The acceptor is joined before the workers, so no worker is added to m_workers while it is
    // being iterated.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& worker : m_workers)
        worker.thread.join();
    std::lock_guard lock(m_mutex);
    ::close(m_listener);
    m_listener = -1;
}

std::string HttpTestServer::url(std::string_view pathAndQuery) const
{
    return std::string(m_tlsContext ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
}

std::string HttpTestServer::certificatePEM() const
{
    return m_certificate ? m_certificate->pem() : std::string();
}

std::string closedPortURL(std::string_view pathAndQuery)
{
    // Binds a socket to a kernel-chosen loopback port and closes it without listening, giving a
    // URL whose port had no listener a moment earlier, for connection-refused tests.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + std::string(pathAndQuery);
}

void HttpTestServer::route(std::string path, HttpTestHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    // Replaces any handler already on this exact path; matching ignores the query.
    m_routes[std::move(path)] = std::move(handler);
}

void HttpTestServer::delayRoute(const std::string& path, double seconds)
{
    std::lock_guard lock(m_handlerMutex);
    auto found = m_routes.find(path);
    if (found == m_routes.end())
        throw std::logic_error("no route to delay: " + path);
    // Wraps the current handler so its reply gets extra delay; delaying a route twice adds both
    // amounts.
    found->second = [inner = std::move(found->second), seconds](const HttpTestRequest& request) {
        HttpTestReply reply = inner(request);
        reply.delay += seconds;
        return reply;
    };
}

void HttpTestServer::routeStreaming(std::string path, HttpTestStreamingRoute route)
{
    std::lock_guard lock(m_handlerMutex);
    // Held by shared_ptr so a worker can keep using the route after releasing the lock, even if
    // the path is routed again.
    m_streamingRoutes[std::move(path)] = std::make_shared<HttpTestStreamingRoute>(std::move(route));
}

std::vector<HttpTestRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy; only requests counted while m_keepsRequests was set are in it.
    return m_requests;
}

void HttpTestServer::setKeepsRequests(bool keeps)
{
    std::lock_guard lock(m_mutex);
    m_keepsRequests = keeps;
}

std::size_t HttpTestServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requestCount;
}

std::size_t HttpTestServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_acceptedConnections;
}

bool HttpTestServer::waitForRequests(std::size_t count, double timeoutSeconds) const
{
    std::unique_lock lock(m_mutex);
    // Wakes on each counted request; false if the count is not reached within the timeout.
    return m_requestArrived.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
        [&] { return m_requestCount >= count; });
}

bool HttpTestServer::isStopping() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void HttpTestServer::acceptLoop()
{
    while (!isStopping()) {
        pollfd descriptor { m_listener, POLLIN, 0 };
        // A short poll keeps the loop re-checking the stop flag.
        if (::poll(&descriptor, 1, kPollSliceMs) <= 0)
            continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Headers and body go out in separate writes; Nagle would hold the
        // second back until the client's delayed acknowledgement.
        int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        SSL* ssl = nullptr;
        if (m_tlsContext) {
            ssl = SSL_new(static_cast<SSL_CTX*>(m_tlsContext));
            SSL_set_fd(ssl, fd);
        }
        std::lock_guard lock(m_mutex);
        // Stop is checked again under the lock, so a socket accepted while stop() runs is closed
        // here instead of getting a worker that stop() never shut down.
        if (m_stopping) {
            if (ssl)
                SSL_free(ssl);
            ::close(fd);
            break;
        }
        // Finished connection threads are joined as new ones come.
        std::erase_if(m_workers, [](Worker& worker) {
            if (!*worker.done)
                return false;
            worker.thread.join();
            return true;
        });
        // Connection numbers start at 1 and follow accept order, letting tests tell whether
        // requests shared a connection.
        auto connection = std::make_shared<Connection>(fd, ssl, static_cast<int>(++m_acceptedConnections));
        m_connections.push_back(connection);
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The worker serves the connection, shuts it, then removes it from m_connections under the
        // lock before marking itself done.
        m_workers.push_back({ std::thread([this, connection, done] {
                                 serve(connection);
                                 connection->shutdown();
                                 std::lock_guard lock(m_mutex);
                                 std::erase(m_connections, connection);
                                 *done = true;
                             }),
            done });
    }
}

void HttpTestServer::setBodyCut(std::function<std::optional<std::size_t>(const HttpTestRequest&)> cut)
{
    std::lock_guard lock(m_handlerMutex);
    m_bodyCut = std::move(cut);
}

HttpTestReply HttpTestServer::answer(const HttpTestRequest& request)
{
    // Handlers run with m_handlerMutex held, so no two of them run at the same time, nor alongside
    // route changes.
    std::lock_guard lock(m_handlerMutex);
    auto found = m_routes.find(request.path);
    if (found == m_routes.end())
        return HttpTestReply::text("not found", 404);
    return found->second(request);
}

void HttpTestServer::serve(std::shared_ptr<Connection> connection)
{
    auto stopping = [this] { return isStopping(); };
    // Sleeps in 5 ms steps so a stop cuts delays short.
    auto pause = [&](double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && !stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (connection->ssl) {
        // Waiting for client bytes first means an idle connection times out instead of blocking
        // inside SSL_accept.
        if (!connection->waitReadable(stopping) || SSL_accept(connection->ssl) != 1) {
            ERR_clear_error();
            return;
        }
    }

    // Each pass handles one request; leaving the loop ends the worker, which then shuts the
    // socket.
    for (int served = 0; served < kMaxRequestsPerConnection && !stopping(); ++served) {
        std::string head;
        if (!connection->readUntil("\r\n\r\n", head, stopping))
            break;
        HttpTestRequest request;
        request.connectionNumber = connection->number;
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t firstSpace = requestLine.find(' ');
        std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        // A request line needs two spaces, as in `METHOD target version`; anything else ends the
        // connection.
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            break;
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t question = request.target.find('?');
        // path is the target up to `?`, query the rest without it: `/a?b=1` gives path `/a` and
        // query `b=1`.
        request.path = request.target.substr(0, question);
        if (question != std::string::npos)
            request.query = request.target.substr(question + 1);
        std::size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            std::size_t end = head.find("\r\n", position);
            if (end == std::string::npos)
                end = head.size();
            std::string line = head.substr(position, end - position);
            position = end + 2;
            std::size_t colon = line.find(':');
            // Lines without a colon are skipped; header order and duplicates are kept.
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), trimmed(std::string_view(line).substr(colon + 1)));
        }

        // The body cut is consulted before any 100 Continue, so a cut request never gets the
        // interim reply.
        std::optional<std::size_t> cut;
        {
            std::lock_guard lock(m_handlerMutex);
            if (m_bodyCut)
                cut = m_bodyCut(request);
        }
        if (cut) {
            std::string discarded;
            connection->readExactly(*cut, discarded, stopping);
            break;
        }
        if (auto expect = request.header("Expect"); expect && namesEqual(*expect, "100-continue"))
            connection->write("HTTP/1.1 100 Continue\r\n\r\n");
        std::shared_ptr<HttpTestStreamingRoute> streaming;
        std::optional<std::size_t> closeAfterBodyBytes;
        {
            std::lock_guard lock(m_handlerMutex);
            if (auto found = m_streamingRoutes.find(request.path); found != m_streamingRoutes.end()) {
                streaming = found->second;
                if (streaming->closeAfterBodyBytes)
                    closeAfterBodyBytes = streaming->closeAfterBodyBytes(request);
            }
        }
        // Totals streamed bytes across all chunks of this request, so closeAfterBodyBytes applies
        // to the whole body.
        std::size_t bodyBytesHandedOn = 0;
        auto countRequest = [&] {
            {
                std::lock_guard lock(m_mutex);
                ++m_requestCount;
                if (m_keepsRequests)
                    m_requests.push_back(request);
            }
            // Waiters are notified after the lock is released, so they can take it at once.
            m_requestArrived.notify_all();
        };
        // Hands `count` body bytes to the streaming route as they come; false
        // when the connection ended, or was to be cut here.
        auto streamBody = [&](std::size_t count) {
            while (count > 0) {
                if (connection->buffer.empty() && !connection->fill(stopping))
                    return false;
                std::size_t take = std::min(count, connection->buffer.size());
                // Keeps pieces from passing the cut point: with a cut at 5, 3 bytes already handed
                // on and 10 buffered, only 2 go to the route.
                if (closeAfterBodyBytes)
                    take = std::min(take, *closeAfterBodyBytes - bodyBytesHandedOn);
                if (take > 0) {
                    std::lock_guard lock(m_handlerMutex);
                    if (streaming->bodyPiece)
                        streaming->bodyPiece(request, std::string_view(connection->buffer).substr(0, take));
                }
                connection->buffer.erase(0, take);
                bodyBytesHandedOn += take;
                count -= take;
                if (closeAfterBodyBytes && bodyBytesHandedOn >= *closeAfterBodyBytes)
                    return false;
            }
            return true;
        };
        if (streaming) {
            auto encoding = request.header("Transfer-Encoding");
            bool complete = true;
            if (encoding && namesEqual(*encoding, "chunked")) {
                request.bodyWasChunked = true;
                while (complete) {
                    std::string sizeLine;
                    if (!connection->readUntil("\r\n", sizeLine, stopping))
                        return;
                    // The chunk size is hex, so `1a` means 26 bytes; strtoul stops at any
                    // extension after it.
                    std::size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
                    std::string ending;
                    if (size == 0) {
                        // After the zero-size chunk, trailer lines are read until an empty one.
                        do {
                            if (!connection->readUntil("\r\n", ending, stopping))
                                return;
                        } while (!ending.empty());
                        break;
                    }
                    // Each chunk's data is followed by CRLF, which is read and dropped.
                    complete = streamBody(size) && connection->readExactly(2, ending, stopping);
                }
            } else if (auto length = request.header("Content-Length")) {
                complete = streamBody(std::strtoull(length->c_str(), nullptr, 10));
            }
            // A cut or failed upload still counts the request, then drops the connection with no
            // reply.
            if (!complete) {
                // A server that dies mid-upload: what it read, it keeps.
                countRequest();
                return;
            }
            countRequest();
        } else if (auto encoding = request.header("Transfer-Encoding"); encoding && namesEqual(*encoding, "chunked")) {
            request.bodyWasChunked = true;
            while (true) {
                std::string sizeLine;
                if (!connection->readUntil("\r\n", sizeLine, stopping))
                    return;
                std::size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
                if (size == 0) {
                    std::string trailer;
                    do {
                        if (!connection->readUntil("\r\n", trailer, stopping))
                            return;
                    } while (!trailer.empty());
                    break;
                }
                std::string crlf;
                if (!connection->readExactly(size, request.body, stopping) || !connection->readExactly(2, crlf, stopping))
                    return;
            }
        } else if (auto length = request.header("Content-Length")) {
            if (!connection->readExactly(std::strtoul(length->c_str(), nullptr, 10), request.body, stopping))
                return;
        }
        // Streaming requests were counted above; plain ones only once their whole body is in.
        if (!streaming)
            countRequest();

        HttpTestReply reply;
        if (streaming) {
            std::lock_guard lock(m_handlerMutex);
            reply = streaming->reply ? streaming->reply(request) : HttpTestReply::text("no reply", 500);
        } else {
            reply = answer(request);
        }
        // The reply is never sent; the connection is held until stop, a client hang-up or the
        // limit, then closed.
        if (reply.hang) {
            auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangLimitSeconds);
            while (!stopping() && !connection->peerClosed() && std::chrono::steady_clock::now() < until) { }
            break;
        }
        // The delay comes before the status line, so the client sees nothing until it ends.
        pause(reply.delay);

        bool clientCloses = request.header("Connection") && namesEqual(*request.header("Connection"), "close");
        // Keep-alive needs both the reply's consent and no `Connection: close` from the client.
        bool keepAlive = reply.keepAlive && !clientCloses;
        bool chunked = reply.chunkSize > 0;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || namesEqual(name, "Content-Length");
        }
        if (chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (!hasLength)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (!keepAlive)
            out += "Connection: close\r\n";
        out += "\r\n";
        // HEAD gets headers only, while the Content-Length still gives the body's size.
        bool withBody = request.method != "HEAD";

        // closeAfterBytes sends just the first N bytes of head plus body, then closes; a value of
        // 10 stops inside the status line, and chunking is not applied.
        if (reply.closeAfterBytes) {
            if (withBody)
                out += reply.body;
            connection->write(std::string_view(out).substr(0, std::min(out.size(), *reply.closeAfterBytes)));
            break;
        }
        if (!connection->write(out))
            break;
        if (withBody && chunked) {
            bool written = true;
            // For a 10-byte body with chunkSize 4, chunks of 4, 4 and 2 go out, with chunkDelay
            // paused between them but not after the last.
            for (std::size_t offset = 0; offset < reply.body.size() && written; offset += reply.chunkSize) {
                std::string piece = reply.body.substr(offset, reply.chunkSize);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                written = connection->write(size + piece + "\r\n");
                if (offset + reply.chunkSize < reply.body.size())
                    pause(reply.chunkDelay);
            }
            if (!written || !connection->write("0\r\n\r\n"))
                break;
        } else if (withBody && !connection->write(reply.body)) {
            break;
        }
        // Without keep-alive the worker ends and the socket is shut down.
        if (!keepAlive)
            break;
    }
}

}
