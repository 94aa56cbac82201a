/*
 * Keeps one process-wide, mutex-guarded budget: every read adds bytes to the current one-second
 * sample, and measureBandwidthUsage closes a sample once its second has passed, averages the
 * recent samples and, when the open sample is over the limit, sets the clock time before which
 * reading may resume. readAllowance and maxUploadReadLength size each download chunk and upload
 * read from what is left of this second. WWAN-only throttling observes reachability changes and
 * copies whether WWAN is in use into the same state, and isBandwidthThrottled reads it from there.
 */
#include "src/http/NetBandwidthThrottle.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "src/http/Reachability.hpp"

#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// The trim in recordBandwidthUsage drops the oldest samples until at most this many remain, and
// only then pushes the new one.
constexpr std::size_t kMaxUsageSamples = 5;

// Every field is read and written only with `lock` held. sampleEndsAt is empty until the first
// sample is recorded.
struct ThrottleState {
    std::mutex lock; // plain: recordBandwidthUsage runs with it held
    std::uint64_t maxBandwidthPerSecond { 0 };
    std::uint64_t bytesThisSample { 0 };
    std::vector<std::uint64_t> usageSamples;
    std::optional<double> sampleEndsAt;
    std::uint64_t averageBandwidthUsedPerSecond { 0 };
    std::optional<double> resumeReadingAt;
    // Written only by reachabilityChanged; it makes isBandwidthThrottled true even when no limit
    // is set.
    bool wwanInUse { false };
    bool wwanOnlyThrottling { false };
};

ThrottleState& state()
{
    // Allocated and never deleted, so calls made while statics are being destroyed at exit still
    // find it.
    static ThrottleState* shared = new ThrottleState;
    return *shared;
}

struct ReachabilityWatch {
    std::mutex lock;
    std::shared_ptr<Reachability> internet;
    std::optional<plat::NotificationCenter::Token> observer;
};

ReachabilityWatch& watch()
{
    static ReachabilityWatch* shared = new ReachabilityWatch;
    return *shared;
}

// The caller holds s.lock. With WWAN-only throttling at 14800 bytes, this is false on Wi-Fi and
// true on WWAN; with a plain limit it is true whenever the limit is above 0.
bool isThrottledLocked(const ThrottleState& s)
{
    return s.wwanInUse || (s.maxBandwidthPerSecond > 0 && !s.wwanOnlyThrottling);
}

}

bool NetBandwidthThrottle::isBandwidthThrottled()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return isThrottledLocked(s);
}

std::uint64_t NetBandwidthThrottle::maxBandwidthPerSecond()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.maxBandwidthPerSecond;
}

void NetBandwidthThrottle::setMaxBandwidthPerSecond(std::uint64_t bytes)
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.maxBandwidthPerSecond = bytes;
}

void NetBandwidthThrottle::incrementBandwidthUsedInLastSecond(std::uint64_t bytes)
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.bytesThisSample += bytes;
}

std::uint64_t NetBandwidthThrottle::averageBandwidthUsedPerSecond()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.averageBandwidthUsedPerSecond;
}

std::optional<double> NetBandwidthThrottle::resumeReadingAt()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.resumeReadingAt;
}

// Called only with the state lock held. An idle second empties the history, so the average falls
// straight to 0. Otherwise a sample that ended 2.5 s ago starts secondsLeft at -2.5, and the loop
// drops the oldest samples (-2.5, -1.5, -0.5, then 0.5) until secondsLeft is positive or the count
// fits.
void NetBandwidthThrottle::recordBandwidthUsage()
{
    auto& s = state();
    if (s.bytesThisSample == 0) {
        s.usageSamples.clear();
    } else {
        // Seconds left in the sample, negative once it has passed: a sample
        // that ended long ago means the older counts no longer describe now.
        double secondsLeft = s.sampleEndsAt ? *s.sampleEndsAt - plat::Clock::now() : 0;
        while (!s.usageSamples.empty() && (secondsLeft < 0 || s.usageSamples.size() > kMaxUsageSamples)) {
            s.usageSamples.erase(s.usageSamples.begin());
            secondsLeft += 1;
        }
    }
    s.usageSamples.push_back(s.bytesThisSample);
    s.sampleEndsAt = plat::Clock::now() + 1;
    s.bytesThisSample = 0;
    std::uint64_t total = std::accumulate(s.usageSamples.begin(), s.usageSamples.end(), std::uint64_t { 0 });
    // The vector holds at least the sample just pushed, so the division is never by zero; samples
    // of 3000 and 5000 average to 4000.
    s.averageBandwidthUsedPerSecond = total / s.usageSamples.size();
}

void NetBandwidthThrottle::measureBandwidthUsage()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    // Once a sample rolls, bytesThisSample is 0, so the check below fires only while the current
    // second is still open; sampleEndsAt is set by then.
    if (!s.sampleEndsAt || *s.sampleEndsAt <= plat::Clock::now())
        recordBandwidthUsage();
    if (isThrottledLocked(s) && s.maxBandwidthPerSecond > 0 && s.bytesThisSample > s.maxBandwidthPerSecond) {
        // With a limit of 14800 and 22200 bytes read, `over` is 0.5, so reading resumes half a
        // second after the sample ends.
        double over = double(s.bytesThisSample - s.maxBandwidthPerSecond) / double(s.maxBandwidthPerSecond);
        s.resumeReadingAt = *s.sampleEndsAt + over;
    }
}

std::uint64_t NetBandwidthThrottle::maxUploadReadLength()
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    // A quarter of the limit per read: at 14800 that is 3700; after 12000 bytes it shrinks to
    // 2800, and after 15000 it is 0. A limit of 0 also gives 0.
    std::uint64_t length = s.maxBandwidthPerSecond / 4;
    if (s.maxBandwidthPerSecond > 0 && s.bytesThisSample + length > s.maxBandwidthPerSecond)
        length = s.bytesThisSample >= s.maxBandwidthPerSecond ? 0 : s.maxBandwidthPerSecond - s.bytesThisSample;
    // When nothing may be read, or no sample is open, reading waits until the current sample's
    // end.
    if (length == 0 || !s.sampleEndsAt || *s.sampleEndsAt <= plat::Clock::now())
        s.resumeReadingAt = s.sampleEndsAt;
    return length;
}

std::uint64_t NetBandwidthThrottle::readAllowance(std::uint64_t bufferSize)
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    std::uint64_t size = bufferSize;
    // At a limit of 14800 with 2800 bytes read, a 16384-byte buffer is cut to 3000; once the limit
    // is reached it is cut to 1 byte.
    if (isThrottledLocked(s) && s.maxBandwidthPerSecond > 0) {
        if (s.bytesThisSample >= s.maxBandwidthPerSecond) {
            size = 1;
        } else {
            std::uint64_t quarter = (s.maxBandwidthPerSecond - s.bytesThisSample) / 4;
            if (quarter < size)
                size = quarter;
        }
    }
    return size < 1 ? 1 : size;
}

void NetBandwidthThrottle::setShouldThrottleBandwidthForWWAN(bool throttle)
{
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
        return;
    }
    // Unsubscribes before taking the state lock, so the two locks are never held together here.
    // Turning WWAN throttling off also clears any plain limit.
    unsubscribeFromNetworkReachabilityNotifications();
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.maxBandwidthPerSecond = 0;
    s.wwanOnlyThrottling = false;
    s.wwanInUse = false;
}

void NetBandwidthThrottle::throttleBandwidthForWWANUsingLimit(std::uint64_t limit)
{
    {
        auto& s = state();
        std::lock_guard lock(s.lock);
        s.wwanOnlyThrottling = true;
        s.maxBandwidthPerSecond = limit;
    }
    registerForNetworkReachabilityNotifications();
    // Reads the current status at once instead of waiting for the first change notification.
    reachabilityChanged();
}

void NetBandwidthThrottle::registerForNetworkReachabilityNotifications()
{
    auto& w = watch();
    std::lock_guard lock(w.lock);
    // Registration happens once; repeated calls do nothing until unsubscribe.
    if (w.observer)
        return;
    // The internet reachability is kept while observed so that changes keep
    // arriving, not only the first answer.
    w.internet = Reachability::forInternetConnection();
    if (w.internet)
        w.internet->startNotifier();
    w.observer = plat::NotificationCenter::defaultCenter().addObserver(
        std::string(Reachability::kChangedNotification), [](const plat::Notification&) { reachabilityChanged(); });
}

void NetBandwidthThrottle::unsubscribeFromNetworkReachabilityNotifications()
{
    auto& w = watch();
    std::lock_guard lock(w.lock);
    if (w.observer)
        plat::NotificationCenter::defaultCenter().removeObserver(*w.observer);
    w.observer.reset();
    w.internet.reset();
}

bool NetBandwidthThrottle::isNetworkReachableViaWWAN()
{
    // Asks a fresh reachability object each time, so the answer does not depend on the notifier
    // kept in watch().
    auto internet = Reachability::forInternetConnection();
    return internet && internet->currentReachabilityStatus() == Reachability::ReachableViaWWAN;
}

void NetBandwidthThrottle::reachabilityChanged()
{
    bool wwan = isNetworkReachableViaWWAN();
    auto& s = state();
    std::lock_guard lock(s.lock);
    s.wwanInUse = wwan;
}
