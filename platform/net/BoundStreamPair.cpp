/*
 * Wraps a connected pair of Unix-domain stream sockets as an input stream and an output stream.
 * The input end checks for data or the end with a poll that does not wait. The output end sends
 * without blocking, and its watcher thread, woken through a condition variable and a pipe, reports
 * room or a closed reader as stream events. Each end owns one socket and closes it once.
 */
#include "platform/net/BoundStreamPair.hpp"

#include "platform/core/Files.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Never waits, since the timeout is 0. A hangup or an error counts as ready, so the caller goes on
// to read or write and meets the end or the failure there.
bool pollOnce(int fd, short events)
{
    if (fd < 0)
        return false;
    pollfd entry { fd, events, 0 };
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

// The reading end, read on the network thread. Reads block only after
// hasBytesAvailable() said there is something (data or the end) to read.
class SocketInputStream final : public InputStream {
public:
    explicit SocketInputStream(int fd)
        : m_fd(fd)
    {
    }
    ~SocketInputStream() override { closeSocket(); }

    void open() override
    {
        if (status() != StreamStatus::NotOpen)
            return;
        setStatus(StreamStatus::Open);
        signal(StreamEvent::OpenCompleted);
    }

    void close() override
    {
        closeSocket();
        InputStream::close();
    }

    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        StreamStatus current = status();
        // Once the end has been seen, every read returns 0 without touching the socket.
        if (current == StreamStatus::AtEnd)
            return 0;
        if (current != StreamStatus::Open)
            return -1;
        ssize_t count;
        do {
            count = ::recv(m_fd, buffer, maxLength, 0);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(posixError(errno, "socket"));
            return -1;
        }
        // recv gives 0 only when the writing end has closed, so the stream moves to AtEnd and says
        // so once.
        if (count == 0) {
            setStatus(StreamStatus::AtEnd);
            signal(StreamEvent::EndEncountered);
        }
        return count;
    }

    bool hasBytesAvailable() const override { return status() == StreamStatus::Open && pollOnce(m_fd, POLLIN); }
    // Only the network thread closes this stream while it reads it, so the
    // descriptor stays valid while that thread waits on it.
    int readinessDescriptor() const override { return status() == StreamStatus::Open ? m_fd.load() : -1; }

private:
    void closeSocket()
    {
        // Exchanged for -1 so that close() and the destructor together close the descriptor only
        // once.
        int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }

    std::atomic<int> m_fd;
};

// The writing end, written on its run loop. Writes never block: a watcher
// thread waits for room in the socket after each write and reports it as
// HasSpaceAvailable (or a closed reader as ErrorOccurred).
class SocketOutputStream final : public OutputStream {
public:
    explicit SocketOutputStream(int fd)
        : m_fd(fd)
    {
    }
    ~SocketOutputStream() override
    {
        // Watching stops before the socket closes, because the watcher polls that socket.
        stopWatching();
        closeSocket();
    }

    void open() override
    {
        if (status() != StreamStatus::NotOpen)
            return;
        // The pipe lets stopWatching() wake the watcher out of a poll with no timeout, which the
        // condition variable cannot reach.
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            fail(posixError(errno, "socket"));
            return;
        }
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
        setStatus(StreamStatus::Open);
        signal(StreamEvent::OpenCompleted);
        m_watcher = std::thread([this] { watch(); });
        // Armed at once, so the first room in the socket is reported as HasSpaceAvailable.
        armWatcher();
    }

    void close() override
    {
        stopWatching();
        closeSocket();
        OutputStream::close();
    }

    std::int64_t write(const std::uint8_t* buffer, std::size_t length) override
    {
        if (status() != StreamStatus::Open)
            return -1;
        ssize_t count;
        do {
            // MSG_NOSIGNAL turns a closed reader into an EPIPE error instead of a signal, and
            // MSG_DONTWAIT keeps a full socket from blocking.
            count = ::send(m_fd, buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (count < 0 && errno == EINTR);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(posixError(errno, "socket"));
            return -1;
        }
        armWatcher();
        // A full socket reports 0 bytes written, not an error, and the watcher armed above tells
        // the writer when to try again.
        return count < 0 ? 0 : count;
    }

    bool hasSpaceAvailable() const override { return status() == StreamStatus::Open && pollOnce(m_fd, POLLOUT); }

private:
    void armWatcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_armed = true;
        }
        m_wake.notify_one();
    }

    void watch()
    {
        while (true) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_armed || m_stopping; });
                if (m_stopping)
                    return;
            }
            pollfd entries[2] = { { m_fd, POLLOUT, 0 }, { m_wakeRead, POLLIN, 0 } };
            int ready = ::poll(entries, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            // A readable wake pipe means stopWatching() has run; a failed poll also ends watching.
            if (ready < 0 || (entries[1].revents & POLLIN))
                return;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                // Cleared before signalling, so a write made after this point arms the watcher
                // again for a report of its own.
                m_armed = false;
            }
            if (entries[0].revents & (POLLERR | POLLHUP)) {
                // The reading end went away: nothing written now arrives.
                fail(posixError(EPIPE, "socket"));
                return;
            }
            if (entries[0].revents & POLLOUT)
                signal(StreamEvent::HasSpaceAvailable);
        }
    }

    void stopWatching()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // The byte reaches a watcher already inside poll(), while the flag and the notify reach
        // one still waiting to be armed.
        if (m_wakeWrite >= 0) {
            char byte = 0;
            [[maybe_unused]] ssize_t ignored = ::write(m_wakeWrite, &byte, 1);
        }
        // Joined before the pipe closes, so the watcher never polls a closed descriptor.
        if (m_watcher.joinable())
            m_watcher.join();
        // Set to -1 so that a second call, from close() and then the destructor, writes and closes
        // nothing.
        for (int* fd : { &m_wakeRead, &m_wakeWrite }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    void closeSocket()
    {
        int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }

    std::atomic<int> m_fd;
    int m_wakeRead { -1 };
    int m_wakeWrite { -1 };
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed { false };
    bool m_stopping { false };
};

}

BoundStreamPair createBoundStreamPair(std::size_t)
{
    int sockets[2];
    // If socketpair fails, the pair comes back default-constructed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return {};
    return { std::make_shared<SocketInputStream>(sockets[0]), std::make_shared<SocketOutputStream>(sockets[1]) };
}

}
