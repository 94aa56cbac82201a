#pragma once

// Digests on OpenSSL libcrypto: MD5 (cache keys, text digests), SHA-1 and
// HMAC-SHA1 (OAuth signatures), as raw bytes or hexadecimal text.

#include "platform/core/Value.hpp"

#include <string>
#include <string_view>

namespace plat {

Data md5(std::string_view bytes);
Data sha1(std::string_view bytes);
// A key longer than the 64-byte block is hashed first, as HMAC prescribes.
Data hmacSha1(std::string_view key, std::string_view message);

// "%02x" (or "%02X") per byte.
std::string hexString(const Data& bytes, bool uppercase = false);

inline std::string md5Hex(std::string_view bytes, bool uppercase = false) { return hexString(md5(bytes), uppercase); }
inline std::string sha1Hex(std::string_view bytes) { return hexString(sha1(bytes)); }
inline std::string hmacSha1Hex(std::string_view key, std::string_view message) { return hexString(hmacSha1(key, message)); }

inline std::string_view bytesOf(const Data& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

}
