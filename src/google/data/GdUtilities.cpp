/*
 * Implements GdUtilities. It strips control characters, parses numbers that may be INF, wraps the
 * platform's percent escaping, splits key=value reply text into a map and compares dotted
 * versions. One control filter is built on first use and shared by all calls.
 */
#include "src/google/data/GdUtilities.hpp"

#include "platform/core/CharacterSet.hpp"
#include "platform/core/NumberText.hpp"
#include "platform/core/Scanner.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/Utf16.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <strings.h>

namespace {

// Control and format characters that are not white space or line ends, plus
// vertical tab and form feed (which the platform counts as line ends).
class ControlFilter {
public:
    bool removes(char32_t c) const
    {
        // Vertical tab and form feed are tested first because the kept set contains them. Any
        // other character in the kept set survives even if it is a control.
        if (c == 0x0B || c == 0x0C)
            return true;
        return m_controls.contains(c) && !m_kept.contains(c);
    }

private:
    plat::CharacterSet m_controls { plat::CharacterSet::controlCharacters() };
    plat::CharacterSet m_kept { plat::CharacterSet::whitespaceAndNewlines() };
};

const ControlFilter& controlFilter()
{
    // A function-local static, built once on first use.
    static const ControlFilter filter;
    return filter;
}

}

std::optional<std::string> GdUtilities::stringWithControlsFilteredForString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto& filter = controlFilter();
    std::string_view input(*text);
    std::optional<std::string> filtered;
    // Walks the text by code point. No new string is built until the first removed character; then
    // the prefix before it is copied and only kept characters are appended. For example, "a\x01b"
    // becomes "a" at \x01, then "ab".
    for (std::size_t offset = 0; offset < input.size();) {
        std::size_t start = offset;
        char32_t c = plat::nextCodePoint(input, offset);
        bool remove = filter.removes(c);
        if (remove && !filtered)
            filtered = std::string(input.substr(0, start));
        if (filtered && !remove)
            filtered->append(input.substr(start, offset - start));
    }
    // When nothing was removed, the input is returned unchanged.
    return filtered ? filtered : text;
}

std::optional<double> GdUtilities::doubleNumberOrInfForString(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    // A failed scan also gives 0, so the INF spellings are tested only when the value is 0. Text
    // such as "abc" that is neither a number nor INF ends as 0.
    double value = plat::scanDouble(*text).value_or(0);
    if (value == 0) {
        if (strcasecmp(text->c_str(), "INF") == 0)
            return std::numeric_limits<double>::infinity();
        if (strcasecmp(text->c_str(), "-INF") == 0)
            return -std::numeric_limits<double>::infinity();
    }
    return value;
}

std::string GdUtilities::stringByURLEncodingString(std::string_view text)
{
    return plat::percentEscape(text);
}

std::string GdUtilities::stringByURLEncodingForURI(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

std::string GdUtilities::stringByURLEncodingStringParameter(std::string_view text)
{
    return plat::percentEscapeFormParameter(text);
}

std::optional<std::string> GdUtilities::stringByPercentEncodingUTF8ForString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return plat::percentEncodeNonPrintable(*text);
}

std::optional<std::map<std::string, std::string>> GdUtilities::dictionaryWithResponseString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::map<std::string, std::string> result;
    std::string_view rest(*text);
    while (true) {
        // Each pass handles one line. The key is the text before the first "=", and a line without
        // "=" is skipped. A repeated key keeps its last value: "SID=a\nSID=b" gives {SID: b}.
        auto newline = rest.find('\n');
        plat::Scanner scanner(std::string(rest.substr(0, newline)));
        auto key = scanner.scanUpToString("=");
        if (key && scanner.scanString("=")) {
            if (auto value = scanner.scanUpToString("\n"))
                result[*key] = *value;
        }
        // The last segment is parsed before breaking, so text without a trailing newline keeps its
        // final line.
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
    return result;
}

std::optional<std::map<std::string, std::string>> GdUtilities::dictionaryWithResponseData(const std::optional<plat::Data>& data)
{
    if (!data)
        return std::nullopt;
    // The bytes are taken directly as characters, with no decoding step.
    return dictionaryWithResponseString(std::string(data->begin(), data->end()));
}

int GdUtilities::compareVersion(const std::optional<std::string>& version, const std::optional<std::string>& toVersion)
{
    auto parts = [](const std::optional<std::string>& text) {
        std::array<long long, 4> numbers {};
        plat::Scanner scanner(text.value_or(""));
        static const plat::CharacterSet dots = plat::CharacterSet::fromString(".");
        scanner.setCharactersToBeSkipped(dots);
        for (auto& number : numbers) {
            auto scanned = scanner.scanLongLong();
            if (!scanned)
                break;
            number = *scanned;
        }
        return numbers;
    };
    auto first = parts(version);
    auto second = parts(toVersion);
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i])
            return first[i] < second[i] ? -1 : 1;
    }
    return 0;
}

std::string GdUtilities::MIMETypeForFileAtPath(std::string_view, std::string_view defaultMIMEType)
{
    // The path is ignored.
    return std::string(defaultMIMEType);
}
