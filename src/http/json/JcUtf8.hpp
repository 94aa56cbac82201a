#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace JcUtf8 {

enum class Status {
    Valid,
    IllFormed,
    Truncated
};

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
inline Sequence decode(const std::uint8_t* bytes, const std::uint8_t* end)
{
    std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return { Status::Valid, lead, 1 };
    std::size_t length;
    char32_t codePoint;
    std::uint8_t secondMin = 0x80, secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondMin = 0xA0;
        else if (lead == 0xED)
            secondMax = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondMin = 0x90;
        else if (lead == 0xF4)
            secondMax = 0x8F;
    } else {
        return { Status::IllFormed, 0, 1 };
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (bytes + i >= end)
            return { Status::Truncated, 0, i };
        std::uint8_t byte = bytes[i];
        std::uint8_t low = i == 1 ? secondMin : 0x80;
        std::uint8_t high = i == 1 ? secondMax : 0xBF;
        if (byte < low || byte > high)
            return { Status::IllFormed, 0, i };
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    bool nonCharacter = (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (surrogate || codePoint > 0x10FFFF)
        return { Status::IllFormed, 0, length };
    if (nonCharacter)
        return { Status::IllFormed, codePoint, length, true };
    return { Status::Valid, codePoint, length };
}

void append(std::string& out, char32_t codePoint);

}
