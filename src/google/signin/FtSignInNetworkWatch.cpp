/*
 * Turns reachability reports for one host into delayed loss and return calls. Reports arrive
 * through a weak pointer on the run loop that start scheduled them on. An unreachable report arms
 * a one-shot timer whose firing announces the loss; a reachable report cancels the timer, and
 * announces the return only after a loss. stop, which the destructor also runs, detaches all of
 * it.
 */
#include "src/google/signin/FtSignInNetworkWatch.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/net/NetworkReachability.hpp"

using plat::NetworkReachability;

std::shared_ptr<FtSignInNetworkWatch> FtSignInNetworkWatch::start(std::string_view hostName, double interval,
    Handler lost, Handler found)
{
    if (interval <= 0)
        return nullptr;
    auto reachability = NetworkReachability::createWithName(hostName);
    if (!reachability)
        return nullptr;
    auto watch = std::make_shared<FtSignInNetworkWatch>(interval, std::move(lost), std::move(found));
    std::weak_ptr<FtSignInNetworkWatch> weakWatch = watch;
    // Weak, so the reachability's callback never keeps the watch alive.
    reachability->setCallback([weakWatch](NetworkReachability&, std::uint32_t flags) {
        if (auto watch = weakWatch.lock())
            watch->flagsChanged(flags);
    });
    plat::RunLoop& loop = plat::RunLoop::current();
    if (!reachability->scheduleWithRunLoop(loop))
        return nullptr;
    watch->m_reachability = std::move(reachability);
    watch->m_loop = &loop;
    return watch;
}

FtSignInNetworkWatch::FtSignInNetworkWatch(double interval, Handler lost, Handler found)
    : m_interval(interval)
    , m_lost(std::move(lost))
    , m_found(std::move(found))
{
}

FtSignInNetworkWatch::~FtSignInNetworkWatch()
{
    stop();
}

void FtSignInNetworkWatch::stop()
{
    destroyTimer();
    if (m_reachability) {
        m_reachability->setCallback({});
        m_reachability->unscheduleFromRunLoop(*m_loop);
        m_reachability.reset();
    }
    m_lost = {};
    m_found = {};
}

void FtSignInNetworkWatch::flagsChanged(std::uint32_t flags)
{
    m_knownFlags = flags;
    // The host counts as reachable only when no connection must first be set up.
    bool isReachable = (flags & NetworkReachability::kReachable) && !(flags & NetworkReachability::kConnectionRequired);
    if (isReachable) {
        destroyTimer();
        if (m_hasNotifiedNetworkLoss) {
            m_hasNotifiedNetworkLoss = false;
            // Copied first, so a handler that calls stop, which clears m_found, still runs to its
            // end.
            if (auto found = m_found)
                found();
        }
        return;
    }
    // With an interval of 10: unreachable at 0 and reachable again at 4 cancels the timer with
    // nothing announced; unreachable again at 5 announces the loss at 15.
    if (!m_timer && m_interval > 0 && !m_hasNotifiedNetworkLoss) {
        std::weak_ptr<FtSignInNetworkWatch> weakSelf = weak_from_this();
        m_timer = plat::Timer::scheduled(m_interval, false, [weakSelf](plat::Timer&) {
            if (auto self = weakSelf.lock())
                self->timerFired();
        });
    }
}

void FtSignInNetworkWatch::timerFired()
{
    destroyTimer();
    if (m_hasNotifiedNetworkLoss)
        return;
    m_hasNotifiedNetworkLoss = true;
    if (auto lost = m_lost)
        lost();
}

void FtSignInNetworkWatch::destroyTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}
