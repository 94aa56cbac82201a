#pragma once

// Shared by the fuzz targets: each is one libFuzzer program built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer (see fuzz/CMakeLists.txt).

#include "platform/core/Log.hpp"
#include "platform/core/Value.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A broken promise: says what and stops, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {})
{
    std::fprintf(stderr, "fuzz: %s\n%.*s\n", what, int(std::min<std::size_t>(detail.size(), 2000)), detail.data());
    std::abort();
}

inline void check(bool condition, const char* what, std::string_view detail = {})
{
    if (!condition)
        fail(what, detail);
}

enum class Numbers {
    // Integers and reals are distinct kinds, as in Value's own equality.
    ByKind,
    // JSON has one kind of number, so a real and an integer of the same value
    // are the same (a writer may well write 2500.0 as "2500").
    ByValue,
};

// Equal as Value's equality, except that a NaN equals a NaN: a format that
// can carry not-a-number must give it back, and Value's equality, like
// double's, never finds NaN equal to itself.
inline bool sameValue(const plat::Value& first, const plat::Value& second, Numbers numbers)
{
    std::vector<std::pair<const plat::Value*, const plat::Value*>> pending { { &first, &second } };
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->isArray() && b->isArray()) {
            if (a->count() != b->count())
                return false;
            for (std::size_t i = 0; i < a->count(); ++i)
                pending.emplace_back(&(*a)[i], &(*b)[i]);
        } else if (a->isDictionary() && b->isDictionary()) {
            const auto& left = a->asDictionary();
            const auto& right = b->asDictionary();
            if (left.size() != right.size())
                return false;
            for (const auto& [key, value] : left) {
                const plat::Value* theirs = right.find(key);
                if (!theirs)
                    return false;
                pending.emplace_back(&value, theirs);
            }
        } else if (a->isReal() && b->isReal() && std::isnan(*a->realIf()) && std::isnan(*b->realIf())) {
            continue;
        } else if (numbers == Numbers::ByValue && a->isNumber() && b->isNumber() && (a->isReal() || b->isReal())) {
            if (a->doubleValue() != b->doubleValue())
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

inline bool sameJSONValue(const plat::Value& first, const plat::Value& second)
{
    return sameValue(first, second, Numbers::ByValue);
}

// Collects (and drops) what the code under test logs about each input, so
// the fuzzer's own output stays readable.
using QuietLog = plat::LogCapture;

}
