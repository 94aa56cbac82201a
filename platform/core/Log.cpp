#include "platform/core/Log.hpp"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace plat {

namespace {
std::mutex g_logMutex;
LogCapture* g_capture = nullptr;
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
    va_list measuring;
    va_copy(measuring, args);
    int length = std::vsnprintf(nullptr, 0, fmt, measuring);
    va_end(measuring);
    std::string result;
    if (length > 0) {
        result.resize(std::size_t(length));
        va_list writing;
        va_copy(writing, args);
        std::vsnprintf(result.data(), result.size() + 1, fmt, writing);
        va_end(writing);
    }
    return result;
}

void log(std::string_view message)
{
    std::lock_guard lock(g_logMutex);
    if (g_capture) {
        g_capture->m_lines.emplace_back(message);
        return;
    }
    std::cerr << "lenscrest: " << message << '\n';
}

LogCapture::LogCapture()
{
    std::lock_guard lock(g_logMutex);
    m_previous = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(g_logMutex);
    g_capture = m_previous;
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
