/*
 * Joins memory buffers and file ranges into one input stream. read walks m_pieces with an index
 * and an offset into the current piece, copying as much of each as fits. A file piece that fails
 * or ends early stores an error, and status() and error() report it ahead of anything else.
 * Opening, scheduling, properties and the end-of-stream event all go to an inner one-byte stream.
 * The gather stream listens to that inner stream and passes its events on to an outside delegate,
 * if one is set.
 */
#include "src/google/fetcher/FtGatherInputStream.hpp"

#include "platform/core/Files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

std::uint64_t streamPieceLength(const FtStreamPiece& piece)
{
    // A null data pointer counts as an empty piece. A file range counts its declared length, not
    // the file's size.
    if (auto* data = std::get_if<std::shared_ptr<const plat::Data>>(&piece))
        return *data ? (*data)->size() : 0;
    return std::get<FtFileRange>(piece).length;
}

std::shared_ptr<FtGatherInputStream> FtGatherInputStream::streamWithArray(std::vector<FtStreamPiece> pieces)
{
    return std::make_shared<FtGatherInputStream>(std::move(pieces));
}

FtGatherInputStream::FtGatherInputStream(std::vector<FtStreamPiece> pieces)
    : m_pieces(std::move(pieces))
    , m_dummyStream(std::make_shared<plat::DataInputStream>(plat::Data { 'x' }))
{
}

std::int64_t FtGatherInputStream::copyFromPiece(const FtStreamPiece& piece, std::uint8_t* buffer, std::size_t room)
{
    // read moves to the next piece as soon as m_pieceOffset reaches the piece's length, so the
    // offset is never past it here.
    std::uint64_t available = streamPieceLength(piece) - m_pieceOffset;
    auto count = static_cast<std::size_t>(std::min<std::uint64_t>(room, available));
    if (count == 0)
        return 0;
    if (auto* data = std::get_if<std::shared_ptr<const plat::Data>>(&piece)) {
        std::memcpy(buffer, (*data)->data() + m_pieceOffset, count);
        return std::int64_t(count);
    }
    const FtFileRange& range = std::get<FtFileRange>(piece);
    plat::Error error;
    // A missing file handle is treated as a failed read (-1).
    std::int64_t read = range.file ? range.file->readAtOffset(range.offset + m_pieceOffset, buffer, count, &error) : -1;
    if (read > 0)
        return read;
    // A zero-byte read before the range is done would leave the piece unfinished with nothing to
    // copy, so it becomes an error too.
    if (read == 0 || !range.file) // the file ends before its range does
        error = plat::posixError(range.file ? EIO : EBADF, range.file ? range.file->path() : std::filesystem::path {});
    // Stored under the lock that status() and error() take before reading it.
    std::lock_guard lock(m_errorMutex);
    m_pieceError = std::move(error);
    return -1;
}

std::int64_t FtGatherInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    // Once a piece has failed, every later read returns -1.
    if (status() == plat::StreamStatus::Error)
        return -1;
    std::size_t copied = 0;
    // Fills the buffer across piece boundaries. With pieces of 3 and 5 bytes and maxLength 6, it
    // copies 3 bytes, moves to the second piece, then copies 3 more, leaving m_pieceOffset at 3.
    while (copied < maxLength && m_pieceIndex < m_pieces.size()) {
        const FtStreamPiece& piece = m_pieces[m_pieceIndex];
        std::int64_t count = copyFromPiece(piece, buffer + copied, maxLength - copied);
        if (count < 0)
            return -1;
        copied += std::size_t(count);
        m_pieceOffset += std::uint64_t(count);
        // A piece of length 0 is passed over here, because its offset 0 already equals its length.
        if (m_pieceOffset >= streamPieceLength(piece)) {
            m_pieceOffset = 0;
            ++m_pieceIndex;
        }
    }
    // Also reached when maxLength is 0 or after close has dropped the pieces.
    if (copied == 0) {
        // Lets the inner stream reach its end and tell the delegate.
        std::uint8_t scratch[2];
        m_dummyStream->read(scratch, sizeof scratch);
    }
    return std::int64_t(copied);
}

void FtGatherInputStream::open()
{
    m_dummyStream->open();
}

void FtGatherInputStream::close()
{
    m_dummyStream->close();
    // Drops the shared buffers and file handles; any later read copies nothing.
    m_pieces.clear();
    m_pieceIndex = 0;
    m_pieceOffset = 0;
}

std::shared_ptr<plat::StreamDelegate> FtGatherInputStream::delegate() const
{
    // With no outside delegate, the stream reports itself as its delegate.
    if (m_hasOtherDelegate)
        return m_delegate.lock();
    // shared_from_this is const here, so it is cast back. This needs the stream to be owned by a
    // shared_ptr, as streamWithArray makes it.
    auto self = std::const_pointer_cast<plat::Stream>(shared_from_this());
    return std::static_pointer_cast<FtGatherInputStream>(self);
}

void FtGatherInputStream::setDelegate(std::weak_ptr<plat::StreamDelegate> delegate)
{
    // An expired or empty pointer counts as removing the delegate. With a live one, the gather
    // stream subscribes to the inner stream's events so it can pass them on with itself as the
    // source.
    if (delegate.lock()) {
        m_delegate = std::move(delegate);
        m_hasOtherDelegate = true;
        std::shared_ptr<plat::StreamDelegate> self = std::static_pointer_cast<FtGatherInputStream>(shared_from_this());
        m_dummyStream->setDelegate(self);
    } else {
        m_delegate.reset();
        m_hasOtherDelegate = false;
        m_dummyStream->setDelegate({});
    }
}

void FtGatherInputStream::handleEvent(plat::Stream&, plat::StreamEvent event)
{
    // With no outside delegate, events from the inner stream are dropped.
    if (!m_hasOtherDelegate)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->handleEvent(*this, event);
}

void FtGatherInputStream::scheduleInRunLoop(plat::RunLoop& loop, const std::string& mode)
{
    m_dummyStream->scheduleInRunLoop(loop, mode);
}

void FtGatherInputStream::removeFromRunLoop(plat::RunLoop& loop, const std::string& mode)
{
    m_dummyStream->removeFromRunLoop(loop, mode);
}

plat::StreamStatus FtGatherInputStream::status() const
{
    {
        std::lock_guard lock(m_errorMutex);
        // A piece error outranks the inner stream's status, since the inner stream knows nothing
        // of the pieces.
        if (m_pieceError)
            return plat::StreamStatus::Error;
    }
    return m_dummyStream->status();
}

std::optional<plat::Error> FtGatherInputStream::error() const
{
    {
        std::lock_guard lock(m_errorMutex);
        if (m_pieceError)
            return m_pieceError;
    }
    return m_dummyStream->error();
}
