/*
 * Wraps a raw POSIX descriptor opened by the two factories; reads, writes and seeks act on it
 * directly, retry calls interrupted by a signal (EINTR), and report other failures through
 * posixError into the caller's optional Error. The descriptor closes on closeFile or destruction,
 * whichever comes first.
 */
#include "platform/core/FileHandle.hpp"

#include "platform/core/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

void setError(Error* error, int code, const std::filesystem::path& path)
{
    if (error)
        *error = posixError(code, path);
}

}

std::shared_ptr<FileHandle> FileHandle::openForReading(const std::filesystem::path& path, Error* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno, path);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it and the handle is built with new.
    return std::shared_ptr<FileHandle>(new FileHandle(fd, path));
}

std::shared_ptr<FileHandle> FileHandle::openForWriting(const std::filesystem::path& path, Error* error)
{
    // Neither O_CREAT nor O_TRUNC: the file must already exist, and bytes past what is written
    // stay in place.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno, path);
        return nullptr;
    }
    return std::shared_ptr<FileHandle>(new FileHandle(fd, path));
}

bool FileHandle::writeData(const Data& bytes, Error* error)
{
    std::size_t written = 0;
    // write may accept only part of the buffer, so the loop resumes after the bytes already taken.
    while (written < bytes.size()) {
        ssize_t count = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errno, m_path);
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void FileHandle::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Marking the descriptor closed keeps the destructor from closing it a second time.
    m_fd = -1;
}

FileHandle::FileHandle(int fd, std::filesystem::path path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

FileHandle::~FileHandle()
{
    closeFile();
}

std::optional<std::uint64_t> FileHandle::seekToEndOfFile(Error* error)
{
    off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0) {
        setError(error, errno, m_path);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

bool FileHandle::seekToFileOffset(std::uint64_t offset, Error* error)
{
    // Offsets above the largest signed 64-bit value would turn negative as off_t, so they fail
    // with EINVAL first.
    if (offset > std::uint64_t(INT64_MAX)) {
        setError(error, EINVAL, m_path);
        return false;
    }
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        setError(error, errno, m_path);
        return false;
    }
    return true;
}

std::optional<std::uint64_t> FileHandle::offsetInFile(Error* error) const
{
    off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
    if (offset < 0) {
        setError(error, errno, m_path);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(offset);
}

std::optional<Data> FileHandle::readDataOfLength(std::size_t length, Error* error)
{
    // Allocated at full length and shrunk to what was read: asking for 100 bytes with 40 left
    // yields 40.
    Data data(length);
    std::size_t filled = 0;
    while (filled < length) {
        ssize_t count = ::read(m_fd, data.data() + filled, length - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            setError(error, errno, m_path);
            return std::nullopt;
        }
        // A zero count is end of file, which ends the read without an error.
        if (count == 0)
            break;
        filled += std::size_t(count);
    }
    data.resize(filled);
    return data;
}

std::optional<Data> FileHandle::readDataToEndOfFile(Error* error)
{
    Data data;
    // Reads from the current offset in 64 KiB chunks until read returns 0.
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            setError(error, errno, m_path);
            return std::nullopt;
        }
        if (count == 0)
            return data;
        data.insert(data.end(), buffer, buffer + count);
    }
}

std::int64_t FileHandle::readAtOffset(std::uint64_t offset, std::uint8_t* buffer, std::size_t length,
    Error* error) const
{
    if (offset > std::uint64_t(INT64_MAX)) {
        setError(error, EINVAL, m_path);
        return -1;
    }
    for (;;) {
        // One pread only: a short count is returned as is, and the caller asks again for the rest.
        ssize_t count = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            setError(error, errno, m_path);
            return -1;
        }
        return count;
    }
}

}
