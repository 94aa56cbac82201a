/*
 * Fills a 32-bit value from getrandom. It loops because a call may return fewer bytes than asked
 * or be interrupted by a signal (EINTR is retried). Any other failure throws FatalError.
 */
#include "platform/core/SecureRandom.hpp"

#include "platform/core/Exception.hpp"

#include <cerrno>
#include <sys/random.h>

namespace plat {

std::uint32_t secureRandom32()
{
    std::uint32_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t count = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FatalError("getrandom failed");
        }
        filled += std::size_t(count);
    }
    return value;
}

}
