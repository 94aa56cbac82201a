#pragma once

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The platform's string-encoding numbers, the charset names (IANA) they go
// by in headers, and decoding bytes in one of them to UTF-8 on iconv.
class TextEncoding {
public:
    static constexpr unsigned kASCII = 1;
    static constexpr unsigned kJapaneseEUC = 3;
    static constexpr unsigned kUTF8 = 4;
    static constexpr unsigned kISOLatin1 = 5;
    static constexpr unsigned kShiftJIS = 8;
    static constexpr unsigned kISOLatin2 = 9;
    static constexpr unsigned kUnicode = 10; // UTF-16 with a byte-order mark, else big-endian
    static constexpr unsigned kWindowsCP1251 = 11;
    static constexpr unsigned kWindowsCP1252 = 12;
    static constexpr unsigned kWindowsCP1253 = 13;
    static constexpr unsigned kWindowsCP1254 = 14;
    static constexpr unsigned kWindowsCP1250 = 15;
    static constexpr unsigned kISO2022JP = 21;
    static constexpr unsigned kMacOSRoman = 30;
    static constexpr unsigned kUTF16BigEndian = 0x90000100;
    static constexpr unsigned kUTF16LittleEndian = 0x94000100;
    static constexpr unsigned kUTF32 = 0x8C000100;
    static constexpr unsigned kUTF32BigEndian = 0x98000100;
    static constexpr unsigned kUTF32LittleEndian = 0x9C000100;

    // The encoding a charset name stands for (case ignored); nullopt for a
    // name the platform does not know.
    static std::optional<unsigned> encodingForIANAName(std::string_view name);
    // The preferred charset name of an encoding; nullopt for an unknown one.
    static std::optional<std::string> ianaNameForEncoding(unsigned encoding);
    // The bytes as UTF-8 text; nullopt when they are not valid in the
    // encoding, or the encoding is unknown.
    static std::optional<std::string> decode(std::string_view bytes, unsigned encoding);
    // UTF-8 text as bytes in the encoding; nullopt when the text is not
    // valid UTF-8, cannot be written in the encoding, or the encoding is unknown.
    static std::optional<std::string> encode(std::string_view text, unsigned encoding);
};

}
