/*
 * All encoding is left to plat::percentEncodeUnreserved; nothing is added here.
 */
#include "src/social/oauthconsumer/OcRequestParameter.hpp"

#include "platform/core/TextEscaping.hpp"

std::string OcRequestParameter::urlEncode(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}
