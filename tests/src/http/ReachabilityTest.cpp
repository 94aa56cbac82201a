/*
 * Tests Reachability against a scripted flag source installed through
 * NetworkReachability::setFlagSource, so every flag value a test sees comes from ScriptedFlags.
 * Each test sets flags under a key and then checks one of four things: how flag bits become a
 * status, how keys are built, when change notifications are posted, or how the WWAN bandwidth
 * throttle follows the flags. The fixture installs a fresh source before each test and clears it
 * afterwards, so flags never carry over between tests. ScriptedFlags::set stores the value and
 * then calls notifyChanged, which is how the notifier and throttle tests observe a change.
 */
#include "src/http/Reachability.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "src/http/NetBandwidthThrottle.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>

using plat::NetworkReachability;

namespace {

// Flags the test sets per target: host names by name, addresses as text.
class ScriptedFlags : public plat::ReachabilityFlagSource {
public:
    std::optional<std::uint32_t> flagsFor(const plat::ReachabilityTarget& target) override
    {
        // Guards m_flags against set running at the same time.
        std::lock_guard lock(m_mutex);
        std::string key = target.hostName.value_or("");
        if (!target.isHostName()) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&target.address)->sin_addr, text, sizeof text);
            key = text;
        }
        auto found = m_flags.find(key);
        if (found == m_flags.end())
            return std::nullopt;
        return found->second;
    }
    void set(const std::string& key, std::uint32_t flags)
    {
        {
            std::lock_guard lock(m_mutex);
            m_flags[key] = flags;
        }
        notifyChanged();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::uint32_t> m_flags;
};

class ReachabilityTest : public ::testing::Test {
protected:
    // Reachability reads flags through this static source, so it must be installed before any
    // instance is queried.
    void SetUp() override { NetworkReachability::setFlagSource(flags); }
    void TearDown() override { NetworkReachability::setFlagSource(nullptr); }
    std::shared_ptr<ScriptedFlags> flags = std::make_shared<ScriptedFlags>();
};

// Short names for the two NetworkReachability bits these tests combine with raw flag values.
constexpr std::uint32_t kWWAN = NetworkReachability::kIsWWAN;
constexpr std::uint32_t kDirect = NetworkReachability::kIsDirect;

}

// Each row fixes one mapping. Adding kWWAN to a WiFi result gives WWAN, while kWWAN alone is still
// NotReachable. Adding kDirect does not change the 0x7 answer.
TEST_F(ReachabilityTest, FlagsMapToTheThreeStatuses)
{
    auto host = Reachability::withHostName("example.test");
    ASSERT_TRUE(host);
    struct Case {
        std::uint32_t flags;
        Reachability::NetworkStatus status;
    } cases[] = {
        { 0x0, Reachability::NotReachable },
        { 0x2, Reachability::ReachableViaWiFi },
        { 0x2 | kWWAN, Reachability::ReachableViaWWAN },
        { 0x7, Reachability::NotReachable }, // transient + connection required
        { 0x6, Reachability::ReachableViaWiFi },
        { 0xA, Reachability::NotReachable }, // on traffic without connection required
        { 0x3, Reachability::ReachableViaWiFi },
        { 0x2 | kDirect | NetworkReachability::kIsLocalAddress, Reachability::ReachableViaWiFi },
        { 0x7 | kDirect, Reachability::NotReachable }, // direct does not count toward the transient rule
        { kWWAN, Reachability::NotReachable },
    };
    // The flags are printed in hex on failure, so a failing row can be matched to the table.
    for (const auto& c : cases)
        EXPECT_EQ(host->networkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
}

TEST_F(ReachabilityTest, LocalWiFiNeedsADirectRoute)
{
    // The local WiFi instance reports WiFi only when kDirect is set. WWAN flags do not make it
    // reachable either.
    auto wifi = Reachability::forLocalWiFi();
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->key(), "LocalWiFiConnection");
    EXPECT_EQ(wifi->networkStatusForFlags(0x2), Reachability::NotReachable);
    EXPECT_EQ(wifi->networkStatusForFlags(0x2 | kWWAN), Reachability::NotReachable);
    EXPECT_EQ(wifi->networkStatusForFlags(0x2 | kDirect), Reachability::ReachableViaWiFi);

    // The rule belongs to that instance, not to the key's text.
    auto named = Reachability::withHostName("other.test");
    // Giving a host-name instance the same key text does not give it the local WiFi rule; 0x2
    // still reads as WiFi.
    named->setKey("LocalWiFiConnection");
    EXPECT_EQ(named->networkStatusForFlags(0x2), Reachability::ReachableViaWiFi);
}

TEST_F(ReachabilityTest, KeysAndQueriesReadTheFlagSource)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.1", &address.sin_addr);
    auto byAddress = Reachability::withAddress(address);
    ASSERT_TRUE(byAddress);
    EXPECT_EQ(byAddress->key(), "10.0.0.1");
    EXPECT_EQ(Reachability::makeAddressKey(htonl(0xC0A80102)), "192.168.1.2");
    EXPECT_EQ(Reachability::forInternetConnection()->key(), "InternetConnection");
    EXPECT_TRUE(Reachability::withHostName("a.test")->isEqual(*Reachability::withHostName("a.test")));
    EXPECT_FALSE(Reachability::withHostName("a.test")->isEqual(*Reachability::withHostName("b.test")));
    // An empty host name yields no instance at all.
    EXPECT_FALSE(Reachability::withHostName(""));

    // Unreadable flags: every query answers no or 0.
    EXPECT_EQ(byAddress->reachabilityFlags(), 0u);
    EXPECT_EQ(byAddress->currentReachabilityStatus(), Reachability::NotReachable);
    EXPECT_FALSE(byAddress->isReachable());

    // Queries read the source again on each call, so the new flags are visible at once without
    // pumping the run loop.
    flags->set("10.0.0.1", 0x2 | NetworkReachability::kConnectionRequired | NetworkReachability::kConnectionOnDemand);
    EXPECT_TRUE(byAddress->isReachable());
    EXPECT_TRUE(byAddress->isReachableViaWiFi());
    EXPECT_FALSE(byAddress->isReachableViaWWAN());
    EXPECT_TRUE(byAddress->isConnectionRequired());
    EXPECT_TRUE(byAddress->connectionRequired());
    EXPECT_TRUE(byAddress->isConnectionOnDemand());
    EXPECT_FALSE(byAddress->isInterventionRequired());

    // Swapping the on-demand bit for the intervention bit flips exactly those two queries.
    flags->set("10.0.0.1", 0x2 | NetworkReachability::kConnectionRequired | NetworkReachability::kInterventionRequired);
    EXPECT_TRUE(byAddress->isInterventionRequired());
    EXPECT_FALSE(byAddress->isConnectionOnDemand());
}

// The observer is limited to notifications whose object is this instance. Notifications arrive
// through the main run loop, so each step pumps it until the expected count is reached.
TEST_F(ReachabilityTest, NotifierPostsTheChangeNotificationUntilStopped)
{
    flags->set("watched.test", 0x2);
    auto watched = Reachability::withHostName("watched.test");
    std::vector<unsigned> heard;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        std::optional<std::string>("NetworkReachabilityChangedNotification"), watched.get(),
        [&](const plat::Notification&) { heard.push_back(watched->currentReachabilityStatus()); }));

    // Starting the notifier posts once with the current WiFi status before any flag change.
    ASSERT_TRUE(watched->startNotifier());
    ASSERT_TRUE(lctest::pumpUntil([&] { return heard.size() == 1; }));
    flags->set("watched.test", 0x2 | kWWAN);
    ASSERT_TRUE(lctest::pumpUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<unsigned> { Reachability::ReachableViaWiFi, Reachability::ReachableViaWWAN }));

    // After stopNotifier, a flag change followed by 0.05 s of run-loop time must add nothing to
    // heard.
    watched->stopNotifier();
    flags->set("watched.test", 0x0);
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ReachabilityTest, WWANLimitAppliesOnlyWhileWWANIsInUse)
{
    flags->set("0.0.0.0", 0x2);
    NetBandwidthThrottle::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(NetBandwidthThrottle::maxBandwidthPerSecond(), NetBandwidthThrottle::kWWANBandwidthLimit);
    EXPECT_FALSE(NetBandwidthThrottle::isBandwidthThrottled());

    flags->set("0.0.0.0", 0x2 | kWWAN);
    // The throttle learns of the change through the notification path, so the run loop must be
    // pumped.
    ASSERT_TRUE(lctest::pumpUntil([] { return NetBandwidthThrottle::isBandwidthThrottled(); }));
    EXPECT_TRUE(NetBandwidthThrottle::isNetworkReachableViaWWAN());

    // Switching the setting off clears the throttle and the limit together, with no run-loop pass
    // in between.
    NetBandwidthThrottle::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_FALSE(NetBandwidthThrottle::isBandwidthThrottled());
    EXPECT_EQ(NetBandwidthThrottle::maxBandwidthPerSecond(), 0u);
}
