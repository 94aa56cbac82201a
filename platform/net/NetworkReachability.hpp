#pragma once

#include "platform/net/ReachabilityFlagSource.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace plat {

class RunLoop;

// Whether a host name or an address can be reached from this machine, as
// the platform's flags; and, once scheduled on a run loop, a callback there
// whenever they change. On Linux the flags come from name resolution and the
// interfaces and routes; links and addresses coming and going are watched.
// Tests install their own flag source.
class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
public:
    static constexpr std::uint32_t kTransientConnection = 1u << 0;
    static constexpr std::uint32_t kReachable = 1u << 1;
    static constexpr std::uint32_t kConnectionRequired = 1u << 2;
    static constexpr std::uint32_t kConnectionOnTraffic = 1u << 3;
    static constexpr std::uint32_t kInterventionRequired = 1u << 4;
    static constexpr std::uint32_t kConnectionOnDemand = 1u << 5;
    static constexpr std::uint32_t kIsLocalAddress = 1u << 16;
    static constexpr std::uint32_t kIsDirect = 1u << 17;
    static constexpr std::uint32_t kIsWWAN = 1u << 18;

    using Callback = std::function<void(NetworkReachability&, std::uint32_t flags)>;

    // Null for an empty name.
    static std::shared_ptr<NetworkReachability> createWithName(std::string_view hostName);
    // An IPv4 or IPv6 socket address; null for any other. The zero IPv4
    // address stands for the internet at large (is there a default route?).
    static std::shared_ptr<NetworkReachability> createWithAddress(const sockaddr* address);

    // The source new reachabilities read; null goes back to the system's.
    static void setFlagSource(std::shared_ptr<ReachabilityFlagSource> source);
    static std::shared_ptr<ReachabilityFlagSource> flagSource();

    const ReachabilityTarget& target() const { return m_target; }

    // The flags now (once scheduled, the latest the watch has read); nullopt
    // when they cannot be read. For a host name this may wait for the resolver.
    std::optional<std::uint32_t> flags();

    void setCallback(Callback callback);
    // From then on the callback runs on `loop` with the first flags read
    // (for a host name, once the resolver has answered) and then whenever
    // they change. Answers false when already scheduled.
    bool scheduleWithRunLoop(RunLoop& loop);
    bool unscheduleFromRunLoop(RunLoop& loop);

    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

private:
    friend class ReachabilityFlagSource;
    NetworkReachability(ReachabilityTarget target, std::shared_ptr<ReachabilityFlagSource> source);

    // Reads the flags off the loop's thread and reports a change on the loop.
    void refresh();
    void deliver(std::uint64_t generation, std::optional<std::uint32_t> flags);

    const ReachabilityTarget m_target;
    const std::shared_ptr<ReachabilityFlagSource> m_source;

    std::mutex m_mutex;
    Callback m_callback;
    RunLoop* m_loop { nullptr };
    // Bumped at each schedule, so answers read for an earlier one are dropped.
    std::uint64_t m_generation { 0 };
    std::optional<std::uint32_t> m_knownFlags;
};

}
