/*
 * Appends a code point as UTF-8 through the platform's encoder.
 */
#include "src/http/json/JcUtf8.hpp"

#include "platform/core/Utf16.hpp"

namespace JcUtf8 {

void append(std::string& out, char32_t c)
{
    plat::appendUtf8(out, c);
}

}
