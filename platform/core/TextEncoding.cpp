/*
 * Maps the platform's encoding numbers to charset names and iconv names through one table, and
 * converts between UTF-8 and those encodings with iconv. encodingForIANAName and
 * ianaNameForEncoding only search the table. decode and encode look up the iconv name and hand the
 * bytes to convert, which streams them through a fixed buffer and reports invalid input as
 * nullopt.
 */
#include "platform/core/TextEncoding.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace plat {

namespace {

struct Known {
    unsigned encoding;
    const char* ianaName; // preferred name first for each encoding
    const char* iconvName;
};

// Rows for one encoding are adjacent aliases that share one iconv name. Every lookup by number
// returns the first such row, so kISOLatin1 yields "iso-8859-1", and "latin1" is only ever
// accepted as input.
constexpr Known kKnown[] = {
    { TextEncoding::kASCII, "us-ascii", "ASCII" },
    { TextEncoding::kASCII, "ascii", "ASCII" },
    { TextEncoding::kJapaneseEUC, "euc-jp", "EUC-JP" },
    { TextEncoding::kUTF8, "utf-8", "UTF-8" },
    { TextEncoding::kUTF8, "utf8", "UTF-8" },
    { TextEncoding::kISOLatin1, "iso-8859-1", "ISO-8859-1" },
    { TextEncoding::kISOLatin1, "latin1", "ISO-8859-1" },
    { TextEncoding::kISOLatin1, "iso_8859-1", "ISO-8859-1" },
    { TextEncoding::kShiftJIS, "shift_jis", "SHIFT_JIS" },
    { TextEncoding::kISOLatin2, "iso-8859-2", "ISO-8859-2" },
    { TextEncoding::kUnicode, "utf-16", "UTF-16" },
    { TextEncoding::kWindowsCP1251, "windows-1251", "CP1251" },
    { TextEncoding::kWindowsCP1252, "windows-1252", "CP1252" },
    { TextEncoding::kWindowsCP1253, "windows-1253", "CP1253" },
    { TextEncoding::kWindowsCP1254, "windows-1254", "CP1254" },
    { TextEncoding::kWindowsCP1250, "windows-1250", "CP1250" },
    { TextEncoding::kISO2022JP, "iso-2022-jp", "ISO-2022-JP" },
    { TextEncoding::kMacOSRoman, "macintosh", "MACINTOSH" },
    { TextEncoding::kUTF16BigEndian, "utf-16be", "UTF-16BE" },
    { TextEncoding::kUTF16LittleEndian, "utf-16le", "UTF-16LE" },
    { TextEncoding::kUTF32, "utf-32", "UTF-32" },
    { TextEncoding::kUTF32BigEndian, "utf-32be", "UTF-32BE" },
    { TextEncoding::kUTF32LittleEndian, "utf-32le", "UTF-32LE" },
};

std::string lowercased(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which the C library does not accept.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

}

std::optional<unsigned> TextEncoding::encodingForIANAName(std::string_view name)
{
    // Names are lowercased and compared against lowercase rows, so "UTF-8" and "utf-8" both give
    // kUTF8, while "utf_8" matches nothing.
    std::string wanted = lowercased(name);
    for (auto& known : kKnown) {
        if (wanted == known.ianaName)
            return known.encoding;
    }
    return std::nullopt;
}

std::optional<std::string> TextEncoding::ianaNameForEncoding(unsigned encoding)
{
    for (auto& known : kKnown) {
        if (known.encoding == encoding)
            return std::string(known.ianaName);
    }
    return std::nullopt;
}

namespace {

const Known* knownEncoding(unsigned encoding)
{
    for (auto& known : kKnown) {
        if (known.encoding == encoding)
            return &known;
    }
    return nullptr;
}

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to);

}

std::optional<std::string> TextEncoding::decode(std::string_view bytes, unsigned encoding)
{
    const Known* found = knownEncoding(encoding);
    if (!found)
        return std::nullopt;
    return convert(bytes, found->iconvName, "UTF-8");
}

std::optional<std::string> TextEncoding::encode(std::string_view text, unsigned encoding)
{
    const Known* found = knownEncoding(encoding);
    if (!found)
        return std::nullopt;
    return convert(text, "UTF-8", found->iconvName);
}

namespace {

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to)
{
    // iconv_open takes the target first and the source second; a pair iconv cannot handle gives
    // nullopt here.
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1))
        return std::nullopt;
    std::string output;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool ok = true;
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        // When no input is left, a null input pointer asks iconv to write any closing shift
        // sequence of the target encoding instead of converting more bytes.
        std::size_t result = iconv(converter, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
        // Whatever iconv wrote is kept before the result is examined, so output from a call that
        // stopped at a full buffer is not lost.
        output.append(buffer, sizeof buffer - outLeft);
        if (result != std::size_t(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        // E2BIG only means the 4096-byte buffer filled. The next pass starts a fresh buffer, and
        // iconv resumes where the input pointer stopped.
        if (errno == E2BIG)
            continue;
        ok = false; // EILSEQ or EINVAL: not valid in this encoding
        break;
    }
    // The converter is closed on both the success and the failure path before returning.
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    return output;
}

}

}
