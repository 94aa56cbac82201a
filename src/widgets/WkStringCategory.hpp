#pragma once

// The kit's string helpers (NSString(WkCategory)).

#include <string>
#include <string_view>

namespace WkCategory {

// Whole-string match of the lower-cased text against the kit's e-mail pattern.
bool isEmail(std::string_view text);
// UTF-8 bytes percent-escaped; only letters, digits and "-._~" stay as they are.
std::string URLEncode(std::string_view text);
// Double quote, ampersand, less-than and greater-than as entities.
std::string escapeHTML(std::string_view text);
// One pass over "&lt;", "&gt;", "&quot;", "&#39;", "&amp;" and "&hellip;";
// any other ampersand stays.
std::string unescapeHTML(std::string_view text);
// Each complete tag becomes one space; a "<" with no ">" after it stays.
std::string stringByRemovingHTML(std::string_view text);
// 32 lower-case hexadecimal digits of the MD5 of the UTF-8 bytes.
std::string md5sum(std::string_view text);
// False for an empty needle, which the platform never finds.
bool hasString(std::string_view text, std::string_view needle);

}
