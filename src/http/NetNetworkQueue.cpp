/*
 * Runs HTTP requests in an operation queue that starts suspended, and acts as each request's queue
 * delegate. Their progress reports feed four atomic byte counters that drive the upload and
 * download indicators, and their lifecycle events reach user callbacks only while a delegate is
 * still alive. addOperation counts each request in m_requestsCount, and requestEnded counts it
 * out, firing queueDidFinish when the count reaches 0. With accurate progress, a GET added while
 * suspended gets a HEAD request that it depends on, and totals are in bytes; otherwise each
 * request adds 1 to both totals. Indicator updates run on the main thread.
 */
#include "src/http/NetNetworkQueue.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/RunLoop.hpp"

namespace {

// Runs the task at once when already on the main thread; otherwise posts it to the main run loop,
// where it runs later and may see queue state that has changed since.
void onMainThread(std::function<void()> task)
{
    if (plat::RunLoop::isMainThread())
        task();
    else
        plat::RunLoop::main().post(std::move(task));
}

}

NetNetworkQueue::NetNetworkQueue()
    : plat::OperationQueue(kWidth)
{
    // New queues hold their operations until go(), which lets addOperation see isSuspended() and
    // put a HEAD request ahead of each GET.
    setSuspended(true);
}

std::shared_ptr<NetNetworkQueue> NetNetworkQueue::queue()
{
    // Callers must hold the queue in a shared_ptr, because addOperation, the progress updates and
    // the request events all call shared_from_this.
    return std::shared_ptr<NetNetworkQueue>(new NetNetworkQueue);
}

NetNetworkQueue::~NetNetworkQueue()
{
    // Requests still held stop reporting to a queue that is gone.
    for (auto& operation : operations())
        if (auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation))
            request->setQueue(nullptr);
}

void NetNetworkQueue::reset()
{
    // Cancelling first also zeroes the byte counters through the override below.
    cancelAllOperations();
    {
        std::lock_guard lock(m_mutex);
        m_delegate.reset();
        m_uploadProgressDelegate.reset();
        m_downloadProgressDelegate.reset();
        // The redirect callback is moved out and back, so it survives the reset while every other
        // callback is cleared.
        RedirectCallback keptRedirect = std::move(m_callbacks.requestWillRedirect);
        m_callbacks = {};
        m_callbacks.requestWillRedirect = std::move(keptRedirect);
    }
    // Suspended again, so requests added afterwards wait for another go().
    setSuspended(true);
}

void NetNetworkQueue::cancelAllOperations()
{
    // Only the byte counters are zeroed here; m_requestsCount is left as it is and drops only
    // through requestEnded.
    m_bytesUploadedSoFar = 0;
    m_totalBytesToUpload = 0;
    m_bytesDownloadedSoFar = 0;
    m_totalBytesToDownload = 0;
    plat::OperationQueue::cancelAllOperations();
}

void NetNetworkQueue::addHEADOperation(std::shared_ptr<plat::Operation> operation)
{
    auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation);
    // Anything that is not a request is ignored silently here, unlike addOperation, which throws.
    if (!request)
        return;
    request->setRequestMethod("HEAD");
    request->setQueuePriority(plat::Operation::QueuePriority(kHEADRequestPriority));
    request->setShowAccurateProgress(true);
    request->setQueue(shared_from_this());
    // HEAD requests bypass addOperation, so they add nothing to m_requestsCount or the upload
    // total and never get a HEAD of their own.
    plat::OperationQueue::addOperation(request);
}

void NetNetworkQueue::addOperation(std::shared_ptr<plat::Operation> operation)
{
    auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation);
    if (!request)
        throw plat::Exception("AttemptToAddInvalidRequest",
            "Attempted to add an object that was not an NetHTTPRequest to an NetNetworkQueue");
    // Counted first, so that each added request matches exactly one decrement in requestEnded.
    ++m_requestsCount;
    if (showAccurateProgress()) {
        // Building the body may turn the method into a POST.
        request->buildPostBody();
        // Only GETs added before go() get a HEAD; a GET added to a running queue is not measured
        // first.
        if (request->requestMethod() == "GET" && isSuspended()) {
            auto head = request->HEADRequest();
            addHEADOperation(head);
            // The dependency makes the GET wait until its HEAD has finished.
            request->addDependency(head);
            // The download indicator is reset once for a request that asks for it, and the flag is
            // then cleared so it does not happen again.
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(false);
                request->setShouldResetDownloadProgress(false);
            }
        }
        // Built again after the possible HEAD step, so postLength reflects the final body; e.g.
        // two POSTs of 300 and 700 bytes add 1000 to the upload total.
        request->buildPostBody();
        m_totalBytesToUpload += request->postLength();
    } else {
        // Without accurate progress each request adds a weight of 1 to both totals, rather than a
        // byte size.
        m_totalBytesToDownload += 1;
        m_totalBytesToUpload += 1;
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(true);
        request->setShouldResetUploadProgress(false);
    }
    // The request takes on the queue's progress mode and a pointer back to the queue, whose
    // overrides below handle what it reports.
    request->setShowAccurateProgress(showAccurateProgress());
    request->setQueue(shared_from_this());
    plat::OperationQueue::addOperation(request);
}

std::shared_ptr<NetNetworkQueue> NetNetworkQueue::copy() const
{
    // The copy comes from queue(), so it starts suspended and empty, with zeroed counters.
    auto twin = queue();
    std::weak_ptr<NetProgressDelegate> upload, download;
    {
        std::lock_guard lock(m_mutex);
        twin->m_delegate = m_delegate;
        twin->m_callbacks = m_callbacks;
        twin->m_userInfo = m_userInfo;
        // The progress delegates are only read under the lock; the setters run after it is
        // released, because they take m_mutex themselves and also reset the indicators to 0.
        upload = m_uploadProgressDelegate;
        download = m_downloadProgressDelegate;
    }
    twin->setUploadProgressDelegate(upload);
    twin->setDownloadProgressDelegate(download);
    twin->setShouldCancelAllRequestsOnFailure(shouldCancelAllRequestsOnFailure());
    twin->setShowAccurateProgress(showAccurateProgress());
    return twin;
}

// ---- properties ----

std::shared_ptr<NetHTTPRequestDelegate> NetNetworkQueue::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void NetNetworkQueue::setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

NetNetworkQueue::Callbacks NetNetworkQueue::callbacks() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

// Each generated setter replaces one callback under m_mutex; callbacks() hands out a copy, so a
// callback can be swapped while another thread runs the previous one.
#define NET_QUEUE_CALLBACK_SETTER(Setter, Type, field) \
    void NetNetworkQueue::Setter(Type callback)        \
    {                                                  \
        std::lock_guard lock(m_mutex);                 \
        m_callbacks.field = std::move(callback);       \
    }
NET_QUEUE_CALLBACK_SETTER(setRequestDidStartCallback, RequestCallback, requestDidStart)
NET_QUEUE_CALLBACK_SETTER(setRequestDidReceiveResponseHeadersCallback, HeadersCallback, requestDidReceiveResponseHeaders)
NET_QUEUE_CALLBACK_SETTER(setRequestWillRedirectCallback, RedirectCallback, requestWillRedirect)
NET_QUEUE_CALLBACK_SETTER(setRequestDidFinishCallback, RequestCallback, requestDidFinish)
NET_QUEUE_CALLBACK_SETTER(setRequestDidFailCallback, RequestCallback, requestDidFail)
NET_QUEUE_CALLBACK_SETTER(setQueueDidFinishCallback, QueueCallback, queueDidFinish)
#undef NET_QUEUE_CALLBACK_SETTER

std::shared_ptr<NetProgressDelegate> NetNetworkQueue::uploadProgressDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_uploadProgressDelegate.lock();
}

std::shared_ptr<NetProgressDelegate> NetNetworkQueue::downloadProgressDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadProgressDelegate.lock();
}

void NetNetworkQueue::setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    {
        std::lock_guard lock(m_mutex);
        m_uploadProgressDelegate = std::move(delegate);
    }
    resetProgressDelegate(true);
}

void NetNetworkQueue::setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    {
        std::lock_guard lock(m_mutex);
        m_downloadProgressDelegate = std::move(delegate);
    }
    resetProgressDelegate(false);
}

plat::Dictionary NetNetworkQueue::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfo;
}

void NetNetworkQueue::setUserInfo(plat::Dictionary userInfo)
{
    std::lock_guard lock(m_mutex);
    m_userInfo = std::move(userInfo);
}

// ---- progress ----

void NetNetworkQueue::updateProgressIndicator(bool upload, std::uint64_t progress, std::uint64_t total)
{
    // A zero total would divide by zero, so no update is sent; e.g. 250 of 1000 bytes sets 0.25.
    if (total == 0)
        return;
    auto ratio = static_cast<float>(double(progress) / double(total));
    // The captured shared pointer keeps the queue alive until the posted task runs.
    auto self = shared_from_this();
    onMainThread([self, upload, ratio] {
        // The delegate is looked up again when the task runs, so one set or cleared in the
        // meantime is honoured.
        if (auto indicator = upload ? self->uploadProgressDelegate() : self->downloadProgressDelegate())
            indicator->setProgress(ratio);
    });
}

void NetNetworkQueue::resetProgressDelegate(bool upload)
{
    // Held as a weak pointer, so the posted task does not keep the indicator alive.
    std::weak_ptr<NetProgressDelegate> indicator = upload ? uploadProgressDelegate() : downloadProgressDelegate();
    if (indicator.expired())
        return;
    onMainThread([indicator] {
        if (auto alive = indicator.lock())
            alive->setProgress(0);
    });
}

bool NetNetworkQueue::requestDidReceiveBytes(NetHTTPRequest&, std::int64_t bytes)
{
    // The atomic += adds and yields the new sum in one step, so concurrent reports never lose
    // bytes.
    std::uint64_t soFar = m_bytesDownloadedSoFar += std::uint64_t(bytes);
    if (downloadProgressDelegate())
        updateProgressIndicator(false, soFar, m_totalBytesToDownload);
    return true;
}

bool NetNetworkQueue::requestDidSendBytes(NetHTTPRequest&, std::int64_t bytes)
{
    std::uint64_t soFar = m_bytesUploadedSoFar += std::uint64_t(bytes);
    if (uploadProgressDelegate())
        updateProgressIndicator(true, soFar, m_totalBytesToUpload);
    return true;
}

bool NetNetworkQueue::requestIncrementDownloadSizeBy(NetHTTPRequest&, std::int64_t amount)
{
    // Unsigned sums that wrap: a negative amount takes away.
    m_totalBytesToDownload += std::uint64_t(amount);
    return true;
}

bool NetNetworkQueue::requestIncrementUploadSizeBy(NetHTTPRequest&, std::int64_t amount)
{
    // Same wrapping sum as the download total; e.g. an amount of -200 on a total of 1000 leaves
    // 800.
    m_totalBytesToUpload += std::uint64_t(amount);
    return true;
}

// ---- request events, on the main thread ----

bool NetNetworkQueue::requestStarted(NetHTTPRequest& request)
{
    // Callbacks are copied out under the lock and run outside it, so a callback may call the
    // queue's setters without deadlocking.
    auto callback = callbacks().requestDidStart;
    if (callback && delegate())
        callback(request);
    return true;
}

bool NetNetworkQueue::requestDidReceiveResponseHeaders(NetHTTPRequest& request, const plat::Dictionary& headers)
{
    auto callback = callbacks().requestDidReceiveResponseHeaders;
    if (callback && delegate())
        callback(request, headers);
    return true;
}

bool NetNetworkQueue::requestWillRedirectToURL(NetHTTPRequest& request, const plat::URL& url)
{
    auto callback = callbacks().requestWillRedirect;
    if (callback && delegate())
        callback(request, url);
    return true;
}

bool NetNetworkQueue::confirmsRedirects() const
{
    // Redirects are confirmed only when both a redirect callback and a live delegate exist, the
    // same condition under which requestWillRedirectToURL calls it.
    return callbacks().requestWillRedirect && delegate();
}

void NetNetworkQueue::requestEnded()
{
    // The queue callback fires only on the decrement that reaches exactly 0.
    if (--m_requestsCount == 0) {
        auto callback = callbacks().queueDidFinish;
        if (callback && delegate())
            callback(*this);
    }
}

bool NetNetworkQueue::requestFinished(NetHTTPRequest& request)
{
    // Keeps the queue alive through the callbacks, which may drop the last outside owner.
    auto keep = shared_from_this();
    auto callback = callbacks().requestDidFinish;
    if (callback && delegate())
        callback(request);
    requestEnded();
    return true;
}

bool NetNetworkQueue::requestFailed(NetHTTPRequest& request)
{
    auto keep = shared_from_this();
    auto callback = callbacks().requestDidFail;
    if (callback && delegate())
        callback(request);
    requestEnded();
    // Cancelling happens after the failure is counted, and only while requests remain; if the last
    // request fails there is nothing to cancel.
    if (shouldCancelAllRequestsOnFailure() && m_requestsCount > 0)
        cancelAllOperations();
    return true;
}

bool NetNetworkQueue::authenticationNeededForRequest(NetHTTPRequest& request)
{
    auto target = delegate();
    // Without a live delegate no authentication is requested and false is returned.
    return target && target->authenticationNeededForRequest(request);
}

bool NetNetworkQueue::proxyAuthenticationNeededForRequest(NetHTTPRequest& request)
{
    auto target = delegate();
    return target && target->proxyAuthenticationNeededForRequest(request);
}
