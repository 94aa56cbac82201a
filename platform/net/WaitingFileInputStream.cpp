/*
 * Reads a path without ever blocking its reader. open() opens it non-blocking, makes a wake pipe
 * and starts a thread that polls both descriptors. When the file is readable, the thread sets
 * m_ready under m_mutex, signals HasBytesAvailable and sleeps on m_consumed until read() clears
 * the flag, so the event is not sent again before a read. stopWaiting() sets m_stopping, wakes the
 * thread through both the condition and the pipe, joins it, and only then closes the descriptors.
 */
#include "platform/net/WaitingFileInputStream.hpp"

#include "platform/core/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace plat {

WaitingFileInputStream::WaitingFileInputStream(std::filesystem::path path)
    : m_path(std::move(path))
{
}

WaitingFileInputStream::~WaitingFileInputStream()
{
    stopWaiting();
}

void WaitingFileInputStream::open()
{
    if (status() != StreamStatus::NotOpen)
        return;
    int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(posixError(errno, m_path));
        return;
    }
    // The wake pipe lets stopWaiting interrupt a poll that would otherwise wait forever. If the
    // pipe cannot be made, the file descriptor is closed before failing.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // errno is saved first because close may change it.
        int code = errno;
        ::close(fd);
        fail(posixError(code, m_path));
        return;
    }
    m_fd = fd;
    setStatus(StreamStatus::Open);
    signal(StreamEvent::OpenCompleted);
    m_waiter = std::thread([this] { waitForBytes(); });
}

void WaitingFileInputStream::waitForBytes()
{
    for (;;) {
        pollfd watched[2] = { { m_fd, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        // A timeout of -1 waits with no limit, so only the file or the wake pipe ends the wait.
        int count = ::poll(watched, 2, -1);
        if (count < 0 && errno == EINTR)
            continue;
        std::unique_lock lock(m_mutex);
        // A poll failure other than EINTR, any event on the wake pipe, or a stop request ends the
        // thread.
        if (m_stopping || count < 0 || watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;
        m_ready = true;
        signal(StreamEvent::HasBytesAvailable);
        // Wait for the reader to take them before looking again.
        m_consumed.wait(lock, [this] { return !m_ready || m_stopping; });
        if (m_stopping)
            return;
    }
}

std::int64_t WaitingFileInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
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
    int code = errno;
    {
        std::lock_guard lock(m_mutex);
        // m_ready is cleared even when the read fails, so the waiter is always released to poll
        // again.
        m_ready = false;
    }
    m_consumed.notify_all();
    if (count < 0) {
        if (code == EAGAIN || code == EWOULDBLOCK)
            return 0;
        fail(posixError(code, m_path));
        return -1;
    }
    if (count == 0 && maxLength > 0) {
        setStatus(StreamStatus::AtEnd);
        signal(StreamEvent::EndEncountered);
    }
    return count;
}

bool WaitingFileInputStream::hasBytesAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_ready;
}

StreamEvent WaitingFileInputStream::pendingEventOnSchedule() const
{
    switch (status()) {
    case StreamStatus::AtEnd: return StreamEvent::EndEncountered;
    case StreamStatus::Error: return StreamEvent::ErrorOccurred;
    default: return hasBytesAvailable() ? StreamEvent::HasBytesAvailable : StreamEvent::None;
    }
}

void WaitingFileInputStream::stopWaiting()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_consumed.notify_all();
    if (m_wake[1] >= 0) {
        char byte = 1;
        (void)!::write(m_wake[1], &byte, 1);
    }
    if (m_waiter.joinable())
        m_waiter.join();
    for (int* fd : { &m_fd, &m_wake[0], &m_wake[1] }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void WaitingFileInputStream::close()
{
    stopWaiting();
    InputStream::close();
}

}
