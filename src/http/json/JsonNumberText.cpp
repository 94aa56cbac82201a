/*
 * Turns doubles into text and decimal text into doubles. writeSeventeenDigits prints seventeen
 * significant digits; for doubles of moderate size it computes them exactly with 128-bit integer
 * arithmetic, and it hands every other value, including zero, subnormals, infinities and NaN, to
 * std::to_chars. writeShortest prints the shortest text that reads back as the same double.
 * readDoubleQuickly scans a number into a 64-bit significand and a decimal exponent, and
 * exactDouble succeeds only when the result needs a single rounding; a false return means no value
 * was produced.
 */
#include "src/http/json/JsonNumberText.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace JsonNumberText {

namespace {

using uint128 = unsigned __int128;

// Powers of ten from 10^0 to 10^19, the largest power of ten that fits in 64 bits.
constexpr std::uint64_t kPow10[] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
    100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
    10000000000000000000ULL };

uint128 pow10(int exponent)
{
    // Exponents above 19 multiply two table entries in 128 bits; for example, 22 gives 10^19 ×
    // 10^3.
    if (exponent <= 19)
        return kPow10[exponent];
    return uint128(kPow10[19]) * kPow10[exponent - 19];
}

// Seventeen digits of m × 2^-shift × 10^power, rounded half to even; the
// product must fit 128 bits.
std::uint64_t scaledDigits(std::uint64_t mantissa, int shift, int power)
{
    uint128 product = uint128(mantissa) * pow10(power);
    uint128 quotient = product >> shift;
    // The remainder holds the low `shift` bits that were dropped. A tie rounds to an even
    // quotient: with shift 2 and product 6, the quotient is 1 and the remainder 2 equals half, so
    // the result becomes 2.
    uint128 remainder = product - (quotient << shift);
    uint128 half = uint128(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1)))
        ++quotient;
    return std::uint64_t(quotient);
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Seventeen digits, two at a time from the right.
void writeSeventeen(char* out, std::uint64_t value)
{
    // Fills positions 15–16, then 13–14, and so on down to 1–2, leaving one digit for out[0]; the
    // value must therefore be below 10^17.
    for (int i = 15; i >= 1; i -= 2) {
        std::memcpy(out + i, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    out[0] = char('0' + value);
}

}

char* writeSeventeenDigits(char* out, double value)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    int biasedExponent = int((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    // Only normal numbers below 2^52 and from about 10^-6 up take the quick
    // way: there the exact scaled value fits 128 bits. The rest go to the
    // standard library, which is exact everywhere.
    int binaryExponent = biasedExponent - 1075;
    // A biased exponent of 0 means zero or a subnormal, and 0x7FF (infinity or NaN) makes
    // binaryExponent positive, so all of these take the library path.
    if (biasedExponent == 0 || binaryExponent >= 0 || binaryExponent < -127)
        return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 17).ptr;
    std::uint64_t mantissa = fraction | (std::uint64_t(1) << 52);
    int shift = -binaryExponent;
    // The decimal exponent of the leading digit: from the binary one, then
    // corrected by what the digits show.
    int topBit = binaryExponent + 52;
    int decimalExponent = int((topBit * 78913LL) >> 18);
    // Chosen so that a leading digit at 10^decimalExponent lands at 10^16, which gives seventeen
    // digits.
    int power = 16 - decimalExponent;
    if (power < 0 || power > 22)
        return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 17).ptr;
    std::uint64_t digits = scaledDigits(mantissa, shift, power);
    // The estimate was one too high and only sixteen digits came out, so the code retries with one
    // more power of ten, unless it is already at 22.
    if (digits < kPow10[16]) {
        if (power == 22)
            return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 17).ptr;
        --decimalExponent;
        ++power;
        digits = scaledDigits(mantissa, shift, power);
    }
    // The estimate was one too low and eighteen digits came out.
    if (digits >= kPow10[17]) {
        ++decimalExponent;
        --power;
        if (power < 0)
            return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 17).ptr;
        digits = scaledDigits(mantissa, shift, power);
        // Rounding carried into one more digit: 9.99…95 becomes 10.
        if (digits == kPow10[17]) {
            digits = kPow10[16];
            ++decimalExponent;
        }
    }
    if (digits >= kPow10[17] || digits < kPow10[16])
        return std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 17).ptr;

    char text[17];
    writeSeventeen(text, digits);
    // Trailing zeros are trimmed; for example, 0.5 yields 50000000000000000 with one significant
    // digit.
    int significant = 17;
    while (significant > 1 && text[significant - 1] == '0')
        --significant;

    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    // Uses the layout of the general format at precision 17: fixed notation for exponents from -4
    // to 16, scientific otherwise. For example, 0.5 has exponent -1 and becomes "0.5", and 1234.5
    // has exponent 3 and becomes "1234" followed by ".5".
    if (decimalExponent >= -4 && decimalExponent < 17) {
        if (decimalExponent >= 0) {
            int integerDigits = decimalExponent + 1;
            std::memcpy(p, text, std::size_t(integerDigits));
            p += integerDigits;
            if (significant > integerDigits) {
                *p++ = '.';
                std::memcpy(p, text + integerDigits, std::size_t(significant - integerDigits));
                p += significant - integerDigits;
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int zero = 0; zero < -decimalExponent - 1; ++zero)
                *p++ = '0';
            std::memcpy(p, text, std::size_t(significant));
            p += significant;
        }
        return p;
    }
    *p++ = text[0];
    if (significant > 1) {
        *p++ = '.';
        std::memcpy(p, text + 1, std::size_t(significant - 1));
        p += significant - 1;
    }
    *p++ = 'e';
    *p++ = decimalExponent < 0 ? '-' : '+';
    int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
    // The exponent always has at least two digits, so 1e-7 is written "1e-07".
    if (magnitude < 10)
        *p++ = '0';
    return std::to_chars(p, out + kMaxNumberText, magnitude).ptr;
}

char* writeShortest(char* out, double value)
{
    return std::to_chars(out, out + kMaxNumberText, value).ptr;
}

bool readDoubleQuickly(std::string_view text, double& value)
{
    std::size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        ++i;
    std::uint64_t significand = 0;
    int digits = 0;
    int exponent = 0;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (fraction)
            --exponent;
        // Leading zeros are not counted, but zeros after the point still lower the exponent:
        // "0.05" gives significand 5 and exponent -2.
        if (significand == 0 && c == '0')
            continue;
        // Twenty counted digits could overflow the 64-bit significand.
        if (++digits > 19)
            return false;
        significand = significand * 10 + unsigned(c - '0');
    }
    // Stopping before the end means the scan reached the exponent marker.
    if (i < text.size()) {
        ++i;
        bool negativeExponent = text[i] == '-';
        if (text[i] == '-' || text[i] == '+')
            ++i;
        // Exponents with more than four digits are rejected.
        if (text.size() - i > 4)
            return false;
        int written = 0;
        for (; i < text.size(); ++i)
            written = written * 10 + (text[i] - '0');
        exponent += negativeExponent ? -written : written;
    }
    return exactDouble(significand, exponent, negative, value);
}

bool exactDouble(std::uint64_t significand, long long exponent, bool negative, double& value)
{
    static constexpr double kExactPowers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
        1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    // Significands up to 2^53 and powers of ten up to 10^22 are exact in a double, so one multiply
    // or divide rounds once. For example, "1.5e3" becomes 15 × 100.
    if (significand > (std::uint64_t(1) << 53))
        return false;
    double magnitude = double(significand);
    if (significand == 0)
        magnitude = 0;
    else if (exponent >= 0 && exponent <= 22)
        magnitude *= kExactPowers[exponent];
    else if (exponent < 0 && exponent >= -22)
        magnitude /= kExactPowers[-exponent];
    else
        return false;
    // A negative zero keeps its sign and gives -0.0.
    value = negative ? -magnitude : magnitude;
    return true;
}

}
