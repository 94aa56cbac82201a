#pragma once

#include "platform/net/NetworkReachability.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <netinet/in.h>

// One watched network target (a host name, an IPv4 address, the internet at
// large or the link-local network) with its flags turned into a three-valued
// status, asked on demand or announced by a notification on every change.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum NetworkStatus : unsigned {
        NotReachable = 0,
        ReachableViaWWAN = 1,
        ReachableViaWiFi = 2,
    };

    static constexpr const char* kChangedNotification = "NetworkReachabilityChangedNotification";
    static constexpr const char* kInternetConnectionKey = "InternetConnection";
    static constexpr const char* kLocalWiFiConnectionKey = "LocalWiFiConnection";

    // Takes ownership of the target; null target gives null.
    static std::shared_ptr<Reachability> withReachabilityRef(std::shared_ptr<plat::NetworkReachability> target);
    // Null when the target cannot be made (an empty name).
    static std::shared_ptr<Reachability> withHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> withAddress(const sockaddr_in& address);
    static std::shared_ptr<Reachability> forInternetConnection();
    static std::shared_ptr<Reachability> forLocalWiFi();
    // The address in network byte order as dotted text, lowest byte first.
    static std::string makeAddressKey(in_addr_t address);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Changes are posted on the current thread's run loop until stopNotifier,
    // which must run on that same thread.
    bool startNotifier();
    void stopNotifier();

    bool isEqual(const Reachability& other) const { return key() == other.key(); }

    NetworkStatus networkStatusForFlags(std::uint32_t flags) const;
    NetworkStatus currentReachabilityStatus();
    bool isReachable();
    bool isConnectionRequired();
    bool connectionRequired() { return isConnectionRequired(); }
    bool isConnectionOnDemand();
    bool isInterventionRequired();
    bool isReachableViaWWAN();
    bool isReachableViaWiFi();
    // The raw flags, 0 when they cannot be read.
    std::uint32_t reachabilityFlags();

    std::string key() const;
    void setKey(std::string key);

    plat::NetworkReachability& reachabilityRef() const { return *m_target; }

private:
    explicit Reachability(std::shared_ptr<plat::NetworkReachability> target);

    std::shared_ptr<plat::NetworkReachability> m_target;
    mutable std::mutex m_keyMutex;
    std::string m_key;
    // Set only by forLocalWiFi: the link-local rule applies to that instance
    // alone, not to any other that happens to carry the same key text.
    bool m_isLocalWiFiInstance { false };
    plat::RunLoop* m_notifierLoop { nullptr };
};
