#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A normal play time: an offset in milliseconds, or "now" (offset -1).
class GdNormalPlayTime {
public:
    static std::shared_ptr<GdNormalPlayTime> normalPlayTimeWithString(std::string_view text);

    std::int64_t timeOffsetInMilliseconds() const { return m_isNow ? -1 : m_milliseconds; }
    // -1 also means "now"; any other value clears it.
    void setTimeOffsetInMilliseconds(std::int64_t milliseconds);
    bool isNow() const { return m_isNow; }
    void setIsNow(bool isNow) { m_isNow = isNow; }

    // "H:MM:SS" or "H:MM:SS.mmm"; "now".
    std::string HHMMSSString() const;
    // "S" or "S.mmm"; "now".
    std::string secondsString() const;
    // "now" in any case, else [[H:]M:]S[.fraction]; text with no leading
    // number, or numbers too large for the offset, give 0.
    void setFromString(std::string_view text);

    bool isEqual(const GdNormalPlayTime& other) const;
    std::shared_ptr<GdNormalPlayTime> copy() const { return std::make_shared<GdNormalPlayTime>(*this); }
    std::string description() const;

private:
    std::int64_t m_milliseconds { 0 };
    bool m_isNow { false };
};
