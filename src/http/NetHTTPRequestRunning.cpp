// Running a request: starting it, its main on the request thread, cancelling
// and failing, and the reports and progress it gives on the main thread.
#include "src/http/NetHTTPRequest.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "src/http/NetHTTPRequestInternal.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using plat::StreamEvent;
using namespace NetHTTPRequestInternal;

// ---- running ----

void NetHTTPRequest::startAsynchronous()
{
    // Hands a shared pointer to the shared operation queue, so the queue's reference keeps the
    // request alive while it waits to run.
    sharedQueue().addOperation(std::static_pointer_cast<NetHTTPRequest>(shared_from_this()));
}

void NetHTTPRequest::start()
{
    // The request is marked executing and observers are told before any work is posted, so
    // isExecuting is already true while runMain is still queued.
    m_inProgress = true;
    didChangeValueForKey("isExecuting");
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop& loop = requestThreadRunLoop();
    // runMain runs on the request thread's run loop. The lambda holds self, so the request
    // outlives the post. m_runLoop is recorded under m_cancelledLock on that thread before runMain
    // takes the same lock.
    loop.post([self, &loop] {
        {
            std::lock_guard lock(self->m_cancelledLock);
            self->m_runLoop = &loop;
        }
        self->runMain();
    });
}

// Runs the request on the caller's thread instead of the request thread, and returns only once it
// is complete.
void NetHTTPRequest::startSynchronous()
{
    m_isSynchronous = true;
    setRunLoopMode(kSynchronousRunLoopMode);
    m_inProgress = true;
    // A request already cancelled or complete is not run again; it is only marked as no longer in
    // progress.
    if (!isCancelled() && !complete()) {
        {
            std::lock_guard lock(m_cancelledLock);
            m_runLoop = &plat::RunLoop::current();
        }
        runMain();
        // Completion arrives through events delivered on this thread's run loop, so the loop is
        // spun in 0.05 second slices until complete() turns true.
        while (!complete())
            plat::RunLoop::current().runOnce(0.05);
    }
    // Cleared unconditionally, even when markAsFinished has already exchanged it to false.
    m_inProgress = false;
}

void NetHTTPRequest::beginBackgroundTaskIfNeeded()
{
    // Nothing is begun on devices without multitasking, for requests not asked to continue in the
    // background, or when a task id is already held.
    if (!plat::Device::currentDevice().isMultitaskingSupported() || !shouldContinueWhenAppEntersBackground()
        || m_backgroundTask->load() != plat::Application::kBackgroundTaskInvalid)
        return;
    // A weak pointer keeps the expiration handler from keeping the request alive. held shares the
    // atomic slot, so the handler can still reach it after the request is gone.
    std::weak_ptr<NetHTTPRequest> weakSelf = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    auto held = m_backgroundTask;
    auto task = plat::Application::sharedApplication().beginBackgroundTaskWithExpirationHandler([weakSelf, held] {
        auto expire = [weakSelf, held] {
            // The exchange lets exactly one of this handler and endBackgroundTaskIfHeld see a
            // valid id, so the task is ended once.
            auto task = held->exchange(plat::Application::kBackgroundTaskInvalid);
            if (task == plat::Application::kBackgroundTaskInvalid)
                return;
            plat::Application::sharedApplication().endBackgroundTask(task);
            // The request is cancelled only if it still exists when time runs out.
            if (auto self = weakSelf.lock())
                self->cancel();
        };
        // Ended before the handler returns, so the task is not taken as overrun.
        if (plat::RunLoop::isMainThread())
            expire();
        else
            plat::RunLoop::main().post(std::move(expire));
    });
    // The handler may already have run (the time was up): it found nothing to end.
    held->store(task);
}

void NetHTTPRequest::endBackgroundTaskIfHeld()
{
    if (!plat::Device::currentDevice().isMultitaskingSupported() || !shouldContinueWhenAppEntersBackground())
        return;
    auto held = m_backgroundTask;
    // The id is exchanged and ended on the main thread, where the expiration handler also ends it.
    performOnMainThread([held] {
        auto task = held->exchange(plat::Application::kBackgroundTaskInvalid);
        if (task != plat::Application::kBackgroundTaskInvalid)
            plat::Application::sharedApplication().endBackgroundTask(task);
    });
}

void NetHTTPRequest::runMain()
{
    // The lock is held for all of setup, so cancelOnRequestThread and clearDelegatesAndCancel
    // cannot interleave with it.
    std::lock_guard lock(m_cancelledLock);
    try {
        beginBackgroundTaskIfNeeded();
        // An error set before the run finishes the request at once. Nothing is reported here.
        if (error()) {
            setComplete(true);
            markAsFinished();
            return;
        }
        // Completion, cache use and the status code are reset, so a rerun such as a redirect
        // starts from a clean state.
        setComplete(false);
        setDidUseCachedResponse(false);
        // What an earlier attempt (a redirect) received says nothing about
        // this URL's stored copy.
        setResponseHeaders(std::nullopt);
        setResponseStatusCode(0);
        if (!m_url) {
            failWithError(readyError(NetUnableToCreateRequestErrorType));
            return;
        }
        // buildPostBody reports its own failures through error(), so the run stops here without a
        // second report.
        buildPostBody();
        if (error())
            return;
        // Only GET requests use the download cache; for any other method it is dropped.
        if (m_requestMethod != "GET")
            setDownloadCache(nullptr);

        // The scheme is compared in lower case, so "HTTPS" passes. A missing or empty host fails
        // the same way as a missing URL.
        std::string scheme = lowercased(m_url->scheme());
        if ((scheme != "http" && scheme != "https") || !m_url->host() || m_url->host()->empty()) {
            failWithError(readyError(NetUnableToCreateRequestErrorType));
            return;
        }
        m_message = plat::URLRequest(*m_url);
        m_message->setHTTPMethod(m_requestMethod);

        buildRequestHeaders();
        if (error())
            return;

        if (auto* cache = downloadCache()) {
            // A policy of 0 takes the cache's default, and stays 0 if the cache has none.
            if (cachePolicy() == 0)
                setCachePolicy(cache->defaultCachePolicy().value_or(0));
            // A cache able to answer serves the request from stored data, and no connection is
            // made.
            if (cache->canUseCachedDataForRequest(*this)) {
                useDataFromCache();
                return;
            }
            // When the policy has the 4 or 8 bit set, a stored ETag or Last-Modified becomes a
            // conditional header, so the server can answer that the stored copy is still current.
            if ((cachePolicy() & (4 | 8)) != 0) {
                if (auto headers = cache->cachedResponseHeadersForURL(*m_url)) {
                    // Stored names are spelled as the server sent them.
                    plat::HTTPHeaderFields stored;
                    // Only string values are copied; stored values of any other kind are dropped.
                    for (auto& [name, value] : *headers)
                        if (auto* text = value.stringIf())
                            stored.add(name, *text);
                    if (auto etag = stored.value("Etag"))
                        addRequestHeader("If-None-Match", *etag);
                    if (auto modified = stored.value("Last-Modified"))
                        addRequestHeader("If-Modified-Since", *modified);
                }
            }
        }

        // Headers are copied onto the message after the conditional ones were added, so they are
        // included. Authorization is applied last.
        auto headers = requestHeaders();
        for (auto& [name, value] : headers.entries())
            m_message->setValue(value, name);
        applyAuthorizationHeader();

        // The request starts only when configureProxies returns true. On false nothing more
        // happens here.
        if (configureProxies())
            startRequest();
    } catch (const std::exception& exception) {
        // Any std::exception thrown during setup becomes a NetUnhandledExceptionError whose
        // failure reason is what(). The underlying error is carried as a dictionary of its domain
        // and code.
        plat::Error underlying(kNetHTTPRequestErrorDomain, NetUnhandledExceptionError,
            plat::Dictionary { { plat::Error::kLocalizedDescriptionKey, plat::Value("std::exception") },
                { plat::Error::kLocalizedFailureReasonKey, plat::Value(std::string(exception.what())) } });
        plat::Error error(kNetHTTPRequestErrorDomain, NetUnhandledExceptionError,
            plat::Dictionary { { plat::Error::kLocalizedDescriptionKey, plat::Value("std::exception") },
                { plat::Error::kLocalizedFailureReasonKey, plat::Value(std::string(exception.what())) },
                { plat::Error::kUnderlyingErrorKey,
                    plat::Value(plat::Dictionary { { "domain", plat::Value(underlying.domain) },
                        { "code", plat::Value(underlying.code) } }) } });
        failWithError(error);
    }
}

void NetHTTPRequest::cancel()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    // Cancelling is posted to the request thread so it runs in order with runMain and the stream
    // work there. self keeps the request alive until then.
    requestThreadRunLoop().post([self] { self->cancelOnRequestThread(); });
}

void NetHTTPRequest::cancelOnRequestThread()
{
    std::lock_guard lock(m_cancelledLock);
    // A second cancel, or a cancel after completion, does nothing.
    if (m_cancelled || complete())
        return;
    // failWithError runs while m_cancelled is still false. It returns early once m_cancelled is
    // set, so setting the flag first would suppress the cancellation error and its report.
    failWithError(readyError(NetRequestCancelledErrorType));
    setComplete(true);
    cancelLoad();
    // Holds a reference so the request survives cancelLoad and the observer notification even if
    // they drop every other reference.
    auto keep = shared_from_this();
    m_cancelled = true;
    didChangeValueForKey("isCancelled");
}

void NetHTTPRequest::clearDelegatesAndCancel()
{
    {
        std::lock_guard lock(m_cancelledLock);
        // Delegates, queue and blocks are dropped before cancelling, so the cancellation's failure
        // report finds no one to call.
        m_delegate.reset();
        m_queue.reset();
        m_uploadProgressDelegate.reset();
        m_downloadProgressDelegate.reset();
        releaseBlocksOnMainThread();
    }
    cancel();
}

void NetHTTPRequest::markAsFinished()
{
    auto keep = shared_from_this();
    m_message.reset();
    m_requestAuthentication.reset();
    m_proxyAuthentication.reset();
    // The exchange sends isExecuting only when the request was actually executing. isFinished is
    // always sent.
    bool wasInProgress = m_inProgress.exchange(false);
    m_finished = true;
    if (wasInProgress)
        didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
    endBackgroundTaskIfHeld();
}

void NetHTTPRequest::failWithError(const plat::Error& failure)
{
    setComplete(true);
    // Authentication and too-much-redirection failures keep the connection and read stream for the
    // retry that follows. Any other failure removes the connection record from the pool and
    // destroys the stream.
    if (failure.code != NetAuthenticationErrorType && failure.code != NetTooMuchRedirectionErrorType) {
        {
            std::lock_guard lock(classState().poolLock);
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                std::erase(connectionRecords(), m_connectionInfo);
            }
            m_connectionInfo.reset();
        }
        destroyReadStream();
    }
    // A kept reusable connection has its expiry pushed forward by the persistent-connection
    // timeout from now.
    if (connectionCanBeReused() && m_connectionInfo) {
        std::lock_guard lock(classState().poolLock);
        m_connectionInfo->expires = plat::Clock::now() + persistentConnectionTimeoutSeconds();
    }
    // A request already cancelled or already failed is not failed or reported a second time.
    if (m_cancelled || error())
        return;
    // A cancelled request stays cancelled, whatever the cache holds.
    if (auto* cache = downloadCache(); cache && failure.code != NetRequestCancelledErrorType && (cachePolicy() & 64)
        && m_url && cache->canUseCachedDataForRequest(*this) && cache->cachedResponseHeadersForURL(*m_url)
        && cache->pathToCachedResponseDataForURL(*m_url)) {
        useDataFromCache();
        return;
    }
    // The error is set before reporting, so delegates see it and later
    // requestStarted/requestFinished calls stay silent.
    setError(failure);
    // A HEAD request made for another one fails that one instead.
    if (auto main = mainRequest()) {
        main->setError(failure);
        main->reportFailure();
    } else {
        reportFailure();
    }
    // The request is finished only if still in progress. Failures where m_inProgress is already
    // false leave that to the caller.
    if (m_inProgress)
        markAsFinished();
}

// ---- reporting, always on the main thread ----

void NetHTTPRequest::performOnMainThread(std::function<void()> task)
{
    // On the main thread the task runs inline and synchronously; from any other thread it is
    // queued behind earlier posts.
    if (plat::RunLoop::isMainThread())
        task();
    else
        plat::RunLoop::main().post(std::move(task));
}

// A script request reports its end where it runs: the request waiting for
// the script continues on that thread.
void NetHTTPRequest::performReport(std::function<void()> task)
{
    if (isPACFileRequest())
        task();
    else
        performOnMainThread(std::move(task));
}

void NetHTTPRequest::requestStarted()
{
    // A HEAD request made for another one is silent.
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self] {
        // Each report calls the delegate, then the stored block, then the queue. The block is
        // copied under m_propertyMutex and called after the lock is released.
        if (auto delegate = self->delegate())
            delegate->requestStarted(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.started;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestStarted(*self);
    });
}

void NetHTTPRequest::requestRedirected()
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self] {
        if (auto delegate = self->delegate())
            delegate->requestRedirected(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.requestRedirected;
        }
        if (block)
            block();
    });
}

void NetHTTPRequest::requestReceivedResponseHeaders(const plat::Dictionary& headers)
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    // headers is captured by copy, so the lambda does not refer to the caller's dictionary after
    // this returns.
    performOnMainThread([self, headers] {
        if (auto delegate = self->delegate())
            delegate->requestDidReceiveResponseHeaders(*self, headers);
        HeadersBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.headersReceived;
        }
        if (block)
            block(headers);
        if (auto queue = self->queue())
            queue->requestDidReceiveResponseHeaders(*self, headers);
    });
}

void NetHTTPRequest::requestWillRedirectToURL(const plat::URL& target)
{
    if (error() || mainRequest())
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    // Redirect warnings go to the delegate and queue only; there is no block for this event.
    performOnMainThread([self, target] {
        if (auto delegate = self->delegate())
            delegate->requestWillRedirectToURL(*self, target);
        if (auto queue = self->queue())
            queue->requestWillRedirectToURL(*self, target);
    });
}

void NetHTTPRequest::requestFinished()
{
    if (error() || mainRequest())
        return;
    // reportFinished itself does not check for an error or a main request; those checks are made
    // only here.
    reportFinished();
}

void NetHTTPRequest::reportFinished()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performReport([self] {
        if (auto delegate = self->delegate())
            delegate->requestFinished(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.completion;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestFinished(*self);
    });
}

void NetHTTPRequest::reportFailure()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performReport([self] {
        if (auto delegate = self->delegate())
            delegate->requestFailed(*self);
        Block block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.failure;
        }
        if (block)
            block();
        if (auto queue = self->queue())
            queue->requestFailed(*self);
    });
}

void NetHTTPRequest::passOnReceivedData(const plat::Data& data)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, data] {
        if (auto delegate = self->delegate())
            delegate->requestDidReceiveData(*self, data);
        DataBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.dataReceived;
        }
        if (block)
            block(data);
    });
}

void NetHTTPRequest::incrementDownloadSizeBy(std::int64_t amount)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, amount] {
        if (auto queue = self->queue())
            queue->requestIncrementDownloadSizeBy(*self, amount);
        if (auto progress = self->downloadProgressDelegate())
            progress->requestIncrementDownloadSizeBy(*self, amount);
        SizeBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.downloadSizeIncremented;
        }
        if (block)
            block(amount);
    });
}

void NetHTTPRequest::incrementUploadSizeBy(std::int64_t amount)
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, amount] {
        if (auto queue = self->queue())
            queue->requestIncrementUploadSizeBy(*self, amount);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestIncrementUploadSizeBy(*self, amount);
        SizeBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.uploadSizeIncremented;
        }
        if (block)
            block(amount);
    });
}

void NetHTTPRequest::updateProgressIndicator(ProgressIndicator which, std::uint64_t progress, std::uint64_t total)
{
    // An empty total has no meaningful ratio.
    if (total == 0)
        return;
    // Example: 512 of 2048 bytes gives a ratio of 0.25.
    auto ratio = static_cast<float>(double(progress) / double(total));
    // The lock is held while posting, so concurrent updates are posted one at a time.
    std::lock_guard lock(m_progressIndicatorLock);
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, which, ratio] {
        // Read again here: an indicator cleared meanwhile is not called.
        auto indicator
            = which == ProgressIndicator::upload ? self->uploadProgressDelegate() : self->downloadProgressDelegate();
        if (indicator)
            indicator->setProgress(ratio);
    });
}

void NetHTTPRequest::updateProgressIndicators()
{
    // A HEAD request made for another request reports nothing of its own.
    if (mainRequest())
        return;
    // Updates are sent either with accurate progress, or once after completion when none has been
    // sent yet. updateDownloadProgress then sets m_updatedProgress, which stops later calls.
    if (!showAccurateProgress() && !(complete() && !m_updatedProgress))
        return;
    updateUploadProgress();
    updateDownloadProgress();
}

void NetHTTPRequest::updateDownloadProgress()
{
    // Progress waits for headers, and stops while a redirect is pending, since those bytes belong
    // to the redirect response.
    if (!m_headersRead || m_needsRedirect)
        return;
    // An unknown length reports nothing until completion.
    if (contentLength() == 0 && !complete())
        return;
    // Bytes from a resumed partial download count as received. Example: 1000 partial plus 2000
    // read gives 3000.
    std::uint64_t soFar = totalBytesRead() + partialDownloadSize();
    std::int64_t step = 1;
    // With a known length the step is the change since the last report; 3000 now after 1000 gives
    // 2000. Otherwise one unit is sent per report.
    if (showAccurateProgress() && contentLength() > 0)
        step = std::int64_t(soFar) - std::int64_t(m_lastBytesRead);
    else
        m_updatedProgress = true;
    if (step == 0)
        return;
    // The total includes the partial part too: a 4000-byte response resuming after 1000 bytes
    // gives 5000.
    std::uint64_t total = contentLength() + partialDownloadSize();
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, total] {
        if (auto queue = self->queue())
            queue->requestDidReceiveBytes(*self, step);
        if (auto progress = self->downloadProgressDelegate())
            progress->requestDidReceiveBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesReceived;
        }
        if (block)
            block(std::uint64_t(step), total);
    });
    updateProgressIndicator(ProgressIndicator::download, soFar, total);
    m_lastBytesRead = soFar;
}

void NetHTTPRequest::updateUploadProgress()
{
    if (m_cancelled)
        return;
    std::uint64_t sent = totalBytesSent();
    if (sent == 0)
        return;
    std::uint64_t length = postLength();
    // The first count short of the whole body is the platform's send
    // buffer: it is written at once and says nothing about the network.
    if (m_uploadBufferSize == 0 && sent != length) {
        // Example: with a 100000-byte body whose first count is 32768, those 32768 bytes are
        // recorded and withdrawn from the upload size.
        m_uploadBufferSize = sent;
        incrementUploadSizeBy(-std::int64_t(sent));
    }
    std::int64_t step = 1;
    if (showAccurateProgress()) {
        // While m_lastBytesSent is 0, accurate progress sends no step until the whole body has
        // been sent.
        if (sent != length && m_lastBytesSent == 0)
            return;
        step = std::int64_t(sent) - std::int64_t(m_lastBytesSent);
    } else {
        m_updatedProgress = true;
    }
    if (step == 0)
        return;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, length] {
        if (auto queue = self->queue())
            queue->requestDidSendBytes(*self, step);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestDidSendBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesSent;
        }
        if (block)
            block(std::uint64_t(step), length);
    });
    // The indicator ignores the buffered bytes. Example: 66384 sent with a 32768 buffer gives
    // 33616 of 67232, or 0.5. When the buffer equals the length the total is 0 and nothing is
    // shown.
    std::uint64_t buffer = std::min(m_uploadBufferSize, length);
    updateProgressIndicator(ProgressIndicator::upload, sent > buffer ? sent - buffer : 0, length - buffer);
}

void NetHTTPRequest::removeUploadProgressSoFar()
{
    // The step withdraws every byte sent so far; 5000 sent gives -5000.
    std::int64_t step = -std::int64_t(totalBytesSent());
    std::uint64_t length = postLength();
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    performOnMainThread([self, step, length] {
        if (auto queue = self->queue())
            queue->requestDidSendBytes(*self, step);
        if (auto progress = self->uploadProgressDelegate())
            progress->requestDidSendBytes(*self, step);
        ProgressBlock block;
        {
            std::lock_guard lock(self->m_propertyMutex);
            block = self->m_blocks.bytesSent;
        }
        // The block's step is unsigned; it carries the withdrawal as the
        // two's complement of the amount.
        if (block)
            block(std::uint64_t(step), length);
    });
    // The upload indicator goes back to zero of the body length. With an empty body it is left
    // unchanged.
    updateProgressIndicator(ProgressIndicator::upload, 0, length);
}
