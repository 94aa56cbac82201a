#pragma once

// Conversions shared by the ICU-backed date classes (not a public header).

#include "platform/core/Date.hpp"

#include <string>
#include <string_view>

#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace plat::icu_support {

inline icu::UnicodeString toIcu(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

inline std::string fromIcu(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU counts milliseconds from 1970.
inline UDate toIcuTime(Date date) { return date.timeIntervalSince1970() * 1000.0; }
inline Date fromIcuTime(UDate millis) { return Date::fromTimeIntervalSince1970(millis / 1000.0); }

}
