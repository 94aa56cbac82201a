#pragma once

// The kit's dictionary helpers (NSDictionary(WkCategory)): query strings.

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace WkCategory {

// The platform's string encodings the query formatter is given.
enum class StringEncoding {
    ASCII = 1,
    UTF8 = 4
};

// "key=value" pairs joined by "&", keys and values percent-escaped with
// ";:@&=/+" escaped too; an array or dictionary value gives one pair per
// element. Keys come from `ordering` when given, else in the dictionary's
// order; an ordered key the dictionary lacks is left out. Text outside
// ASCII is escaped byte by byte of its UTF-8 form in either encoding.
std::string formatForHTTPUsingEncodingOrdering(const plat::Dictionary& dictionary, StringEncoding encoding,
    const std::optional<std::vector<std::string>>& ordering);
inline std::string formatForHTTPUsingEncoding(const plat::Dictionary& dictionary, StringEncoding encoding)
{
    return formatForHTTPUsingEncodingOrdering(dictionary, encoding, std::nullopt);
}
inline std::string formatForHTTP(const plat::Dictionary& dictionary)
{
    return formatForHTTPUsingEncoding(dictionary, StringEncoding::ASCII);
}

}
