/*
 * Parses leading integers and decimals from text in the lenient way the header describes, and
 * prints doubles in their shortest round-trip form. Integers saturate at the int64 limits rather
 * than failing. Doubles are delimited by hand, then converted with from_chars, and out-of-range
 * results are mapped to infinity or zero.
 */
#include "platform/core/NumberText.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace plat {

namespace {
std::size_t skipSpaces(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}
}

std::optional<std::int64_t> scanInteger(std::string_view text, std::size_t* consumed)
{
    // Example: "  -12abc" gives -12 with consumed 5 (two spaces, the sign and two digits).
    std::size_t i = skipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digitsStart = i;
    // Saturate on overflow as the platform does rather than wrapping.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        unsigned digit = unsigned(text[i] - '0');
        // The test is magnitude*10+digit > UINT64_MAX, rearranged so it cannot itself overflow.
        // Once overflow is set, later digits are still read but not added.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
        ++i;
    }
    // A sign without digits is not a number, and consumed is left untouched.
    if (i == digitsStart)
        return std::nullopt;
    if (consumed)
        *consumed = i;
    constexpr auto maxPositive = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive + 1)
            return std::numeric_limits<std::int64_t>::min();
        // 2^63 fits only as a negative int64, so "-9223372036854775808" is returned as min
        // directly rather than by negating.
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    }
    if (overflow || magnitude > maxPositive)
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(magnitude);
}

std::optional<double> scanDouble(std::string_view text, std::size_t* consumed)
{
    std::size_t start = skipSpaces(text);
    std::size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissaStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    std::size_t mantissaLength = i - mantissaStart;
    // Accepts "5", "5." and ".5"; a lone "." or a bare sign is rejected.
    if (mantissaLength == 0 || (mantissaLength == 1 && text[mantissaStart] == '.'))
        return std::nullopt;
    // An exponent is taken only when a digit follows the e and its sign: "2e+x" reads as 2 with
    // consumed 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e])))
                ++e;
            i = e;
        }
    }
    std::string_view number = text.substr(start, i - start);
    // from_chars accepts a leading minus but not a plus.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched on range errors; give the limit.
        bool negative = !number.empty() && number.front() == '-';
        // A range error counts as underflow when the text holds "e-", giving a zero with the
        // number's sign. Otherwise it counts as overflow, giving a signed infinity.
        bool tiny = number.find_first_of("eE") != std::string_view::npos
            && number.find("e-") != std::string_view::npos;
        value = tiny ? (negative ? -0.0 : 0.0)
                     : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (consumed)
        *consumed = i;
    return value;
}

std::string formatDouble(double value)
{
    // NaN and infinities get fixed spellings. 64 bytes holds the shortest form of any finite
    // double.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}
