#pragma once

#include <functional>
#include <memory>

namespace plat {

class RunLoop;
class Timer;

// Calls its target on every screen refresh (60 per second, or every
// frameInterval-th), driven by the run loop's clock, so a virtual clock in
// tests steps it frame by frame.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // The run loop keeps the link alive until it is invalidated.
    void addToRunLoop(RunLoop& runLoop);
    void invalidate();
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    int frameInterval() const { return m_frameInterval; }
    // Below 1 is taken as 1.
    void setFrameInterval(int interval);

    // The clock time of the last frame, and the time between refreshes.
    double timestamp() const { return m_timestamp; }
    double duration() const { return 1.0 / refreshRate; }

    static constexpr double refreshRate = 60;

    explicit DisplayLink(Callback callback);

private:
    void schedule();

    Callback m_callback;
    RunLoop* m_runLoop { nullptr };
    std::shared_ptr<Timer> m_timer;
    int m_frameInterval { 1 };
    bool m_paused { false };
    bool m_valid { true };
    double m_timestamp { 0 };
};

}
