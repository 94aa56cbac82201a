/*
 * Runs a resumable upload as one fetch: the base fetch sends the initial request,
 * initialRequestFinished takes the reply's Location, and uploadNextChunkWithOffset sends the media
 * in PUT chunks, each through a fetcher of its own. A chunk's end reaches chunkFetcherFinished. A
 * 308 goes to handleResumeIncompleteStatusForChunkFetcher, which sends the next chunk at once or
 * after a back-off timer. Every success and failure funnels into invokeFinalCallbacksWithData,
 * which runs at most once per begin because it is guarded by m_selfWhileUploading. That member
 * also keeps the object alive from begin until the end. An upload made with a known location skips
 * the initial request and starts with a query chunk.
 */
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/AsciiText.hpp"
#include "platform/net/FileRangeInputStream.hpp"
#include "src/google/fetcher/FtHTTPFetcherService.hpp"

#include <charconv>
#include <cinttypes>

using plat::Data;
using plat::Error;
using plat::URLRequest;

namespace {

// chunkFetcherFinished compares a chunk's error domain with this, to tell a failed read of the
// media file from an HTTP status.
constexpr const char* kFileErrorDomain = "NSPOSIXErrorDomain";

// A server's Range, "bytes=<first>-<last>".
struct ServerRange {
    std::uint64_t first;
    std::uint64_t last;
};

// Skips leading blanks, matches "bytes=" in any case, then reads two decimal numbers joined by
// '-'. Any other shape gives nullopt, but text after the second number is ignored. For example,
// "bytes=0-4095" gives {0, 4095}, while "bytes=0-" and "bytes=abc" give nullopt.
std::optional<ServerRange> parseServerRange(std::string_view range)
{
    while (!range.empty() && (range.front() == ' ' || range.front() == '\t'))
        range.remove_prefix(1);
    constexpr std::string_view prefix = "bytes=";
    if (range.size() < prefix.size() || !plat::equalsIgnoringAsciiCase(range.substr(0, prefix.size()), prefix))
        return std::nullopt;
    range.remove_prefix(prefix.size());
    std::int64_t first = 0;
    std::int64_t last = 0;
    // from_chars into a signed type also accepts a leading '-', so a negative first number parses
    // and is clamped at the return. A number beyond the int64 range makes from_chars fail, which
    // rejects the Range.
    auto [afterFirst, firstError] = std::from_chars(range.data(), range.data() + range.size(), first);
    if (firstError != std::errc() || afterFirst == range.data() + range.size() || *afterFirst != '-')
        return std::nullopt;
    const char* lastStart = afterFirst + 1;
    auto [afterLast, lastError] = std::from_chars(lastStart, range.data() + range.size(), last);
    if (lastError != std::errc() || last < 0 || afterLast == lastStart)
        return std::nullopt;
    return ServerRange { std::uint64_t(std::max<std::int64_t>(first, 0)), std::uint64_t(last) };
}

}

// Makes the bare fetcher first and gives it the in-memory media only when a fetcher came back. No
// location is passed, so the begin sends the initial request.
std::shared_ptr<FtHTTPUploadFetcher> FtHTTPUploadFetcher::uploadFetcherWithRequest(const URLRequest& request,
    Data uploadData, std::string uploadMIMEType, std::uint32_t chunkSize,
    const std::shared_ptr<FtHTTPFetcherService>& fetcherService)
{
    auto fetcher = uploadFetcherWithRequest(std::optional(request), fetcherService);
    if (fetcher)
        fetcher->setLocationURL(std::nullopt, std::move(uploadData), nullptr, std::move(uploadMIMEType), chunkSize);
    return fetcher;
}

std::shared_ptr<FtHTTPUploadFetcher> FtHTTPUploadFetcher::uploadFetcherWithRequest(const URLRequest& request,
    std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize,
    const std::shared_ptr<FtHTTPFetcherService>& fetcherService)
{
    auto fetcher = uploadFetcherWithRequest(std::optional(request), fetcherService);
    if (fetcher)
        fetcher->setLocationURL(std::nullopt, std::nullopt, std::move(uploadFileHandle), std::move(uploadMIMEType),
            chunkSize);
    return fetcher;
}

// Passing a location sets m_isRestartedUpload, so the begin sends no initial request and first
// asks the server how much it already holds.
std::shared_ptr<FtHTTPUploadFetcher> FtHTTPUploadFetcher::uploadFetcherWithLocation(std::optional<plat::URL> location,
    std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize,
    const std::shared_ptr<FtHTTPFetcherService>& fetcherService)
{
    auto fetcher = uploadFetcherWithRequest(std::nullopt, fetcherService);
    if (fetcher)
        fetcher->setLocationURL(std::move(location), std::nullopt, std::move(uploadFileHandle),
            std::move(uploadMIMEType), chunkSize);
    return fetcher;
}

// The factory lambda lives inside a member function, so it can reach the protected constructor
// that make_shared cannot. With a service, the service builds the fetcher through this lambda, and
// the cast relies on its result being what the lambda made.
std::shared_ptr<FtHTTPUploadFetcher> FtHTTPUploadFetcher::uploadFetcherWithRequest(std::optional<URLRequest> request,
    const std::shared_ptr<FtHTTPFetcherService>& fetcherService)
{
    auto makeUploadFetcher = [](std::optional<URLRequest> request) -> std::shared_ptr<FtHTTPFetcher> {
        return std::shared_ptr<FtHTTPUploadFetcher>(new FtHTTPUploadFetcher(std::move(request)));
    };
    if (fetcherService)
        return std::static_pointer_cast<FtHTTPUploadFetcher>(
            fetcherService->fetcherWithRequest(std::move(request), makeUploadFetcher));
    return std::static_pointer_cast<FtHTTPUploadFetcher>(makeUploadFetcher(std::move(request)));
}

FtHTTPUploadFetcher::FtHTTPUploadFetcher(std::optional<URLRequest> request)
    : FtHTTPFetcher(std::move(request))
{
}

// Cancels the pending back-off and the chunk in flight, so no chunk outlives the upload it belongs
// to.
FtHTTPUploadFetcher::~FtHTTPUploadFetcher()
{
    destroyBackOffTimer();
    if (m_chunkFetcher)
        m_chunkFetcher->stopFetching();
}

// Any given location marks the upload as restarted. The cached file length and the captured status
// are reset here, so they describe the new media and no longer the old.
void FtHTTPUploadFetcher::setLocationURL(std::optional<plat::URL> location, std::optional<Data> uploadData,
    std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize)
{
    m_isRestartedUpload = location.has_value();
    setLocationURL(std::move(location));
    m_uploadData = std::move(uploadData);
    m_uploadFileHandle = std::move(uploadFileHandle);
    m_uploadMIMEType = std::move(uploadMIMEType);
    m_chunkSize = chunkSize;
    m_uploadFileHandleLength.reset();
    m_statusCode = -1;
    // Only an initial request carries the X-Upload headers. The length header is left out when the
    // media cannot be measured.
    if (const auto& request = mutableRequest()) {
        if (auto length = fullUploadLength())
            request->setValue(std::to_string(*length), "X-Upload-Content-Length");
        request->setValue(m_uploadMIMEType, "X-Upload-Content-Type");
    }
}

// In-memory data takes precedence over a file handle. A file is measured once by seeking to its
// end, and the result is cached. A failed measure is logged and not cached, so the next call tries
// again.
std::optional<std::uint64_t> FtHTTPUploadFetcher::fullUploadLength()
{
    if (m_uploadData)
        return m_uploadData->size();
    if (m_uploadFileHandleLength)
        return m_uploadFileHandleLength;
    if (!m_uploadFileHandle)
        return std::nullopt;
    Error error;
    m_uploadFileHandleLength = m_uploadFileHandle->seekToEndOfFile(&error);
    if (!m_uploadFileHandleLength)
        plat::logWarningf("uploadFileHandle exception: %s", error.localizedDescription().c_str());
    return m_uploadFileHandleLength;
}

std::shared_ptr<FtHTTPFetcher> FtHTTPUploadFetcher::activeFetcher()
{
    if (m_chunkFetcher)
        return m_chunkFetcher;
    return shared_from_this();
}

// Setting an equal location does nothing. The block is copied before it is called, so it may clear
// or replace m_locationChangeBlock while it runs.
void FtHTTPUploadFetcher::setLocationURL(std::optional<plat::URL> location)
{
    if (location == m_locationURL)
        return;
    m_locationURL = std::move(location);
    if (auto block = m_locationChangeBlock)
        block(m_locationURL);
}

// -1 means this class has captured no status yet, so the base fetch's status is reported instead.
int FtHTTPUploadFetcher::statusCode() const
{
    return m_statusCode != -1 ? m_statusCode : FtHTTPFetcher::statusCode();
}

std::optional<plat::HTTPHeaderFields> FtHTTPUploadFetcher::responseHeaders() const
{
    return m_responseHeaders ? m_responseHeaders : FtHTTPFetcher::responseHeaders();
}

// Gives no selector when nobody listens, or when progress is reported manually. Otherwise a
// chunk's counts are sent to uploadFetcherDidSendBytes, which adds the bytes already sent. The
// weak pointer keeps a chunk from holding this fetcher alive.
FtHTTPFetcher::SentDataSelector FtHTTPUploadFetcher::sentDataSelector() const
{
    if ((!m_delegateSentDataSelector && !sentDataBlock()) || m_needsManualProgress)
        return nullptr;
    std::weak_ptr<FtHTTPUploadFetcher> weakSelf
        = std::static_pointer_cast<FtHTTPUploadFetcher>(std::const_pointer_cast<FtHTTPFetcher>(shared_from_this()));
    return [weakSelf](FtHTTPFetcher&, std::int64_t bytesSent, std::int64_t totalBytesSent, std::int64_t) {
        if (auto self = weakSelf.lock())
            self->uploadFetcherDidSendBytes(bytesSent, totalBytesSent, 0);
    };
}

// Starting

bool FtHTTPUploadFetcher::beginFetchWithDelegate(Delegate delegate, FinishedSelector didFinish)
{
    // A set self-reference means a begin has not yet reached its final callbacks, so a second
    // begin is refused.
    if (m_selfWhileUploading) {
        plat::logf("%s: begin refused, the upload is under way", description().c_str());
        return false;
    }
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    m_delegateFinishedSelector = std::move(didFinish);
    // Without the base's sent-data callback, progress is reported only at milestones, through
    // reportProgressManually.
    m_needsManualProgress = !doesSupportSentDataCallback();
    m_initialBodyLength = postData() ? postData()->size() : 0;
    m_selfWhileUploading = self;

    // A restarted upload has no initial request. m_ownDelegate stands in when no delegate exists,
    // and the query offset asks the server where to continue. If the upload is paused,
    // resumeFetching sends that query later.
    if (m_isRestartedUpload) {
        if (delegate)
            setDelegate(std::move(delegate));
        if (!FtHTTPFetcher::delegate())
            setDelegate(m_ownDelegate);
        if (!m_isPaused)
            uploadNextChunkWithOffset(kQueryOffset);
        return true;
    }

    // Every end of the initial request comes back here, so the caller's
    // finished callback runs once, whatever way that request ends.
    std::weak_ptr<FtHTTPUploadFetcher> weakSelf = self;
    // The base fetch runs only the initial request. Its end always arrives through the wrapper,
    // never at the caller's selector directly.
    return FtHTTPFetcher::beginFetchWithDelegate(delegate ? std::move(delegate) : Delegate(m_ownDelegate),
        [weakSelf](FtHTTPFetcher&, const std::optional<Data>& data, const std::optional<Error>& error) {
            if (auto strong = weakSelf.lock())
                strong->initialRequestFinished(data, error);
        });
}

bool FtHTTPUploadFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    if (m_selfWhileUploading) {
        plat::logf("%s: begin refused, the upload is under way", description().c_str());
        return false;
    }
    // Outside a restart, the handler is held back so the base fetch does not call it when the
    // initial request ends. It becomes the completion block only after that request succeeds, or
    // it is called directly on a failure.
    if (m_isRestartedUpload)
        setCompletionBlock(std::move(handler));
    else
        m_heldCompletionHandler = std::move(handler);
    return beginFetchWithDelegate(delegate(), nullptr);
}

void FtHTTPUploadFetcher::initialRequestFinished(const std::optional<Data>& data, const std::optional<Error>& error)
{
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    // Captured so that statusCode reports the initial request's status until a chunk replaces it.
    m_statusCode = FtHTTPFetcher::statusCode();
    if (error) {
        // The caller's block hears of the failure at once, and only from here.
        if (auto held = std::exchange(m_heldCompletionHandler, nullptr))
            held(std::nullopt, error);
        // A reply of 300 or more carries its code alone; a failed connection its own error.
        bool isStatusFailure = error->domain == kStatusDomain && error->code == m_statusCode;
        // A status failure passes on the reply body with a fresh status error. A transport failure
        // passes its own error with no data. Both end the upload and clear the location.
        invokeFinalCallbacksWithData(isStatusFailure ? data : std::nullopt,
            isStatusFailure ? Error(kStatusDomain, error->code) : *error, true);
        return;
    }
    if (m_heldCompletionHandler)
        setCompletionBlock(std::exchange(m_heldCompletionHandler, nullptr));

    auto headers = FtHTTPFetcher::responseHeaders();
    auto location = headers ? headers->value("Location") : std::nullopt;
    // A relative Location is resolved against the initial request's URL. An empty header counts as
    // no location.
    auto locationURL = location && !location->empty() ? plat::URL::create(*location, *mutableRequest()->url())
                                                      : std::nullopt;
    if (m_statusCode >= 300) {
        invokeFinalCallbacksWithData(data, Error(kStatusDomain, m_statusCode), true);
        return;
    }
    if (!locationURL) {
        // A successful reply without a usable Location ends the upload with status 501.
        invokeFinalCallbacksWithData(data, Error(kStatusDomain, 501), true);
        return;
    }
    setLocationURL(std::move(locationURL));
    // The location's callback, or the progress's below, may stop the upload.
    if (!m_selfWhileUploading)
        return;
    // From here on, progress counts the whole initial body as sent.
    m_initialBodySent = m_initialBodyLength;
    if (m_needsManualProgress)
        reportProgressManually();
    // Rechecked because the manual progress callback may have stopped the upload. A paused upload
    // waits for resumeFetching, which sends a query chunk.
    if (!m_isPaused && m_selfWhileUploading)
        uploadNextChunkWithOffset(0);
}

// Chunks

std::uint64_t FtHTTPUploadFetcher::chunkLength(std::uint64_t offset, std::uint64_t fullLength, std::uint32_t chunkSize)
{
    // Example with fullLength 10000 and chunkSize 4000: offset 0 has a remainder of 10000, which
    // is not below 6500, so the chunk is 4000. Offset 4000 has a remainder of 6000, which is below
    // 6500, so the chunk is the whole 6000. Offsets at or past the end give 0. chunkSize plus the
    // slack cannot overflow 64 bits.
    if (offset >= fullLength)
        return 0;
    std::uint64_t remainder = fullLength - offset;
    if (chunkSize == kWholeRemainderChunkSize || remainder < std::uint64_t(chunkSize) + kChunkSlack)
        return remainder;
    return chunkSize;
}

// Builds a PUT to the location for one byte range, or a query, and starts it as the new chunk
// fetcher. It requires m_locationURL to be set. A failure to measure or read the media ends the
// upload but keeps the location.
void FtHTTPUploadFetcher::uploadNextChunkWithOffset(std::uint64_t offset, const Properties& fetcherProperties)
{
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    auto fullLength = fullUploadLength();
    if (!fullLength) {
        failUpload("the upload file cannot be measured", std::nullopt, false);
        return;
    }
    std::uint64_t length = 0;
    std::string contentRange;
    // Empty media has no byte range to name; it is only ever asked about.
    if (offset == kQueryOffset || *fullLength == 0) {
        contentRange = "bytes */" + std::to_string(*fullLength);
        offset = 0;
    } else {
        // The server's Range may point past the media; there is nothing to send from there.
        if (offset > *fullLength || (offset == *fullLength && *fullLength > 0)) {
            failUpload(plat::format("the server asks for offset %" PRIu64 " of %" PRIu64 " bytes", offset, *fullLength),
                std::nullopt, false);
            return;
        }
        length = chunkLength(offset, *fullLength, m_chunkSize);
        // offset is below fullLength here, so length is at least 1. Offset 4000 with length 6000
        // gives "bytes 4000-9999/10000".
        contentRange = "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/"
            + std::to_string(*fullLength);
    }
    // This offset is the base that uploadFetcherDidSendBytes adds to a chunk's own count.
    m_currentOffset = offset;

    URLRequest chunkRequest(*m_locationURL);
    chunkRequest.setHTTPMethod("PUT");
    // Of the current request's headers, only User-Agent is carried into the chunk.
    if (const auto& current = mutableRequest()) {
        if (auto agent = current->valueForHTTPHeaderField("User-Agent"); agent && !agent->empty())
            chunkRequest.setValue(*agent, "User-Agent");
    }
    chunkRequest.setValue(contentRange, "Content-Range");
    chunkRequest.setValue(std::to_string(length), "Content-Length");
    chunkRequest.setValue(m_uploadMIMEType, "Content-Type");

    auto chunk = FtHTTPFetcher::fetcherWithRequest(chunkRequest);
    chunk->setRunLoopModes(runLoopModes());
    if (comment())
        chunk->setComment(*comment() + " (" + contentRange + ")");
    // After a 308, the caller's properties arrive from the previous chunk, because
    // destroyChunkFetcher clears them there.
    chunk->setProperties(fetcherProperties);
    if (length == 0) {
        chunk->setPostData(Data {});
    } else if (m_uploadData) {
        // Copies just this chunk's slice of the in-memory media.
        auto begin = m_uploadData->begin() + std::ptrdiff_t(offset);
        chunk->setPostData(Data(begin, begin + std::ptrdiff_t(length)));
    } else {
        // Read one byte at the range's end first: a file that cannot give the
        // range ends the upload here, not in a PUT that promises it.
        std::uint8_t lastByte;
        Error readError;
        if (m_uploadFileHandle->readAtOffset(offset + length - 1, &lastByte, 1, &readError) != 1) {
            // The read's error is attached only when the read filled in a domain.
            failUpload("the upload file cannot be read", readError.domain.empty() ? std::nullopt : std::optional(readError),
                false);
            return;
        }
        chunk->setPostStream(std::make_shared<plat::FileRangeInputStream>(m_uploadFileHandle, offset, length));
    }
    chunk->setRetryEnabled(isRetryEnabled());
    chunk->setMaxRetryInterval(maxRetryInterval());
    chunk->setSentDataSelector(sentDataSelector());
    chunk->setCookieStorageMethod(cookieStorageMethod());
    std::weak_ptr<FtHTTPUploadFetcher> weakSelf = self;
    if (isRetryEnabled()) {
        // The retry selector is installed only when retries are on, and it goes through
        // chunkFetcherWillRetry.
        chunk->setRetrySelector([weakSelf](FtHTTPFetcher& chunkFetcher, bool willRetry, const Error& error) {
            auto strong = weakSelf.lock();
            return strong ? strong->chunkFetcherWillRetry(chunkFetcher, willRetry, error) : false;
        });
    }
    // From here, mutableRequest is the chunk's request. The next chunk takes its User-Agent from
    // it.
    setMutableRequest(chunkRequest);

    m_chunkFetcher = chunk;
    // A chunk refusing to start calls chunkFetcherFinished inside its begin. These flags turn that
    // call into a refusal, handled just below.
    m_isStartingChunk = true;
    m_didChunkRefuseToStart = false;
    bool started = chunk->beginFetchWithDelegate(self,
        [weakSelf](FtHTTPFetcher& chunkFetcher, const std::optional<Data>& data, const std::optional<Error>& error) {
            if (auto strong = weakSelf.lock())
                strong->chunkFetcherFinished(chunkFetcher, data, error);
        });
    m_isStartingChunk = false;
    // A chunk that could not start ends the upload with kErrorChunkUploadFailed and clears the
    // location.
    if (!started || m_didChunkRefuseToStart) {
        destroyChunkFetcher();
        invokeFinalCallbacksWithData(std::nullopt, Error(kErrorDomain, kErrorChunkUploadFailed), true);
    }
}

void FtHTTPUploadFetcher::chunkFetcherFinished(FtHTTPFetcher& chunkFetcher, const std::optional<Data>& data,
    const std::optional<Error>& error)
{
    // Callbacks from a chunk fetcher that has already been replaced or destroyed are ignored.
    if (&chunkFetcher != m_chunkFetcher.get())
        return;
    if (m_isStartingChunk) {
        m_didChunkRefuseToStart = true;
        return;
    }
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    // Kept so that statusCode and responseHeaders report the latest chunk.
    m_statusCode = chunkFetcher.statusCode();
    m_responseHeaders = chunkFetcher.responseHeaders();

    // A 308 means more media is wanted, not that the upload failed.
    if (error && error->domain == kStatusDomain && error->code == 308) {
        handleResumeIncompleteStatusForChunkFetcher(chunkFetcher);
        return;
    }
    if (error && error->domain == kFileErrorDomain) {
        // The media file failed under the body stream: say so, not a status.
        destroyChunkFetcher();
        failUpload("the upload file cannot be read", error, false);
        return;
    }
    if (error) {
        destroyChunkFetcher();
        // Any other failure passes on the status code but keeps the location, so the upload can be
        // resumed from it.
        invokeFinalCallbacksWithData(data, Error(kStatusDomain, error->code), false);
        return;
    }
    setDownloadedData(data);
    if (m_needsManualProgress) {
        m_currentOffset = fullUploadLength().value_or(0) + m_initialBodyLength;
        reportProgressManually();
    }
    destroyChunkFetcher();
    // Success clears the location, because a finished upload cannot be resumed.
    invokeFinalCallbacksWithData(data, std::nullopt, true);
}

// Reads how much the server holds from the 308's Range. Example: "bytes=0-4095" makes 4096 the
// next offset. A missing or unreadable Range gives offset 0.
void FtHTTPUploadFetcher::handleResumeIncompleteStatusForChunkFetcher(FtHTTPFetcher& chunkFetcher)
{
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    auto headers = chunkFetcher.responseHeaders();
    auto rangeText = headers ? headers->value("Range") : std::nullopt;
    auto range = rangeText ? parseServerRange(*rangeText) : std::nullopt;
    // An unreadable Range, or none, says the server holds nothing.
    std::uint64_t nextOffset = range ? range->last + 1 : 0;
    if (range && range->first != 0) {
        destroyChunkFetcher();
        failUpload("the server holds a range that does not start at 0: " + *rangeText, std::nullopt, false);
        return;
    }
    // The server holding less than it confirmed before ends the upload, keeping the location.
    if (nextOffset < m_confirmedOffset) {
        destroyChunkFetcher();
        failUpload(plat::format("the server now holds %" PRIu64 " bytes after holding %" PRIu64, nextOffset,
                       m_confirmedOffset),
            std::nullopt, false);
        return;
    }
    bool madeProgress = nextOffset > m_confirmedOffset;
    if (madeProgress) {
        m_confirmedOffset = nextOffset;
        m_resumesWithoutProgress = 0;
    } else if (++m_resumesWithoutProgress >= kMaxResumesWithoutProgress) {
        destroyChunkFetcher();
        failUpload(plat::format("the server took nothing more in %d replies in a row (308 at %" PRIu64 " bytes)",
                       m_resumesWithoutProgress, nextOffset),
            std::nullopt, false);
        return;
    }
    m_currentOffset = nextOffset;
    if (m_needsManualProgress)
        reportProgressManually();
    if (auto location = headers ? headers->value("Location") : std::nullopt; location && !location->empty()) {
        // A 308 may move the upload. A relative Location is resolved against the current location.
        if (auto url = plat::URL::create(*location, *m_locationURL))
            setLocationURL(std::move(url));
    }
    // Copied before destroyChunkFetcher clears the chunk's properties.
    Properties chunkProperties = chunkFetcher.properties();
    destroyChunkFetcher();
    if (madeProgress) {
        uploadNextChunkWithOffset(nextOffset, chunkProperties);
        return;
    }
    // The first stall waits 0.5 s and the second 1.0 s. A third stall fails before any wait.
    double wait = kStalledResumeBackOff * double(1 << (m_resumesWithoutProgress - 1));
    std::weak_ptr<FtHTTPUploadFetcher> weakSelf = self;
    m_backOffTimer = plat::Timer::scheduled(wait, false, [weakSelf, nextOffset, chunkProperties](plat::Timer&) {
        auto strong = weakSelf.lock();
        // A timer that was cancelled, or a fetcher that is gone, paused or stopped, sends nothing.
        if (!strong || !strong->m_backOffTimer)
            return;
        strong->m_backOffTimer.reset();
        if (!strong->m_isPaused && strong->m_selfWhileUploading)
            strong->uploadNextChunkWithOffset(nextOffset, chunkProperties);
    });
}

bool FtHTTPUploadFetcher::chunkFetcherWillRetry(FtHTTPFetcher& chunkFetcher, bool willRetry, const Error& error)
{
    // A 308 is never retried; chunkFetcherFinished handles it. Any other retry decision passes
    // through the caller's selector and then its block.
    if (error.domain == kStatusDomain && error.code == 308)
        return false;
    willRetry = invokeRetryCallback(retrySelector(), delegate(), willRetry, error);
    if (auto block = retryBlock())
        willRetry = block(willRetry, error);
    if (willRetry) {
        // The body may have gone out in part, and a stream cannot be read
        // twice: the retry asks the server where to go on instead.
        const auto& request = chunkFetcher.mutableRequest();
        // The retry becomes a query for the whole length with an empty body. The server's 308 then
        // says where sending continues.
        request->setValue("bytes */" + std::to_string(fullUploadLength().value_or(0)), "Content-Range");
        request->setValue("0", "Content-Length");
        request->setHTTPBody(Data {});
        chunkFetcher.setPostStream(nullptr);
        chunkFetcher.setPostData(Data {});
        // Progress falls back to the initial portion until the query's reply gives the server's
        // count.
        m_currentOffset = 0;
    }
    return willRetry;
}

void FtHTTPUploadFetcher::destroyBackOffTimer()
{
    // The field is emptied before the invalidation, so a pending callback finds no timer and
    // returns.
    if (auto timer = std::move(m_backOffTimer)) {
        m_backOffTimer = nullptr;
        timer->invalidate();
    }
}

void FtHTTPUploadFetcher::destroyChunkFetcher()
{
    auto chunk = std::move(m_chunkFetcher);
    m_chunkFetcher = nullptr;
    if (!chunk)
        return;
    chunk->stopFetching();
    // Clears the properties of the fetcher that is going away.
    chunk->setProperties({});
}

// Progress

void FtHTTPUploadFetcher::didSendBodyData(plat::URLConnection&, std::int64_t bytesWritten,
    std::int64_t totalBytesWritten, std::int64_t)
{
    // Only the initial request's own connection reports here, and only when progress is automatic.
    if (!m_needsManualProgress)
        uploadFetcherDidSendBytes(bytesWritten, totalBytesWritten, 0);
}

void FtHTTPUploadFetcher::reportProgressManually()
{
    // A chunk count of zero makes the reported total consist only of the offsets.
    uploadFetcherDidSendBytes(0, 0, 0);
}

void FtHTTPUploadFetcher::uploadFetcherDidSendBytes(std::int64_t bytesSent, std::int64_t totalBytesSent,
    std::int64_t)
{
    auto self = shared_from_this();
    // Example: an initial body of 200 bytes sent, an offset of 4000 and 1000 bytes sent in the
    // chunk give a total of 5200. With 10000 bytes of media, the total expected is 10200.
    auto totalSent = std::int64_t(std::uint64_t(totalBytesSent) + m_initialBodySent + m_currentOffset);
    auto totalExpected = std::int64_t(m_initialBodyLength + fullUploadLength().value_or(0));
    invokeSentDataCallback(m_delegateSentDataSelector, delegate(), bytesSent, totalSent, totalExpected);
    if (auto block = sentDataBlock())
        block(bytesSent, totalSent, totalExpected);
}

// Ending

void FtHTTPUploadFetcher::failUpload(const std::string& reason, std::optional<Error> underlying,
    bool shouldInvalidateLocation)
{
    plat::logf("%s: %s", description().c_str(), reason.c_str());
    // Every such failure uses the domain kErrorDomain and the code kErrorChunkUploadFailed, with
    // the reason as its description. The underlying error is attached only as its description.
    Error error = Error::withDescription(kErrorDomain, kErrorChunkUploadFailed, reason);
    if (underlying)
        error.userInfo.set(Error::kUnderlyingErrorKey, underlying->localizedDescription());
    invokeFinalCallbacksWithData(std::nullopt, error, shouldInvalidateLocation);
}

void FtHTTPUploadFetcher::invokeFinalCallbacksWithData(const std::optional<Data>& data,
    const std::optional<Error>& error, bool shouldInvalidateLocation)
{
    // Without the self-reference, the upload has already ended or been stopped, so the callbacks
    // do not run a second time.
    if (!m_selfWhileUploading)
        return;
    auto self = std::static_pointer_cast<FtHTTPUploadFetcher>(shared_from_this());
    if (shouldInvalidateLocation)
        setLocationURL(std::nullopt);
    // The callbacks are taken before the state is released and called after it. By then they see a
    // fetcher that is no longer uploading, and the local self keeps it alive through them.
    FinishedSelector selector = std::exchange(m_delegateFinishedSelector, nullptr);
    CompletionHandler block = completionBlock();
    Delegate target = delegate();
    releaseCallbacks();
    m_locationChangeBlock = nullptr;
    m_heldCompletionHandler = nullptr;
    m_selfWhileUploading.reset();
    invokeFetchCallback(selector, target, data, error);
    if (block)
        block(data, error);
}

// Pausing and stopping

void FtHTTPUploadFetcher::pauseFetching()
{
    // The location and the self-reference stay, so resumeFetching can continue. No final callback
    // is called.
    m_isPaused = true;
    destroyBackOffTimer();
    destroyChunkFetcher();
}

void FtHTTPUploadFetcher::resumeFetching()
{
    if (!m_isPaused)
        return;
    m_isPaused = false;
    // The caller's own resume starts the count of replies without progress afresh.
    m_resumesWithoutProgress = 0;
    // Resuming sends a query and does nothing without a location. A pause during the initial
    // request is therefore picked up by the query sent here.
    if (m_locationURL && m_selfWhileUploading)
        uploadNextChunkWithOffset(kQueryOffset);
}

void FtHTTPUploadFetcher::stopFetching()
{
    // Holds the fetcher alive while its own references are dropped. Because m_selfWhileUploading
    // is reset, no final callback runs afterwards.
    auto self = shared_from_this();
    destroyBackOffTimer();
    destroyChunkFetcher();
    FtHTTPFetcher::stopFetching();
    m_locationChangeBlock = nullptr;
    m_heldCompletionHandler = nullptr;
    m_delegateFinishedSelector = nullptr;
    m_selfWhileUploading.reset();
}
