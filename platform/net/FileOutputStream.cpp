/*
 * Writes to a file through a POSIX descriptor, creating it with mode 0644 when missing. The
 * constructor flag chooses between appending and truncating. open signals HasSpaceAvailable, and
 * write loops until the whole buffer is written or an error occurs. close and the destructor
 * release the descriptor once.
 */
#include "platform/net/FileOutputStream.hpp"

#include "platform/core/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

FileOutputStream::FileOutputStream(std::filesystem::path path, bool append)
    : m_path(std::move(path))
    , m_append(append)
{
}

FileOutputStream::~FileOutputStream()
{
    closeFile();
}

void FileOutputStream::open()
{
    if (status() != StreamStatus::NotOpen)
        return;
    // Append mode keeps the existing contents; otherwise they are truncated on open.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_append ? O_APPEND : O_TRUNC);
    int fd = ::open(m_path.c_str(), flags, 0644);
    if (fd < 0) {
        fail(posixError(errno, m_path));
        return;
    }
    m_fd = fd;
    setStatus(StreamStatus::Open);
    signal(StreamEvent::OpenCompleted);
    signal(StreamEvent::HasSpaceAvailable);
}

void FileOutputStream::close()
{
    closeFile();
    OutputStream::close();
}

void FileOutputStream::closeFile()
{
    int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

std::int64_t FileOutputStream::write(const std::uint8_t* buffer, std::size_t length)
{
    // Returns -1 unless open. Partial writes are continued and EINTR retried, and an error partway
    // through returns -1 even if some bytes were written.
    if (status() != StreamStatus::Open)
        return -1;
    std::size_t done = 0;
    // A file takes everything short of an error, so the whole buffer goes
    // in one call and a short count always means a failure.
    while (done < length) {
        ssize_t count = ::write(m_fd, buffer + done, length - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(posixError(errno, m_path));
            return -1;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

bool FileOutputStream::hasSpaceAvailable() const
{
    // Space is reported whenever the stream is open.
    return status() == StreamStatus::Open;
}

StreamEvent FileOutputStream::pendingEventOnSchedule() const
{
    // Only an open stream has an event to replay when scheduled.
    return status() == StreamStatus::Open ? StreamEvent::HasSpaceAvailable : StreamEvent::None;
}

}
