#pragma once

#include "platform/core/Value.hpp"

#include <map>
#include <optional>
#include <string>

namespace plat {

// A localisation table: lines of `"key" = "value";` with C and C++
// comments, in UTF-8 or in UTF-16 with a byte-order mark. Escapes \" \\ \n
// \t \r and \Uxxxx are understood; keys and values may also be bare words.
namespace StringsTable {

using Entries = std::map<std::string, std::string, std::less<>>;

// nullopt when the text breaks the format anywhere.
std::optional<Entries> parse(const Data& bytes);

}

}
