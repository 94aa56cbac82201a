/*
 * Formats printf-style text and sends each log line either to standard error, prefixed and
 * filtered by a level threshold, or into the innermost live LogCapture. One mutex guards the
 * capture chain and every capture's lines. An atomic count of live captures lets logWanted decide
 * without that mutex. The threshold is read from the environment on first use and can be replaced
 * later.
 */
#include "platform/core/Log.hpp"

#include "platform/core/LogLevel.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace plat {

namespace {
std::mutex g_logMutex;
LogCapture* g_capture = nullptr;
// Read without the mutex on every call, so a debug line nobody wants costs
// no formatting.
std::atomic<int> g_captureDepth { 0 };

LogLevel thresholdFromEnvironment()
{
    // Only the exact lowercase words count; an unset or any other value gives Warning.
    const char* name = std::getenv("LENSCREST_LOG");
    const std::string_view chosen = name ? name : "";
    if (chosen == "debug")
        return LogLevel::Debug;
    if (chosen == "error")
        return LogLevel::Error;
    return LogLevel::Warning;
}

std::atomic<LogLevel>& threshold()
{
    static std::atomic<LogLevel> current { thresholdFromEnvironment() };
    return current;
}

// With the log's mutex held.
void printLine(LogLevel level, std::string_view message)
{
    // Plain log lines come in as Debug, so they print only when the threshold is Debug.
    if (level < logThreshold())
        return;
    const char* marker = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: "
                                                                                           : "";
    std::cerr << "lenscrest: " << marker << message << '\n';
}
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    return result;
}

std::string vformat(const char* fmt, va_list args)
{
    // vsnprintf consumes the va_list it reads, so measuring and writing each use their own copy
    // and args itself stays unread.
    va_list measuring;
    va_copy(measuring, args);
    int length = std::vsnprintf(nullptr, 0, fmt, measuring);
    va_end(measuring);
    std::string result;
    if (length > 0) {
        result.resize(std::size_t(length));
        va_list writing;
        va_copy(writing, args);
        // Passing size()+1 lets vsnprintf put its terminator on the string's own trailing null. A
        // length of zero or an encoding error leaves the result empty.
        std::vsnprintf(result.data(), result.size() + 1, fmt, writing);
        va_end(writing);
    }
    return result;
}

LogLevel logThreshold()
{
    return threshold().load();
}

void setLogThreshold(LogLevel level)
{
    threshold().store(level);
}

bool logWanted(LogLevel level)
{
    // Any live capture makes every level wanted, since a capture keeps lines whatever the
    // threshold.
    return g_captureDepth.load(std::memory_order_relaxed) > 0 || level >= logThreshold();
}

void log(std::string_view message)
{
    std::lock_guard lock(g_logMutex);
    if (g_capture) {
        g_capture->m_lines.emplace_back(message);
        return;
    }
    printLine(LogLevel::Debug, message);
}

void log(LogLevel level, std::string_view message)
{
    {
        std::lock_guard lock(g_logMutex);
        // The lock is released before forwarding because the plain log takes the same
        // non-recursive mutex.
        if (!g_capture) {
            printLine(level, message);
            return;
        }
    }
    // A capture takes every level's text the one way it knows.
    log(message);
}

LogCapture::LogCapture()
{
    std::lock_guard lock(g_logMutex);
    // Each capture remembers the one it replaced, so destroying captures in reverse order of
    // creation hands lines back to each outer one in turn.
    m_previous = g_capture;
    g_capture = this;
    ++g_captureDepth;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(g_logMutex);
    g_capture = m_previous;
    --g_captureDepth;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(g_logMutex);
    return m_lines;
}

bool LogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(g_logMutex);
    for (auto& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

}
