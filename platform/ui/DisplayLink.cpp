/*
 * Drives the callback from a repeating run-loop timer. schedule drops the old timer and makes a
 * new one when the link joins a run loop, unpauses or changes interval. After invalidate no timer
 * is made again.
 */
#include "platform/ui/DisplayLink.hpp"

#include "platform/core/RunLoop.hpp"

#include <algorithm>

namespace plat {

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback)
{
    return std::make_shared<DisplayLink>(std::move(callback));
}

DisplayLink::DisplayLink(Callback callback)
    : m_callback(std::move(callback))
{
}

DisplayLink::~DisplayLink()
{
    if (m_timer)
        m_timer->invalidate();
}

void DisplayLink::addToRunLoop(RunLoop& runLoop)
{
    // A link joins one run loop only; later calls are ignored.
    if (!m_valid || m_runLoop)
        return;
    m_runLoop = &runLoop;
    schedule();
}

void DisplayLink::schedule()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
    if (!m_valid || !m_runLoop || m_paused)
        return;
    // The timer holds the link strongly: the run loop keeps it alive.
    auto self = shared_from_this();
    // Period in seconds: frameInterval 2 gives 2 / 60, about 0.033.
    m_timer = Timer::create(m_frameInterval / refreshRate, true, [self](Timer&) {
        self->m_timestamp = Clock::now();
        // Keeps the link alive for the whole call, even if the callback invalidates it.
        auto keep = self;
        if (keep->m_callback)
            keep->m_callback(*keep);
    });
    m_runLoop->addTimer(m_timer);
}

void DisplayLink::invalidate()
{
    m_valid = false;
    // m_timer is emptied before the timer is invalidated.
    auto timer = std::move(m_timer);
    if (timer)
        timer->invalidate();
}

void DisplayLink::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    schedule();
}

void DisplayLink::setFrameInterval(int interval)
{
    m_frameInterval = std::max(interval, 1);
    // Without a timer (paused, not yet added) the interval is only stored for later.
    if (m_timer)
        schedule();
}

}
