#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace plat {

class NetworkReachability;

// What a reachability watches: a host name, or an IPv4 or IPv6 address.
struct ReachabilityTarget {
    std::optional<std::string> hostName {};
    sockaddr_storage address {};
    socklen_t addressLength { 0 };

    bool isHostName() const { return hostName.has_value(); }
};

// Where reachability flags come from: the system (name resolution and the
// machine's interfaces and routes), or a source a test scripts.
class ReachabilityFlagSource {
public:
    virtual ~ReachabilityFlagSource() = default;

    // The flags for `target` now; nullopt when they cannot be read. May block
    // (name resolution): watching calls it off the run loop's thread.
    virtual std::optional<std::uint32_t> flagsFor(const ReachabilityTarget& target) = 0;

    // The answers may have changed: every scheduled reachability on this
    // source reads its flags again. Thread-safe.
    void notifyChanged();

protected:
    // Called when the first reachability on this source is scheduled and when
    // the last is unscheduled; a source that learns of changes by itself
    // starts and stops listening here.
    virtual void startMonitoring() { }
    virtual void stopMonitoring() { }

private:
    friend class NetworkReachability;
    void addWatcher(const std::shared_ptr<NetworkReachability>& reachability);
    void removeWatcher(const NetworkReachability* reachability);

    std::mutex m_mutex;
    std::vector<std::pair<const NetworkReachability*, std::weak_ptr<NetworkReachability>>> m_watchers;
};

}
