/*
 * Checks the OAuth 1.0 request signer: its base string, header and query placement, base URL
 * normalising, which query and body parameters are signed and how they sort, the signing key and
 * realm, verifier placement, fresh nonces and timestamps, token state, and reply and persistence
 * strings. Signed requests are also checked with providerCheck, a separate rebuild of the
 * provider's side. It collects the header, query and form parameters, rebuilds the base string and
 * computes the HMAC-SHA1, so a signer fault cannot pass just by agreeing with itself.
 */
#include "src/google/signin/FtOAuthAuthentication.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/TextEscaping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

// Its query parameters file and size must be signed along with the OAuth ones.
constexpr const char* kPhotosURL = "http://photos.example.net/photos?file=vacation.jpg&size=original";
// Method, encoded base URL and encoded sorted parameter list, joined by the only two unencoded
// ampersands.
constexpr const char* kPhotosBaseString
    = "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
      "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
      "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal";

// The published example's identity and token, with its nonce and timestamp.
std::shared_ptr<FtOAuthAuthentication> photosAuthentication()
{
    // Signature method, consumer key and private key (the consumer secret).
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "dpf43f3p2l4k3l03", "kd94hf93k423kf44");
    auth->setAccessToken("nnpp935s01sl7vtp");
    auth->setTokenSecret("pfsferu6ol9j7j98");
    // A fixed nonce and timestamp make the signature deterministic, so exact header and query
    // strings can be compared.
    auth->setNonce("kllo9940pd9333jh");
    auth->setTimestamp("1191242096");
    return auth;
}

plat::URLRequest requestFor(const std::string& url, const std::string& method = "GET")
{
    plat::URLRequest request(*plat::URL::create(url));
    request.setHTTPMethod(method);
    return request;
}

// providerCheck reads a body only when the method is not GET and this Content-Type starts with the
// form type.
void setBody(plat::URLRequest& request, const std::string& body, const std::string& contentType)
{
    request.setHTTPBody(plat::Data(body.begin(), body.end()));
    request.setValue(contentType, "Content-Type");
}

std::string authorization(const plat::URLRequest& request)
{
    return request.valueForHTTPHeaderField("Authorization").value_or("<none>");
}

// Splits on '&', then each piece on its first '=', form-unescaping both sides so '+' becomes a
// space; empty pieces are skipped and a bare name gets "". For "flag&&b=" this yields (flag, "")
// and (b, "").
void addPairs(std::string_view text, std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::size_t start = 0;
    // Using <= lets the last piece, after the final '&', be processed before start passes the end.
    while (start <= text.size()) {
        // The min turns find's npos into the end of the text.
        std::size_t end = std::min(text.find('&', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        std::size_t equals = piece.find('=');
        if (!piece.empty())
            pairs.emplace_back(*plat::formUnescape(piece.substr(0, equals)),
                equals == std::string_view::npos ? "" : *plat::formUnescape(piece.substr(equals + 1)));
        start = end + 1;
    }
}

// Checks a signed request as the provider does (RFC 5849): the OAuth
// parameters of the header or the query, the query and a form body, without
// the signature, sorted and signed. Returns {signature sent, signature expected}.
std::pair<std::string, std::string> providerCheck(const plat::URLRequest& request, const std::string& consumerSecret,
    const std::string& tokenSecret)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string header = request.valueForHTTPHeaderField("Authorization").value_or("");
    if (header.starts_with("OAuth ")) {
        // Reads name="value" items after the six characters of "OAuth "; the realm is dropped
        // because it is not signed.
        static const std::regex item("([a-z_]+)=\"([^\"]*)\"");
        for (std::sregex_iterator it(header.begin() + 6, header.end(), item), end; it != end; ++it) {
            if ((*it)[1] != "realm")
                pairs.emplace_back((*it)[1], *plat::percentUnescape((*it)[2].str()));
        }
    }
    addPairs(request.url()->query().value_or(""), pairs);
    // A body counts only for non-GET form requests; the prefix match also accepts a charset
    // suffix.
    if (request.httpMethod() != "GET" && request.httpBody()
        && request.valueForHTTPHeaderField("Content-Type").value_or("").starts_with("application/x-www-form-urlencoded"))
        addPairs(plat::bytesOf(*request.httpBody()), pairs);
    std::string sent;
    std::vector<std::pair<std::string, std::string>> encoded;
    for (auto& [name, value] : pairs) {
        // The sent signature is set aside; everything else is percent-encoded before sorting, so
        // order follows the encoded form.
        if (name == "oauth_signature")
            sent = value;
        else
            encoded.emplace_back(plat::percentEncodeUnreserved(name), plat::percentEncodeUnreserved(value));
    }
    // Pair comparison sorts by name, then by value for equal names.
    std::sort(encoded.begin(), encoded.end());
    std::string list;
    for (auto& [name, value] : encoded)
        list += (list.empty() ? "" : "&") + name + "=" + value;
    const plat::URL& url = *request.url();
    // The base URL is built from scheme, host and escaped path only, without query.
    std::string base = request.httpMethod() + "&" + plat::percentEncodeUnreserved(url.scheme() + "://" + *url.host() + url.escapedPath())
        + "&" + plat::percentEncodeUnreserved(list);
    // Both secrets are encoded before joining; an empty token secret leaves the key ending in '&'.
    std::string key = plat::percentEncodeUnreserved(consumerSecret) + "&" + plat::percentEncodeUnreserved(tokenSecret);
    // Returns the signature sent and the Base64 HMAC-SHA1 expected, for the test to compare.
    return { sent, plat::base64Encode(plat::hmacSha1(key, base)) };
}

// The OAuth keys of a resource request, signature excluded, as passed to paramsForKeys to rebuild
// a base string.
const FtOAuthAuthentication::KeyList kUnsignedResourceKeys { "oauth_consumer_key", "oauth_token", "oauth_signature_method",
    "oauth_timestamp", "oauth_nonce", "oauth_version" };

}

TEST(FtOAuthAuthentication, ReproducesThePublishedExampleInTheHeader)
{
    auto auth = photosAuthentication();
    auto request = requestFor(kPhotosURL);
    EXPECT_EQ(auth->signatureBaseString(auth->paramsForKeys(kUnsignedResourceKeys, request), request), kPhotosBaseString);
    ASSERT_TRUE(auth->authorizeRequest(request));
    // The header keeps the signer's own key order rather than sorted order, and the signature is
    // percent-encoded inside quotes.
    EXPECT_EQ(authorization(request),
        "OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_version=\"1.0\", oauth_nonce=\"kllo9940pd9333jh\", "
        "oauth_timestamp=\"1191242096\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\"");
    // Nothing else to carry: the URL stays as it was.
    EXPECT_EQ(request.url()->absoluteString(), kPhotosURL);
    EXPECT_TRUE(auth->isAuthorizedRequest(request));
}

// With params placement the same keys go into the query in the same order, and no Authorization
// header is set.
TEST(FtOAuthAuthentication, ReproducesThePublishedExampleInTheQuery)
{
    auto auth = photosAuthentication();
    auth->setShouldUseParamsToAuthorize(true);
    auto request = requestFor(kPhotosURL);
    EXPECT_FALSE(auth->isAuthorizedRequest(request));
    ASSERT_TRUE(auth->authorizeRequest(request));
    EXPECT_EQ(request.url()->absoluteString(),
        std::string(kPhotosURL)
            + "&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_token=nnpp935s01sl7vtp&oauth_signature_method=HMAC-SHA1"
              "&oauth_version=1.0&oauth_nonce=kllo9940pd9333jh&oauth_timestamp=1191242096"
              "&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D");
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), std::nullopt);
    EXPECT_TRUE(auth->isAuthorizedRequest(request));
}

// Scheme and host are lowercased, the port is dropped only when it is the scheme's default, the
// query is removed, an empty path becomes "/", and escapes and trailing slashes stay.
TEST(FtOAuthAuthentication, BaseURLNormalisation)
{
    const std::pair<const char*, const char*> cases[] = {
        { "HTTPS://Api.Vimeo.COM:443/a%2Fb/c?x=1", "https://api.vimeo.com/a%2Fb/c" },
        { "http://h.example:80/x", "http://h.example/x" },
        { "http://h.example:8080/x", "http://h.example:8080/x" },
        { "https://h.example:80/x", "https://h.example:80/x" },
        { "http://h.example:443/x", "http://h.example:443/x" },
        { "http://h.example", "http://h.example/" },
        { "http://h.example?x=1", "http://h.example/" },
        { "http://h.example/dir/", "http://h.example/dir/" },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(FtOAuthAuthentication::normalizedRequestURLStringForRequest(requestFor(url)), expected) << url;
}

TEST(FtOAuthAuthentication, ParametersThatAreSigned)
{
    struct Case {
        const char* what;
        const char* method;
        const char* url;
        const char* body;
        const char* contentType;
        const char* expectedAround; // the signed list around the OAuth parameters
    };
    // Each expected list is encoded twice, as it sits inside the base string: a query space is %20
    // and then %2520 there.
    const Case cases[] = {
        { "form body of POST", "POST", "http://h.example/s", "b=1", "application/x-www-form-urlencoded", "b%3D1%26O" },
        { "form body with charset", "PUT", "http://h.example/s", "b=1", "application/x-www-form-urlencoded; charset=utf-8", "b%3D1%26O" },
        { "other content type", "POST", "http://h.example/s", "b=1", "text/plain", "O" },
        { "form body of GET", "GET", "http://h.example/s", "b=1", "application/x-www-form-urlencoded", "O" },
        // A plus in the query is a space, signed as %20.
        { "plus in query", "GET", "http://h.example/s?q=a+b", "", "", "O%26q%3Da%2520b" },
        { "escaped space in query", "GET", "http://h.example/s?q=a%20b", "", "", "O%26q%3Da%2520b" },
        { "escaped plus in query", "GET", "http://h.example/s?q=a%2Bb", "", "", "O%26q%3Da%252Bb" },
        { "equal names by value", "GET", "http://h.example/s?z=y&z=A&z=%2B", "", "", "O%26z%3D%252B%26z%3DA%26z%3Dy" },
        // Sorted by encoded name: "x:y" is "x%3Ay", before "x0".
        { "names by encoded form", "GET", "http://h.example/s?x0=1&x:y=2", "", "", "O%26x%253Ay%3D2%26x0%3D1" },
        { "name without value", "GET", "http://h.example/s?flag&&b=", "", "", "b%3D%26flag%3D%26O" },
    };
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "ck", "cs");
    auth->setAccessToken("T");
    auth->setNonce("N");
    auth->setTimestamp("1");
    // The OAuth parameters as they appear in the list; the 'O' in each expected string is replaced
    // by this block.
    const std::string oauth
        = "oauth_consumer_key%3Dck%26oauth_nonce%3DN%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_token%3DT%26oauth_version%3D1.0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = requestFor(c.url, c.method);
        if (*c.body)
            setBody(request, c.body, c.contentType);
        std::string base = auth->signatureBaseString(auth->paramsForKeys(kUnsignedResourceKeys, request), request);
        // Skips past the second ampersand to keep only the parameter list, e.g. "GET&<url>&<list>"
        // leaves "<list>".
        std::string list = base.substr(base.find('&', base.find('&') + 1) + 1);
        std::string expected = c.expectedAround;
        expected.replace(expected.find('O'), 1, oauth);
        EXPECT_EQ(list, expected);
    }
}

// The signing key is the encoded consumer secret, '&', and the encoded token secret: empty secrets
// give "&", and "c&s" with "t s" give "c%26s&t%20s".
TEST(FtOAuthAuthentication, SigningKeyAndRealm)
{
    EXPECT_EQ(FtOAuthAuthentication::HMACSHA1HashForConsumerSecret("", "", "text"),
        plat::base64Encode(plat::hmacSha1("&", "text")));
    EXPECT_EQ(FtOAuthAuthentication::HMACSHA1HashForConsumerSecret("c&s", "t s", "text"),
        plat::base64Encode(plat::hmacSha1("c%26s&t%20s", "text")));

    auto auth = photosAuthentication();
    // The realm comes first in the header, percent-encoded, and the signature stays the same as
    // without it, proving it is not signed.
    auth->setRealm("Vimeo API");
    auto request = requestFor(kPhotosURL);
    auth->authorizeRequest(request);
    EXPECT_TRUE(authorization(request).starts_with("OAuth realm=\"Vimeo%20API\", oauth_consumer_key=\"")) << authorization(request);
    // The realm is not signed.
    EXPECT_NE(authorization(request).find("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\""), std::string::npos);
}

// A request token request carries the display name in the signed query and the callback in the
// header; an empty scope adds nothing to the query.
TEST(FtOAuthAuthentication, RequestTokenRequestCarriesDisplayNameInTheSignedQuery)
{
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "vimeo key", "vimeo secret");
    auth->setCallback("http://lenscrest.example/callback");
    auth->setDisplayName("Lenscrest Camera");
    auth->setScope("");
    auto request = requestFor("https://vimeo.example/oauth/request_token");
    auth->addRequestTokenHeaderToRequest(request);

    EXPECT_EQ(request.url()->absoluteString(), "https://vimeo.example/oauth/request_token?xoauth_displayname=Lenscrest%20Camera");
    std::string header = authorization(request);
    EXPECT_TRUE(std::regex_match(header,
        std::regex("OAuth oauth_consumer_key=\"vimeo%20key\", oauth_signature_method=\"HMAC-SHA1\", oauth_version=\"1.0\", "
                   "oauth_callback=\"http%3A%2F%2Flenscrest.example%2Fcallback\", oauth_nonce=\"[0-9]+\", "
                   "oauth_timestamp=\"[0-9]+\", oauth_signature=\"[A-Za-z0-9%]+\"")))
        << header;
    // A request token request has no token secret yet, so the check uses an empty one.
    auto [sent, expected] = providerCheck(request, "vimeo secret", "");
    EXPECT_EQ(sent, expected);
}

TEST(FtOAuthAuthentication, SignedRequestsPassTheProvidersCheck)
{
    // A slash in the consumer secret and a space in the token secret exercise the key encoding.
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret/1");
    auth->setAccessToken("token");
    auth->setTokenSecret("token secret");

    // Query parameters, including a plus as space, and the form body must all be signed in a PUT.
    auto put = requestFor("http://vimeo.example/api/rest/v2?method=vimeo.videos.upload.getQuota&x=a+b", "PUT");
    setBody(put, "title=My%20clip&tags=a+b", "application/x-www-form-urlencoded");
    ASSERT_TRUE(auth->authorizeRequest(put));
    auto [putSent, putExpected] = providerCheck(put, "secret/1", "token secret");
    EXPECT_EQ(putSent, putExpected);

    // Switches the same signer to query placement for the next request.
    auth->setShouldUseParamsToAuthorize(true);
    auto get = requestFor("http://vimeo.example/a%20b/?format=json");
    ASSERT_TRUE(auth->authorizeRequest(get));
    // The path goes back escaped, trailing slash and all.
    EXPECT_TRUE(get.url()->absoluteString().starts_with("http://vimeo.example/a%20b/?format=json&oauth_consumer_key=key&"))
        << get.url()->absoluteString();
    auto [getSent, getExpected] = providerCheck(get, "secret/1", "token secret");
    EXPECT_EQ(getSent, getExpected);
}

// The verifier goes only into the access token header, after the version; resource requests omit
// it, and the authorize page gets token, hl and btmpl in its query with no header.
TEST(FtOAuthAuthentication, VerifierTravelsOnlyWithTheAccessTokenRequest)
{
    auto auth = photosAuthentication();
    auth->setVerifier("5309");
    auto access = requestFor("https://vimeo.example/oauth/access_token");
    auth->addAccessTokenHeaderToRequest(access);
    EXPECT_TRUE(std::regex_match(authorization(access),
        std::regex("OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
                   "oauth_signature_method=\"HMAC-SHA1\", oauth_version=\"1.0\", oauth_verifier=\"5309\", "
                   "oauth_nonce=\"kllo9940pd9333jh\", oauth_timestamp=\"1191242096\", oauth_signature=\"[^\"]+\"")))
        << authorization(access);

    auto resource = requestFor("https://vimeo.example/api");
    auth->authorizeRequest(resource);
    EXPECT_EQ(authorization(resource).find("oauth_verifier"), std::string::npos);

    auth->setLanguage("en");
    auth->setMobile("mobile");
    auto page = requestFor("https://vimeo.example/oauth/authorize?permission=write");
    auth->addAuthorizeTokenParamsToRequest(page);
    EXPECT_EQ(page.url()->absoluteString(),
        "https://vimeo.example/oauth/authorize?permission=write&oauth_token=nnpp935s01sl7vtp&hl=en&btmpl=mobile");
    EXPECT_EQ(page.valueForHTTPHeaderField("Authorization"), std::nullopt);
}

TEST(FtOAuthAuthentication, FreshTimestampsAndNoncesPast2038)
{
    // A time past the largest signed 32-bit second count, with half a second that the timestamp
    // must drop.
    plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(2208988800.5); });
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "ck", "cs");
    auth->setAccessToken("T");
    auto first = requestFor("http://h.example/");
    auto second = requestFor("http://h.example/");
    auth->authorizeRequest(first);
    auth->authorizeRequest(second);
    // Restores the real clock so other tests are not affected.
    plat::Date::setNowProvider(nullptr);

    std::smatch nonce;
    std::string header = authorization(first);
    ASSERT_TRUE(std::regex_search(header, nonce, std::regex("oauth_nonce=\"([0-9]+)\", oauth_timestamp=\"2208988800\"")))
        << header;
    // Two requests at the same instant must still get different nonces.
    EXPECT_EQ(authorization(second).find("oauth_nonce=\"" + nonce[1].str() + "\""), std::string::npos);
}

// Without a token signing fails and leaves the request untouched; the callback form reports error
// -1 in the signer's domain, then succeeds once a token is set.
TEST(FtOAuthAuthentication, AuthorizingWithoutATokenFails)
{
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "ck", "cs");
    auto request = requestFor("http://h.example/a?b=1");
    EXPECT_FALSE(auth->authorizeRequest(request));
    EXPECT_EQ(request.url()->absoluteString(), "http://h.example/a?b=1");
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), std::nullopt);

    std::vector<std::optional<plat::Error>> reports;
    // The callback must receive the very same signer and request objects that were passed in.
    auto record = [&](FtOAuthAuthentication& signer, plat::URLRequest& signedRequest, const std::optional<plat::Error>& error) {
        EXPECT_EQ(&signer, auth.get());
        EXPECT_EQ(&signedRequest, &request);
        reports.push_back(error);
    };
    auth->authorizeRequest(request, record);
    auth->setToken("T");
    auth->authorizeRequest(request, record);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], plat::Error("org.lenscrest.FtOAuth", -1));
    EXPECT_EQ(reports[1], std::nullopt);
    EXPECT_TRUE(auth->isAuthorizedRequest(request));
    // Once the callback has run, the request is signed and no longer being signed.
    EXPECT_FALSE(auth->isAuthorizingRequest(request));
    // A token alone is not an access token.
    EXPECT_FALSE(auth->canAuthorize());
}

// authForInstalledApp defaults, then how the access token flag follows the token and what reset
// clears and keeps.
TEST(FtOAuthAuthentication, AccessTokenFlagAndReset)
{
    auto auth = FtOAuthAuthentication::authForInstalledApp();
    EXPECT_EQ(auth->consumerKey(), "anonymous");
    EXPECT_EQ(auth->privateKey(), "anonymous");
    EXPECT_EQ(auth->signatureMethod(), "HMAC-SHA1");
    EXPECT_EQ(auth->version(), "1.0");

    auth->setToken("request token");
    EXPECT_EQ(auth->accessToken(), std::nullopt);
    // The flag makes the current token count as the access token.
    auth->setHasAccessToken(true);
    EXPECT_TRUE(auth->canAuthorize());
    EXPECT_EQ(auth->accessToken(), "request token");
    // Clearing the token also clears the flag.
    auth->setToken("");
    EXPECT_FALSE(auth->hasAccessToken());

    auth->setAccessToken("access");
    auth->setTokenSecret("secret");
    auth->setUserEmail("a@example.com");
    auth->setScope("all");
    // Reset clears token, secret and email but keeps the scope and consumer key.
    auth->reset();
    EXPECT_FALSE(auth->canAuthorize());
    EXPECT_EQ(auth->token(), std::nullopt);
    EXPECT_EQ(auth->tokenSecret(), std::nullopt);
    EXPECT_EQ(auth->userEmail(), std::nullopt);
    EXPECT_EQ(auth->scope(), "all");
    EXPECT_EQ(auth->consumerKey(), "anonymous");
}

TEST(FtOAuthAuthentication, RepliesAndThePersistenceString)
{
    // Percent escapes decode but '+' stays literal, the empty-name pair and empty piece are
    // dropped, a bare name gets "", and the later oauth_token "z" wins.
    EXPECT_EQ(FtOAuthAuthentication::dictionaryWithResponseString("oauth_token=a%2Bb&oauth_token_secret=c+d&=x&&flag&oauth_token=z"),
        (FtOAuthAuthentication::ResponseDictionary { { "oauth_token", "z" }, { "oauth_token_secret", "c+d" }, { "flag", "" } }));

    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "ck", "cs");
    std::string reply = "oauth_token=t%201&oauth_token_secret=s&oauth_callback_confirmed=true&serviceProvider=Vimeo&other=1";
    // Raw reply bytes are parsed like the string form, so t%201 becomes "t 1".
    auth->setKeysForResponseData(plat::Data(reply.begin(), reply.end()));
    EXPECT_EQ(auth->token(), "t 1");
    EXPECT_EQ(auth->callbackConfirmed(), "true");
    // A reply without a token leaves the token alone.
    auth->setKeysForResponseString("oauth_verifier=v");
    EXPECT_EQ(auth->token(), "t 1");
    EXPECT_EQ(auth->verifier(), "v");

    // Only token, secret and service provider are persisted, re-encoded; callback_confirmed, other
    // and the verifier are left out. Email and verification are appended once set, with '@' as
    // %40.
    EXPECT_EQ(auth->persistenceResponseString(), "oauth_token=t%201&oauth_token_secret=s&serviceProvider=Vimeo");
    auth->setUserEmail("me@example.com");
    auth->setUserEmailIsVerified("true");
    std::string saved = auth->persistenceResponseString();
    EXPECT_EQ(saved, "oauth_token=t%201&oauth_token_secret=s&serviceProvider=Vimeo&email=me%40example.com&isVerified=true");

    auto restored = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "ck", "cs");
    // Parsing the saved string and writing it again gives the same text.
    restored->setKeysForPersistenceResponseString(saved);
    EXPECT_EQ(restored->persistenceResponseString(), saved);
}

TEST(FtOAuthAuthentication, ScopesAndQueryNormalising)
{
    // Scopes are joined with single spaces; no strings give "".
    EXPECT_EQ(FtOAuthAuthentication::scopeWithStrings({}), "");
    EXPECT_EQ(FtOAuthAuthentication::scopeWithStrings({ "a", "b c" }), "a b c");
    // Sorted by name, then value; '+' becomes a space written %20, and a bare name gains '='.
    EXPECT_EQ(FtOAuthAuthentication::normalizeQueryString("b=2&a=1+1&a=0&c"), "a=0&a=1%201&b=2&c=");
    // Decoding keeps a literal '+' and turns %2B into '+'.
    EXPECT_EQ(FtOAuthAuthentication::unencodedOAuthParameterForString("a+b%2B"), "a+b+");
    // Every listed character except '~' is escaped, and a space becomes %20.
    EXPECT_EQ(FtOAuthAuthentication::encodedOAuthParameterForString("%!$&'()*+,/:;=?@ ~"),
        "%25%21%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%20~");
}
