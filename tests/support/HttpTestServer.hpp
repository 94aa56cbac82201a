#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lctest {

class TestCertificate;

// A request as the test server read it.
struct HttpTestRequest {
    std::string method;
    std::string target; // path and query, as sent
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;           // de-chunked
    bool bodyWasChunked { false };
    int connectionNumber { 0 }; // 1 for the first connection accepted

    // The first value of a header, names compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// What a handler answers, and how the server sends it.
struct HttpTestReply {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Chunked transfer encoding in pieces of this size; 0 sends a Content-Length.
    std::size_t chunkSize { 0 };
    // Real seconds before the status line, and between chunks.
    double delay { 0 };
    double chunkDelay { 0 };
    // Closes the connection after this many bytes of the reply (0: before
    // any), as a server that dies mid-reply.
    std::optional<std::size_t> closeAfterBytes;
    // Never answers; the connection is held until the client goes away or the
    // server stops (at most a minute).
    bool hang { false };
    // "Connection: close" and a closed connection after the reply.
    bool keepAlive { true };

    static HttpTestReply text(std::string body, int status = 200, std::string contentType = "text/plain");
    static HttpTestReply redirect(int status, std::string location);
    HttpTestReply& header(std::string name, std::string value);
};

using HttpTestHandler = std::function<HttpTestReply(const HttpTestRequest&)>;

// A route that is handed the request body in pieces as they arrive, so a
// fake can write a large body to a file instead of holding it. The request
// these see has an empty body. Its calls run one at a time with the other
// handlers'.
struct HttpTestStreamingRoute {
    // Before the body: after how many body bytes to close the connection, as
    // a server that dies mid-upload; nullopt (or no function) reads it all.
    std::function<std::optional<std::size_t>(const HttpTestRequest& head)> closeAfterBodyBytes;
    std::function<void(const HttpTestRequest& head, std::string_view piece)> bodyPiece;
    // After the whole body arrived.
    HttpTestHandler reply;
};

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port, in threads of its
// own, answering from scripted handlers routed by path. With `tls` it speaks
// HTTPS with a certificate made for it at start-up (for 127.0.0.1 and
// localhost). Handlers run one at a time. Every wait is bounded, and the
// destructor closes every connection and joins every thread.
class HttpTestServer {
public:
    explicit HttpTestServer(bool tls = false);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    // Closes every connection and joins every thread, as the destructor does.
    // An object whose state the routes use, and which dies before the server,
    // calls it first: no handler can then run on a thread of the server's
    // against freed state. Later calls do nothing.
    void stop();
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;
    // The PEM certificate the TLS listener presents; empty without TLS.
    std::string certificatePEM() const;

    // A path without its query; paths without a route get 404.
    void route(std::string path, HttpTestHandler handler);
    // The route's replies as before, each sent `seconds` later: which of two
    // replies arrives first is then fixed, whatever the machine's load.
    void delayRoute(const std::string& path, double seconds);
    // Called with each request's head before its body is read; a count makes
    // the server read that many bytes of the body and close the connection
    // without answering, as a link lost in the middle of an upload.
    void setBodyCut(std::function<std::optional<std::size_t>(const HttpTestRequest&)> cut);
    void routeStreaming(std::string path, HttpTestStreamingRoute route);

    // Requests are kept for requests() unless turned off (a benchmark
    // sending large bodies); they are counted either way.
    void setKeepsRequests(bool keeps);
    std::vector<HttpTestRequest> requests() const;
    std::size_t requestCount() const;
    std::size_t connectionCount() const;
    // Waits (real time) until `count` requests have been read.
    bool waitForRequests(std::size_t count, double timeoutSeconds = 10) const;

private:
    class Connection;

    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    HttpTestReply answer(const HttpTestRequest& request);
    bool isStopping() const;

    std::unique_ptr<TestCertificate> m_certificate;
    void* m_tlsContext { nullptr };
    int m_listener { -1 };
    std::uint16_t m_port { 0 };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestArrived;
    bool m_stopping { false };
    std::map<std::string, HttpTestHandler> m_routes;
    std::map<std::string, std::shared_ptr<HttpTestStreamingRoute>> m_streamingRoutes;
    std::vector<HttpTestRequest> m_requests;
    std::size_t m_requestCount { 0 };
    bool m_keepsRequests { true };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::size_t m_acceptedConnections { 0 };
    std::vector<Worker> m_workers;
    std::mutex m_handlerMutex;
    std::function<std::optional<std::size_t>(const HttpTestRequest&)> m_bodyCut;
    std::thread m_acceptor;
};

// "http://127.0.0.1:<port>" followed by `pathAndQuery`, for a loopback port
// that was free a moment ago and has no listener: connecting is refused.
std::string closedPortURL(std::string_view pathAndQuery = "/");

}
