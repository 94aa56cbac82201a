#include "platform/net/ScriptSandbox.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat {

namespace {

// Each block carries its size ahead of it, so the cap can be kept.
constexpr std::size_t kHeader = alignof(std::max_align_t);

ScriptSandbox& sandboxOf(void* udata)
{
    return *static_cast<ScriptSandbox*>(udata);
}

void* allocate(void* udata, duk_size_t size)
{
    auto& sandbox = sandboxOf(udata);
    if (size == 0)
        return nullptr;
    if (sandbox.pastDeadline())
        return nullptr;
    if (size > sandbox.byteLimit - sandbox.bytesInUse) {
        sandbox.refusedMemory = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    sandbox.bytesInUse += size;
    return block + kHeader;
}

void release(void* udata, void* pointer)
{
    if (!pointer)
        return;
    auto& sandbox = sandboxOf(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    sandbox.bytesInUse -= size;
    std::free(block);
}

void* reallocate(void* udata, void* pointer, duk_size_t size)
{
    if (!pointer)
        return allocate(udata, size);
    if (size == 0) {
        release(udata, pointer);
        return nullptr;
    }
    auto& sandbox = sandboxOf(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t oldSize;
    std::memcpy(&oldSize, block, sizeof oldSize);
    if (size > oldSize && sandbox.pastDeadline())
        return nullptr;
    if (size > oldSize && size - oldSize > sandbox.byteLimit - sandbox.bytesInUse) {
        sandbox.refusedMemory = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, kHeader + size));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    sandbox.bytesInUse = sandbox.bytesInUse - oldSize + size;
    return grown + kHeader;
}

std::chrono::nanoseconds threadProcessorTime()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Only reached for an error outside every protected call, which our
// evaluations never make.
void fatal(void*, const char* message)
{
    logWarningf("duktape: fatal script engine error: %s", message ? message : "");
    std::abort();
}

}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr double kBuildSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kBuildSlowdown = 4;
#else
constexpr double kBuildSlowdown = 1;
#endif
#else
constexpr double kBuildSlowdown = 1;
#endif

}

double ScriptSandbox::processorSeconds(double seconds)
{
    return seconds * kBuildSlowdown;
}

ScriptSandbox::ScriptSandbox(double limit, std::size_t bytes)
    : deadline(Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kRealTimeFactor * processorSeconds(limit))))
    , processorTimeLimit(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(processorSeconds(limit))))
    , processorTimeAtStart(threadProcessorTime())
    , lastProcessorTimeCheck(Clock::now())
    , byteLimit(bytes)
{
}

duk_context* ScriptSandbox::createHeap()
{
    return duk_create_heap(allocate, reallocate, release, this, fatal);
}

ScriptSandbox& ScriptSandbox::of(duk_context* context)
{
    duk_memory_functions functions;
    duk_get_memory_functions(context, &functions);
    return sandboxOf(functions.udata);
}

double ScriptSandbox::killDeadline(double limit)
{
    const double seconds = processorSeconds(limit);
    return seconds + std::max(seconds / 4, 0.05);
}

namespace {

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= std::size_t(written);
    }
    return true;
}

// A process's scheduling state and the kernel function it sleeps in, as
// /proc shows them: tells a starved child (R) from one stuck on a lock
// (S in a futex wait) when one has to be killed.
std::string kernelViewOf(pid_t process)
{
    auto readFile = [](const std::string& path) {
        std::string text;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;
        char buffer[512];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.assign(buffer, std::size_t(got));
        ::close(fd);
        return text;
    };
    const std::string folder = "/proc/" + std::to_string(process) + "/";
    std::string stat = readFile(folder + "stat");
    // The state follows the command's closing parenthesis.
    auto close = stat.rfind(')');
    std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
    std::string waitingIn = readFile(folder + "wchan");
    while (!waitingIn.empty() && std::isspace(static_cast<unsigned char>(waitingIn.back())))
        waitingIn.pop_back();
    return "state " + state + ", waiting in " + (waitingIn.empty() || waitingIn == "0" ? std::string("nothing") : waitingIn);
}

}

ScriptSandbox::IsolatedEnding ScriptSandbox::runIsolated(double seconds,
    const std::function<void(const SendToParent&)>& work, const std::function<void(std::string_view)>& onMessage)
{
    IsolatedRun run = runInChild(seconds, work, onMessage);
    // A child that said nothing and used almost none of its processor time
    // before the real-time deadline did not get to run: it was stuck (a
    // lock another thread held at the fork) or starved. Nothing of it
    // reached the parent, so running it again cannot repeat a change.
    const auto stalled = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(killDeadline(seconds) / 10));
    if (run.ending == IsolatedEnding::Killed && !run.heardFromWork && run.processorTimeUsed < stalled) {
        logWarningf("ScriptSandbox: a script's process made no progress before its deadline (%s, %s); running it again",
            run.started ? "started" : "never started", run.stateWhenKilled.c_str());
        run = runInChild(seconds, work, onMessage);
    }
    return run.ending;
}

ScriptSandbox::IsolatedRun ScriptSandbox::runInChild(double seconds,
    const std::function<void(const SendToParent&)>& work, const std::function<void(std::string_view)>& onMessage)
{
    IsolatedRun run;
    const auto allowed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(killDeadline(seconds)));
    const auto allowedRealTime = kRealTimeFactor * allowed;
    // Real time runs from the child's first word; a child that is slow to be
    // scheduled at all gets the same time again to say it has started.
    bool started = false;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    // The fork waits for locks other threads may hold (the allocator's,
    // stdio's): its time is not the child's, so the clock starts after it.
    const auto forkCalled = Clock::now();
    pid_t child = ::fork();
    const auto forkReturned = Clock::now();
    auto killAt = forkReturned + 2 * allowedRealTime;
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return run;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        int out = pipeEnds[1];
        // Each message: its length (host order, the parent is this binary) and its bytes.
        auto send = [out](std::string_view message) {
            std::uint64_t length = message.size();
            if (!writeAll(out, &length, sizeof length) || !writeAll(out, message.data(), message.size()))
                ::_exit(3);
        };
        send({}); // started
        work(send);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    int in = pipeEnds[0];
    std::string received;
    std::size_t consumed = 0;
    // Reads what is there within `waitMs`; false at the end of the stream.
    auto readSome = [&](int waitMs) {
        pollfd watch { in, POLLIN, 0 };
        int ready = ::poll(&watch, 1, waitMs);
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return waitMs > 0;
        char buffer[65536];
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0)
            return errno == EINTR;
        if (got == 0)
            return false;
        received.append(buffer, std::size_t(got));
        // Hand over every complete message now, so a long run does not pile up.
        for (;;) {
            std::uint64_t length;
            if (received.size() - consumed < sizeof length)
                break;
            std::memcpy(&length, received.data() + consumed, sizeof length);
            if (received.size() - consumed - sizeof length < length)
                break;
            if (!started) {
                started = true;
                killAt = Clock::now() + allowedRealTime;
            } else {
                run.heardFromWork = true;
                onMessage(std::string_view(received).substr(consumed + sizeof length, std::size_t(length)));
            }
            consumed += sizeof length + std::size_t(length);
        }
        received.erase(0, consumed);
        consumed = 0;
        return true;
    };
    // The child's processor time; once it has ended and been reaped the
    // clock is gone, and the pipe's end says so.
    clockid_t childClock {};
    const bool haveChildClock = clock_getcpuclockid(child, &childClock) == 0;
    auto processorTimeUsed = [&]() -> Clock::duration {
        timespec used {};
        if (!haveChildClock || clock_gettime(childClock, &used) != 0)
            return {};
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec));
    };
    bool reachedEnd = false;
    for (;;) {
        auto realTimeLeft = killAt - Clock::now();
        auto processorTimeLeft = allowed - processorTimeUsed();
        // One thread cannot use processor time faster than real time passes.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(realTimeLeft, processorTimeLeft)).count();
        if (left <= 0)
            break;
        if (!readSome(int(std::min<long long>(left, 1000)))) {
            reachedEnd = true;
            break;
        }
    }
    if (!reachedEnd) {
        run.processorTimeUsed = processorTimeUsed();
        run.started = started;
        run.stateWhenKilled = kernelViewOf(child) + ", forked in "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(forkReturned - forkCalled).count()) + " ms";
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // What the child wrote before it ended (another child forked meanwhile
    // may hold the pipe open, so the end of the stream is not waited for).
    if (!reachedEnd) {
        while (readSome(0)) { }
    }
    ::close(in);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && !reachedEnd)
        run.ending = IsolatedEnding::Killed;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.ending = IsolatedEnding::Finished;
    return run;
}

bool ScriptSandbox::pastDeadline()
{
    if (timedOut)
        return true;
    // Called on every allocation: the processor clock is a system call, so
    // it is read at most once a millisecond of real time.
    auto now = Clock::now();
    if (now >= deadline)
        return timedOut = true;
    if (now - lastProcessorTimeCheck < std::chrono::milliseconds(1))
        return false;
    lastProcessorTimeCheck = now;
    return timedOut = threadProcessorTime() - processorTimeAtStart >= processorTimeLimit;
}

}

// Called by duktape's executor every few thousand instructions, with the
// heap's user data: always a sandbox.
extern "C" int lenscrest_duktape_exec_timeout_check(void* udata)
{
    if (!udata)
        return 0;
    return plat::sandboxOf(udata).pastDeadline() ? 1 : 0;
}
