// Building and sending a request: its body and headers, opening the read
// stream on a pooled connection, time-outs and cancelling the load.
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/FileInputStream.hpp"
#include "platform/net/FileOutputStream.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "src/http/NetHTTPRequestInternal.hpp"
#include "src/http/NetInputStream.hpp"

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

// Hands the read stream's events to the request on the thread it runs on.
class NetHTTPRequest::StreamEvents : public plat::StreamDelegate {
public:
    explicit StreamEvents(std::weak_ptr<NetHTTPRequest> request)
        : m_request(std::move(request)) { }
    // The lock is m_cancelledLock, the same one checkRequestStatus holds, so an event is never
    // handled while a timer check is retrying, timing out or cancelling this request. A request
    // that no longer exists drops the event.
    void handleEvent(plat::Stream& stream, StreamEvent event) override
    {
        if (auto request = m_request.lock()) {
            std::unique_lock lock(request->m_cancelledLock);
            // Events of a stream the request has let go are stale.
            if (request->m_readStream.get() == &stream)
                request->handleNetworkEvent(event);
        }
    }

private:
    // Held weakly, so a stream that outlives its request never keeps the request alive.
    std::weak_ptr<NetHTTPRequest> m_request;
};

// ---- building the message ----

void NetHTTPRequest::addRequestHeader(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_propertyMutex);
    m_requestHeaders.set(name, value);
}

// mkdir's result is not checked, so a folder left by an earlier call is simply reused. On success
// mkstemp writes a unique suffix over the six X's in the string. The empty file is closed at once
// and only its path is returned, for the caller to open by name.
fs::path NetHTTPRequest::newTemporaryPath()
{
    // An owner-only folder, and a file made there by mkstemp: nobody else
    // can read a body or guess its name.
    fs::path folder = plat::temporaryDirectory() / "NetHTTPRequest";
    ::mkdir(folder.c_str(), 0700);
    std::string pattern = (folder / "request-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        ::close(fd);
    return pattern;
}

// Prepares the body's storage once, on disk or in memory, and is safe to call before every append.
// A temporary file is made only when no body path was set. didCreateTemporaryPostDataFile is then
// set, so cancelLoad deletes only files this request made and leaves a caller's own path alone.
void NetHTTPRequest::setupPostBody()
{
    if (shouldStreamPostDataFromDisk()) {
        if (!postBodyFilePath()) {
            setPostBodyFilePath(newTemporaryPath());
            setDidCreateTemporaryPostDataFile(true);
        }
        if (!m_postBodyWriteStream) {
            m_postBodyWriteStream = plat::FileOutputStream::toFile(*postBodyFilePath(), false);
            m_postBodyWriteStream->open();
        }
    } else {
        std::lock_guard lock(m_propertyMutex);
        // The empty Data lets appendPostData insert into *m_postBody without a second check.
        if (!m_postBody)
            m_postBody = plat::Data();
    }
}

void NetHTTPRequest::appendPostData(const plat::Data& data)
{
    // Runs even for empty data, so an empty append still creates the temporary file or the empty
    // buffer.
    setupPostBody();
    if (data.empty())
        return;
    if (shouldStreamPostDataFromDisk()) {
        m_postBodyWriteStream->write(data.data(), data.size());
    } else {
        std::lock_guard lock(m_propertyMutex);
        m_postBody->insert(m_postBody->end(), data.begin(), data.end());
    }
}

// Copies the file in chunks of kFileChunkSize through appendPostData, so the bytes take the same
// disk-or-memory path as any other append. A read of 0 marks the end of the file, and a negative
// read fails the request.
void NetHTTPRequest::appendPostDataFromFile(const fs::path& path)
{
    setupPostBody();
    plat::FileInputStream input(path);
    input.open();
    std::vector<std::uint8_t> buffer(NetDataCompressor::kFileChunkSize);
    for (;;) {
        std::int64_t count = input.read(buffer.data(), buffer.size());
        if (count < 0) {
            // A body missing part of its file must never go out as complete.
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to read file at path '%s'", path.c_str()), input.error()));
            return;
        }
        if (count == 0)
            break;
        appendPostData(plat::Data(buffer.begin(), buffer.begin() + count));
    }
    input.close();
}

// Sets the final body and Content-Length once, guarded by m_haveBuiltPostBody. A failure returns
// before that flag is set, so a later call tries again. When compression is on, the length is that
// of the compressed bytes. For example, a 1,500-byte uncompressed body gives "Content-Length:
// 1500".
void NetHTTPRequest::buildPostBody()
{
    if (m_haveBuiltPostBody)
        return;
    if (shouldStreamPostDataFromDisk() && postBodyFilePath()) {
        // The write stream is closed first so every appended byte is on disk before the file is
        // compressed or measured.
        if (m_postBodyWriteStream) {
            m_postBodyWriteStream->close();
            m_postBodyWriteStream.reset();
        }
        fs::path bodyPath = *postBodyFilePath();
        // A compressed file made by an earlier call is reused rather than compressed again.
        if (shouldCompressRequestBody() && !m_compressedPostBodyFilePath) {
            fs::path compressed = newTemporaryPath();
            plat::Error compressionError;
            if (!NetDataCompressor::compressDataFromFile(bodyPath, compressed, &compressionError)) {
                std::error_code ec;
                // The partly written compressed file is removed so no stray temporary file is left
                // behind.
                fs::remove(compressed, ec);
                failWithError(compressionError);
                return;
            }
            m_compressedPostBodyFilePath = compressed;
        }
        if (m_compressedPostBodyFilePath)
            bodyPath = *m_compressedPostBodyFilePath;
        std::error_code ec;
        auto size = fs::file_size(bodyPath, ec);
        if (ec) {
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to get attributes for file at path '%s'", bodyPath.c_str()),
                plat::posixError(ec.value(), bodyPath)));
            return;
        }
        setPostLength(size);
    } else if (auto body = postBody(); body && !body->empty()) {
        if (shouldCompressRequestBody()) {
            plat::Error compressionError;
            m_compressedPostBody = NetDataCompressor::compressData(*body, &compressionError);
            if (!m_compressedPostBody) {
                failWithError(compressionError);
                return;
            }
            setPostLength(m_compressedPostBody->size());
        } else {
            setPostLength(body->size());
        }
    }
    // With no body, postLength keeps whatever value it had, and neither the method nor the headers
    // change. A body sent with GET, DELETE or HEAD turns the method into POST.
    if (postLength() > 0) {
        if (m_requestMethod == "GET" || m_requestMethod == "DELETE" || m_requestMethod == "HEAD")
            setRequestMethod("POST");
        addRequestHeader("Content-Length", plat::format("%llu", static_cast<unsigned long long>(postLength())));
    }
    m_haveBuiltPostBody = true;
}

// Cookies from the shared store are appended to the request's own list, then all are joined as
// "a=1; b=2". Each call appends the stored cookies again, so buildRequestHeaders calls this only
// once. The store is queried before m_propertyMutex is taken.
void NetHTTPRequest::applyCookieHeader()
{
    if (useCookiePersistence()) {
        auto stored = plat::HTTPCookieStorage::sharedStorage()->cookiesForURL(*m_url);
        std::lock_guard lock(m_propertyMutex);
        m_requestCookies.insert(m_requestCookies.end(), stored.begin(), stored.end());
    }
    auto cookies = requestCookies();
    if (cookies.empty())
        return;
    std::string header;
    for (auto& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.name() + "=" + cookie.value();
    }
    addRequestHeader("Cookie", header);
}

// Runs once per request, guarded by m_haveBuiltRequestHeaders. A User-Agent set by the caller is
// kept. Otherwise the request's own string wins over the default. If 4,096 bytes of an earlier
// download are already on disk, this sends "Range: bytes=4096-" and records it in m_sentRange.
void NetHTTPRequest::buildRequestHeaders()
{
    if (m_haveBuiltRequestHeaders)
        return;
    applyCookieHeader();
    if (!requestHeaders().contains("User-Agent")) {
        if (auto agent = userAgentString())
            addRequestHeader("User-Agent", *agent);
        else if (auto fallback = defaultUserAgentString())
            addRequestHeader("User-Agent", *fallback);
    }
    if (allowCompressedResponse())
        addRequestHeader("Accept-Encoding", "gzip");
    if (shouldCompressRequestBody())
        addRequestHeader("Content-Encoding", "gzip");
    updatePartialDownloadSize();
    m_sentRange = false;
    if (partialDownloadSize() > 0) {
        addRequestHeader("Range", plat::format("bytes=%llu-", static_cast<unsigned long long>(partialDownloadSize())));
        m_sentRange = true;
    }
    m_haveBuiltRequestHeaders = true;
}

// Leaves partialDownloadSize unchanged unless resuming is allowed, both download paths are set and
// the temporary file exists. Otherwise it becomes the size of the bytes already written.
void NetHTTPRequest::updatePartialDownloadSize()
{
    auto temporary = temporaryFileDownloadPath();
    if (!allowResumeForFileDownloads() || !downloadDestinationPath() || !temporary)
        return;
    std::error_code ec;
    if (!fs::exists(*temporary, ec))
        return;
    auto size = fs::file_size(*temporary, ec);
    if (ec) {
        failWithError(netRequestError(NetFileManagementError,
            plat::format("Failed to get attributes for file at path '%s'", temporary->c_str()),
            plat::posixError(ec.value(), *temporary)));
        return;
    }
    setPartialDownloadSize(size);
}

// ---- sending ----

void NetHTTPRequest::startRequest()
{
    // checkRequestStatus also calls this method to retry, so all per-attempt state below is reset
    // each time.
    if (m_cancelled)
        return;
    requestStarted();

    m_downloadComplete = false;
    m_headersRead = false;
    setComplete(false);
    setTotalBytesRead(0);
    m_lastBytesRead = 0;
    // Only the first attempt records the URL, so after redirects m_originalURL still holds the URL
    // first asked for.
    if (redirectCount() == 0)
        m_originalURL = m_url;
    // Takes back the upload progress counted by the previous attempt, so a retry does not count
    // the same bytes twice.
    if (m_lastBytesSent > 0)
        removeUploadProgressSoFar();
    m_lastBytesSent = 0;
    setContentLength(0);
    setResponseHeaders(std::nullopt);
    if (!downloadDestinationPath())
        setRawResponseData(plat::Data());
    m_readStreamIsScheduled = false;
    m_connectionCanBeReused = false;

    // The body stream is attached to this local copy of m_message.
    plat::URLRequest message = *m_message;
    std::shared_ptr<plat::InputStream> body;
    // The compressed file is preferred while it exists. An in-memory body sends the compressed
    // bytes only when compression is on and they were built.
    if (shouldStreamPostDataFromDisk() && postBodyFilePath() && fs::exists(*postBodyFilePath())) {
        fs::path path = m_compressedPostBodyFilePath && fs::exists(*m_compressedPostBodyFilePath)
            ? *m_compressedPostBodyFilePath
            : *postBodyFilePath();
        body = NetInputStream::inputStreamWithFileAtPath(path, this);
    } else if (auto plain = postBody(); plain && !plain->empty()) {
        body = NetInputStream::inputStreamWithData(
            shouldCompressRequestBody() && m_compressedPostBody ? *m_compressedPostBody : *plain, this);
    }
    if (body) {
        message.setHTTPBodyStream(body);
        // Kept so cancelLoad can close it.
        m_postBodyReadStream = body;
    }

    plat::CurlTransfer::Options options;
    options.decodeContent = false;
    options.useHTTPVersionOne = useHTTPVersionOne();
    options.validatesCertificateChain = validatesSecureCertificate();
    options.clientIdentityPEM = clientCertificateIdentity();
    options.attemptPersistentConnection = shouldAttemptPersistentConnection();
    // A proxy is used only with a non-empty host and a positive port. A type containing "socks" in
    // any case, such as "SOCKS5", picks SOCKS. Otherwise the kind follows the URL's scheme: HTTPS
    // for https, HTTP for anything else.
    if (auto host = proxyHost(); host && !host->empty() && proxyPort() > 0) {
        std::string type = proxyType().value_or("HTTP");
        if (lowercased(type).find("socks") != std::string::npos)
            options.proxyKind = plat::CurlTransfer::ProxyKind::SOCKS;
        else if (lowercased(m_url->scheme()) == "https")
            options.proxyKind = plat::CurlTransfer::ProxyKind::HTTPS;
        else
            options.proxyKind = plat::CurlTransfer::ProxyKind::HTTP;
        options.proxyHost = *host;
        options.proxyPort = proxyPort();
    }
    auto stream = std::make_shared<plat::HTTPReadStream>(message, options);

    std::shared_ptr<plat::HTTPReadStream> oldStream;
    expirePersistentConnections();
    {
        std::lock_guard lock(classState().poolLock);
        auto host = m_url->host();
        // Without a host or scheme there is no key to pool on, so pooling is turned off for this
        // request.
        if (!host || host->empty() || m_url->scheme().empty()) {
            m_connectionInfo.reset();
            setShouldAttemptPersistentConnection(false);
        }
        if (shouldAttemptPersistentConnection()) {
            std::string scheme = lowercased(m_url->scheme());
            int port = m_url->port().value_or(0);
            auto matches = [&](const ConnectionRecord& record) {
                return record.host == *host && record.scheme == scheme && record.port == port;
            };
            // The request's own record is kept only if it has the same endpoint, has not expired
            // and is not held by another request. An expired record is also taken out of the pool.
            if (m_connectionInfo) {
                if (!matches(*m_connectionInfo)) {
                    m_connectionInfo.reset();
                } else if (m_connectionInfo->expires && *m_connectionInfo->expires <= plat::Clock::now()) {
                    std::erase(connectionRecords(), m_connectionInfo);
                    m_connectionInfo.reset();
                } else if (m_connectionInfo->request && m_connectionInfo->request != m_requestID) {
                    m_connectionInfo.reset();
                }
            }
            // Only free records count, and when several match, the last one in the pool is taken.
            if (!m_connectionInfo) {
                for (auto& record : connectionRecords()) {
                    if (!record->request && matches(*record))
                        m_connectionInfo = record; // the last match wins
                }
            }
            // The stream last tied to the reused record is closed only after the new one is
            // opened.
            if (m_connectionInfo)
                oldStream = m_connectionInfo->stream;
            if (!m_connectionInfo) {
                m_connectionInfo = std::make_shared<ConnectionRecord>();
                m_connectionInfo->id = ++classState().connectionCounter;
                m_connectionInfo->host = *host;
                m_connectionInfo->port = port;
                m_connectionInfo->scheme = scheme;
                connectionRecords().push_back(m_connectionInfo);
            }
            // Request ids come from a counter shared by the whole class and are given only when
            // the request has none.
            if (!requestID())
                setRequestID(++classState().requestCounter);
            m_connectionInfo->request = requestID();
            m_connectionInfo->stream = stream;
            stream->setProperty(plat::Value(m_connectionInfo->id), "NetStreamID");
        }
    }

    m_readStream = stream;
    m_streamEvents = std::make_shared<StreamEvents>(std::static_pointer_cast<NetHTTPRequest>(shared_from_this()));
    stream->setDelegate(m_streamEvents);
    // While throttled with a resume time still ahead, the stream is left unscheduled.
    // performThrottling, run from the status timer, schedules it once that time has passed.
    auto resume = NetBandwidthThrottle::resumeReadingAt();
    if (!NetBandwidthThrottle::isBandwidthThrottled() || !resume || *resume <= plat::Clock::now())
        scheduleReadStream();
    stream->open();
    if (oldStream && oldStream != stream)
        oldStream->close();
    // If the exchange cannot start, the connection is marked unusable and the stream is torn down
    // before the error is raised.
    if (!stream->exchangeStarted()) {
        setConnectionCanBeReused(false);
        destroyReadStream();
        failWithError(netRequestError(NetInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }
    // Upload progress grows by the full body length, or by just 1 when accurate progress is off.
    if (shouldResetUploadProgress()) {
        if (postLength() > 0)
            incrementUploadSizeBy(showAccurateProgress() ? std::int64_t(postLength()) : 1);
        updateProgressIndicator(ProgressIndicator::upload, 0, 1);
    }
    // A resumed download keeps its progress rather than starting again from zero.
    if (shouldResetDownloadProgress() && partialDownloadSize() == 0)
        updateProgressIndicator(ProgressIndicator::download, 0, 1);

    // The idle time measured by shouldTimeOut starts here.
    m_lastActivityTime = plat::Clock::now();
    startStatusTimer();
}

// Stopping any old timer first leaves at most one timer per request. The timer holds only a weak
// reference, and it invalidates itself once the request is gone or no longer in progress.
void NetHTTPRequest::startStatusTimer()
{
    stopStatusTimer();
    std::weak_ptr<NetHTTPRequest> weakSelf = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    m_statusTimer = plat::Timer::create(kStatusTimerInterval, true, [weakSelf](plat::Timer& timer) {
        auto self = weakSelf.lock();
        if (!self) {
            timer.invalidate();
            return;
        }
        self->checkRequestStatus();
        if (!self->m_inProgress)
            timer.invalidate();
    });
    (m_runLoop ? *m_runLoop : plat::RunLoop::current()).addTimer(m_statusTimer);
}

void NetHTTPRequest::stopStatusTimer()
{
    if (m_statusTimer) {
        m_statusTimer->invalidate();
        m_statusTimer.reset();
    }
}

// m_readStreamIsScheduled makes this safe to repeat. A class-wide count drives the activity
// indicator, which is shown only when the count goes from 0 to 1. For example, with two streams
// scheduled the count is 2, and unscheduling one leaves it showing.
void NetHTTPRequest::scheduleReadStream()
{
    if (!m_readStream || m_readStreamIsScheduled)
        return;
    {
        std::lock_guard lock(classState().poolLock);
        if (++classState().scheduledStreamCount == 1 && classState().updatesActivityIndicator)
            performOnMainThread([] { showNetworkActivityIndicator(); });
    }
    // Refreshed so that time spent paused by the throttle does not count as idle.
    m_lastActivityTime = plat::Clock::now();
    m_readStream->scheduleInRunLoop(m_runLoop ? *m_runLoop : plat::RunLoop::current(), m_runLoopMode);
    m_readStreamIsScheduled = true;
}

// Undoes scheduleReadStream on the same run loop and mode. The indicator is hidden, after a delay,
// only when the count drops back to 0.
void NetHTTPRequest::unscheduleReadStream()
{
    if (!m_readStream || !m_readStreamIsScheduled)
        return;
    {
        std::lock_guard lock(classState().poolLock);
        if (--classState().scheduledStreamCount == 0 && classState().updatesActivityIndicator)
            performOnMainThread([] { hideNetworkActivityIndicatorAfterDelay(); });
    }
    m_readStream->removeFromRunLoop(m_runLoop ? *m_runLoop : plat::RunLoop::current(), m_runLoopMode);
    m_readStreamIsScheduled = false;
}

void NetHTTPRequest::destroyReadStream()
{
    if (!m_readStream)
        return;
    unscheduleReadStream();
    // A finished exchange leaves its connection to the network layer's
    // pool; closing only stops an exchange still under way.
    m_readStream->setDelegate({});
    m_readStream->close();
    m_readStream.reset();
}

// Pauses the stream while the throttle's resume time is still ahead, and schedules it again
// otherwise.
void NetHTTPRequest::performThrottling()
{
    if (!m_readStream)
        return;
    NetBandwidthThrottle::measureBandwidthUsage();
    if (NetBandwidthThrottle::isBandwidthThrottled()) {
        auto resume = NetBandwidthThrottle::resumeReadingAt();
        if (resume && *resume > plat::Clock::now())
            unscheduleReadStream();
        else
            scheduleReadStream();
    } else {
        scheduleReadStream();
    }
}

// Only a scheduled stream can time out, so a stream paused by the throttle never does. A limit of
// 0 or less turns time-outs off. With a 10 s limit and 12 s idle, a request without a body times
// out. An upload that has sent only 1,000 bytes of a 4,096-byte buffer waits until more than 15 s
// have passed.
bool NetHTTPRequest::shouldTimeOut() const
{
    if (!m_readStream || !m_readStreamIsScheduled || !m_lastActivityTime)
        return false;
    double limit = timeOutSeconds();
    double idle = plat::Clock::now() - *m_lastActivityTime;
    if (limit <= 0 || idle <= limit)
        return false;
    if (postLength() == 0)
        return true;
    if (m_uploadBufferSize > 0 && totalBytesSent() > m_uploadBufferSize)
        return true;
    // The first buffer of an upload is not tracked, so the rule is looser there.
    return idle > limit * 1.5;
}

// Called from the status timer. A stalled exchange is either retried, resuming from the bytes on
// disk, or failed and cancelled.
void NetHTTPRequest::checkRequestStatus()
{
    std::unique_lock lock(m_cancelledLock);
    if (m_cancelled || complete())
        return;
    performThrottling();
    if (shouldTimeOut()) {
        if (retryCount() < numberOfTimesToRetryOnTimeout()) {
            updatePartialDownloadSize();
            if (partialDownloadSize() > 0 && m_message) {
                // The Range is written straight onto m_message because buildRequestHeaders does
                // not run again once headers are built.
                m_message->setValue(plat::format("bytes=%llu-", static_cast<unsigned long long>(partialDownloadSize())),
                    "Range");
                m_sentRange = true;
            }
            setRetryCount(retryCount() + 1);
            // The stalled exchange is abandoned and its connection with it.
            {
                std::lock_guard poolLock(classState().poolLock);
                if (m_connectionInfo) {
                    m_connectionInfo->request.reset();
                    std::erase(connectionRecords(), m_connectionInfo);
                    m_connectionInfo.reset();
                }
            }
            if (m_fileDownloadOutputStream) {
                m_fileDownloadOutputStream->close();
                m_fileDownloadOutputStream.reset();
            }
            destroyReadStream();
            startRequest();
            return;
        }
        failWithError(readyError(NetRequestTimedOutErrorType));
        cancelLoad();
        setComplete(true);
        return;
    }
    // Bytes written are read from the stream. Any increase counts as activity and is added to the
    // throttle's usage. For example, going from 2,000 to 5,000 adds 3,000.
    if (m_readStream && postLength() > 0) {
        m_lastBytesSent = totalBytesSent();
        auto written = static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_readStream->requestBytesWritten()));
        setTotalBytesSent(written);
        if (written > m_lastBytesSent) {
            m_lastActivityTime = plat::Clock::now();
            NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(written - m_lastBytesSent);
        }
    }
    updateProgressIndicators();
}

// A file that does not exist counts as removed. The error is filled in only when a pointer is
// given.
bool NetHTTPRequest::removeFileAtPath(const fs::path& path, plat::Error* error)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return true;
    if (fs::remove(path, ec) && !ec)
        return true;
    if (error)
        *error = netRequestError(NetFileManagementError,
            plat::format("Failed to delete file at path '%s'", path.c_str()), plat::posixError(ec.value(), path));
    return false;
}

// An empty path succeeds without any action. A failed removal fails the whole request.
bool NetHTTPRequest::removeTemporaryFile(std::optional<fs::path> path)
{
    if (!path)
        return true;
    plat::Error removalError;
    if (!removeFileAtPath(*path, &removalError)) {
        failWithError(removalError);
        return false;
    }
    return true;
}

// A response held in memory is dropped only if it is incomplete. A partial download file is kept
// when resuming is allowed.
void NetHTTPRequest::cancelLoad()
{
    stopFetchingPACFile();
    destroyReadStream();
    if (m_postBodyReadStream) {
        m_postBodyReadStream->close();
        m_postBodyReadStream.reset();
    }
    if (!downloadDestinationPath()) {
        if (!complete())
            setRawResponseData(std::nullopt);
    } else {
        for (auto* stream : { &m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream }) {
            if (*stream) {
                (*stream)->close();
                stream->reset();
            }
        }
        if (!complete()) {
            if (!allowResumeForFileDownloads() && removeTemporaryFile(temporaryFileDownloadPath()))
                setTemporaryFileDownloadPath(std::nullopt);
            if (removeTemporaryFile(temporaryUncompressedDataDownloadPath()))
                setTemporaryUncompressedDataDownloadPath(std::nullopt);
        }
    }
    // Body files are kept while authentication or a retry is pending, so the resent request can
    // reuse them. A path is cleared only when its file was actually removed.
    if (!authenticationNeeded() && !willRetryRequest()) {
        if (didCreateTemporaryPostDataFile() && removeTemporaryFile(postBodyFilePath())) {
            setPostBodyFilePath(std::nullopt);
            setDidCreateTemporaryPostDataFile(false);
        }
        if (m_compressedPostBodyFilePath && removeTemporaryFile(m_compressedPostBodyFilePath))
            m_compressedPostBodyFilePath.reset();
    }
}
