/*
 * A request runs as an operation on the shared network queue. start moves it from Ready to
 * Executing and posts the work to one dedicated network run-loop thread, where a URL connection is
 * created with the request as its delegate. A 200 reply is collected in memory, or streamed into a
 * temporary file when a destination path is set; the file is moved into place on completion. Any
 * other status ends the request with an error. completeRequest, failWithError and cancel all lead
 * to Finished, and unless the request was cancelled the callbacks and blocks then run on the main
 * thread. A process-wide count of executing requests, changed on the main thread, drives the
 * network activity indicator.
 */
#include "src/widgets/net/WkHTTPRequest.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/UUID.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/ui/Application.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Touched on the main thread only.
int s_networkActivityCount = 0;
// This is atomic because it is set from any thread and read in setState on whichever thread
// changes the state.
std::atomic<bool> s_shouldUpdateNetworkActivityIndicator { true };

// A length from a reply only sizes the first allocation; a server's claim
// must not make us reserve gigabytes up front.
constexpr std::int64_t kLargestInitialCapacity = 4 * 1024 * 1024;

// Each state maps to the key observers watch for it. Any other value, including New, maps to
// "state".
const char* keyForState(int state)
{
    switch (state) {
    case WkHTTPRequest::Ready: return "isReady";
    case WkHTTPRequest::Executing: return "isExecuting";
    case WkHTTPRequest::Finished: return "isFinished";
    default: return "state";
    }
}

// Only the first occurrence is replaced, and text without the placeholder comes back unchanged.
// This is why two placeholders need two calls.
std::string replaced(std::string text, std::string_view placeholder, const std::string& value)
{
    auto at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

// The underlying error is copied in as a dictionary holding its domain, code and description.
plat::Error fileError(std::string description, const std::optional<plat::Error>& underlying)
{
    plat::Dictionary info;
    info.set(plat::Error::kLocalizedDescriptionKey, std::move(description));
    if (underlying) {
        plat::Dictionary under;
        under.set("domain", underlying->domain);
        under.set("code", underlying->code);
        under.set(plat::Error::kLocalizedDescriptionKey, underlying->localizedDescription());
        info.set(plat::Error::kUnderlyingErrorKey, std::move(under));
    }
    return plat::Error(kWkHTTPRequestErrorDomain, kWkHTTPRequestFileErrorCode, std::move(info));
}

}

std::shared_ptr<WkHTTPRequest> WkHTTPRequest::requestWithURL(plat::URL url)
{
    return std::make_shared<WkHTTPRequest>(std::move(url));
}

std::shared_ptr<WkHTTPRequest> WkHTTPRequest::requestWithURLRequest(plat::URLRequest request)
{
    return std::make_shared<WkHTTPRequest>(std::move(request));
}

WkHTTPRequest::WkHTTPRequest(plat::URL url)
    : m_url(std::move(url))
{
    setState(Ready);
}

WkHTTPRequest::WkHTTPRequest(plat::URLRequest request)
    : m_urlRequest(std::move(request))
{
    setState(Ready);
}

WkHTTPRequest::~WkHTTPRequest()
{
    if (m_connection) {
        // The connection is moved into the posted task, so it outlives this request and is
        // cancelled on the network thread.
        auto connection = std::move(m_connection);
        networkRequestThread().post([connection] { connection->cancel(); });
    }
}

std::shared_ptr<WkHTTPRequest> WkHTTPRequest::self()
{
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr owns the request; both
    // factories create it with make_shared.
    return std::static_pointer_cast<WkHTTPRequest>(shared_from_this());
}

void WkHTTPRequest::startAsynchronous()
{
    WkNetworkQueue::sharedNetworkQueue().addOperation(self());
}

// The allowed moves are New to any state, Ready to Executing, and Executing to Finished. Nothing
// leaves Finished, so a second cancel or completion leaves the state alone.
bool WkHTTPRequest::shouldTransitionToState(int from, int to) const
{
    switch (from) {
    case New: return true;
    case Ready: return to == Executing;
    case Executing: return to == Finished;
    default: return false;
    }
}

void WkHTTPRequest::setState(int state)
{
    // If another thread changes the state between the load and the swap, compare_exchange_weak
    // reloads old and the move is checked again against the new value, so a move that has become
    // illegal is dropped.
    int old = m_state.load();
    do {
        if (!shouldTransitionToState(old, state))
            return;
    } while (!m_state.compare_exchange_weak(old, state));

    // The count goes up only on entering Executing and down only on going from Executing to
    // Finished.
    bool takesPart = m_showNetworkActivity && s_shouldUpdateNetworkActivityIndicator;
    if (state == Executing && takesPart)
        plat::dispatchAsyncMain([] { increaseNetworkMain(); });
    else if (old == Executing && state == Finished && takesPart)
        plat::dispatchAsyncMain([] { decreaseNetworkMain(); });

    // The constructors' move from New to Ready posts no change notifications.
    if (old == New)
        return; // nobody can observe a request still being made
    didChangeValueForKey(keyForState(old));
    didChangeValueForKey(keyForState(state));
}

void WkHTTPRequest::start()
{
    // Only a Ready request starts, so a second start does nothing.
    if (state() != Ready)
        return;
    setState(Executing);
    auto request = self();
    networkRequestThread().post([request] { request->startOnNetworkThread(); });
}

void WkHTTPRequest::startOnNetworkThread()
{
    // A request cancelled before the network thread reached it goes through completeRequest, which
    // sees the cancel, cleans up and calls nothing back.
    if (isCancelled()) {
        completeRequest();
        return;
    }
    m_receivedDataBytes = 0;
    m_expectedSize = 0;
    // A stored URLRequest is used in preference to the URL; each constructor sets exactly one of
    // them.
    plat::URLRequest request = m_urlRequest ? *m_urlRequest : plat::URLRequest(*m_url);
    std::weak_ptr<plat::URLConnectionDelegate> delegate = self();
    m_connection = plat::URLConnection::create(request, delegate, false);
    if (!m_connection) {
        failWithError(plat::Error::withDescription("NSURLErrorDomain", -1002, "unsupported URL"));
        return;
    }
    // A body written to a file has no ceiling; one kept in memory has the connection's.
    if (!m_downloadDestinationPath.empty())
        m_connection->setMaximumBodyLength(-1);
    m_connection->start();
    // requestStarted runs on the main thread, after the connection has started.
    performOnMain(&WkHTTPRequest::requestStarted);
}

void WkHTTPRequest::cancel()
{
    // A finished request ignores cancel. The exchange makes only the first cancel post
    // "isCancelled".
    if (isFinished())
        return;
    plat::Operation::cancel();
    if (!m_cancelled.exchange(true))
        didChangeValueForKey("isCancelled");
    setState(Finished);
    auto request = self();
    // Cleanup is posted to the network thread, where the connection and the file handle are used.
    networkRequestThread().post([request] { request->cancelOnRequestThread(); });
}

void WkHTTPRequest::cancelOnRequestThread()
{
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    if (m_fileHandler) {
        m_fileHandler->closeFile();
        m_fileHandler.reset();
        removeTemporaryFile();
    }
}

void WkHTTPRequest::didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    // A reply that is not HTTP gets status 0 and so ends as an error.
    m_statusCode = http ? http->statusCode() : 0;
    m_responseHeaders = http ? http->allHeaderFields() : plat::HTTPHeaderFields {};
    if (m_statusCode == 200) {
        // An unknown, negative length becomes 0. The reservation is capped: a claim of 10 MB
        // reserves 4 MiB, while a claim of 1000 bytes reserves 1000.
        m_expectedSize = std::max<std::int64_t>(response->expectedContentLength(), 0);
        m_data.emplace();
        m_data->reserve(static_cast<std::size_t>(std::min(m_expectedSize, kLargestInitialCapacity)));
        return;
    }
    // A 404 reply with this key unlocalized gives "HTTP Error: 404"; the error's code is the
    // status itself.
    auto format = plat::Bundle::main().localizedString("HTTP Error: %ld", "");
    m_error = plat::Error::withDescription(kWkHTTPRequestErrorDomain, m_statusCode,
        replaced(format, "%ld", std::to_string(m_statusCode)));
    completeRequest();
}

void WkHTTPRequest::didReceiveData(plat::URLConnection&, const plat::Data& data)
{
    // Bytes are counted before they are written, so a chunk whose write fails still counts.
    m_receivedDataBytes += static_cast<std::int64_t>(data.size());
    if (!m_downloadDestinationPath.empty()) {
        if (!m_fileHandler) {
            // The temporary path is picked once per request and reused. Any old file there is
            // removed before the exclusive create.
            if (m_temporaryFileDownloadPath.empty())
                m_temporaryFileDownloadPath = plat::temporaryDirectory() / plat::UUID::random().string();
            removeTemporaryFile();
            plat::Error openError;
            if (plat::createFileExclusively(m_temporaryFileDownloadPath, &openError))
                m_fileHandler = plat::FileHandle::openForWriting(m_temporaryFileDownloadPath, &openError);
            if (!m_fileHandler) {
                m_error = fileError(replaced("Failed to create file from '%@'", "%@", m_temporaryFileDownloadPath.string()),
                    openError);
                completeRequest();
                return;
            }
        }
        plat::Error writeError;
        if (!m_fileHandler->writeData(data, &writeError)) {
            // A short write would otherwise be moved into place as a whole file.
            failWithError(fileError(replaced("Failed to write file at path '%@'", "%@",
                                        m_temporaryFileDownloadPath.string()),
                writeError));
            return;
        }
    } else if (m_data) {
        m_data->insert(m_data->end(), data.begin(), data.end());
    }
    // The counts are captured per chunk, so each main-thread report shows the totals at that
    // chunk. The delegate is checked again on the main thread before it is called.
    if (m_progressDelegate.lock()) {
        auto request = self();
        auto received = m_receivedDataBytes;
        auto expected = m_expectedSize;
        plat::dispatchAsyncMain([request, received, expected] {
            if (auto delegate = request->m_progressDelegate.lock())
                delegate->requestDidReceiveTotalBytes(*request, received, expected);
        });
    }
}

void WkHTTPRequest::didFinishLoading(plat::URLConnection&)
{
    completeRequest();
}

void WkHTTPRequest::didFailWithError(plat::URLConnection&, const plat::Error& error)
{
    failWithError(error);
}

void WkHTTPRequest::completeRequest()
{
    // Stopping the connection first means no further data arrives while the file is being moved.
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    setState(Finished);
    if (isCancelled()) {
        cancelOnRequestThread();
        return;
    }
    if (!m_error && m_fileHandler) {
        m_fileHandler->closeFile();
        m_fileHandler.reset();
        plat::Error removeError;
        // An existing destination is removed before the rename; a missing one counts as success.
        if (!removeDesitinationFileWithError(&removeError)) {
            m_error = fileError(replaced("Failed to delete file at path '%@'", "%@", m_downloadDestinationPath.string()),
                removeError);
        } else {
            std::error_code code;
            std::filesystem::rename(m_temporaryFileDownloadPath, m_downloadDestinationPath, code);
            if (code) {
                // The first call fills the first "%@" with the temporary path, and the second call
                // fills the remaining one with the destination.
                auto text = replaced(replaced("Failed to move file from '%@' to '%@'", "%@",
                                         m_temporaryFileDownloadPath.string()),
                    "%@", m_downloadDestinationPath.string());
                m_error = fileError(text, plat::posixError(code.value(), m_temporaryFileDownloadPath));
            }
        }
        // After any error, the temporary file is removed rather than left behind.
        if (m_error)
            removeTemporaryFile();
    } else if (m_fileHandler) {
        m_fileHandler->closeFile();
        m_fileHandler.reset();
        removeTemporaryFile();
    }
    performOnMain(m_error ? &WkHTTPRequest::requestFailed : &WkHTTPRequest::requestFinished);
}

void WkHTTPRequest::failWithError(const plat::Error& error)
{
    // Unlike completeRequest, this path also drops any data held in memory.
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    if (m_fileHandler) {
        m_fileHandler->closeFile();
        m_fileHandler.reset();
    }
    removeTemporaryFile();
    m_data.reset();
    m_error = error;
    setState(Finished);
    // A cancelled request gets no failure callback.
    if (!isCancelled())
        performOnMain(&WkHTTPRequest::requestFailed);
}

void WkHTTPRequest::performOnMain(void (WkHTTPRequest::*step)())
{
    // On the main thread the step runs at once. Elsewhere it is queued, and the captured shared
    // pointer keeps the request alive until it runs.
    if (plat::RunLoop::isMainThread()) {
        (this->*step)();
        return;
    }
    auto request = self();
    plat::dispatchAsyncMain([request, step] { ((*request).*step)(); });
}

bool WkHTTPRequest::delegateAlive() const
{
    // Selector callbacks run when no delegate was ever set, or while the set delegate still lives.
    // The blocks run either way.
    return !m_hasDelegate || !m_delegate.expired();
}

void WkHTTPRequest::requestStarted()
{
    if (isCancelled())
        return;
    if (m_didStartSelector && delegateAlive())
        m_didStartSelector(*this);
    if (m_startedBlock)
        m_startedBlock();
}

void WkHTTPRequest::requestFinished()
{
    if (isCancelled())
        return;
    if (m_didFinishSelector && delegateAlive())
        m_didFinishSelector(*this);
    if (m_completionBlock)
        m_completionBlock();
}

void WkHTTPRequest::requestFailed()
{
    if (isCancelled())
        return;
    if (m_didFailSelector && delegateAlive())
        m_didFailSelector(*this);
    if (m_failureBlock)
        m_failureBlock();
}

plat::RunLoop& WkHTTPRequest::networkRequestThread()
{
    static std::once_flag once;
    static plat::RunLoop* loop = nullptr;
    // The first caller waits until the new thread has published its run loop, so every caller gets
    // a loop that is already running.
    std::call_once(once, [] {
        std::mutex mutex;
        std::condition_variable ready;
        std::thread([&] {
            plat::RunLoop& own = plat::RunLoop::current();
            {
                std::lock_guard lock(mutex);
                loop = &own;
            }
            ready.notify_one();
            // Lives as long as the process; waits for work when there is none.
            for (;;)
                own.runOnce(1.0);
        }).detach();
        std::unique_lock lock(mutex);
        ready.wait(lock, [] { return loop != nullptr; });
    });
    return *loop;
}

bool WkHTTPRequest::isNetworkInUse()
{
    // This is read without locking, so it belongs on the main thread, where the count changes.
    return s_networkActivityCount > 0;
}

int WkHTTPRequest::networkActivityCount()
{
    return s_networkActivityCount;
}

void WkHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update)
{
    s_shouldUpdateNetworkActivityIndicator = update;
}

void WkHTTPRequest::showNetworkActivityIndicator()
{
    if (s_shouldUpdateNetworkActivityIndicator)
        plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void WkHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    if (s_networkActivityCount == 0)
        plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void WkHTTPRequest::increaseNetworkMain()
{
    ++s_networkActivityCount;
    showNetworkActivityIndicator();
}

void WkHTTPRequest::decreaseNetworkMain()
{
    --s_networkActivityCount;
    // The indicator is hidden half a second later, and only if the count is zero by then, so a
    // request starting within that time keeps it visible.
    plat::RunLoop::main().performAfterDelay(0.5, &s_networkActivityCount, "hideNetworkActivityIndicatorIfNeeeded", {},
        [] { hideNetworkActivityIndicatorIfNeeeded(); });
}

bool WkHTTPRequest::removeFileAtPath(const std::filesystem::path& path, plat::Error* error)
{
    std::error_code code;
    std::filesystem::remove(path, code);
    // A missing file counts as removed.
    if (code && code != std::errc::no_such_file_or_directory) {
        if (error)
            *error = plat::posixError(code.value(), path);
        return false;
    }
    return true;
}

bool WkHTTPRequest::removeTemporaryFile()
{
    // With no temporary path there is nothing to remove, and the result is true.
    return m_temporaryFileDownloadPath.empty() || removeFileAtPath(m_temporaryFileDownloadPath, nullptr);
}

bool WkHTTPRequest::removeDesitinationFile()
{
    return removeDesitinationFileWithError(nullptr);
}

bool WkHTTPRequest::removeDesitinationFileWithError(plat::Error* error)
{
    // An empty destination path counts as success.
    return m_downloadDestinationPath.empty() || removeFileAtPath(m_downloadDestinationPath, error);
}

WkNetworkQueue& WkNetworkQueue::sharedNetworkQueue()
{
    // Never destroyed: requests may still be finishing as the process ends.
    static auto* queue = new WkNetworkQueue(4);
    return *queue;
}

std::unique_ptr<WkNetworkQueue> WkNetworkQueue::networkQueue()
{
    // The caller owns this queue; it is separate from the shared one.
    return std::make_unique<WkNetworkQueue>();
}

void WkNetworkQueue::reset()
{
    // Resetting cancels every operation on the queue.
    cancelAllOperations();
}
