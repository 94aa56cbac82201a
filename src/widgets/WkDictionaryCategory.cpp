/*
 * Builds a URL query string from a dictionary. Each key is escaped once. Each value, or each
 * element of an array or dictionary value, is turned into text, escaped and appended as a pair
 * followed by '&'. The last '&' is dropped at the end.
 */
#include "src/widgets/WkDictionaryCategory.hpp"

#include "platform/core/TextEscaping.hpp"

namespace WkCategory {

namespace {

// What the platform's `description` gives for a query value.
std::string descriptionOf(const plat::Value& value)
{
    if (std::optional<std::string> text = value.stringValue())
        return *text;
    return plat::describe(value);
}

std::string escapeQueryText(const std::string& text)
{
    // The extra characters make '&', '=' and the other separators inside a key or value come out
    // escaped, so they cannot be read as pair boundaries.
    return plat::percentEscape(text, {}, ";:@&=/+");
}

void appendPair(std::string& query, const std::string& escapedKey, const plat::Value& value)
{
    query += escapedKey;
    query += '=';
    query += escapeQueryText(descriptionOf(value));
    query += '&';
}

}

std::string formatForHTTPUsingEncodingOrdering(const plat::Dictionary& dictionary, StringEncoding,
    const std::optional<std::vector<std::string>>& ordering)
{
    std::string query;
    query.reserve(256);
    std::vector<std::string> keys = ordering ? *ordering : dictionary.keys();
    for (const std::string& key : keys) {
        const plat::Value* value = dictionary.find(key);
        if (!value)
            continue;
        std::string escapedKey = escapeQueryText(key);
        if (const plat::Array* elements = value->arrayIf()) {
            for (const plat::Value& element : *elements)
                appendPair(query, escapedKey, element);
        } else if (const plat::Dictionary* entries = value->dictionaryIf()) {
            // A nested dictionary contributes only its values, each under the outer key; its own
            // keys are not written.
            for (const auto& entry : *entries)
                appendPair(query, escapedKey, entry.second);
        } else {
            appendPair(query, escapedKey, *value);
        }
    }
    // Every pair ends in '&', so dropping the last character removes only the final separator; an
    // empty result stays empty.
    if (!query.empty())
        query.pop_back();
    return query;
}

}
