/*
 * Creates reachability objects for a host name or an IPv4 or IPv6 address, each reading its flags
 * from one process-wide flag source that is made lazily as the system's. Scheduling on a run loop
 * registers the object with its source and starts a refresh. The flags are read on a separate
 * dispatch queue, posted back to the loop, and given to the callback only when they differ from
 * the last ones delivered. A generation counter, bumped at each schedule and unschedule, drops
 * late answers, and weak pointers keep queued work from holding the object alive.
 */
#include "platform/net/NetworkReachability.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/net/SystemReachabilityFlagSource.hpp"

#include <cstring>
#include <netinet/in.h>

namespace plat {

namespace {

// Guards g_source, which setFlagSource and flagSource may touch from any thread.
std::mutex g_sourceMutex;
std::shared_ptr<ReachabilityFlagSource> g_source;

// Name resolution blocks, so flags are read on a queue of their own. It
// lives as long as the process: a lookup may still be running at exit.
DispatchQueue& evaluationQueue()
{
    // A function-local static, made on first use; the language makes its initialisation run once
    // even when threads race.
    static DispatchQueue* queue = new DispatchQueue("plat.reachability");
    return *queue;
}

}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(std::string_view hostName)
{
    if (hostName.empty())
        return nullptr;
    ReachabilityTarget target;
    target.hostName = std::string(hostName);
    // The constructor is private, so the shared_ptr is built from new; shared_from_this in
    // scheduleWithRunLoop needs this shared ownership.
    return std::shared_ptr<NetworkReachability>(new NetworkReachability(std::move(target), flagSource()));
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr* address)
{
    if (!address)
        return nullptr;
    ReachabilityTarget target;
    // Copies only as many bytes as the family's own address structure holds, so the caller must
    // pass at least that many.
    if (address->sa_family == AF_INET)
        target.addressLength = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        target.addressLength = sizeof(sockaddr_in6);
    else
        return nullptr;
    std::memcpy(&target.address, address, target.addressLength);
    return std::shared_ptr<NetworkReachability>(new NetworkReachability(std::move(target), flagSource()));
}

void NetworkReachability::setFlagSource(std::shared_ptr<ReachabilityFlagSource> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

std::shared_ptr<ReachabilityFlagSource> NetworkReachability::flagSource()
{
    std::lock_guard lock(g_sourceMutex);
    // The first reader after start-up, or after setFlagSource(nullptr), installs the system
    // source.
    if (!g_source)
        g_source = std::make_shared<SystemReachabilityFlagSource>();
    // Each reachability keeps the source it was built with; a later setFlagSource changes only
    // objects created afterwards.
    return g_source;
}

NetworkReachability::NetworkReachability(ReachabilityTarget target, std::shared_ptr<ReachabilityFlagSource> source)
    : m_target(std::move(target))
    , m_source(std::move(source))
{
}

NetworkReachability::~NetworkReachability()
{
    // Only a scheduled object is registered with its source, so only then is there a watcher to
    // remove.
    if (m_loop)
        m_source->removeWatcher(this);
}

std::optional<std::uint32_t> NetworkReachability::flags()
{
    {
        std::lock_guard lock(m_mutex);
        // While scheduled and after a first delivery, the cached flags answer; otherwise the
        // source is asked synchronously.
        if (m_loop && m_knownFlags)
            return m_knownFlags;
    }
    // Read outside the lock, so a slow lookup does not hold up scheduling or delivery.
    return m_source->flagsFor(m_target);
}

void NetworkReachability::setCallback(Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

bool NetworkReachability::scheduleWithRunLoop(RunLoop& loop)
{
    {
        std::lock_guard lock(m_mutex);
        // One loop at a time; a second schedule, even on the same loop, answers false.
        if (m_loop)
            return false;
        m_loop = &loop;
        // With the known flags cleared, the first read after scheduling always reaches the
        // callback, even when it equals what was seen before an earlier unschedule.
        ++m_generation;
        m_knownFlags.reset();
    }
    m_source->addWatcher(shared_from_this());
    refresh();
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop(RunLoop& loop)
{
    {
        std::lock_guard lock(m_mutex);
        // Unscheduling from a loop other than the scheduled one changes nothing.
        if (m_loop != &loop)
            return false;
        m_loop = nullptr;
        // A read already in flight carries the old generation and is dropped when it arrives.
        ++m_generation;
        m_knownFlags.reset();
    }
    m_source->removeWatcher(this);
    return true;
}

void NetworkReachability::refresh()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Unscheduled: there is no loop to deliver to, so no lookup starts.
        if (!m_loop)
            return;
        generation = m_generation;
    }
    std::weak_ptr<NetworkReachability> weakSelf = weak_from_this();
    // The task holds only a weak pointer, so a reachability released during a lookup is not kept
    // alive and the answer is discarded.
    evaluationQueue().async([weakSelf, generation] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Runs without the lock, since the source may block for as long as name resolution takes.
        auto flags = self->m_source->flagsFor(self->m_target);
        // Posting under the lock: once unscheduled, nothing more is posted to
        // a loop that may be about to go away.
        std::lock_guard lock(self->m_mutex);
        // Checked again after the read, because an unschedule or reschedule during the lookup
        // makes this answer stale.
        if (!self->m_loop || self->m_generation != generation)
            return;
        self->m_loop->post([weakSelf, generation, flags] {
            if (auto reachability = weakSelf.lock())
                reachability->deliver(generation, flags);
        });
    });
}

void NetworkReachability::deliver(std::uint64_t generation, std::optional<std::uint32_t> flags)
{
    Callback callback;
    // A failed read (nullopt) is reported as 0, no flags set.
    std::uint32_t value = flags.value_or(0);
    {
        std::lock_guard lock(m_mutex);
        // Identical flags are swallowed: with 2 (kReachable) known, a new read of 2 calls nothing;
        // with nothing known yet, the comparison is false and the read is delivered.
        if (!m_loop || m_generation != generation || m_knownFlags == value)
            return;
        m_knownFlags = value;
        // The callback is copied and called after unlocking, so it may call flags(), setCallback
        // or unscheduleFromRunLoop without deadlocking on m_mutex.
        callback = m_callback;
    }
    if (callback)
        callback(*this, value);
}

}
