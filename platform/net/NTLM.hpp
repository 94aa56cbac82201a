#pragma once

#include "platform/core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The NTLM handshake messages an HTTP client sends and reads, answering with
// NTLMv2 (HMAC-MD5 over the server's challenge). MD4 comes from OpenSSL's
// legacy provider, loaded by name into a library context of its own so the
// process's default algorithms are untouched.
namespace plat::ntlm {

// Nullopt when the legacy provider cannot be loaded.
std::optional<Data> md4(std::string_view bytes);
Data hmacMd5(std::string_view key, std::string_view message);
// UTF-8 text as UTF-16 little-endian bytes, as NTLM carries names.
std::string utf16LittleEndian(std::string_view utf8);

// HMAC-MD5 keyed with the MD4 of the password, over the upper-cased user
// name followed by the domain.
std::optional<Data> ntowfv2(std::string_view password, std::string_view user, std::string_view domain);

// What the server's challenge (the second message) carries.
struct ChallengeMessage {
    std::uint32_t flags { 0 };
    Data serverChallenge;                 // 8 bytes
    Data targetInfo;                      // attribute-value pairs, as sent
    std::optional<std::uint64_t> timestamp; // from the target info, FILETIME
};

// Flags the client offers in its first message.
std::uint32_t negotiateFlags();
// The first message: what the client can do, no names.
Data negotiateMessage();
// Nullopt for anything that is not a well-formed challenge message.
std::optional<ChallengeMessage> parseChallengeMessage(const Data& message);

// The third message, answering `challenge` for user, domain and password.
// The client challenge is 8 random bytes; the time (FILETIME) is the
// server's when it sent one. Nullopt when MD4 is unavailable.
std::optional<Data> authenticateMessage(const ChallengeMessage& challenge, std::string_view user,
    std::string_view domain, std::string_view password, std::string_view workstation, const Data& clientChallenge,
    std::uint64_t timestamp);

// The NTLMv2 blob and responses, exposed for checking against known values.
Data ntlmv2ClientBlob(std::uint64_t timestamp, const Data& clientChallenge, const Data& targetInfo);
Data ntProofString(const Data& responseKey, const Data& serverChallenge, const Data& clientBlob);
Data lmv2Response(const Data& responseKey, const Data& serverChallenge, const Data& clientChallenge);

// Now as a FILETIME (100-nanosecond steps since 1601).
std::uint64_t currentFileTime();

}
