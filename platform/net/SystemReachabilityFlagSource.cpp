/*
 * Computes reachability flags from this machine's kernel view and, while monitored, runs a thread
 * that reports network changes. flagsFor resolves a host name and tries its addresses in order, or
 * checks a raw address: a route probe decides reachability, and a walk over the up interfaces adds
 * the local and direct flags. startMonitoring opens a netlink socket for link, address and route
 * groups plus an eventfd, and the thread polls both until stopMonitoring writes the eventfd; the
 * thread closes both descriptors when it ends.
 */
#include "platform/net/SystemReachabilityFlagSource.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/NetworkReachability.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

namespace {

using Flags = std::uint32_t;

// Documentation addresses, only ever used to ask the kernel for a route: a
// route to them means there is a default route.
constexpr const char* kDefaultRouteProbeIPv4 = "198.51.100.1";
constexpr const char* kDefaultRouteProbeIPv6 = "2001:db8::1";

// Points at the raw address inside a sockaddr and stores its size: 4 bytes for AF_INET and 16 for
// anything else, so callers must pass only IPv4 or IPv6 addresses.
const std::uint8_t* addressBytes(const sockaddr* address, std::size_t* length)
{
    if (address->sa_family == AF_INET) {
        *length = 4;
        return reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    }
    *length = 16;
    return reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

bool isUnspecified(const sockaddr* address)
{
    std::size_t length = 0;
    const std::uint8_t* bytes = addressBytes(address, &length);
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

bool isLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

// Whether the kernel would send a datagram to `address`: connecting a UDP
// socket only looks the route up, nothing is sent.
bool hasRoute(const sockaddr* address, socklen_t length)
{
    int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_storage probe {};
    // The caller's length must fit sockaddr_storage; the copy lets the port be set without
    // touching the caller's address.
    std::memcpy(&probe, address, length);
    // Any port will do; 0 is refused.
    if (probe.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&probe)->sin_port = htons(9);
    else
        reinterpret_cast<sockaddr_in6*>(&probe)->sin6_port = htons(9);
    // Connecting a datagram socket fails, e.g. with ENETUNREACH, when the kernel has no route;
    // success alone is the answer.
    bool routed = ::connect(fd, reinterpret_cast<sockaddr*>(&probe), length) == 0;
    ::close(fd);
    return routed;
}

bool hasDefaultRoute()
{
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, kDefaultRouteProbeIPv4, &v4.sin_addr);
    // IPv4 is tried first; IPv6 is probed only when IPv4 has no route.
    if (hasRoute(reinterpret_cast<sockaddr*>(&v4), sizeof v4))
        return true;
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, kDefaultRouteProbeIPv6, &v6.sin6_addr);
    return hasRoute(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
}

// Local when the address is one of an up interface's, direct when it lies
// on the subnet of one.
Flags interfaceFlags(const sockaddr* address)
{
    ifaddrs* interfaces = nullptr;
    // If the interface list cannot be read, no extra flags are added, leaving a routed address
    // merely reachable.
    if (::getifaddrs(&interfaces) != 0)
        return 0;
    std::size_t length = 0;
    const std::uint8_t* wanted = addressBytes(address, &length);
    Flags flags = 0;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // Only up interfaces of the target's family are compared, so IPv4 bytes are never matched
        // against an IPv6 entry.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != address->sa_family || !(entry->ifa_flags & IFF_UP))
            continue;
        std::size_t ignored = 0;
        const std::uint8_t* own = addressBytes(entry->ifa_addr, &ignored);
        // An exact match is one of this machine's own addresses, which is also direct; that
        // entry's subnet test is skipped.
        if (std::memcmp(own, wanted, length) == 0) {
            flags |= NetworkReachability::kIsLocalAddress | NetworkReachability::kIsDirect;
            continue;
        }
        if (!entry->ifa_netmask)
            continue;
        const std::uint8_t* mask = addressBytes(entry->ifa_netmask, &ignored);
        bool onSubnet = true;
        for (std::size_t i = 0; i < length && onSubnet; ++i)
            onSubnet = (own[i] & mask[i]) == (wanted[i] & mask[i]);
        if (onSubnet)
            flags |= NetworkReachability::kIsDirect;
    }
    ::freeifaddrs(interfaces);
    return flags;
}

Flags addressFlags(const sockaddr* address, socklen_t length)
{
    // Order matters: the unspecified address asks about any network, loopback is answered without
    // the kernel, and only then is the route probed and the interfaces walked.
    if (isUnspecified(address))
        return hasDefaultRoute() ? NetworkReachability::kReachable : 0;
    if (isLoopback(address))
        return NetworkReachability::kReachable | NetworkReachability::kIsLocalAddress | NetworkReachability::kIsDirect;
    if (!hasRoute(address, length))
        return 0;
    return NetworkReachability::kReachable | interfaceFlags(address);
}

Flags hostNameFlags(const std::string& name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &results); status != 0)
        return 0;
    Flags flags = 0;
    // Each IPv4 or IPv6 result replaces the flags and the loop stops at the first reachable one,
    // so the answer is that address's flags, else those of the last address tried, else 0 when
    // lookup fails or yields no such address.
    for (addrinfo* entry = results; entry && !(flags & NetworkReachability::kReachable); entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            flags = addressFlags(entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(results);
    return flags;
}

}

SystemReachabilityFlagSource::~SystemReachabilityFlagSource()
{
    stopMonitoring();
}

std::optional<std::uint32_t> SystemReachabilityFlagSource::flagsFor(const ReachabilityTarget& target)
{
    // A host name takes precedence over any stored address; a target with neither yields nullopt
    // rather than 0.
    if (target.hostName)
        return hostNameFlags(*target.hostName);
    if (target.addressLength == 0)
        return std::nullopt;
    return addressFlags(reinterpret_cast<const sockaddr*>(&target.address), target.addressLength);
}

void SystemReachabilityFlagSource::startMonitoring()
{
    std::lock_guard lock(m_monitorMutex);
    // A second start while the thread is running does nothing.
    if (m_monitorThread.joinable())
        return;
    int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) {
        logWarningf("Reachability: no netlink socket (%s); changes will not be noticed", std::strerror(errno));
        return;
    }
    sockaddr_nl groups {};
    groups.nl_family = AF_NETLINK;
    // Link, interface-address and route changes in both families are what can change the answers
    // of flagsFor.
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(netlink, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
        logWarningf("Reachability: cannot listen to netlink (%s); changes will not be noticed", std::strerror(errno));
        ::close(netlink);
        return;
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(netlink);
        return;
    }
    // The thread gets its own copies of both descriptors; stopMonitoring later resets m_wakeFd
    // without closing it, since monitor closes it on exit.
    m_monitorThread = std::thread([this, netlink, wakeFd = m_wakeFd] { monitor(netlink, wakeFd); });
}

void SystemReachabilityFlagSource::stopMonitoring()
{
    std::lock_guard lock(m_monitorMutex);
    if (!m_monitorThread.joinable())
        return;
    std::uint64_t one = 1;
    // Any nonzero count makes the eventfd readable and wakes poll; the write's result is not used.
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    // The last reachability may be released by the monitor's own change
    // report; it cannot wait for itself.
    if (m_monitorThread.get_id() == std::this_thread::get_id())
        m_monitorThread.detach();
    else
        m_monitorThread.join();
    m_wakeFd = -1;
}

void SystemReachabilityFlagSource::monitor(int netlinkSocket, int wakeFd)
{
    pollfd waits[2] = { { netlinkSocket, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
    char buffer[8192];
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A wake-up is checked before netlink data, so a stop is not delayed by a burst of
        // messages.
        if (waits[1].revents)
            break;
        if (waits[0].revents & POLLIN) {
            ssize_t got = ::recv(netlinkSocket, buffer, sizeof buffer, MSG_DONTWAIT);
            // Drain a burst before reading the flags again.
            while (got > 0)
                got = ::recv(netlinkSocket, buffer, sizeof buffer, MSG_DONTWAIT);
            // One change report per drained burst, however many messages it held; the notification
            // runs on this monitor thread.
            notifyChanged();
        }
    }
    ::close(netlinkSocket);
    ::close(wakeFd);
}

}
