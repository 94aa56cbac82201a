/*
 * Checks OAuth 1.0 request signing: the signature base string, the signature, the Authorization
 * header, and how parameters are written into a query or form body. `fixedRequest` passes a fixed
 * nonce and timestamp, so every output can be compared with an exact string. `prepare` computes
 * the signature and sets the header, while `signatureBaseString` can be read without calling
 * `prepare` first. The last tests cover `setParameters` and the HMAC-SHA1 provider on its own.
 */
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"

#include "platform/core/Date.hpp"
#include "src/social/oauthconsumer/OcHMAC_SHA1SignatureProvider.hpp"
#include "src/social/oauthconsumer/OcParameterAdditions.hpp"
#include "src/social/oauthconsumer/OcPlaintextSignatureProvider.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The published OAuth 1.0 example request.
constexpr const char* kPhotosURL = "http://photos.example.net/photos?file=vacation.jpg&size=original";
// The base string has three parts joined by `&`: the method, the encoded URL without its query,
// and the encoded, sorted list of query and oauth pairs.
constexpr const char* kPhotosBaseString
    = "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
      "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
      "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal";

std::shared_ptr<OcConsumer> photosConsumer()
{
    return std::make_shared<OcConsumer>("dpf43f3p2l4k3l03", "kd94hf93k423kf44");
}

std::shared_ptr<OcToken> photosToken()
{
    return std::make_shared<OcToken>("nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00");
}

// The last two arguments fix the nonce and timestamp. With a null provider the request signs with
// HMAC-SHA1, as the header in the first test shows.
OcMutableURLRequest fixedRequest(const std::string& url, std::shared_ptr<OcToken> token,
    std::shared_ptr<OcSignatureProviding> provider = nullptr)
{
    return OcMutableURLRequest(*plat::URL::create(url), photosConsumer(), std::move(token), std::nullopt,
        std::move(provider), "kllo9940pd9333jh", "1191242096");
}

std::string authorization(const plat::URLRequest& request)
{
    return request.valueForHTTPHeaderField("Authorization").value_or("<none>");
}

void setFormBody(plat::URLRequest& request, const std::string& body)
{
    // Sets the method too, so every case that has a body is a POST.
    request.setHTTPMethod("POST");
    request.setHTTPBody(plat::Data(body.begin(), body.end()));
}

}

TEST(OcMutableURLRequest, ReproducesThePublishedExample)
{
    auto request = fixedRequest(kPhotosURL, photosToken());
    request.prepare();
    EXPECT_EQ(request.signatureBaseString(), kPhotosBaseString);
    EXPECT_EQ(request.signature(), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // The fields come in a fixed order, and the signature is percent-encoded inside the header:
    // `+` becomes %2B, `/` becomes %2F and `=` becomes %3D.
    EXPECT_EQ(authorization(request),
        "OAuth realm=\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
        "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");
    // Made for a plain GET: the platform's defaults but for the cache policy and time-out.
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 10);
    EXPECT_EQ(request.cachePolicy(), plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
}

TEST(OcMutableURLRequest, EchoRequestMakesItsOwnNonceAndTimestamp)
{
    // 2040-01-01: past the 32-bit wrap of 2038.
    plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(2208988800.0); });
    // No nonce or timestamp is passed, so the request makes its own while the fixed clock is in
    // place. The clock is reset right after, so the timestamp comes from construction.
    OcMutableURLRequest request(*plat::URL::create("https://api.example.com/1/account/verify_credentials.xml"),
        photosConsumer(), photosToken(), std::nullopt, nullptr);
    OcMutableURLRequest other(*plat::URL::create("https://api.example.com/"), photosConsumer(), nullptr, std::nullopt, nullptr);
    plat::Date::setNowProvider(nullptr);

    // The time is written in full decimal digits, not wrapped to 32 bits.
    EXPECT_EQ(request.timestamp(), "2208988800");
    // An uppercase 8-4-4-4-12 hex form, different for each request.
    EXPECT_TRUE(std::regex_match(request.nonce(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << request.nonce();
    EXPECT_NE(request.nonce(), other.nonce());

    request.prepare();
    // An HMAC-SHA1 digest is 20 bytes; base64 turns that into 7 groups of 4 characters, 28 in all,
    // and the two leftover bytes give one `=` of padding.
    EXPECT_EQ(request.signature().size(), 28u);
    EXPECT_EQ(request.signature().back(), '=');
    std::string header = authorization(request);
    EXPECT_TRUE(header.starts_with("OAuth realm=\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "))
        << header;
    // The encoded signature ends in "%3D" because its final `=` is escaped.
    EXPECT_NE(header.find("%3D\", oauth_timestamp=\"2208988800\", oauth_nonce=\"" + request.nonce() + "\", oauth_version=\"1.0\""),
        std::string::npos)
        << header;
}

TEST(OcMutableURLRequest, EmptyTokenLeavesNoTokenAndAKeyEndingInAmpersand)
{
    // The plain-text method signs with the key itself, which shows the key.
    auto request = fixedRequest("http://photos.example.net/photos", nullptr, std::make_shared<OcPlaintextSignatureProvider>());
    request.prepare();
    // The plain-text signature is the consumer secret, `&`, then the token secret. With no token
    // the secret part is empty, so the signature ends in `&`, which the header writes as %26.
    EXPECT_EQ(request.signature(), "kd94hf93k423kf44&");
    EXPECT_EQ(request.signatureBaseString().find("oauth_token"), std::string::npos);
    EXPECT_EQ(authorization(request),
        "OAuth realm=\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_signature_method=\"PLAINTEXT\", "
        "oauth_signature=\"kd94hf93k423kf44%26\", oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", "
        "oauth_version=\"1.0\"");
}

TEST(OcMutableURLRequest, VerifierJoinsTheBaseStringAndEndsTheHeader)
{
    auto token = photosToken();
    token->setPin("4321");
    auto request = fixedRequest("http://photos.example.net/photos", token);
    request.setRealm("Photos & more");
    request.prepare();
    // In the base string the verifier sorts between `oauth_token` and `oauth_version`, yet in the
    // header it is written last.
    EXPECT_NE(request.signatureBaseString().find("oauth_token%3Dnnpp935s01sl7vtp%26oauth_verifier%3D4321%26oauth_version%3D1.0"), std::string::npos);
    std::string header = authorization(request);
    // The realm is percent-encoded in the header: a space becomes %20 and `&` becomes %26.
    EXPECT_TRUE(header.starts_with("OAuth realm=\"Photos%20%26%20more\", ")) << header;
    EXPECT_TRUE(header.ends_with("oauth_version=\"1.0\", oauth_verifier=\"4321\"")) << header;
}

TEST(OcMutableURLRequest, RequestParametersInTheBaseString)
{
    const std::string oauthPairs
        = "oauth_consumer_key%3Dck%26oauth_nonce%3DN%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_version%3D1.0";
    struct Case {
        const char* what;
        const char* method;
        const char* url;
        const char* body;
        std::string expectedList; // the base string's third part
    };
    // In each case the listed pairs are encoded once more as a whole, so a `%` becomes %25. For
    // example, `a%20b` becomes `a%2520b`, and `+` becomes %2B and then `%252B`. For DELETE the
    // query counts, and `id` sorts before `oauth_`. In `flag&&z=1` the empty piece is dropped and
    // `flag` gets an empty value.
    const Case cases[] = {
        // A body's escape is normalised, then encoded twice with the list.
        { "form body", "POST", "http://h.example/1/statuses/update.xml", "status=a%20b", oauthPairs + "%26status%3Da%2520b" },
        { "raw space in body", "POST", "http://h.example/u", "status=a b", oauthPairs + "%26status%3Da%2520b" },
        // A plus is a plus here, not a space.
        { "plus in query", "GET", "http://h.example/s?q=a+b", "", oauthPairs + "%26q%3Da%252Bb" },
        { "query of DELETE", "DELETE", "http://h.example/s?id=7", "", "id%3D7%26" + oauthPairs },
        // Only the body counts for POST; its query is left out altogether.
        { "query of POST", "POST", "http://h.example/s?x=1", "y=2", oauthPairs + "%26y%3D2" },
        // "file" before "file2": the receiver sorts by name first.
        { "name prefix", "POST", "http://h.example/s", "file2=b&file=a", "file%3Da%26file2%3Db%26" + oauthPairs },
        { "piece without value", "POST", "http://h.example/s", "flag&&z=1", "flag%3D%26" + oauthPairs + "%26z%3D1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OcMutableURLRequest request(*plat::URL::create(c.url), std::make_shared<OcConsumer>("ck", "cs"), nullptr,
            std::nullopt, nullptr, "N", "1");
        request.setHTTPMethod(c.method);
        // An empty body string sets no body, so the GET and DELETE cases stay without a body.
        if (*c.body)
            setFormBody(request, c.body);
        std::string base = request.signatureBaseString();
        EXPECT_TRUE(base.starts_with(std::string(c.method) + "&http%3A%2F%2Fh.example%2F")) << base;
        // The encoded URL has no raw `&`, so the text after the second `&` is the parameter list.
        // In "GET&http%3A...&list", that is "list".
        EXPECT_EQ(base.substr(base.find('&', base.find('&') + 1) + 1), c.expectedList);
    }
}

TEST(OcMutableURLRequest, BaseURLIsTheURLAsWrittenWithoutItsQuery)
{
    // Case and port 80 stay as written. The path's `%2F` decodes to a slash and encodes back to
    // `%2F`, so it is not escaped twice.
    OcMutableURLRequest request(*plat::URL::create("HTTP://Photos.Example.NET:80/a%2Fb?x=1"),
        std::make_shared<OcConsumer>("ck", "cs"), nullptr, std::nullopt, nullptr, "N", "1");
    // Not normalised: case and port stay; its escapes are normalised like any text.
    EXPECT_TRUE(request.signatureBaseString().starts_with("GET&HTTP%3A%2F%2FPhotos.Example.NET%3A80%2Fa%2Fb&"))
        << request.signatureBaseString();
    // An existing escape is left as is, while a space and a slash are escaped.
    EXPECT_EQ(OcMutableURLRequest::URLEncodedString("a%20b"), "a%20b");
    EXPECT_EQ(OcMutableURLRequest::URLEncodedString("a b/c"), "a%20b%2Fc");
}

TEST(OcMutableURLRequest, PrepareAgainKeepsNonceAndTimestampAndReplacesTheHeader)
{
    auto request = fixedRequest("http://photos.example.net/photos", photosToken());
    request.prepare();
    std::string first = request.signature();
    // Changing the method changes the base string and so the signature, while the nonce and
    // timestamp stay the same.
    request.setHTTPMethod("POST");
    request.prepare();
    EXPECT_NE(request.signature(), first);
    // Preparing again replaces the header instead of adding a second one.
    EXPECT_EQ(request.allHTTPHeaderFields().values("Authorization").size(), 1u);
    EXPECT_NE(authorization(request).find("oauth_nonce=\"kllo9940pd9333jh\""), std::string::npos);
}

TEST(OcMutableURLRequest, SetParametersWritesQueryOrFormBody)
{
    const std::vector<OcRequestParameter> parameters { { "status", "a b&c" }, { "source", "lenscrest" } };

    auto get = fixedRequest("http://h.example/s?old=1", nullptr);
    // For GET the parameters replace the whole query (`old=1` is gone), and no body is set.
    get.setParameters(parameters);
    EXPECT_EQ(get.url()->absoluteString(), "http://h.example/s?status=a%20b%26c&source=lenscrest");
    EXPECT_FALSE(get.httpBody());

    auto post = fixedRequest("http://h.example/s?keep=1", nullptr);
    post.setHTTPMethod("POST");
    // For POST the query stays as written and the parameters become the form body.
    post.setParameters(parameters);
    EXPECT_EQ(post.url()->absoluteString(), "http://h.example/s?keep=1");
    ASSERT_TRUE(post.httpBody());
    EXPECT_EQ(std::string(post.httpBody()->begin(), post.httpBody()->end()), "status=a%20b%26c&source=lenscrest");
    // `status=a%20b%26c` is 16 characters, `&` is 1 and `source=lenscrest` is 16, so 33 in all.
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Length"), "33");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // Read back: normalised by the signed request, decoded by the plain one.
    EXPECT_EQ(post.parameters(), (std::vector<OcRequestParameter> { { "status", "a%20b%26c" }, { "source", "lenscrest" } }));
    // `OcParameterAdditions::parameters` decodes the pairs, so it gives back the original `a b&c`.
    EXPECT_EQ(OcParameterAdditions::parameters(post), parameters);
}

TEST(OcHMAC_SHA1SignatureProvider, SignsWithTheSecretAsKey)
{
    OcHMAC_SHA1SignatureProvider provider;
    EXPECT_EQ(provider.name(), "HMAC-SHA1");
    // The key is the consumer secret and the token secret joined by `&`, which yields the same
    // signature as the first test.
    EXPECT_EQ(provider.signClearText(kPhotosBaseString, "kd94hf93k423kf44&pfkkdhi9sl3r4s00"), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // A key longer than the 64-byte block is hashed first (RFC 2202, case 6).
    EXPECT_EQ(provider.signClearText("Test Using Larger Than Block-Size Key - Hash Key First", std::string(80, '\xAA')),
        "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
}
