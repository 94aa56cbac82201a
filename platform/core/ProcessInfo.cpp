/*
 * Gives the short program name from program_invocation_short_name and the id from getpid.
 */
#include "platform/core/ProcessInfo.hpp"

#include <cerrno>
#include <unistd.h>

namespace plat {

std::string processName()
{
    return program_invocation_short_name;
}

int processIdentifier()
{
    return static_cast<int>(::getpid());
}

}
