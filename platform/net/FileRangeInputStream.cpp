/*
 * Serves a byte range of a shared file handle as an input stream, reading at an absolute position
 * on each call instead of buffering. open moves the stream out of NotOpen, either to Open or, for
 * an empty range, straight to AtEnd, and signals the matching events. read advances m_consumed and
 * switches to AtEnd once the whole range has been delivered, signalling after every step. Any
 * failure goes through fail, and from then on read returns -1.
 */
#include "platform/net/FileRangeInputStream.hpp"

#include "platform/core/Files.hpp"

#include <algorithm>
#include <cerrno>

namespace plat {

FileRangeInputStream::FileRangeInputStream(std::shared_ptr<FileHandle> file, std::uint64_t offset,
    std::uint64_t length)
    : m_file(std::move(file))
    , m_offset(offset)
    , m_length(length)
{
}

void FileRangeInputStream::open()
{
    // A second call to open does nothing, so the open events are signalled only once.
    if (status() != StreamStatus::NotOpen)
        return;
    if (!m_file) {
        fail(posixError(EBADF, {}));
        return;
    }
    // A zero-length range opens already at its end and reports EndEncountered at once, so a reader
    // is never asked to read nothing.
    setStatus(m_length == 0 ? StreamStatus::AtEnd : StreamStatus::Open);
    signal(StreamEvent::OpenCompleted);
    signal(m_length == 0 ? StreamEvent::EndEncountered : StreamEvent::HasBytesAvailable);
}

std::int64_t FileRangeInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    StreamStatus current = status();
    if (current == StreamStatus::AtEnd)
        return 0;
    if (current != StreamStatus::Open)
        return -1;
    // m_consumed is read once into a local, so the file position and the new total both come from
    // the same value.
    std::uint64_t consumed = m_consumed;
    // The read size is the smaller of the buffer and what remains of the range. For example,
    // length 10, consumed 8 and maxLength 4096 gives 2. The min is taken in 64 bits before
    // narrowing to size_t.
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(maxLength, m_length - consumed));
    if (wanted == 0)
        return 0;
    Error error;
    std::int64_t count = m_file->readAtOffset(m_offset + consumed, buffer, wanted, &error);
    if (count < 0) {
        fail(std::move(error));
        return -1;
    }
    if (count == 0) {
        // The file is shorter than the range it was to give.
        fail(posixError(EIO, m_file->path()));
        return -1;
    }
    m_consumed = consumed + std::uint64_t(count);
    // Reaching exactly m_length ends the range, and later reads return 0.
    if (m_consumed == m_length) {
        setStatus(StreamStatus::AtEnd);
        signal(StreamEvent::EndEncountered);
    } else {
        signal(StreamEvent::HasBytesAvailable);
    }
    return count;
}

bool FileRangeInputStream::hasBytesAvailable() const
{
    return status() == StreamStatus::Open && m_consumed < m_length;
}

StreamEvent FileRangeInputStream::pendingEventOnSchedule() const
{
    switch (status()) {
    case StreamStatus::Open: return StreamEvent::HasBytesAvailable;
    case StreamStatus::AtEnd: return StreamEvent::EndEncountered;
    case StreamStatus::Error: return StreamEvent::ErrorOccurred;
    default: return StreamEvent::None;
    }
}

}
