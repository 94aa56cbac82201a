#pragma once

#include <string_view>

// True when every byte of the text is an ASCII digit (so "" is numeric).
inline bool oauthtwitter_isNumeric(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}
