/*
 * Wraps a platform reachability target so its flags can be read as one of three statuses, either
 * on request or through a notification posted on each change. Each instance is made only by the
 * static factories, which give it a shared owner and a key naming what it watches. Host-name and
 * address instances take their key from the name or the dotted address, and the internet and
 * link-local instances then overwrite it with a fixed key. startNotifier and stopNotifier bind the
 * change callback to one run loop, and the destructor undoes both.
 */
#include "src/http/Reachability.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"

#include <arpa/inet.h>
#include <cstring>

using plat::NetworkReachability;

Reachability::Reachability(std::shared_ptr<NetworkReachability> target)
    : m_target(std::move(target))
{
}

Reachability::~Reachability()
{
    // Unscheduling and clearing the callback here means the target cannot call back into an
    // instance that is being destroyed.
    stopNotifier();
    m_target->setCallback({});
}

std::shared_ptr<Reachability> Reachability::withReachabilityRef(std::shared_ptr<NetworkReachability> target)
{
    if (!target)
        return nullptr;
    // The constructor is private, so every instance comes from here with a shared owner;
    // startNotifier's weak_from_this depends on that.
    return std::shared_ptr<Reachability>(new Reachability(std::move(target)));
}

std::shared_ptr<Reachability> Reachability::withHostName(const std::string& hostName)
{
    auto reachability = withReachabilityRef(NetworkReachability::createWithName(hostName));
    if (reachability)
        reachability->setKey(hostName);
    return reachability;
}

std::string Reachability::makeAddressKey(in_addr_t address)
{
    // The address is in network order, so its lowest byte is the first part.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address & 0xFF), int((address >> 8) & 0xFF),
        int((address >> 16) & 0xFF), int((address >> 24) & 0xFF));
    return text;
}

std::shared_ptr<Reachability> Reachability::withAddress(const sockaddr_in& address)
{
    auto reachability = withReachabilityRef(
        NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&address)));
    if (reachability)
        reachability->setKey(makeAddressKey(address.sin_addr.s_addr));
    return reachability;
}

std::shared_ptr<Reachability> Reachability::forInternetConnection()
{
    sockaddr_in zero {};
    zero.sin_family = AF_INET;
    auto reachability = withAddress(zero);
    if (reachability)
        reachability->setKey(kInternetConnectionKey);
    return reachability;
}

std::shared_ptr<Reachability> Reachability::forLocalWiFi()
{
    sockaddr_in linkLocal {};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000); // 169.254.0.0
    auto reachability = withAddress(linkLocal);
    if (reachability) {
        reachability->setKey(kLocalWiFiConnectionKey);
        reachability->m_isLocalWiFiInstance = true;
    }
    return reachability;
}

bool Reachability::startNotifier()
{
    std::weak_ptr<Reachability> weakSelf = weak_from_this();
    // The callback holds a weak pointer, so a change that lands after the last owner is gone posts
    // nothing. The posted object is this instance.
    m_target->setCallback([weakSelf](NetworkReachability&, std::uint32_t) {
        if (auto self = weakSelf.lock())
            plat::NotificationCenter::defaultCenter().post(kChangedNotification, self.get());
    });
    auto& loop = plat::RunLoop::current();
    // On failure the callback stays set but no loop is recorded, so stopNotifier does nothing.
    if (!m_target->scheduleWithRunLoop(loop))
        return false;
    m_notifierLoop = &loop;
    return true;
}

void Reachability::stopNotifier()
{
    if (!m_notifierLoop)
        return;
    m_target->unscheduleFromRunLoop(*m_notifierLoop);
    m_notifierLoop = nullptr;
}

Reachability::NetworkStatus Reachability::networkStatusForFlags(std::uint32_t flags) const
{
    if (!(flags & NetworkReachability::kReachable))
        return NotReachable;
    if (m_isLocalWiFiInstance)
        return (flags & NetworkReachability::kIsDirect) ? ReachableViaWiFi : NotReachable;
    if (flags & NetworkReachability::kIsWWAN)
        return ReachableViaWWAN;
    // Reachable, local-address and direct say nothing about how the link is made, so only the
    // remaining bits decide. For example, reachable plus direct leaves 0 and gives WiFi, and
    // reachable plus transient plus connection-required gives NotReachable.
    std::uint32_t rest = flags
        & ~(NetworkReachability::kReachable | NetworkReachability::kIsLocalAddress | NetworkReachability::kIsDirect);
    if (rest == (NetworkReachability::kTransientConnection | NetworkReachability::kConnectionRequired))
        return NotReachable;
    if ((rest & NetworkReachability::kTransientConnection) || rest == 0)
        return ReachableViaWiFi;
    return (rest & NetworkReachability::kConnectionRequired) ? ReachableViaWiFi : NotReachable;
}

std::uint32_t Reachability::reachabilityFlags()
{
    // Unreadable flags become 0, so every flag test below answers false.
    return m_target->flags().value_or(0);
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus()
{
    auto flags = m_target->flags();
    return flags ? networkStatusForFlags(*flags) : NotReachable;
}

bool Reachability::isReachable() { return currentReachabilityStatus() != NotReachable; }
bool Reachability::isReachableViaWWAN() { return currentReachabilityStatus() == ReachableViaWWAN; }
bool Reachability::isReachableViaWiFi() { return currentReachabilityStatus() == ReachableViaWiFi; }

bool Reachability::isConnectionRequired()
{
    return reachabilityFlags() & NetworkReachability::kConnectionRequired;
}

bool Reachability::isConnectionOnDemand()
{
    auto flags = reachabilityFlags();
    // This is true only when a connection is required and it would be made on traffic or on
    // demand.
    return (flags & NetworkReachability::kConnectionRequired)
        && (flags & (NetworkReachability::kConnectionOnTraffic | NetworkReachability::kConnectionOnDemand));
}

bool Reachability::isInterventionRequired()
{
    auto flags = reachabilityFlags();
    return (flags & NetworkReachability::kConnectionRequired) && (flags & NetworkReachability::kInterventionRequired);
}

std::string Reachability::key() const
{
    std::lock_guard lock(m_keyMutex);
    return m_key;
}

void Reachability::setKey(std::string key)
{
    std::lock_guard lock(m_keyMutex);
    m_key = std::move(key);
}
