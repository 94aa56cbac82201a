/*
 * Turns one curl transfer into a pull-based input stream. open() starts the transfer with a
 * callback that holds only a weak reference. handle() receives the transfer's events and queues
 * body chunks, and read() drains that queue on the caller's side. m_bufferMutex guards everything
 * the two sides share: the chunks, the read offset, the head, the bytes sent and the end flag. The
 * stream reaches AtEnd only once the transfer has finished and the queue is empty, whether
 * handle() or read() sees that last.
 */
#include "platform/net/HTTPReadStream.hpp"

#include "platform/net/URLError.hpp"

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

// The socket error numbers callers of this stream know (the platform's).
constexpr long kPlatformNotConnected = 57;
constexpr long kPlatformBrokenPipe = 32;

// Security statuses for TLS failures.
constexpr int kSSLProtocolFailure = -9800;
constexpr int kSSLCertificateChainInvalid = -9807;
constexpr int kSSLClosedAbort = -9806;

}

HTTPReadStream::HTTPReadStream(URLRequest message, CurlTransfer::Options options)
    : m_message(std::move(message))
    , m_options(std::move(options))
{
}

HTTPReadStream::~HTTPReadStream()
{
    if (m_transfer)
        m_transfer->abort();
}

void HTTPReadStream::open()
{
    // open() acts once: a second call, or a call after the stream has left NotOpen, does nothing.
    if (status() != StreamStatus::NotOpen)
        return;
    if (!m_message.url()) {
        fail(Error(kCFNetworkErrorDomain, URLError::kBadURL));
        return;
    }
    setStatus(StreamStatus::Open);
    // The callback holds only a weak pointer, so a transfer that outlives the stream does not keep
    // it alive, and its later events are dropped.
    std::weak_ptr<Stream> weakSelf = weak_from_this();
    m_transfer = CurlTransfer::start(
        m_message,
        [weakSelf](CurlTransfer::Event event) {
            if (auto self = weakSelf.lock())
                static_cast<HTTPReadStream&>(*self).handle(std::move(event));
        },
        m_options);
    signal(StreamEvent::OpenCompleted);
}

void HTTPReadStream::close()
{
    if (m_transfer)
        m_transfer->abort();
    {
        // The chunks and the offset are reset together because m_offsetInFront only has meaning
        // relative to the current front chunk.
        std::lock_guard lock(m_bufferMutex);
        m_chunks.clear();
        m_offsetInFront = 0;
    }
    InputStream::close();
}

void HTTPReadStream::handle(CurlTransfer::Event event)
{
    using Kind = CurlTransfer::Event::Kind;
    switch (event.kind) {
    case Kind::Response: {
        {
            std::lock_guard lock(m_bufferMutex);
            m_head = HTTPResponseHead { event.response->statusCode(), event.statusLine, event.httpVersion,
                event.response->allHeaderFields() };
            m_connectionIdentity = event.connectionIdentity;
        }
        signal(StreamEvent::HasBytesAvailable);
        break;
    }
    case Kind::Data: {
        // An empty chunk is not queued, so it never raises a HasBytesAvailable for nothing to
        // read.
        if (event.data.empty())
            break;
        bool wasEmpty;
        {
            std::lock_guard lock(m_bufferMutex);
            wasEmpty = m_chunks.empty();
            m_chunks.push_back(std::move(event.data));
        }
        // One outstanding notice is enough: a read that leaves bytes behind
        // sends the next.
        if (wasEmpty)
            signal(StreamEvent::HasBytesAvailable);
        break;
    }
    case Kind::BodySent: {
        std::lock_guard lock(m_bufferMutex);
        m_bytesWritten = event.totalBytesSent;
        break;
    }
    case Kind::Finished: {
        // An error is reported at once, even while body chunks are still queued; they are not
        // drained first.
        if (event.error) {
            fail(errorForTransfer(event.result, event.osError, event.error));
            break;
        }
        bool drained;
        {
            std::lock_guard lock(m_bufferMutex);
            m_transferEnded = true;
            drained = m_chunks.empty();
        }
        // If bytes are still queued, the end is left to read(), which signals EndEncountered once
        // it empties the queue with m_transferEnded set.
        if (drained) {
            setStatus(StreamStatus::AtEnd);
            signal(StreamEvent::EndEncountered);
        }
        break;
    }
    }
}

std::int64_t HTTPReadStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    StreamStatus current = status();
    if (current == StreamStatus::AtEnd)
        return 0;
    if (current != StreamStatus::Open)
        return -1;
    std::size_t copied = 0;
    bool bytesLeft, ended;
    {
        std::lock_guard lock(m_bufferMutex);
        while (copied < maxLength && !m_chunks.empty()) {
            Data& front = m_chunks.front();
            // Each pass copies from the front chunk at m_offsetInFront. With chunks of 10 and 6
            // bytes and maxLength 12, it copies 10 and pops the first chunk, then copies 2 and
            // leaves the offset at 2.
            std::size_t length = std::min(maxLength - copied, front.size() - m_offsetInFront);
            std::memcpy(buffer + copied, front.data() + m_offsetInFront, length);
            copied += length;
            m_offsetInFront += length;
            if (m_offsetInFront == front.size()) {
                m_chunks.pop_front();
                m_offsetInFront = 0;
            }
        }
        bytesLeft = !m_chunks.empty();
        ended = m_transferEnded;
    }
    // Read signals again while bytes remain. handle() signals only when the queue goes from empty
    // to non-empty, so this keeps the reader going.
    if (bytesLeft) {
        signal(StreamEvent::HasBytesAvailable);
    } else if (ended) {
        setStatus(StreamStatus::AtEnd);
        signal(StreamEvent::EndEncountered);
    }
    return static_cast<std::int64_t>(copied);
}

bool HTTPReadStream::hasBytesAvailable() const
{
    std::lock_guard lock(m_bufferMutex);
    return !m_chunks.empty();
}

Value HTTPReadStream::property(const std::string& key) const
{
    std::lock_guard lock(m_bufferMutex);
    return m_properties.get(key);
}

bool HTTPReadStream::setProperty(Value value, const std::string& key)
{
    std::lock_guard lock(m_bufferMutex);
    m_properties.set(key, std::move(value));
    return true;
}

std::optional<HTTPResponseHead> HTTPReadStream::responseHead() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_head;
}

std::int64_t HTTPReadStream::requestBytesWritten() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_bytesWritten;
}

std::string HTTPReadStream::connectionIdentity() const
{
    std::lock_guard lock(m_bufferMutex);
    return m_connectionIdentity;
}

StreamEvent HTTPReadStream::pendingEventOnSchedule() const
{
    StreamStatus current = status();
    if (current == StreamStatus::Error)
        return StreamEvent::ErrorOccurred;
    if (current == StreamStatus::AtEnd)
        return StreamEvent::EndEncountered;
    std::lock_guard lock(m_bufferMutex);
    // Gives the event for a delegate scheduled after the fact. A head with an ended transfer
    // reports bytes even with no chunks, so the reader's read() returns 0 and moves the stream to
    // AtEnd.
    if (!m_chunks.empty() || (m_head && m_transferEnded))
        return StreamEvent::HasBytesAvailable;
    if (m_transferEnded)
        return StreamEvent::EndEncountered;
    return m_head ? StreamEvent::HasBytesAvailable : StreamEvent::None;
}

// Maps curl's result and the OS errno to the domains callers check. Send and receive failures
// become broken pipe or not connected when errno says so, otherwise connection lost. Certificate
// problems give one security status, and other TLS setup failures give closed-abort on a reset,
// otherwise protocol failure. A failed connect keeps its errno, or ECONNREFUSED when that is 0.
Error HTTPReadStream::errorForTransfer(CURLcode result, long osError, const std::optional<Error>& transferError)
{
    auto withReason = [&](Error error) {
        // Every mapped error carries curl's text for the result as its localized description.
        error.userInfo.set(Error::kLocalizedDescriptionKey, Value(std::string(curl_easy_strerror(result))));
        return error;
    };
    switch (result) {
    case CURLE_SEND_ERROR:
        if (osError == EPIPE)
            return withReason(Error(kPOSIXErrorDomain, kPlatformBrokenPipe));
        if (osError == ENOTCONN)
            return withReason(Error(kPOSIXErrorDomain, kPlatformNotConnected));
        return withReason(Error(kCFNetworkErrorDomain, URLError::kNetworkConnectionLost));
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        if (osError == ENOTCONN)
            return withReason(Error(kPOSIXErrorDomain, kPlatformNotConnected));
        return withReason(Error(kCFNetworkErrorDomain, URLError::kNetworkConnectionLost));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return withReason(Error(kOSStatusErrorDomain, kSSLCertificateChainInvalid));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return withReason(Error(kOSStatusErrorDomain, osError == ECONNRESET ? kSSLClosedAbort : kSSLProtocolFailure));
    case CURLE_COULDNT_CONNECT:
        return withReason(Error(kPOSIXErrorDomain, osError ? osError : ECONNREFUSED));
    default:
        break;
    }
    // For results not mapped above, the transfer's own code and user info pass through under the
    // CFNetwork domain without curl's text. If there is none, the result is an unknown error.
    if (transferError)
        return Error(kCFNetworkErrorDomain, transferError->code, transferError->userInfo);
    return withReason(Error(kCFNetworkErrorDomain, URLError::kUnknown));
}

}
