#pragma once

#include <cstddef>

namespace plat {

// A span of text counted in UTF-16 code units, as the platform counts.
struct TextRange {
    std::size_t location { 0 };
    std::size_t length { 0 };

    bool operator==(const TextRange&) const = default;
    std::size_t end() const { return location + length; }
};

}
