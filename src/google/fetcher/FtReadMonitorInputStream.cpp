/*
 * Sits between a reader and a wrapped input stream, passing every call through. Each successful
 * read is reported to a selector on the run loop that was current when the monitor was made. A
 * read on that loop reports at once from the caller's buffer. A read elsewhere, or any read while
 * earlier copies still wait, is copied into a locked queue, and only the first copy queued posts a
 * drain to that loop. The drain leaves each copy queued until its report ends, so later reads line
 * up behind it.
 */
#include "src/google/fetcher/FtReadMonitorInputStream.hpp"

std::shared_ptr<FtReadMonitorInputStream> FtReadMonitorInputStream::inputStreamWithStream(
    std::shared_ptr<plat::InputStream> stream)
{
    return std::make_shared<FtReadMonitorInputStream>(std::move(stream));
}

FtReadMonitorInputStream::FtReadMonitorInputStream(std::shared_ptr<plat::InputStream> stream)
    : m_inputStream(std::move(stream))
    , m_thread(&plat::RunLoop::current())
{
}

std::int64_t FtReadMonitorInputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    // Without a wrapped stream every call fails or does nothing: read gives -1 and status gives
    // Error.
    if (!m_inputStream)
        return -1;
    std::int64_t count = m_inputStream->read(buffer, maxLength);
    // Passes back zero or negative counts, and reads made with no selector or no live delegate,
    // unreported and never queued.
    if (count <= 0 || !m_readSelector || !m_readDelegate.lock())
        return count;
    bool onOwnThread = &plat::RunLoop::current() == m_thread;
    {
        // A report still waiting from another thread must come out first:
        // reads move between threads (the network thread reads while the
        // main thread is away), and the delegate sees the bytes in order.
        std::lock_guard lock(m_waitingMutex);
        if (!onOwnThread || !m_waiting.empty()) {
            m_waiting.emplace_back(buffer, buffer + count);
            // Only the first queued copy posts. Later copies are taken up by that same pending
            // drain.
            if (m_waiting.size() == 1) {
                // The posted task holds a strong reference, keeping the monitor alive until the
                // drain runs. This needs the monitor to be owned by a shared_ptr, as
                // inputStreamWithStream makes it.
                auto self = std::static_pointer_cast<FtReadMonitorInputStream>(shared_from_this());
                m_thread->post([self] { self->reportWaitingReads(); });
            }
            return count;
        }
    }
    invokeReadSelectorWithBuffer(buffer, std::size_t(count));
    return count;
}

void FtReadMonitorInputStream::reportWaitingReads()
{
    // One at a time, taking the next under the lock, so that a read made
    // meanwhile on any thread queues behind the ones still waiting.
    for (;;) {
        plat::Data next;
        {
            std::lock_guard lock(m_waitingMutex);
            if (m_waiting.empty())
                return;
            // Moves the front out but leaves its slot queued during the report. The queue
            // therefore stays non-empty, and a read on the owning thread meanwhile queues instead
            // of reporting ahead.
            next = std::move(m_waiting.front());
        }
        invokeReadSelectorWithBuffer(next.data(), next.size());
        std::lock_guard lock(m_waitingMutex);
        m_waiting.pop_front();
    }
}

void FtReadMonitorInputStream::invokeReadSelectorWithBuffer(const std::uint8_t* bytes, std::size_t length)
{
    // Holds the delegate for the whole call so it cannot go away mid-report. If it is already
    // gone, the report is dropped.
    auto delegate = m_readDelegate.lock();
    if (delegate && m_readSelector)
        m_readSelector(*this, bytes, std::int64_t(length));
}

bool FtReadMonitorInputStream::getBuffer(const std::uint8_t** buffer, std::size_t* length)
{
    return m_inputStream && m_inputStream->getBuffer(buffer, length);
}

bool FtReadMonitorInputStream::hasBytesAvailable() const
{
    return m_inputStream && m_inputStream->hasBytesAvailable();
}

void FtReadMonitorInputStream::open()
{
    if (m_inputStream)
        m_inputStream->open();
}

void FtReadMonitorInputStream::close()
{
    if (m_inputStream)
        m_inputStream->close();
}

std::shared_ptr<plat::StreamDelegate> FtReadMonitorInputStream::delegate() const
{
    return m_inputStream ? m_inputStream->delegate() : nullptr;
}

void FtReadMonitorInputStream::setDelegate(std::weak_ptr<plat::StreamDelegate> delegate)
{
    if (m_inputStream)
        m_inputStream->setDelegate(std::move(delegate));
}

plat::Value FtReadMonitorInputStream::property(const std::string& key) const
{
    return m_inputStream ? m_inputStream->property(key) : plat::Value {};
}

bool FtReadMonitorInputStream::setProperty(plat::Value value, const std::string& key)
{
    return m_inputStream && m_inputStream->setProperty(std::move(value), key);
}

void FtReadMonitorInputStream::scheduleInRunLoop(plat::RunLoop& loop, const std::string& mode)
{
    if (m_inputStream)
        m_inputStream->scheduleInRunLoop(loop, mode);
}

void FtReadMonitorInputStream::removeFromRunLoop(plat::RunLoop& loop, const std::string& mode)
{
    if (m_inputStream)
        m_inputStream->removeFromRunLoop(loop, mode);
}

plat::StreamStatus FtReadMonitorInputStream::status() const
{
    return m_inputStream ? m_inputStream->status() : plat::StreamStatus::Error;
}

std::optional<plat::Error> FtReadMonitorInputStream::error() const
{
    return m_inputStream ? m_inputStream->error() : std::nullopt;
}
