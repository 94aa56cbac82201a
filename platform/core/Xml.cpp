#include "platform/core/Xml.hpp"

#include "platform/core/Log.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace plat {

namespace {

// libxml2 writes some messages (encoding and I/O errors, mostly) through its
// generic error channel, which prints to standard error. They come in pieces;
// each finished line goes to our log.
void __attribute__((format(printf, 2, 3))) logLibraryMessage(void*, const char* format, ...)
{
    constexpr std::size_t kLongestLine = 4096;
    thread_local std::string pending;
    va_list args;
    va_start(args, format);
    pending += vformat(format, args);
    va_end(args);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        if (end > 0)
            log("libxml2: " + pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    if (pending.size() > kLongestLine) {
        log("libxml2: " + pending.substr(0, kLongestLine));
        pending.clear();
    }
}

}

void ensureXmlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The default for threads libxml2 has not seen yet...
        xmlThrDefSetGenericErrorFunc(nullptr, logLibraryMessage);
    });
    // ...and for this one, whose settings may already exist.
    thread_local bool routed = false;
    if (!routed) {
        xmlSetGenericErrorFunc(nullptr, logLibraryMessage);
        routed = true;
    }
}

}
