/*
 * Computes message digests and HMACs through OpenSSL into byte vectors and turns bytes into
 * hexadecimal text; a failure inside the library throws FatalError instead of returning a value.
 */
#include "platform/core/Crypto.hpp"

#include "platform/core/Exception.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace plat {

namespace {

Data digest(const EVP_MD* type, std::string_view bytes)
{
    // Sized for the largest digest and shrunk to the length OpenSSL reports, 16 bytes for MD5 and
    // 20 for SHA-1.
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), result.data(), &length, type, nullptr))
        throw FatalError("EVP_Digest failed");
    result.resize(length);
    return result;
}

}

Data md5(std::string_view bytes)
{
    return digest(EVP_md5(), bytes);
}

Data sha1(std::string_view bytes)
{
    return digest(EVP_sha1(), bytes);
}

Data hmacSha1(std::string_view key, std::string_view message)
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), result.data(), &length))
        throw FatalError("HMAC-SHA1 failed");
    result.resize(length);
    return result;
}

std::string hexString(const Data& bytes, bool uppercase)
{
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High nibble first: byte 0xA7 gives "a7", or "A7" in uppercase.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}
