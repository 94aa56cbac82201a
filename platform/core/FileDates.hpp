#pragma once

#include "platform/core/Date.hpp"

#include <filesystem>
#include <optional>

namespace plat {

// When the file was made: its birth time where the file system keeps one,
// else its last status change. nullopt when the file cannot be examined.
std::optional<Date> fileCreationDate(const std::filesystem::path& path);

}
