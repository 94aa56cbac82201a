/*
 * Tests the HTTP message types without any network: URLRequest header fields and body, the values
 * HTTPURLResponse derives from its fields, status texts, the request proposed after a redirect
 * reply, and the choice and answer of authentication challenges. url parses URL text without
 * checking the result. reply builds a response as if the server at requestURL had answered with
 * the given status and fields. The authentication tests feed challenge strings to fromChallenges
 * and check both the scheme it chooses and the Authorization value it builds.
 */
#include "platform/net/HTTPAuthorization.hpp"
#include "platform/net/HTTPRedirect.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/URLProtectionSpace.hpp"
#include "platform/net/URLRequest.hpp"

#include <gtest/gtest.h>

using namespace plat;

namespace {

URL url(const char* text)
{
    return *URL::create(text);
}

// Fields default to empty, which gives a reply with no header fields like the bare 204 below.
HTTPURLResponse reply(const char* requestURL, int status, HTTPHeaderFields fields = {})
{
    return HTTPURLResponse(url(requestURL), status, std::move(fields));
}

}

TEST(URLRequest, HeaderFieldsIgnoreCaseAndAddValueJoinsWithAComma)
{
    URLRequest request(url("http://h/"));
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_TRUE(request.httpShouldHandleCookies());
    request.setValue("application/json", "Accept");
    request.addValue("text/html", "accept");
    request.setValue("a", "X-One");
    request.setValue("b", "x-one");
    // Field names ignore case: setValue replaces a value, addValue appends it after a comma with
    // no space.
    EXPECT_EQ(request.valueForHTTPHeaderField("ACCEPT"), "application/json,text/html");
    EXPECT_EQ(request.valueForHTTPHeaderField("X-ONE"), "b");
    EXPECT_EQ(request.allHTTPHeaderFields().entries().size(), 2u);
    // Entries stay in insertion order, and X-One keeps its first spelling even though it was later
    // replaced through x-one.
    EXPECT_EQ(request.allHTTPHeaderFields().entries()[1].first, "X-One");
    // Setting nullopt removes the field instead of storing an empty value.
    request.setValue(std::nullopt, "x-one");
    EXPECT_FALSE(request.valueForHTTPHeaderField("X-One"));
}

TEST(URLRequest, BodyBytesAndBodyStreamExcludeEachOther)
{
    URLRequest request(url("http://h/"));
    request.setHTTPBody(Data { 1, 2 });
    auto stream = InputStream::createWithData(Data { 3 });
    // Setting either body form clears the other, so the stream replaces the bytes here and the
    // bytes replace the stream below.
    request.setHTTPBodyStream(stream);
    EXPECT_FALSE(request.httpBody());
    EXPECT_EQ(request.httpBodyStream(), stream);
    request.setHTTPBody(Data { 4 });
    EXPECT_EQ(request.httpBodyStream(), nullptr);
    EXPECT_EQ(request.httpBody(), (Data { 4 }));
}

TEST(HTTPURLResponse, ReadsTypeEncodingAndLengthFromItsFields)
{
    HTTPHeaderFields fields;
    fields.add("Content-Type", "Text/HTML; charset=\"UTF-8\"");
    fields.add("content-length", "1234");
    fields.add("Set-Cookie", "a=1");
    fields.add("set-cookie", "b=2");
    HTTPURLResponse response = reply("http://h/x", 200, fields);
    // The MIME type is lower-cased and loses its parameters, while the charset keeps its case and
    // loses its quotes.
    EXPECT_EQ(response.mimeType(), "text/html");
    EXPECT_EQ(response.textEncodingName(), "UTF-8");
    EXPECT_EQ(response.expectedContentLength(), 1234);
    // Fields repeated in any letter case are read back as one value joined by a comma and a space,
    // whereas values keeps them apart; URLRequest's addValue joins without the space.
    EXPECT_EQ(response.valueForHTTPHeaderField("SET-COOKIE"), "a=1, b=2");
    EXPECT_EQ(response.allHeaderFields().values("Set-Cookie"), (std::vector<std::string> { "a=1", "b=2" }));

    HTTPURLResponse bare = reply("http://h/x", 204);
    EXPECT_EQ(bare.mimeType(), std::nullopt);
    EXPECT_EQ(bare.textEncodingName(), std::nullopt);
    // With no Content-Length the length is kUnknownLength.
    EXPECT_EQ(bare.expectedContentLength(), URLResponse::kUnknownLength);
}

TEST(HTTPURLResponse, StatusTexts)
{
    EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(200), "no error");
    EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(404), "not found");
    EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(500), "internal server error");
    // Codes without a text of their own fall back to a text for their class, so 299 reads as
    // success and 451 as client error.
    EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(299), "success");
    EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(451), "client error");
}

TEST(HTTPRedirect, ProposedRequests)
{
    struct Case {
        const char* name;
        int status;
        const char* method;
        const char* location;
        std::optional<std::string> expectedURL;
        const char* expectedMethod;
        bool keepsBody;
        bool keepsAuthorization;
    };
    // 301 and 302 turn POST into GET, and 303 turns PUT into GET; each of these drops the body
    // with its Content-Type. A method that stays the same keeps both, as with PUT after 302, POST
    // after 307, or GET. A relative Location resolves against the current directory, so next
    // becomes /dir/next. Authorization is kept only while host and port stay the same. 304, 308
    // and a Location that does not parse give no proposal.
    const Case cases[] = {
        { "302 after POST", 302, "POST", "/next", "http://h:8080/next", "GET", false, true },
        { "301 after POST", 301, "POST", "next", "http://h:8080/dir/next", "GET", false, true },
        { "303 after PUT", 303, "PUT", "/done", "http://h:8080/done", "GET", false, true },
        { "302 after PUT", 302, "PUT", "/put-again", "http://h:8080/put-again", "PUT", true, true },
        { "307 after POST", 307, "POST", "/again", "http://h:8080/again", "POST", true, true },
        { "to another host", 302, "GET", "http://other:8080/x", "http://other:8080/x", "GET", true, false },
        { "to another port", 302, "GET", "http://h:9090/x", "http://h:9090/x", "GET", true, false },
        { "308 is not a redirect", 308, "PUT", "/x", std::nullopt, "", false, false },
        { "304 is not a redirect", 304, "GET", "/x", std::nullopt, "", false, false },
        { "unusable location", 302, "GET", "a b", std::nullopt, "", false, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest current(url("http://h:8080/dir/page"));
        current.setHTTPMethod(c.method);
        // Each request carries a body, a Content-Type and an Authorization field, so every case
        // shows which of them survive.
        current.setHTTPBody(Data { 'x' });
        current.setValue("text/plain", "Content-Type");
        current.setValue("Basic abc", "Authorization");
        HTTPHeaderFields fields;
        fields.add("Location", c.location);
        auto proposed = proposedRedirectRequest(current, reply("http://h:8080/dir/page", c.status, fields));
        // On a mismatch the ASSERT ends the whole test, before proposed can be dereferenced.
        ASSERT_EQ(proposed.has_value(), c.expectedURL.has_value());
        if (!proposed)
            continue;
        EXPECT_EQ(proposed->url()->absoluteString(), *c.expectedURL);
        EXPECT_EQ(proposed->httpMethod(), c.expectedMethod);
        EXPECT_EQ(proposed->httpBody().has_value(), c.keepsBody);
        EXPECT_EQ(proposed->valueForHTTPHeaderField("Content-Type").has_value(), c.keepsBody);
        EXPECT_EQ(proposed->valueForHTTPHeaderField("Authorization").has_value(), c.keepsAuthorization);
    }
}

TEST(HTTPAuthorization, PicksTheStrongestKnownScheme)
{
    auto digest = HTTPAuthorization::fromChallenges(
        { "Negotiate, Basic realm=\"a, b\"", "Digest realm=\"r\", qop=\"auth-int,auth\", nonce=\"n1\", opaque=\"o\"" });
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->scheme(), "Digest");
    EXPECT_EQ(digest->realm(), "r");
    EXPECT_EQ(digest->authenticationMethod(), URLProtectionSpace::kAuthenticationMethodHTTPDigest);

    // Digest with this algorithm is not taken, so the Basic challenge that follows in the same
    // field is chosen instead.
    auto basic = HTTPAuthorization::fromChallenges({ "Digest realm=\"r\", algorithm=SHA-512-256, nonce=\"n\", Basic realm=\"a, b\"" });
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->scheme(), "Basic");
    // The quoted realm keeps its comma and loses its quotes.
    EXPECT_EQ(basic->realm(), "a, b");
    EXPECT_EQ(basic->authorizationValue(URLCredential("Aladdin", "open sesame"), "GET", "/", "c"),
        "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    EXPECT_FALSE(HTTPAuthorization::fromChallenges({ "Negotiate" }));
    auto ntlm = HTTPAuthorization::fromChallenges({ "Negotiate", "NTLM", "Basic realm=\"a\"" });
    ASSERT_TRUE(ntlm);
    EXPECT_EQ(ntlm->scheme(), "NTLM");
    EXPECT_EQ(ntlm->authenticationMethod(), URLProtectionSpace::kAuthenticationMethodNTLM);
    // A Digest challenge without a nonce, or with auth-int as its only qop, cannot be answered,
    // and with no other challenge present the result is empty.
    EXPECT_FALSE(HTTPAuthorization::fromChallenges({ "Digest realm=\"r\"" }));
    EXPECT_FALSE(HTTPAuthorization::fromChallenges({ "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"" }));
}

TEST(HTTPAuthorization, DigestChallengesThatCannotBeEchoedSafelyAreRefused)
{
    std::string longest(HTTPAuthorization::kMaxDigestEchoLength, 'n');
    // Each challenge is offered with a Basic fallback, so a refused Digest shows up as Basic being
    // chosen. An empty or missing nonce is refused, as is a nonce or opaque one character longer
    // than kMaxDigestEchoLength, as is CR, LF or tab in the nonce, realm or opaque; a nonce of
    // exactly the limit is accepted.
    struct Case {
        std::string challenge;
        bool answered;
    } cases[] = {
        { "Digest realm=\"r\", nonce=\"\"", false },
        { "Digest realm=\"r\", nonce=", false },
        { "Digest realm=\"r\", nonce=\"" + longest + "\"", true },
        { "Digest realm=\"r\", nonce=\"" + longest + "n\"", false },
        { "Digest realm=\"r\", nonce=\"" + std::string(300 * 1024, 'n') + "\"", false },
        { "Digest realm=\"r\", nonce=\"a\r\nX-Injected: 1\"", false },
        { "Digest realm=\"r\", nonce=\"a\nb\"", false },
        { "Digest realm=\"r\", nonce=\"a\tb\"", false },
        { "Digest realm=\"r\r\nX: 1\", nonce=\"n\"", false },
        { "Digest realm=\"r\", nonce=\"n\", opaque=\"o\r\n\"", false },
        { "Digest realm=\"r\", nonce=\"n\", opaque=\"" + longest + "o\"", false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.challenge.substr(0, 80));
        auto chosen = HTTPAuthorization::fromChallenges({ test.challenge, "Basic realm=\"fallback\"" });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->scheme(), test.answered ? "Digest" : "Basic");
        std::string value = chosen->authorizationValue(URLCredential("u", "p"), "GET", "/", "c");
        // Whichever scheme is chosen, the answer stays on one line and within four times the echo
        // limit.
        EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
        EXPECT_LE(value.size(), 4 * HTTPAuthorization::kMaxDigestEchoLength);
    }
}

TEST(HTTPAuthorization, DigestAnswerOfThePublishedExample)
{
    auto digest = HTTPAuthorization::fromChallenges({ "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                                      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"" });
    ASSERT_TRUE(digest);
    std::string value = digest->authorizationValue(URLCredential("Mufasa", "Circle Of Life"), "GET", "/dir/index.html", "0a4f113b");
    // The challenge, credential, method, URI and client nonce are all fixed, so the whole answer
    // is fully determined; of the offered qop values auth is used, and the nonce count starts at
    // 00000001.
    EXPECT_EQ(value,
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", qop=auth, nc=00000001, "
        "cnonce=\"0a4f113b\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    // The client nonce is 16 characters long and differs between calls.
    EXPECT_EQ(HTTPAuthorization::makeClientNonce().size(), 16u);
    EXPECT_NE(HTTPAuthorization::makeClientNonce(), HTTPAuthorization::makeClientNonce());
}
