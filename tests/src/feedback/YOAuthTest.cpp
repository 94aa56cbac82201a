/*
 * Checks request signing against fixed vectors. A YOAuthRequest is built from a consumer, a URL, a
 * method and an optional token, and is then prepared with prepareRequest(). After that, the
 * signable string, the secrets, the signature and the Authorization header are read and compared.
 * Further tests cover a missing or empty token, the HMAC-SHA1 and plaintext methods, an
 * unsupported method name, and a timestamp past the 32-bit range.
 */
#include "src/feedback/YOAuth.hpp"

#include "platform/core/Log.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

// Vectors computed with Python's hmac, base64 and urllib.parse.quote(safe="-._~").
TEST(YOAuthRequest, SignsTheServiceWayWithFixedNonceAndTime)
{
    auto consumer = YOAuthConsumer::consumerWithKey("ck", "c s");
    YOAuthRequest request(consumer, *plat::URL::create("http://localhost/api/v1/x.json"), "GET", YOAuthToken::tokenWithKey("tk", "t/s"));
    // Request parameters win over the generated nonce and time in what is signed.
    request.setRequestParams(plat::Dictionary { { "oauth_nonce", plat::Value("N1") }, { "oauth_timestamp", plat::Value("1300000000") },
        { "a b", plat::Value("x/y") }, { "a", plat::Value("1") }, { "a_", plat::Value("2") } });
    request.prepareRequest();
    // Sorted by encoded pair text: "a%20b=" comes before "a=".
    EXPECT_EQ(request.signableString(),
        "GET&http%3A%2F%2Flocalhost%2Fapi%2Fv1%2Fx.json&a%2520b%3Dx%252Fy%26a%3D1%26a_%3D2%26oauth_consumer_key%3Dck%26oauth_nonce%3DN1"
        "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0");
    // The secrets are joined raw with "&": the space and the slash stay unencoded, unlike in the
    // signable string.
    EXPECT_EQ(request.signableSecrets(), "c s&t/s");
    EXPECT_EQ(request.oauthSignature(), "epq5f/dkWOpnk13SUG2BtoNI6a4=");

    std::string header = request.buildAuthorizationHeaderValue();
    auto items = lctest::FeedbackTestService::oauthItems(header);
    ASSERT_EQ(items.size(), 7u);
    const char* order[] = { "oauth_consumer_key", "oauth_signature_method", "oauth_signature", "oauth_timestamp", "oauth_nonce",
        "oauth_version", "oauth_token" };
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(items[i].first, order[i]);
    // The header keeps the generated nonce, a canonical UUID.
    EXPECT_EQ(items[4].second.size(), 36u);
    EXPECT_NE(items[4].second, "N1");
    // Header items are separated by a bare comma, with no space after it.
    EXPECT_EQ(header.find(", "), std::string::npos);
    // Inside the header the signature is percent-encoded: "/" becomes %2F and "=" becomes %3D.
    EXPECT_NE(header.find("oauth_signature=\"epq5f%2FdkWOpnk13SUG2BtoNI6a4%3D\""), std::string::npos);
}

TEST(YOAuthRequest, TokenlessAndEmptyTokenKeys)
{
    auto consumer = YOAuthConsumer::consumerWithKey("ck", "cs");
    YOAuthRequest noToken(consumer, *plat::URL::create("https://localhost/a"), "POST");
    noToken.prepareRequest();
    // With no token, the secrets still end in "&" because the token secret is empty. A 20-byte
    // HMAC-SHA1 digest is 28 characters in base64.
    EXPECT_EQ(noToken.signableSecrets(), "cs&");
    EXPECT_EQ(noToken.oauthSignature().size(), 28u);

    YOAuthRequest emptyKey(consumer, *plat::URL::create("https://localhost/a"), "POST", YOAuthToken::tokenWithKey("", "sec"));
    emptyKey.prepareRequest();
    // An empty token key drops oauth_token from both the parameters and the header, yet its secret
    // is still used for signing.
    EXPECT_FALSE(emptyKey.allOAuthRequestParametersAsDictionary().contains("oauth_token"));
    EXPECT_EQ(emptyKey.buildAuthorizationHeaderValue().find("oauth_token="), std::string::npos);
    EXPECT_EQ(emptyKey.signableSecrets(), "cs&sec");
}

TEST(YOAuthSignatureMethod, HmacPlaintextAndUnsupported)
{
    // RFC 2202 test case 2.
    YOAuthSignatureMethod_HMAC_SHA1 hmac;
    EXPECT_EQ(hmac.buildSignature("what do ya want for nothing?", "Jefe"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_TRUE(hmac.checkSignature("7/zfauXrL6LSdBbV8YTfnCWafHk=", "what do ya want for nothing?", "Jefe"));
    YOAuthSignatureMethod_PLAINTEXT plaintext;
    // PLAINTEXT returns the secrets as given and ignores the text.
    EXPECT_EQ(plaintext.buildSignature("ignored", "a&b"), "a&b");

    plat::LogCapture log;
    // An unsupported method name leaves signatureMethod null and logs a message instead of
    // throwing.
    YOAuthRequest request(YOAuthConsumer::consumerWithKey("k", "s"), *plat::URL::create("http://localhost/"), "GET", nullptr, "RSA-SHA1");
    EXPECT_EQ(request.signatureMethod(), nullptr);
    EXPECT_TRUE(log.contains("Signature Method: \"RSA-SHA1\" not supported."));
}

TEST(YOAuthUtil, TimestampIsWholeSecondsBeyond2038)
{
    // The fixed clock is 0.75 s past a whole second beyond 2^31 seconds. The timestamp must
    // therefore truncate rather than round, and must not wrap at 32 bits.
    plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(4102444800.75); });
    EXPECT_EQ(YOAuthUtil::oauth_timestamp(), "4102444800");
    // Cleared so later tests do not see the fixed time.
    plat::Date::setNowProvider({});
}

}
