#include "platform/net/NTLM.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/HTTPAuthorization.hpp"
#include "platform/net/URLCredential.hpp"

#include <gtest/gtest.h>

namespace {

plat::Data bytes(std::initializer_list<int> values)
{
    plat::Data data;
    for (int value : values)
        data.push_back(std::uint8_t(value));
    return data;
}

plat::Data utf16(std::string_view text)
{
    std::string encoded = plat::ntlm::utf16LittleEndian(text);
    return plat::Data(encoded.begin(), encoded.end());
}

// A target-info pair: id, length, value.
void appendPair(plat::Data& info, std::uint16_t id, const plat::Data& value)
{
    info.push_back(std::uint8_t(id));
    info.push_back(std::uint8_t(id >> 8));
    info.push_back(std::uint8_t(value.size()));
    info.push_back(std::uint8_t(value.size() >> 8));
    info.insert(info.end(), value.begin(), value.end());
}

}

// The worked example of the NTLM protocol documentation: user "User" of
// domain "Domain", password "Password", server "Server", time zero.
TEST(NTLMTest, ResponsesMatchThePublishedExample)
{
    ASSERT_TRUE(plat::ntlm::md4(""));
    EXPECT_EQ(plat::hexString(*plat::ntlm::md4("")), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(plat::hexString(*plat::ntlm::md4(plat::ntlm::utf16LittleEndian("Password"))),
        "a4f49c406510bdcab6824ee7c30fd852");

    auto key = plat::ntlm::ntowfv2("Password", "User", "Domain");
    ASSERT_TRUE(key);
    EXPECT_EQ(plat::hexString(*key), "0c868a403bfd7a93a3001ef22ef02e3f");

    plat::Data serverChallenge = bytes({ 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef });
    plat::Data clientChallenge(8, 0xaa);
    EXPECT_EQ(plat::hexString(plat::ntlm::lmv2Response(*key, serverChallenge, clientChallenge)),
        "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");

    plat::Data targetInfo;
    appendPair(targetInfo, 2, utf16("Domain"));
    appendPair(targetInfo, 1, utf16("Server"));
    appendPair(targetInfo, 0, {});
    plat::Data blob = plat::ntlm::ntlmv2ClientBlob(0, clientChallenge, targetInfo);
    EXPECT_EQ(plat::hexString(plat::ntlm::ntProofString(*key, serverChallenge, blob)),
        "68cd0ab851e51c96aabc927bebef6a1c");
}

TEST(NTLMTest, ChallengeMessagesAreReadOrRefused)
{
    auto challengeMessage = [](const plat::Data& info, std::uint32_t infoOffset, std::uint16_t infoLength) {
        plat::Data message { 'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0 };
        message.resize(48, 0);
        message[20] = 0x01; // unicode
        for (int i = 0; i < 8; ++i)
            message[24 + std::size_t(i)] = std::uint8_t(0x10 + i);
        message[40] = std::uint8_t(infoLength);
        message[41] = std::uint8_t(infoLength >> 8);
        message[42] = message[40];
        message[43] = message[41];
        for (int i = 0; i < 4; ++i)
            message[44 + std::size_t(i)] = std::uint8_t(infoOffset >> (8 * i));
        message.insert(message.end(), info.begin(), info.end());
        return message;
    };
    plat::Data info;
    appendPair(info, 7, bytes({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    appendPair(info, 0, {});

    auto good = plat::ntlm::parseChallengeMessage(challengeMessage(info, 48, std::uint16_t(info.size())));
    ASSERT_TRUE(good);
    EXPECT_EQ(plat::hexString(good->serverChallenge), "1011121314151617");
    EXPECT_EQ(good->timestamp, 0x0807060504030201ULL);
    EXPECT_EQ(good->targetInfo, info);

    plat::Data truncatedPair = bytes({ 7, 0, 8, 0, 1, 2 });
    plat::Data cutShort = challengeMessage(info, 48, std::uint16_t(info.size()));
    cutShort.resize(31);
    const std::vector<plat::Data> bad {
        {},
        bytes({ 'N', 'T', 'L', 'M' }),
        cutShort,
        challengeMessage(info, 4000, std::uint16_t(info.size())),
        challengeMessage(info, 48, 0xffff),
        challengeMessage(truncatedPair, 48, std::uint16_t(truncatedPair.size())),
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(plat::ntlm::parseChallengeMessage(bad[i])) << "case " << i;

    // As a challenge header: a bare one begins the handshake; one carrying
    // the server's message continues it; garbage is no challenge at all.
    auto bare = plat::HTTPAuthorization::fromChallenges({ "NTLM" });
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme(), "NTLM");
    EXPECT_TRUE(bare->needsAccountDomain());
    EXPECT_FALSE(bare->continuesHandshake());
    std::string first = bare->authorizationValue(plat::URLCredential("u", "p"), "GET", "/", "");
    ASSERT_EQ(first.rfind("NTLM ", 0), 0u);
    auto negotiate = plat::base64DecodeCheckingPadding(first.substr(5));
    ASSERT_TRUE(negotiate && negotiate->size() >= 12);
    EXPECT_EQ((*negotiate)[8], 1);

    plat::Data message = challengeMessage(info, 48, std::uint16_t(info.size()));
    auto step = plat::HTTPAuthorization::fromChallenges({ "Basic realm=\"x\"", "NTLM " + plat::base64Encode(message) });
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->continuesHandshake());
    std::string third = step->authorizationValue(plat::URLCredential("alice", "pw", {}, "CORP"), "GET", "/", "");
    auto authenticate = plat::base64DecodeCheckingPadding(third.substr(5));
    ASSERT_TRUE(authenticate && authenticate->size() > 64);
    EXPECT_EQ((*authenticate)[8], 3);
    EXPECT_FALSE(step->handshakeStart().continuesHandshake());

    for (std::string garbage : { std::string("NTLM !!!"), "NTLM " + plat::base64Encode(std::string("not a message")) })
        EXPECT_FALSE(plat::HTTPAuthorization::fromChallenges({ garbage })) << garbage;
    // An unusable NTLM challenge leaves the others offered.
    auto fallback = plat::HTTPAuthorization::fromChallenges({ "NTLM !!!", "Basic realm=\"x\"" });
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->scheme(), "Basic");
}
