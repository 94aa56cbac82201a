#include "src/social/oauthconsumer/OcHMAC_SHA1SignatureProvider.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

std::string OcHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) const
{
    plat::Data digest = plat::hmacSha1(secret, text);
    // 32 leaves room for the 28 characters of a 20-byte digest and never for
    // a line break.
    char buffer[32];
    std::size_t length = sizeof(buffer);
    if (!plat::base64EncodeIntoBuffer(plat::bytesOf(digest), buffer, length))
        return {};
    return std::string(buffer, length);
}
