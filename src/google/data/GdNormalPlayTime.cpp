/*
 * Parses and formats the values held by GdNormalPlayTime, which are a millisecond offset plus a
 * "now" flag. setFromString accepts "now" in any case, or [[H:]M:]S[.fraction], read with a small
 * scanner over the original text. Each colon-separated part is folded into seconds with overflow
 * checks, and the total is then scaled to milliseconds; any overflow leaves the offset at 0.
 * HHMMSSString and secondsString turn the offset back into text, and both give "now" when the flag
 * is set.
 */
#include "src/google/data/GdNormalPlayTime.hpp"

#include "platform/core/Log.hpp"

#include <cctype>
#include <limits>
#include <optional>
#include <strings.h>

namespace {

// Reads leading white space then an optionally signed decimal integer, as a
// scanner does; none when no digit follows or the number does not fit.
class PlayTimeScanner {
public:
    // Holds only a view, so the text must outlive the scanner.
    explicit PlayTimeScanner(std::string_view text)
        : m_text(text)
    {
    }

    bool scanCharacter(char wanted)
    {
        skipSpace();
        if (m_position < m_text.size() && m_text[m_position] == wanted) {
            ++m_position;
            return true;
        }
        return false;
    }

    // Also reports how many digits were read.
    std::optional<std::int64_t> scanInteger(bool& overflow, std::size_t* digitCount = nullptr)
    {
        skipSpace();
        std::size_t start = m_position;
        bool negative = false;
        if (m_position < m_text.size() && (m_text[m_position] == '-' || m_text[m_position] == '+'))
            negative = m_text[m_position++] == '-';
        std::size_t digitsStart = m_position;
        std::int64_t value = 0;
        while (m_position < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_position]))) {
            int digit = m_text[m_position++] - '0';
            // Accepts the digit only while value*10+digit stays within int64; dividing first keeps
            // the test itself from overflowing.
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
        }
        // With no digits it rewinds past any sign and space it consumed, so a lone "-" is left in
        // place and none is returned.
        if (m_position == digitsStart) {
            m_position = start;
            return std::nullopt;
        }
        if (digitCount)
            *digitCount = m_position - digitsStart;
        // Value never exceeds the int64 maximum, so negating it cannot overflow.
        return negative ? -value : value;
    }

    std::size_t position() const { return m_position; }
    void setPosition(std::size_t position) { m_position = position; }

private:
    void skipSpace()
    {
        while (m_position < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_position])))
            ++m_position;
    }

    std::string_view m_text;
    std::size_t m_position { 0 };
};

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Computes value*factor+addend and returns false on overflow in either step; on failure value
// holds a wrapped intermediate, so callers discard it.
bool multiplyAdd(std::int64_t& value, std::int64_t factor, std::int64_t addend)
{
    return !__builtin_mul_overflow(value, factor, &value) && !__builtin_add_overflow(value, addend, &value);
}

}

std::shared_ptr<GdNormalPlayTime> GdNormalPlayTime::normalPlayTimeWithString(std::string_view text)
{
    auto time = std::make_shared<GdNormalPlayTime>();
    time->setFromString(text);
    return time;
}

void GdNormalPlayTime::setTimeOffsetInMilliseconds(std::int64_t milliseconds)
{
    m_milliseconds = milliseconds;
    m_isNow = milliseconds == -1;
}

void GdNormalPlayTime::setFromString(std::string_view text)
{
    std::string_view bare = trimmed(text);
    // "now" is matched on the trimmed text, so " NOW " gives the now flag with offset -1.
    if (bare.size() == 3 && strncasecmp(bare.data(), "now", 3) == 0) {
        m_isNow = true;
        m_milliseconds = -1;
        return;
    }
    m_isNow = false;
    m_milliseconds = 0;

    bool overflow = false;
    // The untrimmed text is scanned because the scanner skips leading space itself, and the
    // fraction code below indexes this same text.
    PlayTimeScanner scanner(text);
    auto first = scanner.scanInteger(overflow);
    if (!first)
        return;
    std::int64_t seconds = *first;
    // At most two colon parts are folded in, and they are not range-checked. "1:02:03" gives
    // 1*60+2=62, then 62*60+3=3723 seconds; "1:75" gives 135.
    for (int part = 0; part < 2; ++part) {
        std::size_t mark = scanner.position();
        if (!scanner.scanCharacter(':'))
            break;
        auto next = scanner.scanInteger(overflow);
        // A colon with no number after it is put back, and parsing moves on to the fraction check.
        if (!next) {
            scanner.setPosition(mark);
            break;
        }
        if (!multiplyAdd(seconds, 60, *next))
            overflow = true;
    }

    std::int64_t fraction = 0;
    std::size_t mark = scanner.position();
    // The fraction digits must directly follow the point, with no space between. ".5" gives 500,
    // ".05" gives 50, and ".1234" is cut to 123.
    if (scanner.scanCharacter('.')) {
        // The digits straight after the point, truncated to milliseconds.
        std::size_t afterPoint = scanner.position();
        std::size_t digits = 0;
        if (afterPoint < text.size() && std::isdigit(static_cast<unsigned char>(text[afterPoint]))) {
            std::size_t end = afterPoint;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            digits = end - afterPoint;
            std::string_view fractionText = text.substr(afterPoint, std::min<std::size_t>(digits, 3));
            for (char digit : fractionText)
                fraction = fraction * 10 + (digit - '0');
            for (std::size_t i = fractionText.size(); i < 3; ++i)
                fraction *= 10;
        } else {
            scanner.setPosition(mark);
        }
    }

    std::int64_t milliseconds = seconds;
    // The fraction takes the sign of the seconds: "-1.5" gives -1*1000-500 = -1500.
    if (overflow || !multiplyAdd(milliseconds, 1000, seconds < 0 ? -fraction : fraction)) {
        // Overflow anywhere, in the scanner or in the folding, leaves an offset of 0 rather than a
        // partial value, and the now flag stays clear.
        m_milliseconds = 0;
        return;
    }
    m_milliseconds = milliseconds;
}

std::string GdNormalPlayTime::HHMMSSString() const
{
    if (m_isNow)
        return "now";
    // Hours are not wrapped at 24. For example, 3723500 gives 3723 seconds and 500 ms, which is
    // "1:02:03.500".
    std::int64_t seconds = m_milliseconds / 1000;
    std::int64_t fraction = m_milliseconds % 1000;
    long hours = long(seconds / 3600);
    long minutes = long((seconds / 60) % 60);
    long secs = long(seconds % 60);
    // A whole number of seconds is written without a fraction, e.g. 3723000 gives "1:02:03".
    if (fraction <= 0)
        return plat::format("%ld:%02ld:%02ld", hours, minutes, secs);
    return plat::format("%ld:%02ld:%02ld.%03ld", hours, minutes, secs, long(fraction));
}

std::string GdNormalPlayTime::secondsString() const
{
    if (m_isNow)
        return "now";
    // 1500 gives "1.500" and -1500 gives "-1.500", because the fraction's sign is dropped and the
    // seconds keep theirs.
    std::int64_t seconds = m_milliseconds / 1000;
    std::int64_t fraction = m_milliseconds % 1000;
    if (fraction == 0)
        return plat::format("%lld", static_cast<long long>(seconds));
    return plat::format("%lld.%03lld", static_cast<long long>(seconds), static_cast<long long>(fraction < 0 ? -fraction : fraction));
}

bool GdNormalPlayTime::isEqual(const GdNormalPlayTime& other) const
{
    // Two now values are equal whatever milliseconds they hold, since setIsNow leaves
    // m_milliseconds untouched.
    if (m_isNow)
        return other.m_isNow;
    return !other.m_isNow && m_milliseconds == other.m_milliseconds;
}

std::string GdNormalPlayTime::description() const
{
    return plat::format("GdNormalPlayTime %p: {%s}", static_cast<const void*>(this), HHMMSSString().c_str());
}
