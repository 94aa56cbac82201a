#pragma once

#include "platform/core/Value.hpp"

#include <cstddef>
#include <string>

namespace jsontest {

// `depth` arrays inside each other, the innermost empty.
inline plat::Value nestedArrays(std::size_t depth)
{
    plat::Value value = plat::Array {};
    for (std::size_t i = 1; i < depth; ++i) {
        plat::Array outer;
        outer.push_back(std::move(value));
        value = plat::Value(std::move(outer));
    }
    return value;
}

inline std::string repeated(const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

}
