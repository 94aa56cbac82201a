#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace plat {
class NetworkReachability;
class RunLoop;
class Timer;
}

// Watches, while a sign-in page is shown, whether the page's host can be
// reached. A loss is announced only after it has lasted the whole interval
// (a one-shot timer on the run loop's clock), once, and the return is
// announced only after a loss was. Both sign-in flows use it.
class FtSignInNetworkWatch : public std::enable_shared_from_this<FtSignInNetworkWatch> {
public:
    using Handler = std::function<void()>;

    // Null when there is nothing to watch (no host, an interval of 0 or
    // less) or the reachability cannot be made or scheduled. Changes are
    // heard on the calling thread's run loop.
    static std::shared_ptr<FtSignInNetworkWatch> start(std::string_view hostName, double interval, Handler lost,
        Handler found);
    ~FtSignInNetworkWatch();
    FtSignInNetworkWatch(const FtSignInNetworkWatch&) = delete;
    FtSignInNetworkWatch& operator=(const FtSignInNetworkWatch&) = delete;

    // Nothing is heard or announced after this.
    void stop();

    // The flags last heard; nullopt before the first.
    const std::optional<std::uint32_t>& knownFlags() const { return m_knownFlags; }
    bool isTimingLoss() const { return m_timer != nullptr; }
    bool hasNotifiedNetworkLoss() const { return m_hasNotifiedNetworkLoss; }

    FtSignInNetworkWatch(double interval, Handler lost, Handler found);

private:
    void flagsChanged(std::uint32_t flags);
    void timerFired();
    void destroyTimer();

    double m_interval;
    Handler m_lost;
    Handler m_found;
    std::shared_ptr<plat::NetworkReachability> m_reachability;
    plat::RunLoop* m_loop { nullptr };
    std::shared_ptr<plat::Timer> m_timer;
    std::optional<std::uint32_t> m_knownFlags;
    bool m_hasNotifiedNetworkLoss { false };
};
