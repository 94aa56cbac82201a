/*
 * Formats integers and doubles as locale-grouped decimal text through an ICU NumberFormat that is
 * built lazily on first use and rebuilt after setLocale.
 */
#include "platform/core/NumberFormatter.hpp"

#include "platform/core/IcuSupport.hpp"
#include "platform/core/Locale.hpp"

#include <unicode/numfmt.h>

namespace plat {

struct NumberFormatter::Impl {
    std::unique_ptr<icu::NumberFormat> format;
};

NumberFormatter::NumberFormatter(Style style)
    : m_style(style)
{
}

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setLocale(std::string identifier)
{
    m_locale = std::move(identifier);
    // Dropping the formatter makes the next format call build one for the new identifier.
    m_impl.reset();
}

NumberFormatter::Impl& NumberFormatter::impl() const
{
    if (!m_impl) {
        m_impl = std::make_unique<Impl>();
        auto& format = m_impl->format;
        // An empty identifier reads the current locale here, at build time, not at construction.
        std::string identifier = m_locale.empty() ? Locale::currentLocaleIdentifier() : m_locale;
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(icu::Locale(identifier.c_str()), UNUM_DECIMAL, status));
        if (U_FAILURE(status) || !format) {
            // An identifier ICU cannot use at all falls back to its root rules.
            status = U_ZERO_ERROR;
            format.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), UNUM_DECIMAL, status));
        }
    }
    return *m_impl;
}

std::string NumberFormatter::stringFromNumber(std::int64_t number) const
{
    icu::UnicodeString text;
    // The int64 overload keeps integers exact, where passing them through double would round
    // values beyond 2^53.
    impl().format->format(static_cast<int64_t>(number), text);
    return icu_support::fromIcu(text);
}

std::string NumberFormatter::stringFromNumber(double number) const
{
    icu::UnicodeString text;
    impl().format->format(number, text);
    return icu_support::fromIcu(text);
}

}
