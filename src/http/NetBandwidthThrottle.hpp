#pragma once

#include <cstdint>
#include <optional>

// The request engine's process-wide bandwidth budget: every request's reads
// and every upload stream's reads count into one-second samples; while a
// limit applies, reading and writing pause until the budget allows more.
// The limit may apply only while the internet is reached over WWAN.
class NetBandwidthThrottle {
public:
    // The standard limit on a mobile data network, bytes per second.
    static constexpr std::uint64_t kWWANBandwidthLimit = 14800;

    // A limit is set and applies now (always, or only on WWAN and WWAN is in use).
    static bool isBandwidthThrottled();
    static std::uint64_t maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(std::uint64_t bytes);
    static void incrementBandwidthUsedInLastSecond(std::uint64_t bytes);
    static std::uint64_t averageBandwidthUsedPerSecond();
    // Rolls the sample when it has ended and, when over the limit, sets the
    // time reading may resume.
    static void measureBandwidthUsage();
    // How much an upload stream may read now.
    static std::uint64_t maxUploadReadLength();
    // Clock time before which throttled requests neither read nor write.
    static std::optional<double> resumeReadingAt();
    // What a download may read in one chunk of at most `bufferSize` bytes:
    // a quarter of what is left of this second's allowance; never below 1.
    static std::uint64_t readAllowance(std::uint64_t bufferSize);

    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(std::uint64_t limit);
    static bool isNetworkReachableViaWWAN();
    // Takes whether WWAN is in use now from the internet reachability.
    static void reachabilityChanged();

private:
    static void recordBandwidthUsage();
    static void registerForNetworkReachabilityNotifications();
    static void unsubscribeFromNetworkReachabilityNotifications();
};

// What a throttled stream asks of the request it belongs to: pause or resume
// its own reading as the budget says.
class NetThrottledRequest {
public:
    virtual ~NetThrottledRequest() = default;
    virtual void performThrottling() = 0;
};
