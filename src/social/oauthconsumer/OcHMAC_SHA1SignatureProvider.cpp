/*
 * Signs text with HMAC-SHA1 keyed by the secret and Base64-encodes the digest.
 */
#include "src/social/oauthconsumer/OcHMAC_SHA1SignatureProvider.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

std::string OcHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) const
{
    return plat::base64Encode(plat::hmacSha1(secret, text));
}
