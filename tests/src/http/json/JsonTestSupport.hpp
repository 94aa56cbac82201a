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

// Takes a deep value apart one level at a time: the value's own recursive
// destructor would need a stack frame per level.
inline void dismantle(plat::Value value)
{
    while (true) {
        plat::Value inner;
        if (auto* array = value.arrayIf(); array && !array->empty())
            inner = std::move(array->front());
        else if (auto* dictionary = value.dictionaryIf(); dictionary && !dictionary->empty())
            inner = std::move(*dictionary->find(dictionary->begin()->first));
        else
            return;
        value = std::move(inner);
    }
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
