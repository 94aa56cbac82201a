/*
 * Puts an NTLMv2 check in front of a handler and decides each request from its Authorization
 * header alone. A first message gets a challenge message built here. A third message is checked
 * against the challenge stored for its connection. Anything else gets a bare NTLM challenge. The
 * stored challenges sit in one map shared by every copy of the returned function and keyed by the
 * server's connection number, so the whole handshake must run over one connection, in order.
 */
#include "tests/support/NtlmChallengeHandler.hpp"

#include "platform/core/TextEscaping.hpp"
#include "platform/net/NTLM.hpp"

#include <openssl/rand.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace lctest {

namespace {

// Reads four bytes at `at` as a little-endian number: 03 01 00 00 gives 0x103, that is 259.
// Callers check the bounds first.
std::uint32_t le32(const plat::Data& in, std::size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16
        | std::uint32_t(in[at + 3]) << 24;
}

// A message must start with the eight-byte signature and carry its type in the next four bytes, so
// anything shorter than 12 bytes fails.
bool isMessage(const plat::Data& message, std::uint32_t type)
{
    return message.size() >= 12 && std::memcmp(message.data(), "NTLMSSP\0", 8) == 0 && le32(message, 8) == type;
}

// A field of the third message: length at `at`, offset at `at` + 4.
std::optional<plat::Data> field(const plat::Data& message, std::size_t at)
{
    if (message.size() < at + 8)
        return std::nullopt;
    // Two little-endian bytes, so 10 00 gives 16. The two bytes after them are skipped.
    std::size_t length = std::size_t(message[at] | message[at + 1] << 8);
    std::size_t offset = le32(message, at + 4);
    // The field must lie wholly inside the message. Comparing length with size minus offset, after
    // offset has been checked against size, cannot overflow as offset plus length could.
    if (offset > message.size() || length > message.size() - offset)
        return std::nullopt;
    return plat::Data(message.begin() + std::ptrdiff_t(offset), message.begin() + std::ptrdiff_t(offset + length));
}

void appendPair(plat::Data& info, std::uint16_t id, const plat::Data& value)
{
    // Each pair is its id and its value length, each as two little-endian bytes, then the value.
    // Id 2 with a 6-byte value starts 02 00 06 00.
    for (std::size_t number : { std::size_t(id), value.size() }) {
        info.push_back(std::uint8_t(number));
        info.push_back(std::uint8_t(number >> 8));
    }
    info.insert(info.end(), value.begin(), value.end());
}

plat::Data utf16(const std::string& text)
{
    std::string bytes = plat::ntlm::utf16LittleEndian(text);
    return plat::Data(bytes.begin(), bytes.end());
}

HttpTestReply challenge(const std::string& value, bool asProxy)
{
    HttpTestReply reply = HttpTestReply::text("authentication needed", asProxy ? 407 : 401);
    reply.header(asProxy ? "Proxy-Authenticate" : "WWW-Authenticate", value);
    return reply;
}

}

HttpTestHandler requireNtlmAuth(std::string user, std::string domain, std::string password, HttpTestHandler inner,
    bool asProxy)
{
    struct Handshakes {
        std::mutex mutex;
        std::map<int, plat::Data> serverChallengeByConnection;
    };
    // Shared by every copy of the returned function, so a challenge sent on one call is still
    // there for the next.
    auto handshakes = std::make_shared<Handshakes>();
    return [=](const HttpTestRequest& request) {
        auto challenge = [asProxy](const std::string& value) { return lctest::challenge(value, asProxy); };
        auto authorization = request.header(asProxy ? "Proxy-Authorization" : "Authorization");
        if (!authorization || authorization->rfind("NTLM ", 0) != 0)
            return challenge("NTLM");
        auto message = plat::base64DecodeCheckingPadding(authorization->substr(5));
        if (!message)
            return challenge("NTLM");
        std::lock_guard lock(handshakes->mutex);
        if (isMessage(*message, 1)) {
            plat::Data serverChallenge(8);
            // A fresh random challenge for each handshake. A new first message on the same
            // connection replaces the stored one.
            RAND_bytes(serverChallenge.data(), int(serverChallenge.size()));
            handshakes->serverChallengeByConnection[request.connectionNumber] = serverChallenge;
            plat::Data info;
            appendPair(info, 2, utf16(domain));
            plat::Data time(8);
            std::uint64_t now = plat::ntlm::currentFileTime();
            for (std::size_t i = 0; i < 8; ++i)
                time[i] = std::uint8_t(now >> (8 * i));
            appendPair(info, 7, time);
            // An empty pair with id 0 ends the list.
            appendPair(info, 0, {});
            plat::Data reply { 'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0 };
            // A 48-byte header with the pair list right after it. With a one-letter domain the
            // list is 6 + 12 + 4 = 22 bytes and the message is 70 bytes.
            reply.resize(48, 0);
            std::uint32_t flags = 0x00000001 | 0x00000200 | 0x00800000;
            for (std::size_t i = 0; i < 4; ++i)
                reply[20 + i] = std::uint8_t(flags >> (8 * i));
            std::copy(serverChallenge.begin(), serverChallenge.end(), reply.begin() + 24);
            // Length and maximum length of the target info are written into their low bytes only.
            // Its offset, 48, points just past the header.
            reply[40] = reply[42] = std::uint8_t(info.size());
            reply[44] = 48;
            reply.insert(reply.end(), info.begin(), info.end());
            return challenge("NTLM " + plat::base64Encode(reply));
        }
        // The third message only counts on the connection its challenge went out on.
        auto found = handshakes->serverChallengeByConnection.find(request.connectionNumber);
        if (!isMessage(*message, 3) || found == handshakes->serverChallengeByConnection.end())
            return challenge("NTLM");
        plat::Data serverChallenge = found->second;
        // Erased before any check, so one challenge serves one attempt. After a failed third
        // message the client must send a new first message.
        handshakes->serverChallengeByConnection.erase(found);
        auto ntResponse = field(*message, 20);
        auto sentDomain = field(*message, 28);
        auto sentUser = field(*message, 36);
        // The first 16 bytes of the response are the proof and the rest is the blob it was
        // computed over, so a response of 16 bytes or fewer has no blob. A field that cannot be
        // read is nullopt and never equals the expected name.
        if (!ntResponse || ntResponse->size() <= 16 || sentDomain != utf16(domain) || sentUser != utf16(user))
            return challenge("NTLM");
        plat::Data proof(ntResponse->begin(), ntResponse->begin() + 16);
        plat::Data blob(ntResponse->begin() + 16, ntResponse->end());
        auto key = plat::ntlm::ntowfv2(password, user, domain);
        // Recomputes the proof from the password, user and domain and compares it. A key that
        // cannot be derived fails too.
        if (!key || plat::ntlm::ntProofString(*key, serverChallenge, blob) != proof)
            return challenge("NTLM");
        return inner(request);
    };
}

}
