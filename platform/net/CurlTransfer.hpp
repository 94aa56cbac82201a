#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLRequest.hpp"

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class InputStream;

// One HTTP exchange on libcurl: a request's URL, method, header fields and
// body go out, and the reply comes back as events. Every transfer runs on one
// shared network thread (a curl multi handle), so connections to a host are
// reused. Redirects are not followed and no credential is added here: the
// connection above decides about both.
class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
public:
    struct Event {
        enum class Kind { Response, Data, BodySent, Finished };
        explicit Event(Kind kind)
            : kind(kind)
        {
        }
        Kind kind;
        std::shared_ptr<HTTPURLResponse> response; // Response
        Data data;                                 // Data
        std::int64_t totalBytesSent { 0 };         // BodySent
        std::int64_t totalBytesExpected { -1 };    // BodySent
        std::optional<Error> error;                // Finished: nullopt on success
        // Response: the status line as sent, the protocol version ("HTTP/1.0",
        // "HTTP/1.1"), and which connection carried it (local and remote
        // address; the same text while a connection is reused).
        std::string statusLine;
        std::string httpVersion;
        std::string connectionIdentity;
        CURLcode result { CURLE_OK };              // Finished
        long osError { 0 };                        // Finished
    };
    enum class ProxyKind { None, HTTP, HTTPS, SOCKS };
    // How a transfer deviates from the URL connection's needs; the defaults
    // are that connection's.
    struct Options {
        // False: "Accept-Encoding" goes out as any other field and bodies
        // come up as sent (gzip stays gzip).
        bool decodeContent { true };
        bool useHTTPVersionOne { false };
        bool validatesCertificateChain { true };
        // A PEM certificate (and its key) presented when the server asks.
        std::string clientIdentityPEM;
        ProxyKind proxyKind { ProxyKind::None };
        std::string proxyHost;
        int proxyPort { 0 };
        // False: a fresh connection, closed after the exchange.
        bool attemptPersistentConnection { true };
    };
    // Called on the network thread, in order; Finished comes last.
    using Sink = std::function<void(Event)>;

    // A request body stream is opened here and read on the network thread.
    static std::shared_ptr<CurlTransfer> start(const URLRequest& request, Sink sink);
    static std::shared_ptr<CurlTransfer> start(const URLRequest& request, Sink sink, const Options& options);
    // Thread-safe. The sink may still hear events the network thread had
    // under way; callers ignore events of a transfer they dropped.
    void abort();

    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

private:
    friend class NetworkThread;
    CurlTransfer(const URLRequest& request, Sink sink);
    void configure(const URLRequest& request);
    void applyOptions(const Options& options);

    // Network-thread side.
    void emit(Event event);
    void finish(CURLcode result);
    bool isWaitingForBody() const { return m_waitingForBody; }
    bool bodyIsReady() const;
    int bodyReadinessDescriptor() const;
    void resumeBody();
    void closeBody();

    static std::size_t onHeader(char* text, std::size_t size, std::size_t count, void* self);
    static std::size_t onData(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t onReadBody(char* buffer, std::size_t size, std::size_t count, void* self);
    static int onSeekBody(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static CURLcode onTLSContext(CURL*, void* context, void* self);

    CURL* m_handle { nullptr };
    curl_slist* m_headerList { nullptr };
    curl_slist* m_connectToList { nullptr };
    Sink m_sink;
    URL m_url;
    std::atomic<bool> m_aborted { false };

    std::optional<Data> m_body;
    std::size_t m_bodyOffset { 0 };
    std::shared_ptr<InputStream> m_bodyStream;
    std::int64_t m_bodyLength { -1 };
    bool m_waitingForBody { false };
    std::optional<Error> m_bodyError;
    std::int64_t m_bodyBytesRead { 0 };
    std::int64_t m_reportedBytesSent { 0 };
    std::vector<std::string> m_anchorCertificates;
    bool m_decodeContent { true };

    // The reply being read.
    int m_status { 0 };
    std::string m_statusLine;
    std::string m_clientIdentityPEM;
    std::vector<HTTPHeaderFields::Entry> m_replyHeaders;
    bool m_responseSent { false };
    char m_errorText[CURL_ERROR_SIZE] {};
};

}
