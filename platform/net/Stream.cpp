/*
 * Keeps shared stream state behind one mutex and delivers events by posting them to the scheduled
 * run loop instead of calling the delegate directly.
 */
#include "platform/net/Stream.hpp"

namespace plat {

void Stream::close()
{
    // Only the status changes; no event is signaled and the schedule stays.
    setStatus(StreamStatus::Closed);
}

std::shared_ptr<StreamDelegate> Stream::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void Stream::scheduleInRunLoop(RunLoop& loop, const std::string& mode)
{
    if (m_schedule.add(loop, mode)) {
        // An event raised while unscheduled was dropped by signal, so a subclass can re-raise it
        // here.
        if (auto event = pendingEventOnSchedule(); event != StreamEvent::None)
            signal(event);
    }
}

void Stream::removeFromRunLoop(RunLoop& loop, const std::string& mode)
{
    m_schedule.remove(loop, mode);
}

StreamStatus Stream::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> Stream::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void Stream::setStatus(StreamStatus status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void Stream::fail(Error error)
{
    {
        std::lock_guard lock(m_mutex);
        m_status = StreamStatus::Error;
        m_error = std::move(error);
    }
    signal(StreamEvent::ErrorOccurred);
}

void Stream::signal(StreamEvent event)
{
    RunLoop* loop = m_schedule.runLoop();
    if (!loop)
        return;
    loop->post([weakSelf = weak_from_this(), event] {
        // The stream may be gone or unscheduled by the time the loop runs this; either case drops
        // the event.
        auto self = weakSelf.lock();
        if (!self || !self->m_schedule.runLoop())
            return;
        if (auto delegate = self->delegate())
            delegate->handleEvent(*self, event);
    });
}

}
