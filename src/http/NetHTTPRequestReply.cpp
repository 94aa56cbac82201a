// Reading the reply: headers, redirects, the body into memory or a file,
// the end of the stream, retries and the download cache.
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEncoding.hpp"
#include "platform/net/FileOutputStream.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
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

// ---- reading the reply ----

bool NetHTTPRequest::isResponseCompressed() const
{
    // Only gzip in Content-Encoding counts, matched case-insensitively anywhere in the value, so
    // "x-gzip" counts too. With no headers yet, the reply is not compressed.
    auto headers = responseHeaders();
    if (!headers)
        return false;
    auto encoding = headers->value("Content-Encoding");
    return encoding && lowercased(*encoding).find("gzip") != std::string::npos;
}

// Inflates on demand only when the body was stored compressed
// (shouldWaitToInflateCompressedResponses). Otherwise the stored bytes were either inflated as
// they arrived or never compressed. An empty body is returned as it is rather than passed to the
// decompressor.
std::optional<plat::Data> NetHTTPRequest::responseData() const
{
    auto raw = rawResponseData();
    if (raw && isResponseCompressed() && shouldWaitToInflateCompressedResponses()) {
        if (raw->empty())
            return raw;
        return NetDataDecompressor::uncompressData(*raw, nullptr);
    }
    return raw;
}

// Decodes with responseEncoding, which readResponseHeaders takes from the Content-Type charset or
// the default. No body gives nullopt.
std::optional<std::string> NetHTTPRequest::responseString() const
{
    auto data = responseData();
    if (!data)
        return std::nullopt;
    return plat::TextEncoding::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
        responseEncoding());
}

// Entry point for read-stream events. A request that is complete or cancelled ignores them. keep
// holds a reference so that a handler which ends the request cannot destroy it mid-call. Once the
// body has been fully read, a pending redirect or an authentication challenge decides what runs
// next.
void NetHTTPRequest::handleNetworkEvent(StreamEvent event)
{
    std::unique_lock lock(m_cancelledLock);
    if (complete() || m_cancelled)
        return;
    auto keep = shared_from_this();
    switch (event) {
    case StreamEvent::EndEncountered: handleStreamComplete(); break;
    case StreamEvent::ErrorOccurred: handleStreamError(); break;
    case StreamEvent::HasBytesAvailable: handleBytesAvailable(); break;
    default: break;
    }
    performThrottling();
    // Until the stream has ended, neither a redirect nor authentication is acted on.
    if (!m_downloadComplete)
        return;
    if (m_needsRedirect) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (authenticationNeeded() && !error()) {
        attemptToApplyCredentialsAndResume();
    }
}

// Runs once per response, on the first bytes or at stream end. It records status and headers and
// may answer from the download cache. It sets the authentication need, encoding, cookies, expected
// length and connection reuse, then passes the headers on.
void NetHTTPRequest::readResponseHeaders()
{
    // Reset first, so a challenge from an earlier response does not carry over.
    setAuthenticationNeeded(0);
    auto head = m_readStream ? m_readStream->responseHead() : std::nullopt;
    if (!head)
        return;
    // Set before any early return, so callers never read the headers twice.
    m_headersRead = true;
    setResponseHeaders(head->fields);
    setResponseStatusCode(head->statusCode);
    setResponseStatusMessage(head->statusLine);

    // A cache that accepts this reply supplies the body instead of the network. useDataFromCache
    // ends the request, which is why callers check complete() afterwards.
    if (auto* cache = downloadCache(); cache && cache->canUseCachedDataForRequest(*this)) {
        cache->updateExpiryForRequest(*this, secondsToCache());
        useDataFromCache();
        return;
    }

    // 1 marks a server challenge (401) and 2 a proxy challenge (407). Any other status lets
    // credentials presented before a challenge be stored.
    if (head->statusCode == 401)
        setAuthenticationNeeded(1);
    else if (head->statusCode == 407)
        setAuthenticationNeeded(2);
    else
        storeCredentialsPresentedUnchallenged();

    unsigned encoding = defaultResponseEncoding();
    if (auto contentType = head->fields.value("Content-Type"))
        parseMimeType(nullptr, &encoding, *contentType);
    setResponseEncoding(encoding);

    auto cookies = plat::HTTPCookie::cookiesWithResponseHeaderFields(head->fields, *m_url);
    setResponseCookies(cookies);
    if (useCookiePersistence() && !cookies.empty()) {
        plat::HTTPCookieStorage::sharedStorage()->setCookies(cookies, *m_url);
        for (auto& cookie : cookies)
            addSessionCookie(cookie);
    }

    // A redirect adds nothing to progress, since its body is dropped. A resumed download adds the
    // bytes already on disk: Content-Length 500 after a partial 1000 adds 1500. With no usable
    // length, progress falls back to a single unit.
    if (!willRedirect()) {
        auto lengthText = head->fields.value("Content-Length");
        auto length = lengthText ? decimalLength(*lengthText) : std::nullopt;
        if (length) {
            setContentLength(*length);
            if (showAccurateProgress() && shouldResetDownloadProgress())
                incrementDownloadSizeBy(std::int64_t(*length + partialDownloadSize()));
        } else if (showAccurateProgress() && shouldResetDownloadProgress()) {
            setShowAccurateProgress(false);
            incrementDownloadSizeBy(1);
        }
    }

    if (shouldAttemptPersistentConnection()) {
        auto connection = head->fields.value("Connection");
        std::string connectionValue = connection ? lowercased(*connection) : "";
        // Reuse is refused for HTTP/1.0 unless "keep-alive" is asked for, and for any "Connection:
        // close".
        bool reusable = !(head->httpVersion == "HTTP/1.0" && connectionValue != "keep-alive")
            && connectionValue != "close";
        if (reusable) {
            // With a Keep-Alive header, reuse needs max above 5. For example, "timeout=15,
            // max=100" allows reuse with a 15-second timeout. A missing max stays -1 and refuses
            // reuse, and a missing timeout keeps the current value.
            if (auto keepAlive = head->fields.value("Keep-Alive")) {
                std::string text = lowercased(*keepAlive);
                long timeout = -1, max = -1;
                if (auto at = text.find("timeout="); at != std::string::npos)
                    timeout = std::strtol(text.c_str() + at + 8, nullptr, 10);
                if (auto at = text.find("max="); at != std::string::npos)
                    max = std::strtol(text.c_str() + at + 4, nullptr, 10);
                if (max > 5) {
                    setConnectionCanBeReused(true);
                    if (timeout >= 0)
                        setPersistentConnectionTimeoutSeconds(double(timeout));
                }
            } else {
                setConnectionCanBeReused(true);
            }
        }
    }

    requestReceivedResponseHeaders(headerDictionary(head->fields));
}

// Decides whether this reply is a redirect to follow and, if so, rewrites the request for the next
// hop. A 303, and a 301 or 302 unless RFC 2616 behaviour is asked for, become a GET with no body
// and only User-Agent and Accept kept. A 307 keeps its method, body and headers.
bool NetHTTPRequest::willRedirect()
{
    auto headers = responseHeaders();
    auto location = headers ? headers->value("Location") : std::nullopt;
    if (!shouldRedirect() || !location)
        return false;
    int status = responseStatusCode();
    if (status != 301 && status != 302 && status != 303 && status != 307)
        return false;
    requestRedirected();
    bool keepMethod = status == 307 || ((status == 301 || status == 302) && shouldUseRFC2616RedirectBehaviour());
    if (!keepMethod) {
        m_requestMethod = "GET";
        setPostBody(std::nullopt);
        m_compressedPostBody.reset();
        setPostLength(0);
        setShouldStreamPostDataFromDisk(false);
        m_haveBuiltPostBody = false;
        plat::HTTPHeaderFields kept;
        for (const char* name : { "User-Agent", "Accept" }) {
            if (auto value = requestHeaders().value(name))
                kept.set(name, *value);
        }
        setRequestHeaders(kept);
        m_haveBuiltRequestHeaders = false;
    }
    // Location is resolved against the current URL, so relative targets work. An unparsable one
    // leaves m_redirectURL empty, and performRedirect then fails the request.
    auto target = plat::URL::create(*location, *m_url);
    m_redirectURL = target;
    if (target && !sameOrigin(*target, *m_url)) {
        // Credentials meant for one origin never follow a redirect to another.
        auto headersNow = requestHeaders();
        headersNow.remove("Authorization");
        setRequestHeaders(headersNow);
        setShouldPresentCredentialsBeforeChallenge(false);
    }
    m_needsRedirect = true;
    // The old URL's request cookies are dropped.
    setRequestCookies({});
    return true;
}

bool NetHTTPRequest::willAskDelegateToConfirmRedirect()
{
    std::lock_guard lock(m_cancelledLock);
    // A synchronous request asks its delegate nothing; a HEAD request made
    // for another one is never heard, so it must not wait for an answer.
    if (m_isSynchronous || mainRequest())
        return false;
    // The delegate or the queue may ask to confirm. The target is moved out, so the redirect runs
    // only when the answer comes back through redirectToURL.
    auto target = m_delegate.lock();
    bool asks = (target && target->confirmsRedirects()) || (m_queue && m_queue->confirmsRedirects());
    if (!asks || !m_redirectURL)
        return false;
    plat::URL copy = *m_redirectURL;
    m_redirectURL.reset();
    requestWillRedirectToURL(copy);
    return true;
}

// Stores the confirmed target and runs the redirect later on the request's run loop. It is skipped
// if the request was cancelled or failed in the meantime; self keeps the request alive until then.
void NetHTTPRequest::redirectToURL(const plat::URL& target)
{
    {
        std::lock_guard lock(m_cancelledLock);
        m_redirectURL = target;
    }
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop& loop = m_runLoop ? *m_runLoop : requestThreadRunLoop();
    loop.post([self] {
        std::lock_guard lock(self->m_cancelledLock);
        if (self->m_cancelled || self->error())
            return;
        self->performRedirect();
    });
}

// Restarts the request at m_redirectURL after marking the current load complete and counting the
// hop. It fails once more than kMaxRedirects hops are made or when there is no target. The cookie
// header is rebuilt only when the built headers survived, that is when the method was kept.
void NetHTTPRequest::performRedirect()
{
    auto target = m_redirectURL;
    m_url = target;
    m_message.reset();
    setComplete(true);
    m_needsRedirect = false;
    setRedirectCount(redirectCount() + 1);
    if (redirectCount() > kMaxRedirects) {
        failWithError(readyError(NetTooMuchRedirectionErrorType));
        setComplete(true);
        return;
    }
    if (!target) {
        failWithError(readyError(NetUnableToCreateRequestErrorType));
        return;
    }
    if (m_haveBuiltRequestHeaders) {
        // The method was kept: only the cookies belong to the new URL.
        auto headers = requestHeaders();
        headers.remove("Cookie");
        setRequestHeaders(headers);
        applyCookieHeader();
    }
    m_redirectURL.reset();
    runMain();
}

void NetHTTPRequest::handleBytesAvailable()
{
    if (!m_headersRead) {
        readResponseHeaders();
        if (complete())
            return;
    }
    if (!m_readStream || !m_readStream->hasBytesAvailable())
        return;
    // The buffer grows with the announced length. A contentLength of 100000 gives 65536, and one
    // above 262144 gives 262144. Throttling may then cut it further.
    std::uint64_t bufferSize = 16384;
    if (contentLength() > 262144)
        bufferSize = 262144;
    else if (contentLength() > 65536)
        bufferSize = 65536;
    if (NetBandwidthThrottle::isBandwidthThrottled())
        bufferSize = NetBandwidthThrottle::readAllowance(bufferSize);

    plat::Data raw(bufferSize);
    std::int64_t count = m_readStream->read(raw.data(), raw.size());
    // A negative count is a stream error; zero waits for the next event.
    if (count < 0) {
        handleStreamError();
        return;
    }
    if (count == 0)
        return;
    raw.resize(static_cast<std::size_t>(count));

    std::optional<plat::Data> inflated;
    // Inline inflation feeds every chunk of the response through one decompressor; a decompression
    // error fails the request.
    if (isResponseCompressed() && !shouldWaitToInflateCompressedResponses()) {
        if (!m_dataDecompressor)
            m_dataDecompressor = NetDataDecompressor::decompressor();
        plat::Error inflateError;
        inflated = m_dataDecompressor->uncompressBytes(raw.data(), raw.size(), &inflateError);
        if (!inflated) {
            failWithError(inflateError);
            return;
        }
    }
    // Counters and the throttle use the raw byte count, not the inflated one.
    setTotalBytesRead(totalBytesRead() + std::uint64_t(count));
    m_lastActivityTime = plat::Clock::now();
    NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(std::uint64_t(count));

    // The body of a redirect reply is nobody's.
    if (m_needsRedirect && shouldRedirect())
        return;
    writeBodyBytes(raw, inflated);
}

// Sends each chunk to one place: the data block or the delegate if either takes data, else a file,
// else memory. Inflated bytes are used where they exist, but the raw download file always gets the
// raw bytes.
void NetHTTPRequest::writeBodyBytes(const plat::Data& raw, const std::optional<plat::Data>& inflated)
{
    bool hasDataBlock;
    {
        std::lock_guard lock(m_propertyMutex);
        hasDataBlock = static_cast<bool>(m_blocks.dataReceived);
    }
    auto target = m_delegate.lock();
    if (hasDataBlock || (target && target->takesReceivedData())) {
        passOnReceivedData(inflated ? *inflated : raw);
        return;
    }
    if (downloadDestinationPath()) {
        if (!m_fileDownloadOutputStream) {
            bool append = false;
            // An existing temporary path means a resumed download. It is appended to only when a
            // Range was sent, resuming is allowed and the reply has Content-Range. If the server
            // ignored the Range, the partial size is taken back out of progress and the file is
            // rewritten.
            if (temporaryFileDownloadPath()) {
                auto headers = responseHeaders();
                bool hasContentRange = headers && headers->contains("Content-Range");
                append = allowResumeForFileDownloads() && m_sentRange && hasContentRange;
                if (m_sentRange && !hasContentRange) {
                    incrementDownloadSizeBy(-std::int64_t(partialDownloadSize()));
                    setPartialDownloadSize(0);
                }
            } else {
                setTemporaryFileDownloadPath(newTemporaryPath());
            }
            m_fileDownloadOutputStream = plat::FileOutputStream::toFile(*temporaryFileDownloadPath(), append);
            m_fileDownloadOutputStream->open();
            // Inline-inflated bodies also get a second file of inflated bytes, which
            // finishFileDownload moves into place.
            if (inflated) {
                if (!temporaryUncompressedDataDownloadPath())
                    setTemporaryUncompressedDataDownloadPath(newTemporaryPath());
                m_inflatedFileDownloadOutputStream
                    = plat::FileOutputStream::toFile(*temporaryUncompressedDataDownloadPath(), append);
                m_inflatedFileDownloadOutputStream->open();
            }
        }
        // An empty chunk counts as written. A short write or a missing stream fails the request,
        // with the stream's error beneath.
        auto writeTo = [&](const std::shared_ptr<plat::OutputStream>& stream, const plat::Data& bytes,
                           const fs::path& path) {
            if (bytes.empty() || (stream && stream->write(bytes.data(), bytes.size()) == std::int64_t(bytes.size())))
                return true;
            failWithError(netRequestError(NetFileManagementError,
                plat::format("Failed to write to file at path '%s'", path.c_str()),
                stream ? stream->error() : std::nullopt));
            return false;
        };
        if (!writeTo(m_fileDownloadOutputStream, raw, *temporaryFileDownloadPath()))
            return;
        // Reached only when the raw write succeeded.
        if (inflated)
            writeTo(m_inflatedFileDownloadOutputStream, *inflated, *temporaryUncompressedDataDownloadPath());
        return;
    }
    // Appended under m_propertyMutex, the same lock as the data-block check.
    std::lock_guard lock(m_propertyMutex);
    if (!m_rawResponseData)
        m_rawResponseData = plat::Data();
    const plat::Data& bytes = inflated ? *inflated : raw;
    m_rawResponseData->insert(m_rawResponseData->end(), bytes.begin(), bytes.end());
}

// Moves the finished body to the destination and clears the temporary paths. On failure it sets
// *fileError and returns false. Errors from remove are not checked, since ec is reused.
bool NetHTTPRequest::finishFileDownload(std::optional<plat::Error>* fileError)
{
    // Dereferenced unchecked: callers run this only with a destination set.
    auto destination = *downloadDestinationPath();
    auto temporary = temporaryFileDownloadPath();
    auto moveFailed = [&](const fs::path& from, const std::error_code& ec) {
        *fileError = netRequestError(NetFileManagementError,
            plat::format("Failed to move file from '%s' to '%s'", from.c_str(), destination.c_str()),
            plat::posixError(ec.value(), from));
    };
    if (!temporary) {
        // An empty body: the destination is an empty file.
        temporary = newTemporaryPath();
        setTemporaryFileDownloadPath(temporary);
    }
    std::error_code ec;
    // With deferred inflation, the raw file is decompressed now. With inline inflation, the
    // inflated file written during the read is moved instead. Either way, the compressed temporary
    // file is deleted.
    if (isResponseCompressed()) {
        if (shouldWaitToInflateCompressedResponses()) {
            // Inflated beside the destination, then renamed over it: the
            // destination is never seen half written.
            fs::path inflating = newTemporaryPath();
            plat::Error inflateError;
            if (!NetDataDecompressor::uncompressDataFromFile(*temporary, inflating, &inflateError)) {
                *fileError = inflateError;
                fs::remove(inflating, ec);
            } else {
                fs::rename(inflating, destination, ec);
                if (ec) {
                    moveFailed(inflating, ec);
                    fs::remove(inflating, ec);
                }
            }
        } else if (auto inflatedPath = temporaryUncompressedDataDownloadPath()) {
            fs::rename(*inflatedPath, destination, ec);
            if (ec) {
                moveFailed(*inflatedPath, ec);
                fs::remove(*inflatedPath, ec);
            }
            setTemporaryUncompressedDataDownloadPath(std::nullopt);
        }
        fs::remove(*temporary, ec);
        setTemporaryFileDownloadPath(std::nullopt);
    } else {
        // rename replaces the destination in one step.
        fs::rename(*temporary, destination, ec);
        if (ec) {
            moveFailed(*temporary, ec);
            fs::remove(*temporary, ec);
        }
        setTemporaryFileDownloadPath(std::nullopt);
    }
    return !fileError->has_value();
}

// At stream end this reads any missing headers and settles the byte counters. It closes the post
// and download streams, files the body and stores it in the cache. It then releases or drops the
// pooled connection and finishes, unless a redirect or an authentication retry follows.
void NetHTTPRequest::handleStreamComplete()
{
    stopStatusTimer();
    m_downloadComplete = true;
    if (!m_headersRead) {
        readResponseHeaders();
        if (complete())
            return;
    }
    std::optional<plat::Error> fileError;
    {
        std::lock_guard progressLock(m_progressIndicatorLock);
        // Bytes sent become what the stream reports it wrote, floored at 0; the earlier value is
        // kept in m_lastBytesSent.
        m_lastBytesSent = totalBytesSent();
        if (m_readStream)
            setTotalBytesSent(std::uint64_t(std::max<std::int64_t>(0, m_readStream->requestBytesWritten())));
        setComplete(true);
        // With no Content-Length, the length becomes the bytes read, so progress reaches its end.
        if (contentLength() == 0)
            setContentLength(totalBytesRead());
        updateProgressIndicators();
        if (m_postBodyReadStream) {
            m_postBodyReadStream->close();
            m_postBodyReadStream.reset();
        }
        m_dataDecompressor.reset();
        // Temporary post files are kept while authentication is needed, since the same body is
        // sent again.
        if (!authenticationNeeded()) {
            if (didCreateTemporaryPostDataFile() && removeTemporaryFile(postBodyFilePath())) {
                setPostBodyFilePath(std::nullopt);
                setDidCreateTemporaryPostDataFile(false);
            }
            if (m_compressedPostBodyFilePath && removeTemporaryFile(m_compressedPostBodyFilePath))
                m_compressedPostBodyFilePath.reset();
        }
        if (downloadDestinationPath()) {
            for (auto* stream : { &m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream }) {
                if (*stream) {
                    (*stream)->close();
                    stream->reset();
                }
            }
            // The body of a redirect or a challenge is not moved into place.
            if (!m_needsRedirect && !authenticationNeeded())
                finishFileDownload(&fileError);
        }
    }
    // Replies taken from the cache are not stored again, nor are redirect replies.
    if (auto* cache = downloadCache(); cache && !didUseCachedResponse() && !m_needsRedirect)
        cache->storeResponseForRequest(*this, secondsToCache());
    {
        std::lock_guard lock(classState().poolLock);
        if (!connectionCanBeReused())
            unscheduleReadStream();
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            // The record is freed for the next request and expires
            // persistentConnectionTimeoutSeconds from now.
            m_connectionInfo->expires = plat::Clock::now() + persistentConnectionTimeoutSeconds();
            // A connection the server closes is gone: its record must not
            // name the next request's connection.
            if (!connectionCanBeReused())
                std::erase(connectionRecords(), m_connectionInfo);
        }
    }
    // The read stream is kept while authentication is needed.
    if (!authenticationNeeded())
        destroyReadStream();
    if (m_needsRedirect || authenticationNeeded())
        return;
    if (fileError)
        failWithError(*fileError);
    else
        requestFinished();
    markAsFinished();
}

// Allows one retry per request. It cancels the load with willRetryRequest set only around
// cancelLoad. It drops the pooled connection record so that a fresh connection is made, then
// starts again.
bool NetHTTPRequest::retryUsingNewConnection()
{
    if (retryCount() != 0)
        return false;
    setWillRetryRequest(true);
    cancelLoad();
    setWillRetryRequest(false);
    {
        std::lock_guard lock(classState().poolLock);
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            std::erase(connectionRecords(), m_connectionInfo);
            m_connectionInfo.reset();
        }
    }
    setRetryCount(retryCount() + 1);
    startRequest();
    return true;
}

void NetHTTPRequest::handleStreamError()
{
    auto streamError = m_readStream ? m_readStream->error() : std::nullopt;
    // An error already set takes precedence: the load is only cancelled.
    if (error()) {
        cancelLoad();
        return;
    }
    if (streamError) {
        // The codes the code treats as a lost connection get one retry on a new connection before
        // the request fails.
        bool posixLost = streamError->domain == plat::HTTPReadStream::kPOSIXErrorDomain
            && (streamError->code == 57 || streamError->code == 32);
        bool connectionLost = streamError->domain == plat::HTTPReadStream::kCFNetworkErrorDomain && streamError->code == -1005;
        if ((posixLost || connectionLost) && retryUsingNewConnection())
            return;
    }
    std::string text = "A connection failure occurred";
    // Codes from -9818 through -9800 in this domain add an SSL hint to the text.
    if (streamError && streamError->domain == plat::HTTPReadStream::kOSStatusErrorDomain && streamError->code >= -9818
        && streamError->code <= -9800)
        text += ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)";
    cancelLoad();
    failWithError(netRequestError(NetConnectionFailureErrorType, text, streamError));
}

// Answers the request from the download cache. It copies the stored headers that have string
// values and restores the status code. It points the destination at the cached file or loads the
// body, then redirects or finishes.
void NetHTTPRequest::useDataFromCache()
{
    auto* cache = downloadCache();
    auto headers = cache ? cache->cachedResponseHeadersForURL(*m_url) : std::nullopt;
    auto dataPath = cache ? cache->pathToCachedResponseDataForURL(*m_url) : std::nullopt;
    // The body is read before anything is taken from the entry, so a body
    // that cannot be read counts as nothing stored.
    std::optional<plat::Data> cachedData;
    if (headers && dataPath && !downloadDestinationPath())
        cachedData = cache->cachedResponseDataForURL(*m_url);
    if (headers && dataPath && (downloadDestinationPath() || cachedData)) {
        plat::HTTPHeaderFields fields;
        for (auto& [name, value] : *headers) {
            if (auto* text = value.stringIf())
                fields.add(name, *text);
        }
        // The status code is stored among the headers, either as text or as a number.
        if (auto* status = headers->get("X-NetHTTPRequest-Response-Status-Code").stringIf())
            setResponseStatusCode(int(std::strtol(status->c_str(), nullptr, 10)));
        else if (auto* number = headers->get("X-NetHTTPRequest-Response-Status-Code").intIf())
            setResponseStatusCode(int(*number));
        setDidUseCachedResponse(true);
        setResponseHeaders(fields);
        // A file download's destination becomes the cached file's own path; nothing is copied.
        if (downloadDestinationPath())
            setDownloadDestinationPath(*dataPath);
        else
            setRawResponseData(std::move(cachedData));
        auto length = fields.value("Content-Length");
        // A missing or non-decimal length gives 0.
        std::uint64_t cachedLength = length ? decimalLength(*length).value_or(0) : 0;
        setContentLength(cachedLength);
        setTotalBytesRead(cachedLength);
        unsigned encoding = defaultResponseEncoding();
        if (auto contentType = fields.value("Content-Type"))
            parseMimeType(nullptr, &encoding, *contentType);
        setResponseEncoding(encoding);
        setResponseCookies(plat::HTTPCookie::cookiesWithResponseHeaderFields(fields, *m_url));
        // A cached redirect is followed just like a live one.
        if (willRedirect()) {
            destroyReadStream();
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    } else {
        // A policy that never loads promises a stored copy it may not have:
        // with nothing stored the request fails as if it could not connect,
        // never succeeds with no data.
        destroyReadStream();
        failWithError(netRequestError(NetConnectionFailureErrorType, "A connection failure occurred"));
        return;
    }
    destroyReadStream();
    setComplete(true);
    m_downloadComplete = true;
    // m_originalURL is set here only for a request that was never redirected.
    if (redirectCount() == 0)
        m_originalURL = m_url;
    updateProgressIndicators();
    requestFinished();
    markAsFinished();
}
