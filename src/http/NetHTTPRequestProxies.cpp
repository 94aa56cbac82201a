// Choosing the proxy before a request starts: its own, the system's, or the
// answer of an auto-configuration script read from a file or over HTTP.
// Whatever goes wrong with a script, the request starts without proxy.
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEncoding.hpp"
#include "platform/net/ProxyAutoConfig.hpp"
#include "platform/net/ProxySettings.hpp"
#include "platform/net/WaitingFileInputStream.hpp"

#include <algorithm>

namespace {

// Lowercases byte by byte through unsigned char, so a scheme such as "FILE" or "Https" compares
// equal to the literals in fetchPACFile.
std::string lowercasedScheme(const plat::URL& url)
{
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme;
}

// Size of the stack buffer that each HasBytesAvailable event reads into; a longer script just
// takes more events.
constexpr std::size_t kPACReadSize = 16384;

}

// Forwards the events of a local script file to the request. It holds the request weakly, so it
// never keeps it alive. It takes m_cancelledLock and drops events from any stream other than the
// request's current m_PACFileReadStream, for example one already reset.
class NetHTTPRequest::PACFileEvents : public plat::StreamDelegate {
public:
    explicit PACFileEvents(std::weak_ptr<NetHTTPRequest> request)
        : m_request(std::move(request)) { }
    void handleEvent(plat::Stream& stream, plat::StreamEvent event) override
    {
        if (auto request = m_request.lock()) {
            std::unique_lock lock(request->m_cancelledLock);
            if (request->m_PACFileReadStream.get() == &stream)
                request->handlePACFileEvent(event);
        }
    }

private:
    std::weak_ptr<NetHTTPRequest> m_request;
};

// The script request's delegate: its end, good or bad, lets this request go on.
class NetHTTPRequest::PACFileRequestDelegate : public NetHTTPRequestDelegate {
public:
    explicit PACFileRequestDelegate(std::weak_ptr<NetHTTPRequest> request)
        : m_request(std::move(request)) { }
    bool requestFinished(NetHTTPRequest& scriptRequest) override { return finished(scriptRequest); }
    bool requestFailed(NetHTTPRequest& scriptRequest) override { return finished(scriptRequest); }

private:
    bool finished(NetHTTPRequest& scriptRequest)
    {
        if (auto request = m_request.lock())
            request->finishedDownloadingPACFile(scriptRequest);
        // Returns true whether or not the waiting request still exists.
        return true;
    }
    std::weak_ptr<NetHTTPRequest> m_request;
};

// Returns true when the request can start now with its proxy settled. Returns false when it will
// start later, after a script, or has already failed. A script request, or a proxy host or port
// already set, skips all lookup, so a script request never looks up a script for itself.
bool NetHTTPRequest::configureProxies()
{
    if (isPACFileRequest() || (proxyHost() && !proxyHost()->empty()) || proxyPort() != 0)
        return true;
    if (PACurl()) {
        fetchPACFile();
        return false;
    }
    // No answer at all from the system settings fails the request. An empty list means the request
    // goes direct.
    auto proxies = plat::ProxySettings::system().proxiesForURL(*m_url);
    if (!proxies) {
        destroyReadStream();
        failWithError(netRequestError(NetInternalErrorWhileBuildingRequestType,
            "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    if (proxies->empty())
        return true;
    // Only the first entry is used. An auto-configuration URL hands off to fetchPACFile, and a
    // None entry leaves the proxy unset.
    auto& first = proxies->front();
    if (first.type == plat::ProxyEntry::kTypeAutoConfigurationURL && first.autoConfigurationURL) {
        setPACurl(first.autoConfigurationURL);
        fetchPACFile();
        return false;
    }
    if (first.type != plat::ProxyEntry::kTypeNone) {
        setProxyHost(first.host);
        setProxyPort(first.port);
        setProxyType(first.type);
    }
    return true;
}

// Loads the script named by PACurl as a local file, over HTTP(S), or not at all for any other
// scheme. Every route ends in startRequest. It runs at once for other schemes, inline after a
// synchronous fetch, or later from handlePACFileEvent or finishedDownloadingPACFile.
void NetHTTPRequest::fetchPACFile()
{
    auto scriptURL = PACurl();
    // With no PACurl the scheme is empty, which falls to the branch that starts without a proxy.
    std::string scheme = scriptURL ? lowercasedScheme(*scriptURL) : std::string();
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());

    if (scheme == "file") {
        // Drops bytes left from any earlier read, so the new script starts empty.
        m_PACFileData.reset();
        m_PACFileEvents = std::make_shared<PACFileEvents>(self);
        m_PACFileReadStream = std::make_shared<plat::WaitingFileInputStream>(scriptURL->path());
        m_PACFileReadStream->setDelegate(m_PACFileEvents);
        plat::RunLoop& loop = m_runLoop ? *m_runLoop : plat::RunLoop::current();
        m_PACFileReadStream->scheduleInRunLoop(loop, runLoopMode());
        std::weak_ptr<NetHTTPRequest> weak = self;
        // The timer runs over the request's own time-out. It captures a weak reference, so a
        // request already gone is skipped, and it takes m_cancelledLock just as the stream events
        // do.
        m_PACReadTimer = plat::Timer::create(timeOutSeconds(), false, [weak](plat::Timer&) {
            if (auto request = weak.lock()) {
                std::unique_lock lock(request->m_cancelledLock);
                request->timeOutPACRead();
            }
        });
        loop.addTimer(m_PACReadTimer);
        // Opened only after the delegate, the run-loop scheduling and the timer are all in place.
        m_PACFileReadStream->open();
        return;
    }
    if (scheme != "http" && scheme != "https") {
        startRequest();
        return;
    }

    auto scriptRequest = requestWithURL(scriptURL);
    // Marked as a script request so that its own configureProxies returns at once; it also shares
    // this request's time-out.
    scriptRequest->setIsPACFileRequest(true);
    scriptRequest->setTimeOutSeconds(timeOutSeconds());
    // A failed fetch or a body with no text leaves the proxy unset; the request starts either way.
    if (isSynchronous()) {
        scriptRequest->startSynchronous();
        if (!scriptRequest->error())
            if (auto script = scriptRequest->responseString())
                runPACScript(*script);
        startRequest();
        return;
    }
    // Held so that finishedDownloadingPACFile can tell this script request from any other, and so
    // that stopFetchingPACFile can cancel it.
    m_PACFileRequest = scriptRequest;
    m_PACFileRequestDelegate = std::make_shared<PACFileRequestDelegate>(self);
    scriptRequest->setQueuePriority(plat::Operation::High);
    scriptRequest->setDelegate(m_PACFileRequestDelegate);
    scriptRequest->startAsynchronous();
    // The script must not wait behind the requests that need it.
    std::lock_guard lock(connectionPoolLock());
    // The extra slot is given back once, by finishedDownloadingPACFile or stopFetchingPACFile.
    // Each of them clears m_PACFileRequest, so the other then finds nothing to undo.
    sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() + 1);
}

// Runs under m_cancelledLock. Bytes accumulate; an end or an error tears the stream down and
// starts the request.
void NetHTTPRequest::handlePACFileEvent(plat::StreamEvent event)
{
    // After teardown the stream is null, so a late event or a second call does nothing.
    if (!m_PACFileReadStream)
        return;
    if (event == plat::StreamEvent::HasBytesAvailable) {
        if (!m_PACFileData)
            m_PACFileData.emplace();
        std::uint8_t buffer[kPACReadSize];
        // A zero or negative count adds nothing here.
        std::int64_t count = m_PACFileReadStream->read(buffer, sizeof buffer);
        if (count > 0)
            m_PACFileData->insert(m_PACFileData->end(), buffer, buffer + count);
        return;
    }
    if (event != plat::StreamEvent::ErrorOccurred && event != plat::StreamEvent::EndEncountered)
        return;
    // No timer left means the time-out ended the read, and said so.
    bool timedOut = !m_PACReadTimer;
    if (m_PACReadTimer) {
        m_PACReadTimer->invalidate();
        m_PACReadTimer.reset();
    }
    // The delegate is cleared before close, so the closing stream has no one to report to.
    m_PACFileReadStream->setDelegate({});
    m_PACFileReadStream->close();
    m_PACFileReadStream.reset();
    m_PACFileEvents.reset();
    // A file that ended before any bytes arrived leaves m_PACFileData empty and runs nothing.
    // Decoding tries UTF-8 and then ISO Latin-1; if both fail, the request goes direct.
    if (event == plat::StreamEvent::EndEncountered && m_PACFileData) {
        std::string_view bytes(reinterpret_cast<const char*>(m_PACFileData->data()), m_PACFileData->size());
        auto script = plat::TextEncoding::decode(bytes, plat::TextEncoding::kUTF8);
        if (!script)
            script = plat::TextEncoding::decode(bytes, plat::TextEncoding::kISOLatin1);
        if (script)
            runPACScript(*script);
    } else if (event == plat::StreamEvent::ErrorOccurred && !timedOut) {
        plat::logWarning("NetHTTPRequest: the proxy auto-configuration file could not be read; going direct");
    }
    m_PACFileData.reset();
    startRequest();
}

// Clearing m_PACReadTimer before the call is what tells handlePACFileEvent that the read timed
// out, so that it logs no second warning.
void NetHTTPRequest::timeOutPACRead()
{
    // Skips a timer that fires after the read has already finished and torn the stream down.
    if (!m_PACFileReadStream)
        return;
    plat::logWarning("NetHTTPRequest: the proxy auto-configuration file took too long to read; going direct");
    m_PACReadTimer.reset();
    handlePACFileEvent(plat::StreamEvent::ErrorOccurred);
}

// Evaluates the script against this request's URL and applies only the first entry. An empty
// script, no URL, a script failure, an empty list or a None entry all leave the proxy unset.
void NetHTTPRequest::runPACScript(const std::string& script)
{
    if (script.empty() || !m_url)
        return;
    std::string failure;
    auto proxies = plat::ProxyAutoConfig::proxiesForURL(script, *m_url, &failure);
    if (!proxies) {
        plat::logWarningf("NetHTTPRequest: proxy auto-configuration failed (%s); going direct", failure.c_str());
        return;
    }
    if (proxies->empty())
        return;
    auto& first = proxies->front();
    if (first.type == plat::ProxyEntry::kTypeNone)
        return;
    setProxyHost(first.host);
    setProxyPort(first.port);
    setProxyType(first.type);
}

// The identity check ignores a script request that is no longer current, for example after
// stopFetchingPACFile. The slot is cleared only after the queue limit is restored.
void NetHTTPRequest::finishedDownloadingPACFile(NetHTTPRequest& scriptRequest)
{
    std::unique_lock lock(m_cancelledLock);
    if (m_PACFileRequest.get() != &scriptRequest)
        return;
    if (!scriptRequest.error())
        if (auto script = scriptRequest.responseString())
            runPACScript(*script);
    {
        std::lock_guard poolLock(connectionPoolLock());
        sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() - 1);
    }
    m_PACFileRequest.reset();
    m_PACFileRequestDelegate.reset();
    startRequest();
}

// Cancels whatever script fetch is in progress and releases its state. Each part is checked first,
// so with nothing in progress the call does nothing.
void NetHTTPRequest::stopFetchingPACFile()
{
    // Moving the pointer out clears m_PACFileRequest before the cancel. A late
    // finishedDownloadingPACFile then finds no match, so it neither restarts the request nor
    // lowers the limit again.
    if (auto scriptRequest = std::move(m_PACFileRequest)) {
        m_PACFileRequestDelegate.reset();
        scriptRequest->clearDelegatesAndCancel();
        std::lock_guard poolLock(connectionPoolLock());
        sharedQueue().setMaxConcurrentOperationCount(sharedQueue().maxConcurrentOperationCount() - 1);
    }
    if (m_PACFileReadStream) {
        m_PACFileReadStream->setDelegate({});
        m_PACFileReadStream->close();
        m_PACFileReadStream.reset();
        m_PACFileEvents.reset();
    }
    if (m_PACReadTimer) {
        m_PACReadTimer->invalidate();
        m_PACReadTimer.reset();
    }
    m_PACFileData.reset();
}
