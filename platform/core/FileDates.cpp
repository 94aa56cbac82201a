/*
 * Reads a file's birth time through statx, falling back to the status-change time when the file
 * system does not report one.
 */
#include "platform/core/FileDates.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace plat {

std::optional<Date> fileCreationDate(const std::filesystem::path& path)
{
    struct statx info { };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &info) != 0)
        return std::nullopt;
    const auto& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    return Date::fromTimeIntervalSince1970(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

}
