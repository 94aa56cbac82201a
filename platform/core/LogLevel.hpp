#pragma once

#include "platform/core/Log.hpp"

namespace plat {

// How much a log line matters. Plain `log` and `logf` lines are Debug: the
// program's running commentary, for a developer. Warning: something failed
// and the program worked around it. Error: something failed that a person
// should see. Neither of the last two carries secrets (tokens, client ids).
enum class LogLevel {
    Debug,
    Warning,
    Error
};

// The least level printed: Warning, unless $LENSCREST_LOG is "debug" or
// "error" (read at the first line), or a command line chose otherwise.
LogLevel logThreshold();
void setLogThreshold(LogLevel threshold);
// Whether a line at `level` goes anywhere (printed or captured), so that a
// caller skips formatting one that would not.
bool logWanted(LogLevel level);

// One line at `level`; printed with its level's name ("warning: ",
// "error: "). A LogCapture collects its text like any other line.
void log(LogLevel level, std::string_view message);
inline void logWarning(std::string_view message) { log(LogLevel::Warning, message); }
inline void logError(std::string_view message) { log(LogLevel::Error, message); }

template<typename... Args>
void logf(LogLevel level, const char* fmt, Args... args)
{
    if (logWanted(level))
        log(level, format(fmt, args...));
}
template<typename... Args>
void logWarningf(const char* fmt, Args... args)
{
    logf(LogLevel::Warning, fmt, args...);
}
template<typename... Args>
void logErrorf(const char* fmt, Args... args)
{
    logf(LogLevel::Error, fmt, args...);
}

}
