#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding the end of a run of string bytes that need no special handling,
// sixteen bytes at a time where the processor allows. Readers and writers of
// both codecs stop at a quotation mark, a backslash and a control byte; some
// also at any byte from 0x80 (to check UTF-8) or at the solidus.
namespace JsonScanning {

struct Stops {
    bool nonAscii;
    bool solidus;
};

inline bool isStop(std::uint8_t c, Stops stops)
{
    return c == '"' || c == '\\' || c < 0x20 || (stops.nonAscii && c >= 0x80) || (stops.solidus && c == '/');
}

// The first byte in [p, end) that is a stop, or `end`.
template<bool NonAscii, bool Solidus = false>
inline const std::uint8_t* findStop(const std::uint8_t* p, const std::uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i solidus = _mm_set1_epi8('/');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        if constexpr (NonAscii) {
            // Signed, bytes from 0x80 are negative: below 0x20 as well.
            found = _mm_or_si128(found, _mm_cmplt_epi8(bytes, space));
        } else {
            found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_subs_epu8(bytes, highestControl), zero));
        }
        if constexpr (Solidus)
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, solidus));
        int mask = _mm_movemask_epi8(found);
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !isStop(*p, { NonAscii, Solidus }))
        ++p;
    return p;
}

// Copies bytes from `p` to `out` up to the first stop, which it returns (or
// `end`), and leaves `out` after the copy. `out` must have room for the
// bytes left plus sixteen: whole blocks are stored before they are checked.
template<bool NonAscii, bool Solidus = false>
inline const std::uint8_t* copyToStop(const std::uint8_t* p, const std::uint8_t* end, char*& out)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i solidus = _mm_set1_epi8('/');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
        if constexpr (NonAscii)
            found = _mm_or_si128(found, _mm_cmplt_epi8(bytes, space));
        else
            found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_subs_epu8(bytes, highestControl), zero));
        if constexpr (Solidus)
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, solidus));
        int mask = _mm_movemask_epi8(found);
        if (mask) {
            int run = __builtin_ctz(unsigned(mask));
            out += run;
            return p + run;
        }
        p += 16;
        out += 16;
    }
#endif
    while (p < end && !isStop(*p, { NonAscii, Solidus }))
        *out++ = char(*p++);
    return p;
}

// Copies a string shorter than sixteen bytes that needs no escape to `out`
// (room for sixteen) with one check; false, having written nothing that
// counts, otherwise. A string's characters sit in room for its capacity and
// the closing NUL: from a capacity of 15 (every short string's in-object
// buffer here) the whole sixteen-byte block may be loaded.
template<bool NonAscii, bool Solidus = false>
inline bool copyShortString(const std::string& text, char* out)
{
#if defined(__SSE2__)
    if (text.size() >= 16 || text.capacity() < 15)
        return false;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    if constexpr (NonAscii)
        found = _mm_or_si128(found, _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    else
        found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_setzero_si128()));
    if constexpr (Solidus)
        found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    unsigned mask = unsigned(_mm_movemask_epi8(found)) & ((1u << text.size()) - 1);
    if (mask)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
#else
    (void)text;
    (void)out;
    return false;
#endif
}

}
