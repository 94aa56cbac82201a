/*
 * A download as a queue operation, plus the queue it runs on and a keyed subtype for images. A
 * caller builds a request from a URL or URLRequest, sets its blocks, selectors, delegates and
 * paths, then hands it to a queue; startAsynchronous uses the shared one. The connection's
 * response, data, finish and fail events come in through the URLConnectionDelegate overrides. The
 * status, headers, error, data and byte counts they leave behind are read back once a callback has
 * arrived. WkImageRequest only adds a string key, so a cache can tell its downloads apart.
 */
#pragma once

// src/widgets/net: the widget kit's own downloads. Start here.

#include "platform/core/Error.hpp"
#include "platform/core/FileHandle.hpp"
#include "platform/core/Operation.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLRequest.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class WkHTTPRequest;

// Told the running total of bytes received and the total expected. It is held as a weak_ptr (see
// setProgressDelegate), so a request never keeps its progress delegate alive.
class WkHTTPRequestProgressDelegate {
public:
    virtual ~WkHTTPRequestProgressDelegate() = default;
    virtual void requestDidReceiveTotalBytes(WkHTTPRequest& request, std::int64_t receivedBytes,
        std::int64_t expectedBytes)
        = 0;
};

inline constexpr const char* kWkHTTPRequestErrorDomain = "WkHTTPRequestErrorDomain";
inline constexpr std::int64_t kWkHTTPRequestFileErrorCode = 8;

// One download as a concurrent operation. Its connection runs on the kit's
// own network thread; every callback arrives on the main thread.
class WkHTTPRequest : public plat::Operation, public plat::URLConnectionDelegate {
public:
    // The states in order; isRequestReady, isExecuting and isFinished are each one comparison
    // against the value held in m_state.
    enum State : int {
        New = 0,
        Ready = 1,
        Executing = 2,
        Finished = 3
    };
    using Block = std::function<void()>;
    using Selector = std::function<void(WkHTTPRequest&)>;

    static std::shared_ptr<WkHTTPRequest> requestWithURL(plat::URL url);
    static std::shared_ptr<WkHTTPRequest> requestWithURLRequest(plat::URLRequest request);
    explicit WkHTTPRequest(plat::URL url);
    explicit WkHTTPRequest(plat::URLRequest request);
    ~WkHTTPRequest() override;

    // Adds the request to the shared network queue.
    void startAsynchronous();

    void start() override;
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return state() == Executing; }
    bool isFinished() const override { return state() == Finished; }
    bool isCancelled() const override { return m_cancelled; }
    bool isRequestReady() const { return state() == Ready; }
    int state() const { return m_state; }

    void setStartedBlock(Block block) { m_startedBlock = std::move(block); }
    // Runs only on success, after the finish selector.
    void setCompletionBlock(Block block) { m_completionBlock = std::move(block); }
    void setFailedBlock(Block block) { m_failureBlock = std::move(block); }

    // Selectors are sent only while the delegate they belong to is alive.
    void setDelegate(std::weak_ptr<void> delegate)
    {
        m_delegate = std::move(delegate);
        // The flag is needed because a weak_ptr that was never set and one whose delegate has died
        // both fail to lock; only the flag tells "no delegate" from "delegate gone".
        m_hasDelegate = true;
    }
    void setDidStartSelector(Selector selector) { m_didStartSelector = std::move(selector); }
    void setDidFinishSelector(Selector selector) { m_didFinishSelector = std::move(selector); }
    void setDidFailSelector(Selector selector) { m_didFailSelector = std::move(selector); }
    void setProgressDelegate(std::weak_ptr<WkHTTPRequestProgressDelegate> delegate) { m_progressDelegate = std::move(delegate); }

    const std::optional<plat::URL>& URL() const { return m_url; }
    const std::optional<plat::URLRequest>& URLRequest() const { return m_urlRequest; }
    std::uint32_t tag() const { return m_tag; }
    void setTag(std::uint32_t tag) { m_tag = tag; }
    bool showNetworkActivity() const { return m_showNetworkActivity; }
    void setShowNetworkActivity(bool show) { m_showNetworkActivity = show; }
    const std::filesystem::path& temporaryFileDownloadPath() const { return m_temporaryFileDownloadPath; }
    void setTemporaryFileDownloadPath(std::filesystem::path path) { m_temporaryFileDownloadPath = std::move(path); }
    const std::filesystem::path& downloadDestinationPath() const { return m_downloadDestinationPath; }
    void setDownloadDestinationPath(std::filesystem::path path) { m_downloadDestinationPath = std::move(path); }

    // Read these on the main thread once a callback has arrived.
    int statusCode() const { return m_statusCode; }
    const plat::HTTPHeaderFields& responseHeaders() const { return m_responseHeaders; }
    const std::optional<plat::Error>& error() const { return m_error; }
    // A copy of the data received so far, or an empty Data when nothing has been stored.
    plat::Data responseData() const { return m_data.value_or(plat::Data {}); }
    std::int64_t receivedBytes() const { return m_receivedDataBytes; }
    // Stays 0 until a figure is stored in m_expectedSize.
    std::int64_t expectedBytes() const { return m_expectedSize; }

    static plat::RunLoop& networkRequestThread();
    static bool isNetworkInUse();
    static int networkActivityCount();
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicatorIfNeeeded();
    static void increaseNetworkMain();
    static void decreaseNetworkMain();
    // Deleting a file that is not there counts as success.
    static bool removeFileAtPath(const std::filesystem::path& path, plat::Error* error);
    bool removeTemporaryFile();
    bool removeDesitinationFile();
    bool removeDesitinationFileWithError(plat::Error* error);

    // URL connection events, on the network thread.
    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override;
    void didFinishLoading(plat::URLConnection&) override;
    void didFailWithError(plat::URLConnection&, const plat::Error& error) override;

private:
    void setState(int state);
    // Takes both states, so whether a change is allowed can depend on where it starts as well as
    // where it ends.
    bool shouldTransitionToState(int from, int to) const;
    void startOnNetworkThread();
    void cancelOnRequestThread();
    void completeRequest();
    void failWithError(const plat::Error& error);
    void requestStarted();
    void requestFinished();
    void requestFailed();
    // Takes one of the member steps above (requestStarted, requestFinished, requestFailed) as a
    // member pointer.
    void performOnMain(void (WkHTTPRequest::*step)());
    bool delegateAlive() const;
    // Gives the request a shared_ptr to itself.
    std::shared_ptr<WkHTTPRequest> self();

    // Received and expected byte counts as 64-bit signed values, both 0 before any data.
    std::int64_t m_expectedSize { 0 };
    std::int64_t m_receivedDataBytes { 0 };
    Block m_startedBlock, m_completionBlock, m_failureBlock;
    std::optional<plat::URL> m_url;
    std::uint32_t m_tag { 0 };
    bool m_showNetworkActivity { true };
    std::filesystem::path m_temporaryFileDownloadPath;
    std::filesystem::path m_downloadDestinationPath;
    Selector m_didStartSelector, m_didFinishSelector, m_didFailSelector;
    // Typed void so that an object of any type can be the delegate; only whether it is still alive
    // is ever asked of it.
    std::weak_ptr<void> m_delegate;
    bool m_hasDelegate { false };
    std::weak_ptr<WkHTTPRequestProgressDelegate> m_progressDelegate;
    int m_statusCode { 0 };
    plat::HTTPHeaderFields m_responseHeaders;
    std::optional<plat::Error> m_error;
    // Atomic because state and cancellation are read through isExecuting, isFinished and
    // isCancelled, while connection events arrive on the network thread.
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_state { New };
    std::optional<plat::URLRequest> m_urlRequest;
    std::shared_ptr<plat::URLConnection> m_connection;
    // Empty until data is stored; responseData hides the difference.
    std::optional<plat::Data> m_data;
    std::shared_ptr<plat::FileHandle> m_fileHandler;
};

// An operation queue for kit requests.
class WkNetworkQueue : public plat::OperationQueue {
public:
    using plat::OperationQueue::OperationQueue;
    // One queue for the process, at most 4 requests at once.
    static WkNetworkQueue& sharedNetworkQueue();
    // A queue of its own, owned by the caller, as opposed to the process-wide sharedNetworkQueue;
    // WkImageCache keeps one per cache.
    static std::unique_ptr<WkNetworkQueue> networkQueue();
    // WkImageCache calls this from its destructor and from cancelOperations.
    void reset();
};

// A request for an image, carrying the cache key it is stored under.
class WkImageRequest : public WkHTTPRequest {
public:
    using WkHTTPRequest::WkHTTPRequest;
    // WkImageCache reads this back by static_cast in its finish and fail handlers to learn which
    // key a download was for.
    const std::string& key() const { return m_key; }
    void setKey(std::string key) { m_key = std::move(key); }

private:
    std::string m_key;
};
