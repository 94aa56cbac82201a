#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// Numbers as text for people, on ICU. Only the decimal style is offered:
// digits grouped with the locale's separators ("1,234" in en_US, "1.234" in
// de_DE). Not shared between threads.
class NumberFormatter {
public:
    enum class Style {
        Decimal
    };

    explicit NumberFormatter(Style style = Style::Decimal);
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    Style numberStyle() const { return m_style; }
    // An ICU locale identifier such as "de_DE"; empty (the default) means the
    // user's current locale, read when the formatter is first used.
    const std::string& localeIdentifier() const { return m_locale; }
    void setLocale(std::string identifier);

    std::string stringFromNumber(std::int64_t number) const;
    std::string stringFromNumber(double number) const;

private:
    struct Impl;
    Impl& impl() const;

    Style m_style;
    std::string m_locale;
    mutable std::unique_ptr<Impl> m_impl;
};

}
