/*
 * Fills 16 bytes from OpenSSL's generator, stamps the version and variant bits, and writes the
 * result as hex in five dash-separated groups; isUUIDString checks only that same layout.
 */
#include "platform/core/UUID.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Exception.hpp"

#include <cctype>
#include <openssl/rand.h>

namespace plat {

UUID UUID::random()
{
    Bytes bytes {};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw FatalError("RAND_bytes failed");
    // High nibble of byte 6 becomes 4 (version 4); top two bits of byte 8 become 10 (the RFC 4122
    // variant).
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

std::string UUID::string() const
{
    std::string text = hexString(Data(m_bytes.begin(), m_bytes.end()), true);
    // Each insert shifts what follows, so the positions are final ones: 8 hex digits, a dash, then
    // 4 more puts the next dash at 13.
    for (std::size_t dash : { 8, 13, 18, 23 })
        text.insert(dash, 1, '-');
    return text;
}

bool isUUIDString(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}
