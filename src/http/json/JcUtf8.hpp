#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace JcUtf8 {

enum class Status { Valid, IllFormed, Truncated };

struct Sequence {
    Status status { Status::Valid };
    char32_t codePoint { 0 };
    // Bytes the sequence covers; for an ill-formed one, the bytes up to the
    // first that cannot belong (at least 1), so a replacement can skip them.
    std::size_t length { 1 };
    // Well-formed but a non-character: ill-formed for the reader, which
    // refuses them, yet text the writer may carry.
    bool nonCharacter { false };
};

// Reads the UTF-8 sequence at `bytes`. Strict: overlongs, surrogates, the
// non-characters U+FDD0..U+FDEF and U+xxFFFE/U+xxFFFF, and anything above
// U+10FFFF are ill-formed. Truncated means the input ends inside a sequence
// whose bytes so far were valid.
Sequence decode(const std::uint8_t* bytes, const std::uint8_t* end);

void append(std::string& out, char32_t codePoint);

}
