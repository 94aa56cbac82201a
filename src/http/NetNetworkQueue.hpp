#pragma once

#include "platform/core/Operation.hpp"
#include "platform/core/Value.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// An operation queue of requests that starts suspended (until go), runs
// four at a time, tells one delegate of every request's events through
// settable callbacks and once when its count of requests drops to 0,
// cancels the rest when one fails, and sums the progress of all its
// requests. With accurate progress, every GET added before go is measured
// first by a HEAD request that runs ahead of it.
class NetNetworkQueue : public plat::OperationQueue,
                        public NetRequestQueueDelegate,
                        public std::enable_shared_from_this<NetNetworkQueue> {
public:
    using RequestCallback = std::function<void(NetHTTPRequest&)>;
    using HeadersCallback = std::function<void(NetHTTPRequest&, const plat::Dictionary&)>;
    using RedirectCallback = std::function<void(NetHTTPRequest&, const plat::URL&)>;
    using QueueCallback = std::function<void(NetNetworkQueue&)>;

    static constexpr int kWidth = 4;
    static constexpr int kHEADRequestPriority = 10;

    static std::shared_ptr<NetNetworkQueue> queue();
    ~NetNetworkQueue() override;

    void go() { setSuspended(false); }
    // Cancels everything, forgets the delegate, the progress delegates and
    // every callback but the redirect one, and suspends the queue.
    void reset();
    // Zeroes the byte counters, then cancels every operation.
    void cancelAllOperations();
    // Throws plat::Exception "AttemptToAddInvalidRequest" for anything but
    // a request.
    void addOperation(std::shared_ptr<plat::Operation> operation);
    void addHEADOperation(std::shared_ptr<plat::Operation> operation);
    // A new suspended, empty queue with this one's delegate, callbacks,
    // progress delegates and settings.
    std::shared_ptr<NetNetworkQueue> copy() const;

    std::shared_ptr<NetHTTPRequestDelegate> delegate() const;
    void setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate);
    // Each is called only while a delegate is set, as a message to it.
    void setRequestDidStartCallback(RequestCallback callback);
    void setRequestDidReceiveResponseHeadersCallback(HeadersCallback callback);
    void setRequestWillRedirectCallback(RedirectCallback callback);
    void setRequestDidFinishCallback(RequestCallback callback);
    void setRequestDidFailCallback(RequestCallback callback);
    void setQueueDidFinishCallback(QueueCallback callback);

    std::shared_ptr<NetProgressDelegate> uploadProgressDelegate() const;
    std::shared_ptr<NetProgressDelegate> downloadProgressDelegate() const;
    // Both reset the indicator to 0.
    void setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);
    void setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);

    std::uint64_t bytesUploadedSoFar() const { return m_bytesUploadedSoFar; }
    std::uint64_t totalBytesToUpload() const { return m_totalBytesToUpload; }
    std::uint64_t bytesDownloadedSoFar() const { return m_bytesDownloadedSoFar; }
    std::uint64_t totalBytesToDownload() const { return m_totalBytesToDownload; }
    int requestsCount() const { return m_requestsCount; }
    bool shouldCancelAllRequestsOnFailure() const { return m_shouldCancelAllRequestsOnFailure; }
    void setShouldCancelAllRequestsOnFailure(bool cancels) { m_shouldCancelAllRequestsOnFailure = cancels; }
    bool showAccurateProgress() const { return m_showAccurateProgress; }
    void setShowAccurateProgress(bool accurate) { m_showAccurateProgress = accurate; }
    plat::Dictionary userInfo() const;
    void setUserInfo(plat::Dictionary userInfo);

    // What the queue's requests tell it.
    bool requestStarted(NetHTTPRequest& request) override;
    bool requestDidReceiveResponseHeaders(NetHTTPRequest& request, const plat::Dictionary& headers) override;
    bool requestWillRedirectToURL(NetHTTPRequest& request, const plat::URL& url) override;
    bool requestFinished(NetHTTPRequest& request) override;
    bool requestFailed(NetHTTPRequest& request) override;
    bool authenticationNeededForRequest(NetHTTPRequest& request) override;
    bool proxyAuthenticationNeededForRequest(NetHTTPRequest& request) override;
    bool confirmsRedirects() const override;
    bool requestDidReceiveBytes(NetHTTPRequest& request, std::int64_t bytes) override;
    bool requestDidSendBytes(NetHTTPRequest& request, std::int64_t bytes) override;
    bool requestIncrementDownloadSizeBy(NetHTTPRequest& request, std::int64_t amount) override;
    bool requestIncrementUploadSizeBy(NetHTTPRequest& request, std::int64_t amount) override;

protected:
    NetNetworkQueue();

private:
    struct Callbacks {
        RequestCallback requestDidStart;
        HeadersCallback requestDidReceiveResponseHeaders;
        RedirectCallback requestWillRedirect;
        RequestCallback requestDidFinish;
        RequestCallback requestDidFail;
        QueueCallback queueDidFinish;
    };
    Callbacks callbacks() const;
    // Sets an indicator's progress on the main thread, to whatever the
    // field holds by then.
    void updateProgressIndicator(bool upload, std::uint64_t progress, std::uint64_t total);
    void resetProgressDelegate(bool upload);
    void requestEnded();

    mutable std::mutex m_mutex;
    std::weak_ptr<NetHTTPRequestDelegate> m_delegate;
    Callbacks m_callbacks;
    std::weak_ptr<NetProgressDelegate> m_uploadProgressDelegate;
    std::weak_ptr<NetProgressDelegate> m_downloadProgressDelegate;
    plat::Dictionary m_userInfo;
    // Requests report on the main thread and measure on their own, while
    // callers add from theirs: every counter changes in one atomic step.
    std::atomic<std::uint64_t> m_bytesUploadedSoFar { 0 };
    std::atomic<std::uint64_t> m_totalBytesToUpload { 0 };
    std::atomic<std::uint64_t> m_bytesDownloadedSoFar { 0 };
    std::atomic<std::uint64_t> m_totalBytesToDownload { 0 };
    std::atomic<int> m_requestsCount { 0 };
    std::atomic<bool> m_shouldCancelAllRequestsOnFailure { true };
    std::atomic<bool> m_showAccurateProgress { false };
};
