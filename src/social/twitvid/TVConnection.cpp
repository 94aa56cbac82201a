/*
 * Uploads form fields, and optionally a media file, to a host as multipart/form-data POSTs,
 * sending the file in chunks and resuming where the host says it stopped. open and deploy build
 * one request whose body streams through a bound stream pair. As the producer end has space,
 * feedProducer writes the prefix, then file bytes up to the chunk size, then the suffix, and the
 * connection reads the consumer end. finishReply reads the host's last_byte, moves the offset and
 * deploys again until the file is done. retryOrFail resends the current chunk at half the size up
 * to kMaxRetries times, and reportFailure ends the upload; both first call close, which tears down
 * the file, the streams and the connection.
 */
#include "src/social/twitvid/TVConnection.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "platform/net/OutputStream.hpp"
#include "platform/net/RunLoopSchedule.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLError.hpp"
#include "src/social/twitvid/TVResponse.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void append(plat::Data& data, std::string_view text)
{
    data.insert(data.end(), text.begin(), text.end());
}

// A route the platform reports as cellular gets the small chunks.
bool uploadHostIsOnCellularRoute()
{
    // Any missing piece (no base URL, no host, no reachability answer) counts as not cellular and
    // gives the full chunk size.
    auto base = plat::ServiceHosts::sharedInstance().baseURL(plat::ServiceHosts::kTwitVidUpload);
    if (!base || !base->host())
        return false;
    auto reachability = plat::NetworkReachability::createWithName(*base->host());
    if (!reachability)
        return false;
    auto flags = reachability->flags();
    return flags && (*flags & plat::NetworkReachability::kIsWWAN);
}

// "last_byte" as the host sends it: a decimal count, nothing else.
std::optional<std::uint64_t> parseByteCount(const plat::Value& value)
{
    const std::string* text = value.stringIf();
    if (!text)
        return std::nullopt;
    std::string_view digits(*text);
    // Spaces, tabs, CR and LF are trimmed at both ends; what remains must be all decimal digits
    // that fit 64 bits. Example: " 2048\r\n" gives 2048, while "+5", "12kb", an empty string or a
    // non-string value give nullopt.
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\n' || digits.front() == '\r' || digits.front() == '\t'))
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\n' || digits.back() == '\r' || digits.back() == '\t'))
        digits.remove_suffix(1);
    std::uint64_t count = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return count;
}

constexpr const char* kEmptyMediaText = "Could not prepare media for upload: file is empty";
constexpr const char* kUnreadableMediaText = "Could not prepare media for upload: file cannot be read";

}

// Returns a shared_ptr, which the shared_from_this calls in deploy and in the callbacks need.
std::shared_ptr<TVConnection> TVConnection::create(plat::URL targetURL, std::string connectionId,
    plat::Dictionary parameters)
{
    return std::make_shared<TVConnection>(std::move(targetURL), std::move(connectionId), std::move(parameters));
}

TVConnection::TVConnection(plat::URL targetURL, std::string connectionId, plat::Dictionary parameters)
    : m_targetURL(std::move(targetURL))
    , m_parameters(std::move(parameters))
    , m_connectionId(std::move(connectionId))
{
}

TVConnection::~TVConnection()
{
    // Tears down any request still in flight.
    close();
}

plat::BoundStreamPair TVConnection::createBoundStreams(std::size_t bufferSize)
{
    return plat::createBoundStreamPair(bufferSize);
}

void TVConnection::setMediaWithFileAtPath(std::string path, MediaType type, std::uint64_t offset)
{
    // Both offsets start at the resume point. m_mediaOffset moves with each accepted chunk;
    // m_sessionOffset stays put so progress can be measured for this session.
    m_mediaOffset = offset;
    m_sessionOffset = offset;
    m_retries = 0;
    // The chunk size is chosen once per file; retries halve it from there.
    m_mediaChunkSize = uploadHostIsOnCellularRoute() ? kCellularChunkSize : kChunkSize;
    m_mediaBytesWritten = 0;
    struct stat info { };
    // A failed stat, or a path that is not a regular file, gives size 0, which deploy reports as
    // an empty file without retrying.
    m_mediaSize = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    m_mediaType = type;
    m_mediaPath = std::move(path);
}

void TVConnection::open()
{
    m_active = true;
    deploy();
}

void TVConnection::close()
{
    // With m_active cleared, deploy does nothing until open runs again.
    m_active = false;
    m_currentData.clear();
    m_bufferOffset = 0;
    m_prefixPending = false;
    m_bodySuffixData.clear();
    m_bodyPrefixData.clear();
    closeMediaFile();
    // The members are emptied before the cancel and the stream close, so any callbacks these
    // trigger fail the identity checks in the handlers and are ignored.
    if (auto connection = std::exchange(m_httpConnection, nullptr))
        connection->cancel();
    if (auto producer = std::exchange(m_producerStream, nullptr)) {
        producer->removeFromRunLoop(plat::RunLoop::current(), plat::kDefaultRunLoopMode);
        producer->setDelegate({});
        producer->close();
    }
    m_consumerStream.reset();
}

void TVConnection::nextChunk(std::uint64_t count)
{
    // Moves the resume point by count bytes and sends again. After close it does nothing, because
    // deploy checks m_active.
    m_mediaOffset += count;
    deploy();
}

void TVConnection::appendPart(const std::string& name, const std::string& value)
{
    // Each field is one text part, opened by the boundary, which is the connection id.
    append(m_bodyPrefixData, "--" + m_connectionId + "\r\n");
    append(m_bodyPrefixData, "Content-Disposition: form-data; name=\"" + name + "\"\r\n");
    append(m_bodyPrefixData, "Content-Type: text/plain; charset=UTF-8\r\n");
    append(m_bodyPrefixData, "\r\n" + value + "\r\n");
}

bool TVConnection::openMediaFile(plat::Error* error)
{
    closeMediaFile();
    // Starting past the end cannot be right: nothing would be sent.
    if (m_mediaOffset > m_mediaSize) {
        *error = TVMediaError(kUnreadableMediaText);
        return false;
    }
    // An offset equal to the size passes the check above: the first read then returns 0, and only
    // the suffix is sent.
    int fd = ::open(m_mediaPath->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, static_cast<off_t>(m_mediaOffset), SEEK_SET) < 0) {
        if (fd >= 0)
            ::close(fd);
        *error = TVMediaError(kUnreadableMediaText);
        return false;
    }
    m_mediaFile = fd;
    return true;
}

void TVConnection::closeMediaFile()
{
    if (m_mediaFile >= 0)
        ::close(m_mediaFile);
    m_mediaFile = -1;
}

void TVConnection::deploy()
{
    if (!m_active)
        return;
    // self keeps this object alive through failure callbacks in which the delegate may drop it.
    auto self = shared_from_this();
    m_response = {};
    m_httpResponse = {};
    m_statusCode = 0;
    m_remoteContentLength = 0;
    m_localContentLength = 0;
    m_mediaBytesWritten = 0;
    m_bodyWithoutMediaSize = 0;
    m_currentBytesWritten = 0;
    m_totalBytesReceived = 0;
    // m_chunkStart records where this request's media begins, for the last_byte check in
    // finishReply.
    m_chunkStart = m_mediaOffset;

    plat::URLRequest request(m_targetURL, plat::URLRequestCachePolicy::UseProtocolCachePolicy, m_timeout);
    request.setHTTPMethod("POST");

    m_bodyPrefixData.clear();
    m_bodySuffixData.clear();
    for (const auto& [name, value] : m_parameters)
        appendPart(name, value.stringValue().value_or(""));
    if (m_mediaPath) {
        // A chunk size of 0, which halving in retryOrFail can reach, drops the chunk fields, and
        // feedProducer then sends the rest of the file in one request.
        if (m_mediaChunkSize != 0) {
            appendPart("totalsize", std::to_string(m_mediaSize));
            appendPart("chunksize", std::to_string(m_mediaChunkSize));
        }
        // An empty file fails at once with no retry.
        if (m_mediaSize == 0) {
            reportFailure(TVMediaError(kEmptyMediaText));
            return;
        }
        plat::Error error;
        if (!openMediaFile(&error)) {
            reportFailure(error);
            return;
        }
        bool picture = m_mediaType == kPicture;
        append(m_bodyPrefixData, "--" + m_connectionId + "\r\n");
        append(m_bodyPrefixData, std::string("Content-Disposition: form-data; name=\"media\"; filename=\"media.") + (picture ? "jpg" : "mp4") + "\"\r\n");
        append(m_bodyPrefixData, std::string("Content-Type: ") + (picture ? "image/jpeg" : "video/mp4") + "\r\n\r\n");
        append(m_bodySuffixData, "\r\n--" + m_connectionId + "--\r\n");
        m_localContentLength = m_mediaSize;
    } else {
        append(m_bodyPrefixData, "--" + m_connectionId + "--\r\n");
    }
    // The non-media size is kept so that didSendBodyData can subtract it from the total bytes
    // sent.
    m_bodyWithoutMediaSize = m_bodyPrefixData.size() + m_bodySuffixData.size();
    m_localContentLength += m_bodyWithoutMediaSize;

    // The pair's buffer holds kPieceSize bytes, the same amount feedProducer reads from the file
    // at a time.
    auto streams = createBoundStreams(kPieceSize);
    if (!streams.input || !streams.output) {
        // A failed pair is handled like a transient failure and goes to retryOrFail with the errno
        // it left.
        retryOrFail(plat::posixError(errno, "socketpair"));
        return;
    }
    m_consumerStream = streams.input;
    m_producerStream = streams.output;
    m_producerStream->setDelegate(std::weak_ptr<plat::StreamDelegate>(self));
    m_producerStream->scheduleInRunLoop(plat::RunLoop::current(), plat::kDefaultRunLoopMode);
    m_producerStream->open();
    // The prefix is written first; m_prefixPending lets feedProducer free it once it has been
    // sent.
    m_currentData = m_bodyPrefixData;
    m_prefixPending = true;
    m_bufferOffset = 0;

    request.setHTTPBodyStream(m_consumerStream);
    request.setValue("multipart/form-data; boundary=" + m_connectionId, "Content-Type");
    if (m_sendLength)
        request.setValue(std::to_string(m_localContentLength), "Content-Length");

    m_responseData.clear();
    m_httpConnection = plat::URLConnection::create(request, std::weak_ptr<plat::URLConnectionDelegate>(self));
    // A connection that cannot be made is retried like any other failure.
    if (!m_httpConnection)
        retryOrFail(plat::URLError::make(plat::URLError::kBadURL, m_targetURL));
}

void TVConnection::handleEvent(plat::Stream& stream, plat::StreamEvent event)
{
    // Events from any stream other than the current producer, such as one replaced by a retry, are
    // ignored.
    if (&stream != m_producerStream.get())
        return;
    auto self = shared_from_this();
    switch (event) {
    case plat::StreamEvent::HasSpaceAvailable:
        feedProducer();
        break;
    case plat::StreamEvent::ErrorOccurred:
        retryOrFail(stream.error().value_or(plat::URLError::make(plat::URLError::kNetworkConnectionLost, m_targetURL)));
        break;
    default:
        break;
    }
}

void TVConnection::feedProducer()
{
    // A new buffer is prepared only once the current one is fully written; after a partial write,
    // writing resumes at m_bufferOffset.
    if (m_bufferOffset >= m_currentData.size()) {
        if (m_prefixPending) {
            m_prefixPending = false;
            m_bodyPrefixData.clear();
            m_currentData.clear();
            m_bufferOffset = 0;
        }
        if (m_mediaFile >= 0) {
            std::size_t want = kPieceSize;
            // Example: with a chunk size of 100 and 70 media bytes already written, the read asks
            // for min(kPieceSize, 30). With 100 written it asks for 0, reads nothing, and ends the
            // media as end of file would.
            if (m_mediaChunkSize != 0)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want,
                    m_mediaChunkSize > m_mediaBytesWritten ? m_mediaChunkSize - m_mediaBytesWritten : 0));
            m_currentData.resize(want);
            ssize_t count = 0;
            if (want > 0) {
                // Reads interrupted by a signal are repeated.
                do {
                    count = ::read(m_mediaFile, m_currentData.data(), want);
                } while (count < 0 && errno == EINTR);
            }
            if (count < 0) {
                retryOrFail(plat::posixError(errno, *m_mediaPath));
                return;
            }
            m_currentData.resize(static_cast<std::size_t>(count));
            m_bufferOffset = 0;
            m_mediaBytesWritten += static_cast<std::uint64_t>(count);
            // End of file, or a full chunk, closes the file and moves on to the closing boundary.
            if (count == 0) {
                closeMediaFile();
                m_currentData = m_bodySuffixData;
            }
        }
        // Reached once the suffix has been written (or, for a body without media, the prefix) and
        // nothing is left.
        if (m_bufferOffset >= m_currentData.size()) {
            // The body is complete: closing our end is its end of stream.
            m_producerStream->setDelegate({});
            m_producerStream->close();
            return;
        }
    }
    std::int64_t written = m_producerStream->write(m_currentData.data() + m_bufferOffset, m_currentData.size() - m_bufferOffset);
    // A write of zero bytes or fewer is treated as a lost connection and retried.
    if (written <= 0) {
        retryOrFail(plat::URLError::make(plat::URLError::kNetworkConnectionLost, m_targetURL));
        return;
    }
    m_bufferOffset += static_cast<std::size_t>(written);
}

void TVConnection::didReceiveResponse(plat::URLConnection& connection, const std::shared_ptr<plat::URLResponse>& response)
{
    if (&connection != m_httpConnection.get())
        return;
    // An unknown length (zero or less) becomes 0 for the progress reports.
    m_remoteContentLength = response->expectedContentLength() > 0 ? static_cast<std::uint64_t>(response->expectedContentLength()) : 0;
    auto* http = dynamic_cast<plat::HTTPURLResponse*>(response.get());
    m_statusCode = http ? http->statusCode() : 0;
    m_httpResponse = { { "statusCode", m_statusCode },
        { "statusString", plat::HTTPURLResponse::localizedStringForStatusCode(m_statusCode) } };
    // Any status outside 2xx ends the request at once. A 2xx other than 200 waits for the body but
    // still counts as a failure in finishReply.
    if (m_statusCode < 200 || m_statusCode > 299)
        finishReply();
}

void TVConnection::didReceiveData(plat::URLConnection& connection, const plat::Data& data)
{
    if (&connection != m_httpConnection.get())
        return;
    auto self = shared_from_this();
    m_responseData.insert(m_responseData.end(), data.begin(), data.end());
    m_totalBytesReceived += data.size();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidReceiveBytes(*this, data.size(), m_totalBytesReceived, m_remoteContentLength);
}

void TVConnection::didSendBodyData(plat::URLConnection& connection, std::int64_t bytesWritten,
    std::int64_t totalBytesWritten, std::int64_t)
{
    if (&connection != m_httpConnection.get())
        return;
    auto self = shared_from_this();
    auto delegate = m_delegate.lock();
    std::uint64_t bytes = bytesWritten > 0 ? static_cast<std::uint64_t>(bytesWritten) : 0;
    std::uint64_t total = totalBytesWritten > 0 ? static_cast<std::uint64_t>(totalBytesWritten) : 0;
    if (m_mediaPath) {
        // The media bytes of this request are the total sent less the body's non-media size, never
        // below 0. Example: resuming at 1000 of 5000, after an earlier chunk took 2000 and with
        // 300 media bytes sent now, session is 2300, the file position is 3300 and this session
        // must send 4000.
        m_currentBytesWritten = total > m_bodyWithoutMediaSize ? total - m_bodyWithoutMediaSize : 0;
        std::uint64_t session = m_sessionBytesWritten + m_currentBytesWritten;
        if (delegate)
            delegate->connectionDidSendBytes(*this, bytes, session, session + m_sessionOffset, m_mediaSize - m_sessionOffset,
                m_mediaSize);
    } else if (delegate) {
        // Without media, both counts cover the whole body.
        delegate->connectionDidSendBytes(*this, bytes, total, total, m_localContentLength, m_localContentLength);
    }
}

void TVConnection::didFinishLoading(plat::URLConnection& connection)
{
    if (&connection != m_httpConnection.get())
        return;
    finishReply();
}

void TVConnection::didFailWithError(plat::URLConnection& connection, const plat::Error& error)
{
    if (&connection != m_httpConnection.get())
        return;
    retryOrFail(error);
}

void TVConnection::finishReply()
{
    auto self = shared_from_this();
    close();
    // A non-HTTP reply has status 0 and is retried here too.
    if (m_statusCode != 200) {
        retryOrFail(TVHTTPStatusError(m_statusCode));
        return;
    }
    auto reader = TVResponse::create(m_responseData);
    bool parsed = reader->parse();
    // The parsed response is kept even when parsing fails.
    m_response = reader->response();
    if (!parsed) {
        // A reply that cannot be parsed fails without a retry.
        reportFailure(*reader->parsingError());
        return;
    }
    // A reply whose stat is fail skips the chunk logic and is passed on as finished, with
    // m_response for the delegate to read.
    if (m_mediaPath && m_response.get("stat").stringValue() != "fail") {
        // The first reply's media_id is adopted unless one was given, and it goes back as a field
        // with every later chunk.
        if (!m_parameters.contains("media_id")) {
            if (const plat::Value* mediaID = m_response.find("media_id"))
                m_parameters.set("media_id", *mediaID);
        }
        // The host says how far it holds the file; anything but a step
        // forward within the file (or the end, for a call that started
        // there) would send the same bytes for ever.
        auto lastByte = parseByteCount(m_response.get("last_byte"));
        // Example with size 5000 and a chunk starting at 2000: last_byte 3500 is accepted, 2000
        // and 6000 fail, and 5000 ends the upload. A call that started at 5000 accepts 5000.
        if (!lastByte || *lastByte > m_mediaSize || (*lastByte <= m_chunkStart && *lastByte != m_mediaSize)) {
            plat::logWarning(plat::format("TwitVid: unusable \"last_byte\" after offset %llu of %llu",
                static_cast<unsigned long long>(m_chunkStart), static_cast<unsigned long long>(m_mediaSize)));
            reportFailure(TVBadResponseError());
            return;
        }
        // Only the forward step of this chunk is added to the session count.
        m_sessionBytesWritten += *lastByte > m_chunkStart ? *lastByte - m_chunkStart : 0;
        m_mediaOffset = *lastByte;
        // With more to send, open deploys the next chunk from the new offset and keeps the current
        // retry count and chunk size.
        if (m_mediaOffset != m_mediaSize) {
            open();
            return;
        }
    }
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidFinishLoading(*this);
}

void TVConnection::retryOrFail(const plat::Error& error)
{
    auto self = shared_from_this();
    close();
    // The retry budget covers the whole upload; setMediaWithFileAtPath is the only place it is
    // reset.
    if (m_retries >= kMaxRetries) {
        reportFailure(error);
        return;
    }
    ++m_retries;
    // Each retry halves the chunk size and resends from m_mediaOffset, which a failed request
    // leaves unchanged. Example: 8 becomes 4, then 2; 1 becomes 0, which removes the chunk limit.
    m_mediaChunkSize >>= 1;
    open();
}

void TVConnection::reportFailure(const plat::Error& error)
{
    auto self = shared_from_this();
    // close comes first, so the delegate is told with no request in flight.
    close();
    if (auto delegate = m_delegate.lock())
        delegate->connectionDidFailWithError(*this, error);
}
