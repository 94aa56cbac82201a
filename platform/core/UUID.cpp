#include "platform/core/UUID.hpp"

#include "platform/core/Exception.hpp"

#include <openssl/rand.h>

namespace plat {

UUID UUID::random()
{
    Bytes bytes {};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw FatalError("RAND_bytes failed");
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

std::string UUID::string() const
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHexDigits[m_bytes[i] >> 4];
        text += kHexDigits[m_bytes[i] & 0xF];
    }
    return text;
}

}
