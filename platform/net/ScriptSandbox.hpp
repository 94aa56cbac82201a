#pragma once

#include <duktape.h>

#include <chrono>
#include <cstddef>

namespace plat {

// The bounds every duktape interpreter of ours runs within: a deadline,
// checked by the executor's interrupt hook and on every allocation (native
// work that allocates never reaches the executor's check), and a cap on the
// bytes the heap holds. A heap made here has the sandbox as its user data;
// owners that need more state derive from it and cast back.
struct ScriptSandbox {
    using Clock = std::chrono::steady_clock;

    ScriptSandbox(double seconds, std::size_t byteLimit);
    ScriptSandbox(const ScriptSandbox&) = delete;
    ScriptSandbox& operator=(const ScriptSandbox&) = delete;

    // A fresh heap bounded by this sandbox; nullptr without memory. The
    // caller destroys it before the sandbox goes.
    duk_context* createHeap();
    static ScriptSandbox& of(duk_context* context);

    bool pastDeadline();

    Clock::time_point deadline;
    std::size_t byteLimit;
    std::size_t bytesInUse { 0 };
    bool timedOut { false };
    bool refusedMemory { false };
};

}
