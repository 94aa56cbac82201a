/*
 * Streams a file's bytes through a POSIX descriptor. open opens it read-only and records its size
 * with fstat; read retries on EINTR and moves the stream to AtEnd once a read returns 0 or the
 * offset reaches that size. close and the destructor both release the descriptor through
 * closeFile.
 */
#include "platform/net/FileInputStream.hpp"

#include "platform/core/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::shared_ptr<InputStream> InputStream::createWithFile(std::filesystem::path path)
{
    return std::make_shared<FileInputStream>(std::move(path));
}

FileInputStream::FileInputStream(std::filesystem::path path)
    : m_path(std::move(path))
{
}

FileInputStream::~FileInputStream()
{
    closeFile();
}

void FileInputStream::open()
{
    if (status() != StreamStatus::NotOpen)
        return;
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // errno is saved before close, which may change it.
        int code = errno;
        if (fd >= 0)
            ::close(fd);
        fail(posixError(code, m_path));
        return;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(info.st_size);
    setStatus(StreamStatus::Open);
    signal(StreamEvent::OpenCompleted);
    signal(StreamEvent::HasBytesAvailable);
}

void FileInputStream::close()
{
    closeFile();
    InputStream::close();
}

void FileInputStream::closeFile()
{
    // The exchange leaves -1 behind, so the descriptor is closed once even when close and the
    // destructor both run.
    int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

std::int64_t FileInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    StreamStatus current = status();
    if (current == StreamStatus::AtEnd)
        return 0;
    if (current != StreamStatus::Open)
        return -1;
    ssize_t count;
    do {
        count = ::read(m_fd, buffer, maxLength);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        fail(posixError(errno, m_path));
        return -1;
    }
    m_offset += static_cast<std::uint64_t>(count);
    // The size is the one taken at open. For a 100-byte file, reads of 64 give 64 and then 36, and
    // the second one moves the stream to AtEnd.
    if (count == 0 || m_offset >= m_size) {
        setStatus(StreamStatus::AtEnd);
        signal(StreamEvent::EndEncountered);
    } else {
        signal(StreamEvent::HasBytesAvailable);
    }
    return count;
}

bool FileInputStream::hasBytesAvailable() const
{
    // Reports bytes available whenever the stream is open, without comparing the offset with the
    // size.
    return status() == StreamStatus::Open;
}

// Unlike the data stream, an Error status is replayed as ErrorOccurred.
StreamEvent FileInputStream::pendingEventOnSchedule() const
{
    switch (status()) {
    case StreamStatus::Open: return StreamEvent::HasBytesAvailable;
    case StreamStatus::AtEnd: return StreamEvent::EndEncountered;
    case StreamStatus::Error: return StreamEvent::ErrorOccurred;
    default: return StreamEvent::None;
    }
}

}
