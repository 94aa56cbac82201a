#pragma once

#include <duktape.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// The bounds every duktape interpreter of ours runs within: a deadline,
// checked by the executor's interrupt hook and on every allocation (native
// work that allocates never reaches the executor's check), and a cap on the
// bytes the heap holds. A heap made here has the sandbox as its user data;
// owners that need more state derive from it and cast back.
//
// Those checks alone do not hold a hostile script to its limit: near the cap
// duktape collects garbage again before every failed allocation, and a
// script that catches its time-out at every level makes it unwind through
// such failures level by level (a million-object chain or a catch-and-restart
// loop ran for minutes against one second). So evaluations run through
// runIsolated: in a child process forked for the purpose, killed when it has
// used the limit plus a quarter (at least 50 ms more).
//
// The limit is processor time, the script's own work: on a busy machine a
// script that needs half a second still gets it, however long the machine
// makes it wait (and in a sanitized build, which runs it several times
// slower, the limit stretches as much: see processorSeconds). Waiting is bounded too, by four times the limit in real
// time (name look-ups give up there; the child is killed at four times the
// kill deadline from its start, or at twice that if it never starts).
struct ScriptSandbox {
    using Clock = std::chrono::steady_clock;

    ScriptSandbox(double seconds, std::size_t byteLimit);
    ScriptSandbox(const ScriptSandbox&) = delete;
    ScriptSandbox& operator=(const ScriptSandbox&) = delete;

    // A fresh heap bounded by this sandbox; nullptr without memory. The
    // caller destroys it before the sandbox goes.
    duk_context* createHeap();
    static ScriptSandbox& of(duk_context* context);

    // True once the script has used its processor time, or waited past the
    // real-time deadline.
    bool pastDeadline();

    enum class IsolatedEnding {
        Finished, // the child returned from its work
        Killed,   // it was still running at the kill deadline
        Failed,   // it could not be started, or it died on its own
    };
    // Sends one message from the child to the parent's `onMessage`.
    using SendToParent = std::function<void(std::string_view message)>;
    // Runs `work` in a child process forked from this one and waits for it
    // at most the kill deadline of `seconds` (see above); run once more if
    // the child said nothing and did almost no work by then, as it never got
    // to run (stuck or starved). The parent gets
    // the child's messages in order, also those sent before a kill. The
    // child ends with _exit: nothing of the parent is run or flushed there,
    // and it must not log (the parent's log may be held by another thread).
    static IsolatedEnding runIsolated(double seconds, const std::function<void(const SendToParent&)>& work,
        const std::function<void(std::string_view message)>& onMessage);
    static double killDeadline(double seconds);
    // How many times its limit a script may take in real time.
    static constexpr int kRealTimeFactor = 4;
    // The processor time a limit of `seconds` allows in this build. The
    // sanitizers make the same script several times slower, so its limit is
    // stretched as much there: the same work passes in every build.
    static double processorSeconds(double seconds);

    // The real-time deadline, for waits (a name look-up gives up there).
    Clock::time_point deadline;
    std::chrono::nanoseconds processorTimeLimit;
    std::chrono::nanoseconds processorTimeAtStart;
    Clock::time_point lastProcessorTimeCheck;
    std::size_t byteLimit;
    std::size_t bytesInUse { 0 };
    bool timedOut { false };
    bool refusedMemory { false };

private:
    // One child's run: how it ended, whether it sent a message of its work,
    // and the processor time it had used when it was killed.
    struct IsolatedRun {
        IsolatedEnding ending { IsolatedEnding::Failed };
        bool heardFromWork { false };
        Clock::duration processorTimeUsed {};
        // Of a killed child: whether it said it had started, and what the
        // kernel showed of it just before (its state and where it waited).
        bool started { false };
        std::string stateWhenKilled;
    };
    static IsolatedRun runInChild(double seconds, const std::function<void(const SendToParent&)>& work,
        const std::function<void(std::string_view message)>& onMessage);
};

}
