#include "platform/net/NetworkReachability.hpp"
#include "platform/core/RunLoop.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <sys/un.h>

using namespace plat;
using R = NetworkReachability;

namespace {

// Flags a test sets by host name (addresses by their text).
class ScriptedFlags : public ReachabilityFlagSource {
public:
    std::optional<std::uint32_t> flagsFor(const ReachabilityTarget& target) override
    {
        std::lock_guard lock(m_mutex);
        std::string key = target.hostName.value_or("");
        if (!target.isHostName()) {
            char text[INET6_ADDRSTRLEN] = {};
            auto* v4 = reinterpret_cast<const sockaddr_in*>(&target.address);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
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
    std::atomic<int> monitoring { 0 };

protected:
    void startMonitoring() override { ++monitoring; }
    void stopMonitoring() override { --monitoring; }

private:
    std::mutex m_mutex;
    std::map<std::string, std::uint32_t> m_flags;
};

struct Heard {
    std::vector<std::uint32_t> flags;
    bool offMainThread { false };

    R::Callback callback()
    {
        return [this](R&, std::uint32_t value) {
            offMainThread |= !RunLoop::isMainThread();
            flags.push_back(value);
        };
    }
};

class NetworkReachabilityTest : public ::testing::Test {
protected:
    void TearDown() override { R::setFlagSource(nullptr); }
};

}

TEST_F(NetworkReachabilityTest, FlagsComeFromTheInjectedSourceAndChangesArriveOnTheRunLoop)
{
    auto source = std::make_shared<ScriptedFlags>();
    R::setFlagSource(source);
    source->set("api.example.test", R::kReachable | R::kIsDirect);

    auto reachability = R::createWithName("api.example.test");
    ASSERT_TRUE(reachability);
    EXPECT_EQ(reachability->flags(), R::kReachable | R::kIsDirect);
    EXPECT_EQ(R::createWithName("unknown.example.test")->flags(), std::nullopt);

    Heard heard;
    reachability->setCallback(heard.callback());
    ASSERT_TRUE(reachability->scheduleWithRunLoop(RunLoop::main()));
    EXPECT_FALSE(reachability->scheduleWithRunLoop(RunLoop::main()));
    EXPECT_EQ(source->monitoring, 1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return heard.flags.size() == 1; }));
    EXPECT_EQ(heard.flags[0], R::kReachable | R::kIsDirect);

    source->set("api.example.test", R::kReachable | R::kIsWWAN);
    ASSERT_TRUE(lctest::pumpUntil([&] { return heard.flags.size() == 2; }));
    EXPECT_EQ(heard.flags[1], R::kReachable | R::kIsWWAN);
    EXPECT_EQ(reachability->flags(), R::kReachable | R::kIsWWAN);

    // A notice without a change is not reported; the next change is.
    source->notifyChanged();
    source->set("api.example.test", 0);
    ASSERT_TRUE(lctest::pumpUntil([&] { return heard.flags.size() >= 3; }));
    EXPECT_EQ(heard.flags, (std::vector<std::uint32_t> { R::kReachable | R::kIsDirect, R::kReachable | R::kIsWWAN, 0 }));
    EXPECT_FALSE(heard.offMainThread);

    // Once unscheduled it hears nothing: another watcher sees the next change
    // first, and by then this one would have had it too.
    EXPECT_TRUE(reachability->unscheduleFromRunLoop(RunLoop::main()));
    EXPECT_EQ(source->monitoring, 0);
    auto other = R::createWithName("api.example.test");
    Heard otherHeard;
    other->setCallback(otherHeard.callback());
    other->scheduleWithRunLoop(RunLoop::main());
    ASSERT_TRUE(lctest::pumpUntil([&] { return otherHeard.flags.size() == 1; }));
    source->set("api.example.test", R::kReachable);
    ASSERT_TRUE(lctest::pumpUntil([&] { return otherHeard.flags.size() == 2; }));
    EXPECT_EQ(heard.flags.size(), 3u);
    EXPECT_TRUE(other->unscheduleFromRunLoop(RunLoop::main()));
    EXPECT_EQ(source->monitoring, 0);
}

TEST_F(NetworkReachabilityTest, AddressTargetsAndRefusedTargets)
{
    auto source = std::make_shared<ScriptedFlags>();
    R::setFlagSource(source);
    source->set("10.0.0.1", R::kReachable | R::kIsDirect);
    source->set("0.0.0.0", R::kReachable);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.1", &address.sin_addr);
    auto reachability = R::createWithAddress(reinterpret_cast<sockaddr*>(&address));
    ASSERT_TRUE(reachability);
    EXPECT_FALSE(reachability->target().isHostName());
    EXPECT_EQ(reachability->flags(), R::kReachable | R::kIsDirect);

    sockaddr_in internet {};
    internet.sin_family = AF_INET;
    EXPECT_EQ(R::createWithAddress(reinterpret_cast<sockaddr*>(&internet))->flags(), R::kReachable);

    sockaddr_un local {};
    local.sun_family = AF_UNIX;
    EXPECT_FALSE(R::createWithAddress(reinterpret_cast<sockaddr*>(&local)));
    EXPECT_FALSE(R::createWithAddress(nullptr));
    EXPECT_FALSE(R::createWithName(""));
}

TEST_F(NetworkReachabilityTest, TheSystemResolverReachesLocalhostAndNotAnInvalidName)
{
    auto localhost = R::createWithName("localhost");
    auto localFlags = localhost->flags();
    ASSERT_TRUE(localFlags);
    EXPECT_EQ(*localFlags & (R::kReachable | R::kIsLocalAddress | R::kIsDirect),
        R::kReachable | R::kIsLocalAddress | R::kIsDirect);
    EXPECT_FALSE(*localFlags & R::kIsWWAN);

    auto invalid = R::createWithName("no-such-host.invalid");
    ASSERT_TRUE(invalid->flags());
    EXPECT_FALSE(*invalid->flags() & R::kReachable);

    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &loopback.sin_addr);
    EXPECT_EQ(R::createWithAddress(reinterpret_cast<sockaddr*>(&loopback))->flags(), localFlags);

    // Watching the real source: the resolver's first answer comes on the loop.
    Heard heard;
    localhost->setCallback(heard.callback());
    ASSERT_TRUE(localhost->scheduleWithRunLoop(RunLoop::main()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !heard.flags.empty(); }));
    EXPECT_EQ(heard.flags[0], *localFlags);
    EXPECT_TRUE(localhost->unscheduleFromRunLoop(RunLoop::main()));
}
