#pragma once

#include "platform/net/ReachabilityFlagSource.hpp"

#include <atomic>
#include <thread>

namespace plat {

// Reachability from this machine's own view: a host name is resolved; an
// address is reachable when the kernel has a route to it, direct when it
// lies on the subnet of an interface that is up, local when it is one of
// this machine's. WWAN is never set. While watched, a netlink socket reports
// links, addresses and routes coming and going.
class SystemReachabilityFlagSource : public ReachabilityFlagSource {
public:
    ~SystemReachabilityFlagSource() override;

    std::optional<std::uint32_t> flagsFor(const ReachabilityTarget& target) override;

protected:
    void startMonitoring() override;
    void stopMonitoring() override;

private:
    void monitor(int netlinkSocket, int wakeFd);

    std::mutex m_monitorMutex;
    std::thread m_monitorThread;
    int m_wakeFd { -1 };
};

}
