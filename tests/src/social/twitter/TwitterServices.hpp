/*
 * Runs loopback copies of the Twitter web and API hosts for OAuth tests, and lets a test verify an
 * OAuth 1.0 HMAC-SHA1 signature the way the server side would. A test constructs TwitterServices
 * before the code under test reads the service hosts file, so every Twitter URL resolves to the
 * two local HTTPS servers and their certificates are trusted. Route handlers then pass each
 * incoming request to signatureMatches with the base URL and the token secret for that step.
 * signatureMatches uses oauthHeaderFields and addFormPairs to collect the parameters it signs.
 */
#pragma once

#include "platform/core/Crypto.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twittertest {

// Shared credentials for the OAuth tests. kConsumerSecret is always the first half of the key that
// signatureMatches builds. Both token secrets hold characters that percentEncodeUnreserved changes
// (a space, a slash), so a signer that skipped encoding them would produce a different key.
inline constexpr const char* kConsumerKey = "Lk0dQ3mP9sT2vX5zA7cE1g";
inline constexpr const char* kConsumerSecret = "Qw7yT3sD1qT1tY0oI2sP3jD1cH4fT4nF0wS8aE6j4k";
inline constexpr const char* kRequestToken = "REQ-token";
inline constexpr const char* kRequestSecret = "req secret";
inline constexpr const char* kAccessToken = "1234-ACCESS";
inline constexpr const char* kAccessSecret = "acc/secret";

// The Twitter web and API hosts as two HTTPS servers on loopback, named in
// the service hosts file before anything reads it.
struct TwitterServices {
    // Both servers are members, so they exist before the constructor body runs and url("") is
    // already valid when the hosts file is written.
    lctest::HttpTestServer web { true };
    lctest::HttpTestServer api { true };

    TwitterServices()
    {
        plat::Dictionary hosts { { plat::ServiceHosts::kTwitterWeb, web.url("") },
            { plat::ServiceHosts::kTwitterAPI, api.url("") } };
        // This overwrites any hosts file in the library directory, so only one such fixture should
        // be alive at a time.
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
        // Adding each server's certificate as an anchor is what lets the client's HTTPS checks
        // accept the loopback servers.
        plat::CertificateTrust::shared().addAnchorCertificate(web.certificatePEM());
        plat::CertificateTrust::shared().addAnchorCertificate(api.certificatePEM());
    }
};

// What a request's "Authorization: OAuth ..." header says, decoded.
inline std::map<std::string, std::string> oauthHeaderFields(const lctest::HttpTestRequest& request)
{
    std::map<std::string, std::string> fields;
    std::string header = request.header("Authorization").value_or("");
    // A missing header becomes "" through value_or, and any scheme other than "OAuth " also
    // returns the empty map.
    if (header.rfind("OAuth ", 0) != 0)
        return fields;
    // 6 is the length of "OAuth ", so parsing starts at the first parameter name.
    std::size_t at = 6;
    while (at < header.size()) {
        std::size_t equals = header.find("=\"", at);
        std::size_t close = header.find('"', equals + 2);
        if (equals == std::string::npos || close == std::string::npos)
            break;
        // Each name="value" pair is stored with its value percent-decoded, or "?" if decoding
        // fails. For example, oauth_token="a%2Fb" stores "a/b" under "oauth_token". A repeated
        // name keeps only its last value.
        fields[header.substr(at, equals - at)] = plat::percentUnescape(header.substr(equals + 2, close - equals - 2)).value_or("?");
        // This skips the comma and spaces between pairs. Reaching the end, or a malformed pair
        // without =", stops the loop with whatever was read so far.
        at = header.find_first_not_of(", ", close + 1);
        if (at == std::string::npos)
            break;
    }
    return fields;
}

// Splits an application/x-www-form-urlencoded string on '&' and each piece at its first '='. Both
// sides are percent-decoded ("?" when decoding fails) and appended, keeping duplicates and their
// order. For example, "a=1&&b&c=%2F" adds (a,1), (b,""), (c,"/"): the empty piece is skipped and a
// piece with no '=' gets an empty value.
inline void addFormPairs(std::vector<std::pair<std::string, std::string>>& into, const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        // find returns npos when there is no '&', and min turns that into text.size(), so the last
        // piece runs to the end.
        std::size_t end = std::min(text.find('&', start), text.size());
        std::string component = text.substr(start, end - start);
        std::size_t equals = component.find('=');
        if (!component.empty())
            into.emplace_back(plat::percentUnescape(component.substr(0, equals)).value_or("?"),
                equals == std::string::npos ? "" : plat::percentUnescape(component.substr(equals + 1)).value_or("?"));
        start = end + 1;
    }
}

// The server's own check: the HMAC-SHA1 signature rebuilt from what
// arrived (header, query, form body) with the secrets it knows.
inline bool signatureMatches(const lctest::HttpTestRequest& request, const std::string& baseURL,
    const std::string& tokenSecret)
{
    auto fields = oauthHeaderFields(request);
    // An unsigned request fails at once. Without this check, fields["oauth_signature"] below would
    // compare against an empty string.
    if (!fields.count("oauth_signature"))
        return false;
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const auto& [name, value] : fields) {
        // The signature itself and realm are left out of the signed parameters, as OAuth 1.0
        // requires. All other oauth_ fields take part.
        if (name != "oauth_signature" && name != "realm")
            parameters.emplace_back(name, value);
    }
    addFormPairs(parameters, request.query);
    // The body is parsed as form pairs only for POST, and whatever its content type. A non-form
    // POST body would therefore add stray pairs and make the match fail.
    if (request.method == "POST")
        addFormPairs(parameters, request.body);
    std::vector<std::string> encoded;
    for (const auto& [name, value] : parameters)
        encoded.push_back(plat::percentEncodeUnreserved(name) + "=" + plat::percentEncodeUnreserved(value));
    // The sort runs on the already encoded "name=value" strings. That gives the same order as
    // sorting by encoded name and then value, unless one name is a prefix of another.
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& pair : encoded)
        joined += (joined.empty() ? "" : "&") + pair;
    // This is the signature base string: method, encoded URL with no query, and the encoded
    // parameter string, joined by '&'. For example,
    // "POST&https%3A%2F%2F...%2Foauth%2Frequest_token&oauth_consumer_key%3D...".
    std::string base = request.method + "&" + plat::percentEncodeUnreserved(baseURL + request.path) + "&"
        + plat::percentEncodeUnreserved(joined);
    // When the token secret is empty, as in a request-token step, the key ends in a bare '&'.
    std::string key = plat::percentEncodeUnreserved(kConsumerSecret) + "&" + plat::percentEncodeUnreserved(tokenSecret);
    // The header value was already percent-decoded by oauthHeaderFields, so it is compared
    // directly with the fresh base64 digest.
    return plat::base64Encode(plat::hmacSha1(key, base)) == fields["oauth_signature"];
}

}
