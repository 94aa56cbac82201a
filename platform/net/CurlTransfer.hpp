#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLRequest.hpp"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class ContentDecoder;
class InputStream;
class RunLoop;
class TransferDriver;

// One HTTP exchange on libcurl: a request's URL, method, header fields and
// body go out, and the reply comes back as events. Every transfer runs on one
// shared network thread (a curl multi handle), so connections to a host are
// reused. Redirects are not followed and no credential is added here: the
// connection above decides about both.
class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
public:
    struct Event {
        enum class Kind {
            Response,
            Data,
            BodySent,
            Finished
        };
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
        // address; the same text while a connection is reused). Only events
        // for a sink carry them.
        std::string statusLine;
        std::string httpVersion;
        std::string connectionIdentity;
        CURLcode result { CURLE_OK };              // Finished
        long osError { 0 };                        // Finished
    };
    enum class ProxyKind {
        None,
        HTTP,
        HTTPS,
        SOCKS
    };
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
        // The most body bytes (decoded) the transfer takes before failing
        // with URLError::kDataLengthExceedsMaximum; negative: no ceiling.
        std::int64_t maximumBodyLength { -1 };
        // Seconds over which a body arriving slower than
        // kMinimumBodyBytesPerSecond fails the transfer as timed out; 0: never.
        double slowBodyWindow { 0 };
        // Seconds from the reply's head to the end of its body after which
        // the transfer fails as timed out, however steadily the body comes;
        // 0: no limit. Sending the request does not count: an upload's pace
        // is the idle time-out's business.
        double replyDurationLimit { 0 };
        // The run loop whose thread takes the events. A transfer for the
        // main run loop started on the main thread is driven there, while
        // that loop waits for work; any other on the network thread.
        RunLoop* consumerLoop { nullptr };
    };
    // Called on the network thread, in order; Finished comes last.
    using Sink = std::function<void(Event)>;

    // A body arriving this slowly for a whole slow-body window times out.
    static constexpr double kMinimumBodyBytesPerSecond = 64;
    // Decoding fails past this many decoded bytes per received byte, once
    // more than kExpansionAllowance bytes were decoded.
    static constexpr std::int64_t kMaximumExpansion = 250;
    static constexpr std::int64_t kExpansionAllowance = 1 << 20;
    // A reply head (status line and fields) longer than this is refused.
    static constexpr std::size_t kMaximumHeadLength = 256 * 1024;
    // The most body bytes libcurl reads at once: a long body comes in a few
    // large pieces rather than many 16 KB ones (fewer reads and hand-overs).
    static constexpr long kReceiveBufferSize = 256 * 1024;

    // Events for a consumer on another thread, gathered so that one wake-up
    // covers everything that arrived since the consumer last took: body
    // bytes that arrive back to back join one Data event. While more than
    // the back-pressure limit waits, the transfer stops reading from the
    // network, and a compressed body stops decoding, however much of the
    // last read is left; taking them lets it go on.
    class Inbox : public std::enable_shared_from_this<Inbox> {
    public:
        static constexpr std::size_t kBackPressureLimit = 4 << 20;
        // For a consumer that takes once per turn of a run loop: what one
        // turn reads (on the main thread's driver) and hands on stays small
        // beside a frame, whatever the body's size.
        static constexpr std::size_t kRunLoopBackPressureLimit = 128 << 10;

        // `wake` runs on the network thread when events arrive and the
        // consumer has taken every earlier batch it was woken for.
        explicit Inbox(std::function<void()> wake, std::size_t backPressureLimit = kBackPressureLimit)
            : m_wake(std::move(wake))
            , m_backPressureLimit(backPressureLimit)
        {
        }
        std::vector<Event> take();
        // A body buffer the consumer is done with, kept (emptied) to receive
        // the next bytes, so a long body cycles through warm memory instead
        // of growing fresh buffers each turn.
        void recycle(Data&& buffer);
        std::size_t bytesWaiting() const;
        // The most body bytes that were waiting at any one time.
        std::size_t largestBacklog() const;

    private:
        friend class CurlTransfer;
        friend class TransferDriver;
        void push(Event&& event);
        void wake();
        // False when too much waits already: the transfer should pause.
        bool admitsData();
        void appendData(const std::uint8_t* bytes, std::size_t length);
        void wakeIfNeeded(std::unique_lock<std::mutex>& lock);

        std::function<void()> m_wake;
        const std::size_t m_backPressureLimit;
        mutable std::mutex m_mutex;
        std::vector<Event> m_events;
        Data m_spareBuffer;
        std::size_t m_bytesWaiting { 0 };
        std::size_t m_largestBacklog { 0 };
        bool m_wakePending { false };
        bool m_pausedTransfer { false };
        std::weak_ptr<CurlTransfer> m_transfer;
    };

    // A request body stream is opened here and read on the network thread.
    static std::shared_ptr<CurlTransfer> start(const URLRequest& request, Sink sink);
    static std::shared_ptr<CurlTransfer> start(const URLRequest& request, Sink sink, const Options& options);
    // Events go to `inbox` instead of a sink. Of `options`, only the body
    // ceiling, the slow-body window, content decoding and the consumer's
    // run loop apply.
    static std::shared_ptr<CurlTransfer> start(const URLRequest& request, std::shared_ptr<Inbox> inbox, const Options& options);
    // Thread-safe. The sink may still hear events the network thread had
    // under way; callers ignore events of a transfer they dropped.
    void abort();

    // On the main thread, for a caller that must block there: waits up to
    // `seconds` while driving the main thread's transfers.
    static void driveMainThread(double seconds);

    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

private:
    friend class TransferDriver;
    CurlTransfer(const URLRequest& request, Sink sink);
    static std::shared_ptr<CurlTransfer> launch(std::shared_ptr<CurlTransfer> transfer, const URLRequest& request,
        const Options& options, bool appliesTransportOptions);
    void configure(const URLRequest& request);
    void applyOptions(const Options& options);

    // Network-thread side.
    void emit(Event&& event);
    void finish(CURLcode result);
    void releaseHandle();
    bool deliverBody(const std::uint8_t* bytes, std::size_t length);
    bool startDecoding();
    void failWith(Error error)
    {
        if (!m_failure)
            m_failure = std::move(error);
    }
    // True when the body has been too slow for a whole window, or the
    // reply has run past its duration limit.
    bool replyHasTimedOut(std::chrono::steady_clock::time_point now);
    void resumeReceiving();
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

    TransferDriver* m_driver { nullptr };
    CURL* m_handle { nullptr };
    std::string m_handleKey;
    curl_slist* m_headerList { nullptr };
    curl_slist* m_connectToList { nullptr };
    Sink m_sink;
    std::shared_ptr<Inbox> m_inbox;
    URL m_url;
    std::atomic<bool> m_aborted { false };
    // Set on the driving thread once the handle went back to the pool.
    std::atomic<bool> m_handleReleased { false };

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
    std::int64_t m_maximumBodyLength { -1 };
    double m_slowBodyWindow { 0 };
    double m_replyDurationLimit { 0 };
    std::optional<Error> m_failure; // why a callback stopped the transfer

    // The reply being read.
    int m_status { 0 };
    std::string m_statusLine;
    std::string m_clientIdentityPEM;
    std::vector<HTTPHeaderFields::Entry> m_replyHeaders;
    bool m_responseSent { false };
    std::size_t m_headLength { 0 };
    std::unique_ptr<ContentDecoder> m_decoder;
    bool m_bodyStarted { false };
    std::int64_t m_receivedBytes { 0 }; // as sent, before decoding
    // Of the bytes curl hands over again after a pause, how many the
    // decoder took before it.
    std::size_t m_encodedBytesToSkip { 0 };
    std::int64_t m_decodedBytes { 0 };
    bool m_pausedForConsumer { false };
    std::chrono::steady_clock::time_point m_windowStart;
    std::chrono::steady_clock::time_point m_replyStart;
    std::int64_t m_receivedAtWindowStart { 0 };
    char m_errorText[CURL_ERROR_SIZE] {};
};

}
