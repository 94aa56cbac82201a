#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a caller's own variable arguments; `args` is left unread.
std::string vformat(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Free text to the system log (standard error), one line per call.
void log(std::string_view message);
template<typename... Args>
void logf(const char* fmt, Args... args)
{
    log(format(fmt, args...));
}

// While alive, log lines are collected here (and not printed), so tests can
// check what was logged. Captures nest; the innermost one receives lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;

private:
    LogCapture* m_previous { nullptr };
    std::vector<std::string> m_lines;
    friend void log(std::string_view);
};

}
