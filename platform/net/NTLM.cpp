/*
 * Builds the NTLM messages a client sends and reads the server's challenge. negotiateMessage()
 * opens the exchange, parseChallengeMessage() takes out the flags, the server challenge, the
 * target info and the server time, and authenticateMessage() answers with NTLMv2 responses. Those
 * rest on a key from ntowfv2: MD4 of the UTF-16LE password, then HMAC-MD5 over the uppercased user
 * followed by the domain. That key then keys HMAC-MD5 over the server challenge and a client blob.
 * All integers are little-endian, and MD4 comes from OpenSSL's legacy provider, fetched once.
 */
#include "platform/net/NTLM.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/Utf16.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstring>

namespace plat::ntlm {

namespace {

constexpr std::uint32_t kNegotiateUnicode = 0x00000001;
constexpr std::uint32_t kNegotiateOEM = 0x00000002;
constexpr std::uint32_t kRequestTarget = 0x00000004;
constexpr std::uint32_t kNegotiateNTLM = 0x00000200;
constexpr std::uint32_t kNegotiateAlwaysSign = 0x00008000;
constexpr std::uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;
constexpr std::uint32_t kNegotiateTargetInfo = 0x00800000;
constexpr std::uint32_t kNegotiate128 = 0x20000000;
constexpr std::uint32_t kNegotiate56 = 0x80000000;

constexpr std::uint16_t kAvEOL = 0;
constexpr std::uint16_t kAvTimestamp = 7;

constexpr char kSignature[] = "NTLMSSP";

void putLE16(Data& out, std::uint16_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void putLE32(Data& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putLE64(Data& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

std::uint16_t readLE16(const Data& in, std::size_t at)
{
    // The read helpers do no bounds checks, so callers check the message length before each fixed
    // offset.
    return std::uint16_t(in[at] | (in[at + 1] << 8));
}

std::uint32_t readLE32(const Data& in, std::size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16
        | std::uint32_t(in[at + 3]) << 24;
}

void append(Data& out, const Data& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void append(Data& out, std::string_view bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string_view view(const Data& data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

void putHeader(Data& out, std::uint32_t type)
{
    // sizeof kSignature counts the closing NUL, so each message starts with eight bytes, and the
    // 32-bit type follows at offset 8.
    append(out, std::string_view(kSignature, sizeof kSignature));
    putLE32(out, type);
}

// The legacy provider lives in a library context of its own: loading it
// into the default one would stop OpenSSL loading its default provider.
const EVP_MD* md4Algorithm()
{
    // The fetch runs once per process, and a null result is cached too. After a failed load, md4()
    // keeps returning nullopt without retrying.
    static const EVP_MD* algorithm = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context)
            return nullptr;
        if (!OSSL_PROVIDER_load(context, "legacy")) {
            logWarning("NTLM: OpenSSL's legacy provider could not be loaded; no MD4");
            return nullptr;
        }
        EVP_MD* fetched = EVP_MD_fetch(context, "MD4", nullptr);
        if (!fetched)
            logWarning("NTLM: MD4 is not offered by the legacy provider");
        return fetched;
    }();
    return algorithm;
}

std::string asciiUppercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return result;
}

}

std::optional<Data> md4(std::string_view bytes)
{
    const EVP_MD* algorithm = md4Algorithm();
    if (!algorithm)
        return std::nullopt;
    // EVP_MAX_MD_SIZE bytes are reserved, then trimmed to the length EVP_Digest reports.
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), result.data(), &length, algorithm, nullptr))
        return std::nullopt;
    result.resize(length);
    return result;
}

Data hmacMd5(std::string_view key, std::string_view message)
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!HMAC(EVP_md5(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), result.data(), &length))
        length = 0;
    result.resize(length);
    return result;
}

std::string utf16LittleEndian(std::string_view utf8)
{
    std::u16string units = toUtf16(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Each UTF-16 unit becomes two bytes, low byte first, so "A" gives 0x41 0x00.
    for (char16_t unit : units) {
        bytes.push_back(char(unit & 0xff));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

std::optional<Data> ntowfv2(std::string_view password, std::string_view user, std::string_view domain)
{
    auto passwordHash = md4(utf16LittleEndian(password));
    if (!passwordHash)
        return std::nullopt;
    // Only the user is uppercased, and only in a to z; the domain keeps its case.
    return hmacMd5(view(*passwordHash), utf16LittleEndian(asciiUppercase(user) + std::string(domain)));
}

std::uint32_t negotiateFlags()
{
    // These are the flags this client offers. authenticateMessage later keeps only the server's
    // flags that are also in this set.
    return kNegotiateUnicode | kNegotiateOEM | kRequestTarget | kNegotiateNTLM | kNegotiateAlwaysSign
        | kNegotiateExtendedSessionSecurity | kNegotiateTargetInfo | kNegotiate128 | kNegotiate56;
}

Data negotiateMessage()
{
    Data message;
    putHeader(message, 1);
    putLE32(message, negotiateFlags());
    // Empty domain and workstation fields.
    for (int i = 0; i < 2; ++i) {
        putLE16(message, 0);
        putLE16(message, 0);
        putLE32(message, 0);
    }
    return message;
}

std::optional<ChallengeMessage> parseChallengeMessage(const Data& message)
{
    constexpr std::size_t kFixedLength = 48;
    // 32 bytes cover what is always read: the type at 8, the flags at 20 and the eight-byte server
    // challenge at 24.
    if (message.size() < 32 || std::memcmp(message.data(), kSignature, sizeof kSignature) != 0
        || readLE32(message, 8) != 2)
        return std::nullopt;
    ChallengeMessage challenge;
    challenge.flags = readLE32(message, 20);
    challenge.serverChallenge.assign(message.begin() + 24, message.begin() + 32);
    // Target info is taken only from messages of at least 48 bytes, with its length at 40 and its
    // offset at 44. Shorter messages leave it empty and give no timestamp.
    if (message.size() >= kFixedLength) {
        std::size_t length = readLE16(message, 40);
        std::size_t offset = readLE32(message, 44);
        if (length > 0) {
            // The check is written as size minus offset so that offset plus length cannot
            // overflow. With size 60, offset 56 and length 8, the message is refused because 8 is
            // more than 4.
            if (offset > message.size() || length > message.size() - offset)
                return std::nullopt;
            challenge.targetInfo.assign(message.begin() + std::ptrdiff_t(offset),
                message.begin() + std::ptrdiff_t(offset + length));
        }
    }
    // Walk the pairs for the server's time; a malformed list is refused.
    const Data& info = challenge.targetInfo;
    std::size_t at = 0;
    // Each pair is a 16-bit id and a 16-bit length followed by that many bytes. The walk stops at
    // the EOL id, and a timestamp is taken only when its length is exactly 8.
    while (at < info.size()) {
        if (info.size() - at < 4)
            return std::nullopt;
        std::uint16_t id = readLE16(info, at);
        std::size_t length = readLE16(info, at + 2);
        at += 4;
        if (length > info.size() - at)
            return std::nullopt;
        if (id == kAvEOL)
            break;
        if (id == kAvTimestamp && length == 8)
            challenge.timestamp = std::uint64_t(readLE32(info, at)) | std::uint64_t(readLE32(info, at + 4)) << 32;
        at += length;
    }
    return challenge;
}

Data ntlmv2ClientBlob(std::uint64_t timestamp, const Data& clientChallenge, const Data& targetInfo)
{
    Data blob { 0x01, 0x01, 0, 0, 0, 0, 0, 0 };
    // After the fixed leading bytes come the timestamp, the client challenge, four zero bytes, the
    // target info and four more zero bytes.
    putLE64(blob, timestamp);
    append(blob, clientChallenge);
    putLE32(blob, 0);
    append(blob, targetInfo);
    putLE32(blob, 0);
    return blob;
}

Data ntProofString(const Data& responseKey, const Data& serverChallenge, const Data& clientBlob)
{
    Data message = serverChallenge;
    append(message, clientBlob);
    // The proof is HMAC-MD5 under the response key over the server challenge followed by the blob.
    // authenticateMessage appends the blob to the proof to form the NT response.
    return hmacMd5(view(responseKey), view(message));
}

Data lmv2Response(const Data& responseKey, const Data& serverChallenge, const Data& clientChallenge)
{
    Data message = serverChallenge;
    append(message, clientChallenge);
    // The LMv2 response is the HMAC over the server and client challenges, followed by the client
    // challenge itself.
    Data response = hmacMd5(view(responseKey), view(message));
    append(response, clientChallenge);
    return response;
}

std::optional<Data> authenticateMessage(const ChallengeMessage& challenge, std::string_view user,
    std::string_view domain, std::string_view password, std::string_view workstation, const Data& clientChallenge,
    std::uint64_t timestamp)
{
    auto responseKey = ntowfv2(password, user, domain);
    if (!responseKey)
        return std::nullopt;
    Data blob = ntlmv2ClientBlob(timestamp, clientChallenge, challenge.targetInfo);
    Data ntResponse = ntProofString(*responseKey, challenge.serverChallenge, blob);
    append(ntResponse, blob);
    // With the server's time in the target info the LM response is zeros.
    Data lmResponse = challenge.timestamp ? Data(24, 0)
                                          : lmv2Response(*responseKey, challenge.serverChallenge, clientChallenge);

    std::string domainBytes = utf16LittleEndian(domain);
    std::string userBytes = utf16LittleEndian(user);
    std::string workstationBytes = utf16LittleEndian(workstation);
    // Each payload length is written in 16 bits, so any field over 0xffff bytes fails the whole
    // message.
    for (std::size_t length : { domainBytes.size(), userBytes.size(), workstationBytes.size(), ntResponse.size() })
        if (length > 0xffff)
            return std::nullopt;

    // 64 is the 12-byte header, plus six 8-byte fields, plus the 4-byte flags. The payloads follow
    // in the order the fields are written.
    constexpr std::uint32_t kPayloadOffset = 64;
    Data message;
    putHeader(message, 3);
    std::uint32_t offset = kPayloadOffset;
    // Length and maximum length are written equal, and offset advances past each payload. A
    // 24-byte LM response at 64 puts the NT response at 88.
    auto putField = [&](std::size_t length) {
        putLE16(message, std::uint16_t(length));
        putLE16(message, std::uint16_t(length));
        putLE32(message, offset);
        offset += std::uint32_t(length);
    };
    putField(lmResponse.size());
    putField(ntResponse.size());
    putField(domainBytes.size());
    putField(userBytes.size());
    putField(workstationBytes.size());
    putField(0); // no session key: nothing is signed or sealed
    // A server flag is kept only if this client offered it too, and Unicode and NTLM are always
    // set.
    putLE32(message, (challenge.flags & negotiateFlags()) | kNegotiateUnicode | kNegotiateNTLM);
    append(message, lmResponse);
    append(message, ntResponse);
    append(message, domainBytes);
    append(message, userBytes);
    append(message, workstationBytes);
    return message;
}

std::uint64_t currentFileTime()
{
    // Seconds from 1601 to 1970.
    constexpr std::uint64_t kEpochDifference = 11644473600ULL;
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100 give 100-nanosecond ticks, and the epoch difference times
    // 10,000,000 turns its seconds into the same unit.
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
    return std::uint64_t(ticks) + kEpochDifference * 10000000ULL;
}

}
