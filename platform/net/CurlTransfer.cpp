#include "platform/net/CurlTransfer.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NumberText.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/AsciiText.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ContentDecoder.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLError.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// On a driving thread: inboxes to wake once the current turn is over, so
// that a reply's head, body and end that arrive together cost one wake-up.
thread_local std::vector<std::shared_ptr<CurlTransfer::Inbox>>* t_inboxesToWake = nullptr;

}

// A curl multi handle and the transfers on it, turned by one thread at a
// time. Deliberately never destroyed: transfers may still run while the
// process exits.
class TransferDriver {
public:
    explicit TransferDriver(bool drivenByMainThread)
        : m_drivenByMainThread(drivenByMainThread)
    {
        m_multi = curl_multi_init();
    }

    void add(std::shared_ptr<CurlTransfer> transfer) { command(std::move(transfer), Command::Kind::Add); }
    void abort(std::shared_ptr<CurlTransfer> transfer) { command(std::move(transfer), Command::Kind::Abort); }
    // The consumer took what waited: a paused transfer reads again.
    void resume(std::shared_ptr<CurlTransfer> transfer) { command(std::move(transfer), Command::Kind::Resume); }

    // Whether a transfer is under way or a command waits.
    bool isBusy() const { return m_activeCount.load() > 0 || m_commandsWaiting.load(); }

    // Thread-safe: ends a wait early.
    void interrupt() { curl_multi_wakeup(m_multi); }

    // Set before any command: runs after the main thread gives one.
    void setCommandObserver(std::function<void()> observer) { m_commandGiven = std::move(observer); }

    // One pass over everything that is ready, without waiting.
    void turn()
    {
        std::lock_guard lock(m_turnMutex);
        turnLocked();
    }

    // Waits up to `seconds` for a socket, a body stream or interrupt(), then
    // takes one pass.
    void waitAndTurn(double seconds)
    {
        std::lock_guard lock(m_turnMutex);
        // A body stream with nothing to read yet wakes the driver through its
        // descriptor; one without a descriptor is polled.
        double limit = m_mustPollBodies ? std::min(seconds, 0.005) : seconds;
        curl_multi_poll(m_multi, m_bodyDescriptors.data(), static_cast<unsigned>(m_bodyDescriptors.size()),
            static_cast<int>(std::ceil(std::max(0.0, limit) * 1000)), nullptr);
        turnLocked();
    }

    // A pass on behalf of a driving thread that has not turned for
    // `absence`, unless that thread is turning or waiting right now.
    void turnIfAbandoned(std::chrono::steady_clock::duration absence)
    {
        if (std::chrono::steady_clock::now() - lastTurn() < absence)
            return;
        std::unique_lock lock(m_turnMutex, std::try_to_lock);
        if (lock.owns_lock())
            turnLocked();
    }

private:
    struct Command {
        enum class Kind {
            Add,
            Abort,
            Resume
        };
        std::shared_ptr<CurlTransfer> transfer;
        Kind kind;
    };

    void command(std::shared_ptr<CurlTransfer> transfer, Command::Kind kind)
    {
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back({ std::move(transfer), kind });
            m_commandsWaiting.store(true);
        }
        // The main thread is not waiting while it gives a command itself,
        // but whoever turns the driver in its absence should know.
        if (!m_drivenByMainThread || !RunLoop::isMainThread())
            curl_multi_wakeup(m_multi);
        else if (m_commandGiven)
            m_commandGiven();
    }

    std::chrono::steady_clock::time_point lastTurn() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_lastTurn.load()));
    }

    void turnLocked()
    {
        std::vector<std::shared_ptr<CurlTransfer::Inbox>> inboxesToWake;
        auto* outer = t_inboxesToWake;
        t_inboxesToWake = &inboxesToWake;
        applyCommands();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        collectFinished();
        auto now = std::chrono::steady_clock::now();
        failTimedOutReplies(now);
        wakeWaitingInboxes();
        m_bodyDescriptors.clear();
        m_mustPollBodies = resumeReadyBodies(m_bodyDescriptors);
        t_inboxesToWake = outer;
        m_activeCount.store(m_active.size());
        m_lastTurn.store(now.time_since_epoch().count());
    }

    void applyCommands()
    {
        // Swapped with a buffer kept between turns, so that a command costs
        // no allocation.
        auto& commands = m_applying;
        {
            std::lock_guard lock(m_mutex);
            m_commandsWaiting.store(false);
            commands.swap(m_commands);
        }
        for (auto& command : commands) {
            auto& transfer = command.transfer;
            CURL* handle = transfer->m_handle;
            if (!handle)
                continue;
            bool isActive = m_active.contains(handle);
            if (command.kind == Command::Kind::Resume) {
                if (isActive && !transfer->m_aborted)
                    transfer->resumeReceiving();
                continue;
            }
            if (command.kind == Command::Kind::Abort || transfer->m_aborted)
                transfer->closeBody();
            if (command.kind == Command::Kind::Add) {
                if (!transfer->m_aborted && curl_multi_add_handle(m_multi, handle) == CURLM_OK)
                    m_active[handle] = transfer;
                else
                    transfer->releaseHandle();
                continue;
            }
            if (isActive) {
                curl_multi_remove_handle(m_multi, handle);
                m_active.erase(handle);
                transfer->releaseHandle();
            }
        }
        commands.clear();
    }

    void failTimedOutReplies(std::chrono::steady_clock::time_point now)
    {
        std::vector<std::shared_ptr<CurlTransfer>> slow;
        for (auto& [handle, transfer] : m_active) {
            if (transfer->replyHasTimedOut(now))
                slow.push_back(transfer);
        }
        for (auto& transfer : slow) {
            m_active.erase(transfer->m_handle);
            curl_multi_remove_handle(m_multi, transfer->m_handle);
            transfer->failWith(URLError::make(URLError::kTimedOut, transfer->m_url));
            transfer->finish(CURLE_OPERATION_TIMEDOUT);
            transfer->releaseHandle();
        }
    }

    void collectFinished()
    {
        std::vector<std::shared_ptr<CurlTransfer>> ended;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto found = m_active.find(message->easy_handle);
            if (found == m_active.end())
                continue;
            auto transfer = found->second;
            CURLcode result = message->data.result;
            m_active.erase(found);
            curl_multi_remove_handle(m_multi, transfer->m_handle);
            transfer->finish(result);
            ended.push_back(std::move(transfer));
        }
        // Whoever waits for these hears of it before the handles are reset.
        wakeWaitingInboxes();
        for (auto& transfer : ended)
            transfer->releaseHandle();
    }

    static void wakeWaitingInboxes()
    {
        for (auto& inbox : *t_inboxesToWake)
            inbox->wake();
        t_inboxesToWake->clear();
    }

    // Answers whether a body still waiting has no descriptor to wait on;
    // the descriptors of the others go to `descriptors`.
    bool resumeReadyBodies(std::vector<curl_waitfd>& descriptors)
    {
        bool stillWaiting = false;
        // Copy: resuming runs callbacks that may finish a transfer.
        std::vector<std::shared_ptr<CurlTransfer>> waiting;
        for (auto& [handle, transfer] : m_active) {
            if (transfer->isWaitingForBody())
                waiting.push_back(transfer);
        }
        for (auto& transfer : waiting) {
            if (transfer->bodyIsReady())
                transfer->resumeBody();
            if (!transfer->isWaitingForBody())
                continue;
            if (int descriptor = transfer->bodyReadinessDescriptor(); descriptor >= 0)
                descriptors.push_back({ descriptor, CURL_WAIT_POLLIN, 0 });
            else
                stillWaiting = true;
        }
        return stillWaiting;
    }

    const bool m_drivenByMainThread;
    std::function<void()> m_commandGiven;
    CURLM* m_multi { nullptr };
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    std::atomic<bool> m_commandsWaiting { false };
    std::vector<Command> m_applying; // under m_turnMutex
    // Held by whichever thread turns or waits on the multi handle.
    std::mutex m_turnMutex;
    std::map<CURL*, std::shared_ptr<CurlTransfer>> m_active;
    std::atomic<std::size_t> m_activeCount { 0 };
    std::atomic<std::chrono::steady_clock::rep> m_lastTurn { 0 };
    std::vector<curl_waitfd> m_bodyDescriptors;
    bool m_mustPollBodies { false };
};

// Easy handles that served a scheme, host and port before, with every
// option back at its default (their TLS sessions stay with them).
class HandlePool {
public:
    static HandlePool& shared()
    {
        static HandlePool* pool = new HandlePool();
        return *pool;
    }

    CURL* take(const std::string& key)
    {
        {
            std::lock_guard lock(m_mutex);
            auto found = m_idleHandles.find(key);
            if (found != m_idleHandles.end() && !found->second.empty()) {
                CURL* handle = found->second.back();
                found->second.pop_back();
                --m_idleCount;
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give(const std::string& key, CURL* handle)
    {
        curl_easy_reset(handle);
        {
            std::lock_guard lock(m_mutex);
            auto& idle = m_idleHandles[key];
            if (idle.size() < kIdleHandlesPerHost && m_idleCount < kIdleHandles) {
                idle.push_back(handle);
                ++m_idleCount;
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

private:
    static constexpr std::size_t kIdleHandlesPerHost = 4;
    static constexpr std::size_t kIdleHandles = 32;

    std::mutex m_mutex;
    std::map<std::string, std::vector<CURL*>> m_idleHandles;
    std::size_t m_idleCount { 0 };
};

// Two drivers. The network thread's carries every transfer but one kind:
// a URL connection started on the main thread for the main run loop goes on
// the main thread's own driver, which that thread turns while its run loop
// waits for work (see RunLoopWaiter). On a virtual machine, waking a thread
// that sleeps on an idle vCPU costs tens to hundreds of microseconds; a small
// request over loopback handed to the network thread and back paid that
// twice, where driving it on the waiting thread pays nothing. While the main
// thread is busy elsewhere (blocked, or in a long callback), the network
// thread turns its driver every couple of milliseconds, so its transfers go
// on as they did.
class NetworkThread : public RunLoopWaiter {
public:
    static NetworkThread& shared()
    {
        static NetworkThread* thread = new NetworkThread();
        return *thread;
    }

    TransferDriver& network() { return *m_network; }
    TransferDriver& main() { return *m_main; }

    // RunLoopWaiter, for the main run loop.
    bool hasWork() const override { return m_main->isBusy(); }
    void handleReady() override { m_main->turn(); }
    void wait(double seconds) override { m_main->waitAndTurn(seconds); }
    void interrupt() override { m_main->interrupt(); }

private:
    static constexpr auto kMainAbsence = std::chrono::milliseconds(2);
    // How long after the main driver's last transfer this thread keeps
    // watching it, so that back-to-back requests need not wake it.
    static constexpr auto kWatchAfterWork = std::chrono::seconds(1);

    NetworkThread()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_network = new TransferDriver(false);
        m_main = new TransferDriver(true);
        m_main->setCommandObserver([this] {
            if (!m_watchingMain.load())
                m_network->interrupt();
        });
        RunLoop::main().setWaiter(this);
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        m_network->turn();
        auto lastWork = std::chrono::steady_clock::now() - kWatchAfterWork;
        for (;;) {
            auto now = std::chrono::steady_clock::now();
            if (m_main->isBusy()) {
                m_main->turnIfAbandoned(kMainAbsence);
                lastWork = now;
            }
            bool watching = now - lastWork < kWatchAfterWork;
            m_watchingMain.store(watching);
            // A command given just before the store found no watcher to wake.
            if (!watching && m_main->isBusy())
                continue;
            m_network->waitAndTurn(watching ? std::chrono::duration<double>(kMainAbsence).count() : 1.0);
        }
    }

    TransferDriver* m_network { nullptr };
    TransferDriver* m_main { nullptr };
    std::atomic<bool> m_watchingMain { false };
};

namespace {

// Loopback never goes through a proxy, whatever the environment says.
bool isLoopbackHost(const std::optional<std::string>& host)
{
    if (!host)
        return false;
    return equalsIgnoringAsciiCase(*host, "localhost") || *host == "127.0.0.1" || *host == "::1" || *host == "[::1]";
}

bool methodCarriesBody(const std::string& method)
{
    return method == "POST" || method == "PUT";
}

Error errorForResult(CURLcode result, long osError, const URL& url, const char* detail)
{
    int code = URLError::kUnknown;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL: code = URLError::kUnsupportedURL; break;
    case CURLE_URL_MALFORMAT: code = URLError::kBadURL; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: code = URLError::kCannotFindHost; break;
    case CURLE_COULDNT_CONNECT:
        code = (osError == ENETUNREACH || osError == ENETDOWN) ? URLError::kNotConnectedToInternet
                                                               : URLError::kCannotConnectToHost;
        break;
    case CURLE_OPERATION_TIMEDOUT: code = URLError::kTimedOut; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND: code = URLError::kNetworkConnectionLost; break;
    case CURLE_WEIRD_SERVER_REPLY: code = URLError::kBadServerResponse; break;
    case CURLE_BAD_CONTENT_ENCODING: code = URLError::kCannotDecodeContentData; break;
    case CURLE_PEER_FAILED_VERIFICATION: code = URLError::kServerCertificateUntrusted; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: code = URLError::kSecureConnectionFailed; break;
    default: break;
    }
    Error error = URLError::make(code, url);
    std::string reason = detail && *detail ? detail : curl_easy_strerror(result);
    error.userInfo.set(Error::kLocalizedFailureReasonKey, reason);
    return error;
}

}

std::shared_ptr<CurlTransfer> CurlTransfer::start(const URLRequest& request, Sink sink)
{
    return launch(std::shared_ptr<CurlTransfer>(new CurlTransfer(request, std::move(sink))), request, Options(), false);
}

std::shared_ptr<CurlTransfer> CurlTransfer::start(const URLRequest& request, Sink sink, const Options& options)
{
    return launch(std::shared_ptr<CurlTransfer>(new CurlTransfer(request, std::move(sink))), request, options, true);
}

std::shared_ptr<CurlTransfer> CurlTransfer::start(const URLRequest& request, std::shared_ptr<Inbox> inbox,
    const Options& options)
{
    std::shared_ptr<CurlTransfer> transfer(new CurlTransfer(request, nullptr));
    transfer->m_inbox = std::move(inbox);
    {
        std::lock_guard lock(transfer->m_inbox->m_mutex);
        transfer->m_inbox->m_transfer = transfer;
    }
    // Only the limits: the URL connection leaves proxies and TLS to libcurl's defaults.
    return launch(std::move(transfer), request, options, false);
}

std::shared_ptr<CurlTransfer> CurlTransfer::launch(std::shared_ptr<CurlTransfer> transfer, const URLRequest& request,
    const Options& options, bool appliesTransportOptions)
{
    NetworkThread& thread = NetworkThread::shared();
    bool onMainThread = options.consumerLoop == &RunLoop::main() && RunLoop::isMainThread();
    transfer->m_driver = onMainThread ? &thread.main() : &thread.network();
    transfer->m_handle = HandlePool::shared().take(transfer->m_handleKey);
    transfer->m_decodeContent = options.decodeContent;
    transfer->m_maximumBodyLength = options.maximumBodyLength;
    transfer->m_slowBodyWindow = options.slowBodyWindow;
    transfer->m_replyDurationLimit = options.replyDurationLimit;
    transfer->configure(request);
    if (appliesTransportOptions)
        transfer->applyOptions(options);
    transfer->m_driver->add(transfer);
    return transfer;
}

void CurlTransfer::applyOptions(const Options& options)
{
    CURL* h = m_handle;
    if (options.useHTTPVersionOne)
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (!options.validatesCertificateChain) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!options.clientIdentityPEM.empty()) {
        m_clientIdentityPEM = options.clientIdentityPEM;
        curl_blob blob { m_clientIdentityPEM.data(), m_clientIdentityPEM.size(), CURL_BLOB_NOCOPY };
        curl_easy_setopt(h, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(h, CURLOPT_SSLKEY_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_SSLKEYTYPE, "PEM");
    }
    if (options.proxyKind == ProxyKind::None) {
        // The caller decides about proxies; none means direct.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, options.proxyHost.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(options.proxyPort));
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        switch (options.proxyKind) {
        case ProxyKind::SOCKS: curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_SOCKS5_HOSTNAME); break;
        case ProxyKind::HTTPS:
            // An https URL goes through the proxy in a CONNECT tunnel.
            curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
            curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
            break;
        default: curl_easy_setopt(h, CURLOPT_PROXYTYPE, CURLPROXY_HTTP); break;
        }
    }
    if (!options.attemptPersistentConnection) {
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }
}

CurlTransfer::CurlTransfer(const URLRequest& request, Sink sink)
    : m_sink(std::move(sink))
    , m_url(*request.url())
{
    m_handleKey = asciiLowercase(m_url.scheme()) + "://" + asciiLowercase(m_url.host().value_or("")) + ":"
        + std::to_string(m_url.port().value_or(0));
}

void CurlTransfer::releaseHandle()
{
    if (!m_handle)
        return;
    CURL* handle = m_handle;
    m_handle = nullptr;
    m_handleReleased.store(true);
    HandlePool::shared().give(m_handleKey, handle);
}

CurlTransfer::~CurlTransfer()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_headerList);
    curl_slist_free_all(m_connectToList);
}

void CurlTransfer::configure(const URLRequest& request)
{
    CURL* h = m_handle;
    curl_easy_setopt(h, CURLOPT_URL, m_url.absoluteString().c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    for (const std::string& route : ServiceHosts::sharedInstance().connectTo())
        m_connectToList = curl_slist_append(m_connectToList, route.c_str());
    if (m_connectToList)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, m_connectToList);
    // Any other host follows the environment's proxy settings, which libcurl
    // reads itself; for loopback, "*" spares it reading them.
    if (isLoopbackHost(m_url.host()))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");

    m_anchorCertificates = CertificateTrust::shared().anchorCertificates();
    if (!m_anchorCertificates.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &CurlTransfer::onTLSContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
        // A cached store would keep anchors across transfers.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }

    const std::string& method = request.httpMethod();
    const HTTPHeaderFields& fields = request.allHTTPHeaderFields();
    bool hasBody = request.httpBody() || request.httpBodyStream() || methodCarriesBody(method);
    // Only a request that asks for compressed bodies gets them decoded, and
    // this class decodes them itself, so that it can stop at a ceiling.
    m_decodeContent = m_decodeContent && fields.value("Accept-Encoding").has_value();
    for (auto& [name, value] : fields.entries()) {
        if (hasBody && equalsIgnoringAsciiCase(name, "Content-Length"))
            continue;
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        m_headerList = curl_slist_append(m_headerList, line.c_str());
    }
    // The platform never waits for "100 Continue".
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headerList);

    if (hasBody) {
        if (request.httpBodyStream()) {
            m_bodyStream = request.httpBodyStream();
            if (auto length = fields.value("Content-Length")) {
                if (auto parsed = scanInteger(*length); parsed && *parsed >= 0)
                    m_bodyLength = *parsed;
            }
            if (m_bodyStream->status() == StreamStatus::NotOpen)
                m_bodyStream->open();
        } else {
            m_body = request.httpBody().value_or(Data());
            m_bodyLength = static_cast<std::int64_t>(m_body->size());
            curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &CurlTransfer::onSeekBody);
            curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
        }
        // Progress only reports the body sent; an abort reaches a transfer
        // through its driver either way.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_bodyLength));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &CurlTransfer::onReadBody);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

void CurlTransfer::driveMainThread(double seconds)
{
    NetworkThread::shared().main().waitAndTurn(seconds);
}

void CurlTransfer::abort()
{
    if (m_aborted.exchange(true))
        return;
    // A transfer whose handle went back to the pool has nothing left to stop.
    if (m_handleReleased.load())
        return;
    m_driver->abort(shared_from_this());
}

void CurlTransfer::emit(Event&& event)
{
    if (m_aborted)
        return;
    if (m_inbox)
        m_inbox->push(std::move(event));
    else if (m_sink)
        m_sink(std::move(event));
}

std::vector<CurlTransfer::Event> CurlTransfer::Inbox::take()
{
    std::vector<Event> events;
    std::shared_ptr<CurlTransfer> paused;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_events);
        m_bytesWaiting = 0;
        m_wakePending = false;
        if (m_pausedTransfer) {
            m_pausedTransfer = false;
            paused = m_transfer.lock();
        }
    }
    if (paused)
        paused->m_driver->resume(paused);
    return events;
}

std::size_t CurlTransfer::Inbox::bytesWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_bytesWaiting;
}

std::size_t CurlTransfer::Inbox::largestBacklog() const
{
    std::lock_guard lock(m_mutex);
    return m_largestBacklog;
}

void CurlTransfer::Inbox::wakeIfNeeded(std::unique_lock<std::mutex>& lock)
{
    if (m_wakePending)
        return;
    m_wakePending = true;
    lock.unlock();
    if (t_inboxesToWake)
        t_inboxesToWake->push_back(shared_from_this());
    else
        wake();
}

void CurlTransfer::Inbox::wake()
{
    if (m_wake)
        m_wake();
}

void CurlTransfer::Inbox::push(Event&& event)
{
    std::unique_lock lock(m_mutex);
    // A small reply's head, body and end, in one allocation.
    if (m_events.empty())
        m_events.reserve(4);
    m_events.push_back(std::move(event));
    wakeIfNeeded(lock);
}

bool CurlTransfer::Inbox::admitsData()
{
    std::lock_guard lock(m_mutex);
    if (m_bytesWaiting <= m_backPressureLimit)
        return true;
    // Set under the lock, so a take() that follows always resumes.
    m_pausedTransfer = true;
    return false;
}

void CurlTransfer::Inbox::appendData(const std::uint8_t* bytes, std::size_t length)
{
    std::unique_lock lock(m_mutex);
    if (m_events.empty() || m_events.back().kind != Event::Kind::Data) {
        if (m_events.empty())
            m_events.reserve(4);
        m_events.emplace_back(Event::Kind::Data);
        m_events.back().data = std::move(m_spareBuffer);
        m_spareBuffer = Data();
    }
    Data& data = m_events.back().data;
    data.insert(data.end(), bytes, bytes + length);
    m_bytesWaiting += length;
    m_largestBacklog = std::max(m_largestBacklog, m_bytesWaiting);
    wakeIfNeeded(lock);
}

void CurlTransfer::Inbox::recycle(Data&& buffer)
{
    std::lock_guard lock(m_mutex);
    if (buffer.capacity() <= m_spareBuffer.capacity())
        return;
    buffer.clear();
    m_spareBuffer = std::move(buffer);
}

void CurlTransfer::resumeReceiving()
{
    if (!m_pausedForConsumer)
        return;
    m_pausedForConsumer = false;
    // The time spent waiting for the consumer does not count as slowness.
    m_windowStart = std::chrono::steady_clock::now();
    m_receivedAtWindowStart = m_receivedBytes;
    // Hands back the bytes refused when pausing, through onData.
    curl_easy_pause(m_handle, CURLPAUSE_CONT);
}

bool CurlTransfer::replyHasTimedOut(std::chrono::steady_clock::time_point now)
{
    if (!m_bodyStarted || m_aborted)
        return false;
    if (m_replyDurationLimit > 0 && now - m_replyStart >= std::chrono::duration<double>(m_replyDurationLimit))
        return true;
    if (m_slowBodyWindow <= 0 || m_pausedForConsumer)
        return false;
    if (now - m_windowStart < std::chrono::duration<double>(m_slowBodyWindow))
        return false;
    std::int64_t received = m_receivedBytes - m_receivedAtWindowStart;
    if (double(received) < kMinimumBodyBytesPerSecond * m_slowBodyWindow)
        return true;
    m_windowStart = now;
    m_receivedAtWindowStart = m_receivedBytes;
    return false;
}

bool CurlTransfer::startDecoding()
{
    if (!m_decodeContent)
        return true;
    std::vector<std::string> values;
    for (auto& [name, value] : m_replyHeaders) {
        if (equalsIgnoringAsciiCase(name, "Content-Encoding"))
            values.push_back(value);
    }
    std::string unknown;
    m_decoder = ContentDecoder::create(contentCodings(values), &unknown);
    if (!m_decoder && !unknown.empty()) {
        Error error = URLError::make(URLError::kCannotDecodeContentData, m_url);
        error.userInfo.set(Error::kLocalizedFailureReasonKey, "unsupported content encoding \"" + unknown + "\"");
        failWith(std::move(error));
        return false;
    }
    return true;
}

// Hands decoded body bytes on, unless they pass the ceiling or have grown
// absurdly from what was received.
bool CurlTransfer::deliverBody(const std::uint8_t* bytes, std::size_t length)
{
    m_decodedBytes += static_cast<std::int64_t>(length);
    if (m_maximumBodyLength >= 0 && m_decodedBytes > m_maximumBodyLength) {
        Error error = URLError::make(URLError::kDataLengthExceedsMaximum, m_url);
        error.userInfo.set(Error::kLocalizedFailureReasonKey,
            format("the body is longer than the %lld bytes allowed", static_cast<long long>(m_maximumBodyLength)));
        failWith(std::move(error));
        return false;
    }
    if (m_decoder && m_decodedBytes > kExpansionAllowance + kMaximumExpansion * m_receivedBytes) {
        Error error = URLError::make(URLError::kDataLengthExceedsMaximum, m_url);
        error.userInfo.set(Error::kLocalizedFailureReasonKey,
            format("the body decodes to more than %lld times its %lld bytes", static_cast<long long>(kMaximumExpansion),
                static_cast<long long>(m_receivedBytes)));
        failWith(std::move(error));
        return false;
    }
    if (m_inbox) {
        m_inbox->appendData(bytes, length);
    } else {
        Event event(Event::Kind::Data);
        event.data.assign(bytes, bytes + length);
        emit(std::move(event));
    }
    return true;
}

void CurlTransfer::finish(CURLcode result)
{
    closeBody();
    Event event(Event::Kind::Finished);
    event.result = result;
    curl_easy_getinfo(m_handle, CURLINFO_OS_ERRNO, &event.osError);
    if (m_failure) {
        event.error = m_failure;
    } else if (result == CURLE_OK && !m_responseSent) {
        event.error = URLError::make(URLError::kBadServerResponse, m_url);
    } else if (result == CURLE_OUT_OF_MEMORY && !m_responseSent) {
        // libcurl's words for a head line past its own limit.
        event.error = URLError::make(URLError::kBadServerResponse, m_url);
        event.error->userInfo.set(Error::kLocalizedFailureReasonKey, "a line of the reply's head does not end");
    } else if (result != CURLE_OK) {
        if (m_bodyError) {
            event.error = m_bodyError;
        } else {
            long osError = 0;
            curl_easy_getinfo(m_handle, CURLINFO_OS_ERRNO, &osError);
            event.error = errorForResult(result, osError, m_url, m_errorText);
        }
    }
    emit(std::move(event));
}

bool CurlTransfer::bodyIsReady() const
{
    if (!m_bodyStream)
        return true;
    StreamStatus status = m_bodyStream->status();
    return status != StreamStatus::Open || m_bodyStream->hasBytesAvailable();
}

int CurlTransfer::bodyReadinessDescriptor() const
{
    return m_bodyStream ? m_bodyStream->readinessDescriptor() : -1;
}

void CurlTransfer::resumeBody()
{
    m_waitingForBody = false;
    curl_easy_pause(m_handle, CURLPAUSE_CONT);
}

void CurlTransfer::closeBody()
{
    if (m_bodyStream) {
        m_bodyStream->close();
        m_bodyStream.reset();
    }
}

std::size_t CurlTransfer::onHeader(char* text, std::size_t size, std::size_t count, void* context)
{
    auto* self = static_cast<CurlTransfer*>(context);
    std::size_t length = size * count;
    self->m_headLength += length;
    if (self->m_headLength > kMaximumHeadLength) {
        Error error = URLError::make(URLError::kBadServerResponse, self->m_url);
        error.userInfo.set(Error::kLocalizedFailureReasonKey, "the reply's head does not end");
        self->failWith(std::move(error));
        return 0;
    }
    std::string_view line(text, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        self->m_replyHeaders.clear();
        self->m_replyHeaders.reserve(8);
        self->m_statusLine = std::string(line);
        std::size_t space = line.find(' ');
        self->m_status = space == std::string_view::npos ? 0 : static_cast<int>(scanInteger(line.substr(space + 1)).value_or(0));
    } else if (line.empty()) {
        // Interim 1xx replies are skipped; the final one becomes the response.
        if (self->m_status >= 200 && !self->m_responseSent) {
            self->m_responseSent = true;
            if (!self->startDecoding())
                return 0;
            Event event(Event::Kind::Response);
            // The fields were read for decoding already; nothing reads them
            // after this.
            HTTPHeaderFields fields(std::move(self->m_replyHeaders));
            self->m_replyHeaders.clear();
            event.response = std::make_shared<HTTPURLResponse>(self->m_url, self->m_status, std::move(fields));
            // Only a sink's reader asks for the head as sent and the connection.
            if (!self->m_inbox) {
                event.statusLine = self->m_statusLine;
                event.httpVersion = self->m_statusLine.substr(0, self->m_statusLine.find(' '));
                // libcurl of this age names no connection: both ends' addresses
                // identify it while it lives.
                char* localIP = nullptr;
                char* remoteIP = nullptr;
                long localPort = 0, remotePort = 0;
                curl_easy_getinfo(self->m_handle, CURLINFO_LOCAL_IP, &localIP);
                curl_easy_getinfo(self->m_handle, CURLINFO_LOCAL_PORT, &localPort);
                curl_easy_getinfo(self->m_handle, CURLINFO_PRIMARY_IP, &remoteIP);
                curl_easy_getinfo(self->m_handle, CURLINFO_PRIMARY_PORT, &remotePort);
                event.connectionIdentity = format("%s:%ld-%s:%ld", localIP ? localIP : "", localPort,
                    remoteIP ? remoteIP : "", remotePort);
            }
            self->emit(std::move(event));
            self->m_bodyStarted = true;
            self->m_windowStart = std::chrono::steady_clock::now();
            self->m_replyStart = self->m_windowStart;
        }
    } else if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded line continues the previous field.
        if (!self->m_replyHeaders.empty())
            self->m_replyHeaders.back().second += " " + std::string(line.substr(line.find_first_not_of(" \t")));
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        self->m_replyHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return length;
}

std::size_t CurlTransfer::onData(char* bytes, std::size_t size, std::size_t count, void* context)
{
    auto* self = static_cast<CurlTransfer*>(context);
    std::size_t length = size * count;
    if (self->m_aborted)
        return CURL_WRITEFUNC_ERROR;
    if (self->m_inbox && !self->m_inbox->admitsData()) {
        // curl keeps these bytes and hands them over again on resuming.
        self->m_pausedForConsumer = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    auto* received = reinterpret_cast<const std::uint8_t*>(bytes);
    if (!self->m_decoder) {
        self->m_receivedBytes += static_cast<std::int64_t>(length);
        return self->deliverBody(received, length) ? length : CURL_WRITEFUNC_ERROR;
    }
    // A read that decodes to much more than the consumer takes in a turn is
    // decoded across turns: the decoder pauses once enough waits, holding
    // back what it has not handed on, and curl hands this read over again on
    // resuming, of which the part already decoded is skipped.
    std::size_t skipped = std::min(length, self->m_encodedBytesToSkip);
    std::size_t fresh = length - skipped;
    self->m_receivedBytes += static_cast<std::int64_t>(fresh);
    std::size_t taken = 0;
    auto status = self->m_decoder->decode(
        received + skipped, fresh,
        [self](const std::uint8_t* decoded, std::size_t decodedLength) {
            if (!self->deliverBody(decoded, decodedLength))
                return ContentDecoder::Answer::Stop;
            if (self->m_inbox && !self->m_inbox->admitsData())
                return ContentDecoder::Answer::Pause;
            return ContentDecoder::Answer::More;
        },
        &taken);
    if (status == ContentDecoder::Status::Paused) {
        self->m_receivedBytes -= static_cast<std::int64_t>(fresh - taken);
        self->m_encodedBytesToSkip += taken;
        self->m_pausedForConsumer = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_encodedBytesToSkip -= skipped;
    if (status == ContentDecoder::Status::Corrupt) {
        Error error = URLError::make(URLError::kCannotDecodeContentData, self->m_url);
        error.userInfo.set(Error::kLocalizedFailureReasonKey, "the body is not valid compressed data");
        self->failWith(std::move(error));
    }
    return status == ContentDecoder::Status::Decoded ? length : CURL_WRITEFUNC_ERROR;
}

std::size_t CurlTransfer::onReadBody(char* buffer, std::size_t size, std::size_t count, void* context)
{
    auto* self = static_cast<CurlTransfer*>(context);
    std::size_t room = size * count;
    if (self->m_body) {
        std::size_t length = std::min(room, self->m_body->size() - self->m_bodyOffset);
        std::memcpy(buffer, self->m_body->data() + self->m_bodyOffset, length);
        self->m_bodyOffset += length;
        self->m_bodyBytesRead = static_cast<std::int64_t>(self->m_bodyOffset);
        return length;
    }
    auto& stream = self->m_bodyStream;
    if (!stream)
        return 0;
    StreamStatus status = stream->status();
    if (status == StreamStatus::AtEnd)
        return 0;
    if (status == StreamStatus::Open && !stream->hasBytesAvailable()) {
        self->m_waitingForBody = true;
        return CURL_READFUNC_PAUSE;
    }
    std::int64_t read = status == StreamStatus::Open ? stream->read(reinterpret_cast<std::uint8_t*>(buffer), room) : -1;
    if (read < 0) {
        self->m_bodyError = stream->error().value_or(URLError::make(URLError::kRequestBodyStreamExhausted, self->m_url));
        return CURL_READFUNC_ABORT;
    }
    self->m_bodyBytesRead += read;
    return static_cast<std::size_t>(read);
}

int CurlTransfer::onSeekBody(void* context, curl_off_t offset, int origin)
{
    auto* self = static_cast<CurlTransfer*>(context);
    if (!self->m_body || origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > self->m_body->size())
        return CURL_SEEKFUNC_CANTSEEK;
    self->m_bodyOffset = static_cast<std::size_t>(offset);
    self->m_bodyBytesRead = offset;
    return CURL_SEEKFUNC_OK;
}

int CurlTransfer::onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* self = static_cast<CurlTransfer*>(context);
    if (self->m_aborted)
        return 1;
    // Chunked bodies count their framing in `uploaded`; the body's own
    // bytes are what callers expect.
    std::int64_t sent = std::min<std::int64_t>(uploaded, self->m_bodyBytesRead);
    if (sent > self->m_reportedBytesSent) {
        self->m_reportedBytesSent = sent;
        Event event(Event::Kind::BodySent);
        event.totalBytesSent = sent;
        event.totalBytesExpected = self->m_bodyLength;
        self->emit(std::move(event));
    }
    return 0;
}

CURLcode CurlTransfer::onTLSContext(CURL*, void* context, void* data)
{
    auto* self = static_cast<CurlTransfer*>(data);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    for (auto& pem : self->m_anchorCertificates) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
        BIO_free(bio);
    }
    // The end of the PEM text leaves an error on the queue.
    ERR_clear_error();
    return CURLE_OK;
}

}
