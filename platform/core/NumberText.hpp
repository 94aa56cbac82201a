#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The platform's number-text rules: leading white space is skipped, an
// optional sign is taken, digits are read until the first character that
// does not belong, and the rest is ignored. `consumed` (when given) receives
// the number of bytes read; nullopt when no digits were found.
std::optional<std::int64_t> scanInteger(std::string_view text, std::size_t* consumed = nullptr);
std::optional<double> scanDouble(std::string_view text, std::size_t* consumed = nullptr);

// Shortest text that reads back as the same double ("2.5", "0.1", "1e+100").
std::string formatDouble(double value);

}
