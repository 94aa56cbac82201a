/*
 * String helpers: an email check by an ICU regex compiled once and matched against the whole
 * lowercased text, HTML escaping and unescaping of a few entities, and crude tag stripping. It
 * also has thin wrappers over platform percent-encoding and MD5, and a substring test.
 */
#include "src/widgets/WkStringCategory.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Scanner.hpp"
#include "platform/core/TextEscaping.hpp"

#include <memory>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace WkCategory {

namespace {

// The pattern lists lowercase letters only, so matching ignores case only because isEmail
// lowercases the text first.
constexpr const char* kEmailPattern = R"RE((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RE";

const icu::RegexPattern* emailPattern()
{
    // Compiled once on first call, since static initialisation runs once. A failed compile stays
    // null for the process, and isEmail then always returns false.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError {};
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kEmailPattern), parseError, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    return pattern.get();
}

std::string replaceAll(const std::string& text, std::string_view target, std::string_view replacement)
{
    // An empty target would match at every position without advancing, so the text is returned as
    // is.
    if (target.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    // Matches are replaced left to right without overlapping: replacing "aa" in "aaa" with "b"
    // gives "ba".
    for (std::size_t at = text.find(target); at != std::string::npos; at = text.find(target, from)) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + target.size();
    }
    result.append(text, from);
    return result;
}

}

bool isEmail(std::string_view text)
{
    const icu::RegexPattern* pattern = emailPattern();
    if (!pattern)
        return false;
    icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    lowered.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(lowered, status));
    if (U_FAILURE(status))
        return false;
    // matches() needs the whole string to match, not just a part of it.
    bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

std::string URLEncode(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

std::string escapeHTML(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Only these four characters change; an apostrophe passes through.
    for (char c : text) {
        switch (c) {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string unescapeHTML(std::string_view text)
{
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        { "&lt;", "<" },
        { "&gt;", ">" },
        { "&quot;", "\"" },
        { "&#39;", "'" },
        { "&amp;", "&" },
        { "&hellip;", "\xE2\x80\xA6" },
    };
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        std::size_t ampersand = text.find('&');
        if (ampersand == std::string_view::npos) {
            result += text;
            break;
        }
        result += text.substr(0, ampersand);
        text.remove_prefix(ampersand);
        // A bare & or an unknown entity such as &nbsp; keeps its &, and the rest is copied as
        // plain text.
        std::string_view replacement = "&";
        std::size_t consumed = 1;
        for (const auto& [entity, character] : kEntities) {
            if (text.starts_with(entity)) {
                replacement = character;
                // Decoding is single pass, so "&amp;lt;" becomes "&lt;", not "<".
                consumed = entity.size();
                break;
            }
        }
        result += replacement;
        text.remove_prefix(consumed);
    }
    return result;
}

std::string stringByRemovingHTML(std::string_view text)
{
    std::string html(text);
    // Tags are scanned from a copy while replacements go to html, so the scanner's position never
    // shifts.
    plat::Scanner scanner { std::string(text) };
    while (!scanner.isAtEnd()) {
        scanner.scanUpToString("<");
        // Nothing read means no tag is left; replacing a stale or empty tag
        // text would only eat unrelated text.
        std::optional<std::string> tag = scanner.scanUpToString(">");
        if (!tag)
            continue;
        // Every occurrence of the scanned text plus ">" becomes a space, wherever it appears in
        // html, not only at the scanned spot.
        html = replaceAll(html, *tag + ">", " ");
    }
    return html;
}

std::string md5sum(std::string_view text)
{
    return plat::md5Hex(text);
}

bool hasString(std::string_view text, std::string_view needle)
{
    // An empty needle counts as not found, whereas string_view::find would report it at 0.
    return !needle.empty() && text.find(needle) != std::string_view::npos;
}

}
