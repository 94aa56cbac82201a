/*
 * Signs HTTP requests with OAuth 1.0a HMAC-SHA1, either as an "Authorization" header or as extra
 * URL query parameters, and parses the form-encoded replies of the token endpoints. Every named
 * property lives in one name-to-value table; paramsForKeys picks entries from it by a key list and
 * appends a fresh nonce, a timestamp and the signature. signatureBaseString merges those entries
 * with the request's query and form body before hashing. addAuthorizationHeaderToRequest and
 * addParams then write the result into the request. Reply strings go back into the same table
 * through setKeysForResponseDictionary.
 */
#include "src/google/signin/FtOAuthAuthentication.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/AsciiText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// Only ASCII a-z change, so bytes of multi-byte UTF-8 characters pass through unchanged; "post"
// becomes "POST".
std::string uppercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return text;
}

// Exact, case-sensitive match against one of the key-list entries.
bool contains(const FtOAuthAuthentication::KeyList& keys, std::string_view name)
{
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

// Always calls visit at least once: an empty text gives one empty piece, and "a=1&b&" gives "a=1",
// "b" and a final empty piece.
template<typename Visitor>
void forEachPiece(std::string_view text, char separator, Visitor visit)
{
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

}

std::shared_ptr<FtOAuthAuthentication> FtOAuthAuthentication::authForInstalledApp()
{
    return std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "anonymous", "anonymous");
}

// The consumer key, signature method and version go into the parameter table and are sent from it;
// the private key stays outside the table, so it is never sent.
FtOAuthAuthentication::FtOAuthAuthentication(std::string signatureMethod, std::string consumerKey, std::string privateKey)
    : m_privateKey(std::move(privateKey))
{
    setConsumerKey(std::move(consumerKey));
    setSignatureMethod(std::move(signatureMethod));
    setVersion("1.0");
}

std::optional<std::string> FtOAuthAuthentication::paramValue(const std::string& name) const
{
    auto found = m_paramValues.find(name);
    if (found == m_paramValues.end())
        return std::nullopt;
    return found->second;
}

// An empty string is still stored; only nullopt removes the entry. Empty values are later left out
// when parameters are gathered.
void FtOAuthAuthentication::setParamValue(const std::string& name, std::optional<std::string> value)
{
    if (value)
        m_paramValues[name] = std::move(*value);
    else
        m_paramValues.erase(name);
}

const FtOAuthAuthentication::KeyList& FtOAuthAuthentication::tokenRequestKeys()
{
    static const KeyList keys { "oauth_consumer_key", "oauth_signature_method", "oauth_signature", "oauth_timestamp",
        "oauth_nonce", "oauth_version", "oauth_callback", "xoauth_displayname", "scope" };
    return keys;
}

const FtOAuthAuthentication::KeyList& FtOAuthAuthentication::tokenAuthorizeKeys()
{
    static const KeyList keys { "oauth_token", "domain", "hd", "hl", "btmpl", "scope" };
    return keys;
}

const FtOAuthAuthentication::KeyList& FtOAuthAuthentication::tokenAccessKeys()
{
    static const KeyList keys { "oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_signature",
        "oauth_timestamp", "oauth_nonce", "oauth_version", "oauth_verifier" };
    return keys;
}

const FtOAuthAuthentication::KeyList& FtOAuthAuthentication::tokenResourceKeys()
{
    static const KeyList keys { "oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_signature",
        "oauth_timestamp", "oauth_nonce", "oauth_version" };
    return keys;
}

std::string FtOAuthAuthentication::currentTimestamp() const
{
    // A fixed timestamp from setTimestamp wins over the clock.
    if (m_timestamp)
        return *m_timestamp;
    // Unsigned 64-bit seconds: no wrap in 2038.
    double seconds = std::floor(plat::Date::now().timeIntervalSince1970());
    // Seconds are floored, and a clock before the epoch is clamped to 0 before the unsigned cast.
    return plat::format("%llu", static_cast<unsigned long long>(std::max(0.0, seconds)));
}

std::string FtOAuthAuthentication::currentNonce() const
{
    if (m_nonce)
        return *m_nonce;
    // Two draws are combined into one 64-bit number: the first fills the upper 32 bits and the low
    // 32 bits of the second fill the rest.
    std::random_device random;
    std::uint64_t high = random();
    std::uint64_t low = random();
    return plat::format("%llu", static_cast<unsigned long long>((high << 32) | (low & 0xFFFFFFFFu)));
}

FtOAuthAuthentication::Parameters FtOAuthAuthentication::paramsForKeys(const KeyList& keys,
    const plat::URLRequest& request) const
{
    Parameters params;
    // Table entries come first, in key-list order. A key with no value or an empty value is
    // skipped, so "oauth_token" is absent before a token exists.
    for (const auto& name : keys) {
        auto value = paramValue(name);
        if (value && !value->empty())
            params.emplace_back(name, *value);
    }
    // The nonce and timestamp must be appended before the signature is computed so that both are
    // covered by it.
    if (contains(keys, "oauth_nonce"))
        params.emplace_back("oauth_nonce", currentNonce());
    if (contains(keys, "oauth_timestamp"))
        params.emplace_back("oauth_timestamp", currentTimestamp());
    if (contains(keys, "oauth_signature")) {
        // The signature covers every parameter gathered so far. When the method is not HMAC-SHA1,
        // no "oauth_signature" is added at all.
        if (auto signature = signatureForParams(params, request))
            params.emplace_back("oauth_signature", *signature);
    }
    return params;
}

std::string FtOAuthAuthentication::signatureBaseString(Parameters params, const plat::URLRequest& request) const
{
    // A request without a method is signed as GET.
    std::string method = uppercased(request.httpMethod());
    if (method.empty())
        method = "GET";
    addQueryFromRequest(request, params);
    // Form-body parameters only join non-GET requests. The query always joins, so names already in
    // the URL are signed together with the OAuth ones.
    if (method != "GET")
        addBodyFromRequest(request, params);
    std::string paramString = paramStringForParams(std::move(params), "&", false, true);
    return method + "&" + encodedOAuthParameterForString(normalizedRequestURLStringForRequest(request)) + "&"
        + encodedOAuthParameterForString(paramString);
}

std::optional<std::string> FtOAuthAuthentication::signatureForParams(Parameters params,
    const plat::URLRequest& request) const
{
    if (signatureMethod() != "HMAC-SHA1")
        return std::nullopt;
    return HMACSHA1HashForConsumerSecret(m_privateKey.value_or(""), tokenSecret().value_or(""),
        signatureBaseString(std::move(params), request));
}

std::string FtOAuthAuthentication::paramStringForParams(Parameters params, std::string_view joiner, bool shouldQuote,
    bool shouldSort)
{
    // The sort is stable, so parameters that OAuthParameter::precedes ranks equal keep their order
    // of arrival.
    if (shouldSort)
        std::stable_sort(params.begin(), params.end(), OAuthParameter::precedes);
    std::string joined;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i)
            joined += joiner;
        // Quoted form is used for the header, where pieces look like name="value"; the plain
        // encoded form is used for queries and signing.
        joined += shouldQuote ? params[i].quotedEncodedParam() : params[i].encodedParam();
    }
    return joined;
}

std::string FtOAuthAuthentication::normalizedRequestURLStringForRequest(const plat::URLRequest& request)
{
    if (!request.url())
        return {};
    const plat::URL& url = *request.url();
    std::string scheme = plat::asciiLowercase(url.scheme());
    std::string host = plat::asciiLowercase(url.host().value_or(""));
    std::string port;
    if (auto number = url.port()) {
        bool isDefault = *number == 0 || (scheme == "http" && *number == 80) || (scheme == "https" && *number == 443);
        if (!isDefault)
            port = plat::format(":%u", unsigned(*number));
    }
    std::string path = url.escapedPath().empty() ? "/" : url.escapedPath();
    return scheme + "://" + host + port + path;
}

void FtOAuthAuthentication::addQueryString(std::string_view query, Parameters& params)
{
    forEachPiece(query, '&', [&](std::string_view piece) {
        // An empty piece ("a=1&&b=2") carries no parameter.
        if (piece.empty())
            return;
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        // When formUnescape gives nothing, the raw text is kept with only '+' turned into spaces,
        // and its percent escapes are left as written.
        auto decode = [](std::string_view text) {
            if (auto decoded = plat::formUnescape(text))
                return *decoded;
            std::string spaced(text);
            std::replace(spaced.begin(), spaced.end(), '+', ' ');
            return spaced;
        };
        params.emplace_back(decode(name), decode(value));
    });
}

void FtOAuthAuthentication::addQueryFromRequest(const plat::URLRequest& request, Parameters& params)
{
    if (request.url() && request.url()->query())
        addQueryString(*request.url()->query(), params);
}

void FtOAuthAuthentication::addBodyFromRequest(const plat::URLRequest& request, Parameters& params)
{
    auto contentType = request.valueForHTTPHeaderField("Content-Type");
    // The check is a prefix match, so a type such as "application/x-www-form-urlencoded;
    // charset=utf-8" also counts.
    if (!contentType || !contentType->starts_with(kFormContentType))
        return;
    if (!request.httpBody() || request.httpBody()->empty())
        return;
    std::string_view body = plat::bytesOf(*request.httpBody());
    // A body that is not valid UTF-8 adds no parameters and is left out of the signature.
    if (!plat::isValidUtf8(body))
        return;
    addQueryString(body, params);
}

void FtOAuthAuthentication::addParams(const Parameters& params, plat::URLRequest& request)
{
    // With no parameters the URL is not rebuilt at all.
    if (params.empty() || !request.url())
        return;
    const plat::URL& url = *request.url();
    // Parameters are appended unsorted in list order, after any existing query.
    std::string added = paramStringForParams(params, "&", false, false);
    std::string query = url.query().value_or("");
    query = query.empty() ? added : query + "&" + added;
    // The path goes back as written: decoding it would change what it names.
    std::string text = url.scheme() + "://" + url.host().value_or("")
        + (url.port() ? plat::format(":%d", *url.port()) : std::string()) + url.escapedPath()
        + (query.empty() ? "" : "?" + query);
    // If the rebuilt text does not parse as a URL, the request keeps its old URL and the
    // parameters are silently not added.
    if (auto rebuilt = plat::URL::create(text))
        request.setURL(std::move(rebuilt));
}

void FtOAuthAuthentication::addParamsForKeys(const KeyList& keys, plat::URLRequest& request) const
{
    addParams(paramsForKeys(keys, request), request);
}

void FtOAuthAuthentication::addAuthorizationHeaderToRequest(plat::URLRequest& request, const KeyList& keys) const
{
    Parameters headerParams;
    Parameters queryParams;
    // The signature is computed over both groups before they are split. The non-"oauth_" ones,
    // such as "scope" and "xoauth_displayname" from tokenRequestKeys, end up in the query, where
    // the receiver reads them back for verification.
    for (auto& param : paramsForKeys(keys, request)) {
        if (param.name().starts_with("oauth_"))
            headerParams.push_back(std::move(param));
        else
            queryParams.push_back(std::move(param));
    }
    std::string realmPart;
    // A realm that is unset or empty adds nothing to the header. A set realm is encoded and comes
    // first, unsigned.
    if (!m_realm.value_or("").empty())
        realmPart = "realm=\"" + encodedOAuthParameterForString(*m_realm) + "\", ";
    // Any earlier "Authorization" value on the request is replaced.
    request.setValue("OAuth " + realmPart + paramStringForParams(headerParams, ", ", true, false), "Authorization");
    addParams(queryParams, request);
}

bool FtOAuthAuthentication::authorizeRequest(plat::URLRequest& request)
{
    // Only the presence of a non-empty token is checked here; the hasAccessToken flag is not.
    if (token().value_or("").empty())
        return false;
    if (m_shouldUseParamsToAuthorize)
        addResourceTokenParamsToRequest(request);
    else
        addResourceTokenHeaderToRequest(request);
    return true;
}

void FtOAuthAuthentication::authorizeRequest(plat::URLRequest& request, const AuthorizationHandler& didFinish)
{
    std::optional<plat::Error> error;
    if (!authorizeRequest(request))
        error = plat::Error(kErrorDomain, kErrorCodeCannotAuthorize);
    if (didFinish)
        didFinish(*this, request, error);
}

// Always returns true. A null request or a failed signing is reported only through the error
// passed to didFinish, which runs before this returns.
bool FtOAuthAuthentication::authorizeRequest(const std::shared_ptr<plat::URLRequest>& request,
    FtFetcherAuthorizationProtocol::AuthorizationHandler didFinish)
{
    std::optional<plat::Error> error;
    if (!request || !authorizeRequest(*request))
        error = plat::Error(kErrorDomain, kErrorCodeCannotAuthorize);
    if (didFinish)
        didFinish(*this, request, error);
    return true;
}

bool FtOAuthAuthentication::isAuthorizedRequest(const plat::URLRequest& request) const
{
    // In parameter mode only the URL's query is inspected, not the header.
    if (m_shouldUseParamsToAuthorize) {
        Parameters params;
        addQueryFromRequest(request, params);
        return std::any_of(params.begin(), params.end(),
            [](const OAuthParameter& param) { return param.name() == "oauth_token" && !param.value().empty(); });
    }
    // Any non-empty "Authorization" header counts, whatever scheme it uses.
    return !request.valueForHTTPHeaderField("Authorization").value_or("").empty();
}

void FtOAuthAuthentication::setKeysForResponseDictionary(const ResponseDictionary& dictionary)
{
    // Only these reply names are read. A name missing from the reply leaves the current value
    // untouched, and a name present with an empty value stores an empty string.
    static const std::pair<const char*, void (FtOAuthAuthentication::*)(std::optional<std::string>)> kSetters[] = {
        { "oauth_token", &FtOAuthAuthentication::setToken },
        { "oauth_token_secret", &FtOAuthAuthentication::setTokenSecret },
        { "oauth_callback_confirmed", &FtOAuthAuthentication::setCallbackConfirmed },
        { "oauth_verifier", &FtOAuthAuthentication::setVerifier },
        { "serviceProvider", &FtOAuthAuthentication::setServiceProvider },
        { "email", &FtOAuthAuthentication::setUserEmail },
        { "isVerified", &FtOAuthAuthentication::setUserEmailIsVerified },
    };
    for (const auto& [name, setter] : kSetters) {
        auto found = dictionary.find(name);
        if (found != dictionary.end())
            (this->*setter)(found->second);
    }
}

void FtOAuthAuthentication::setKeysForResponseData(const plat::Data& data)
{
    setKeysForResponseDictionary(dictionaryWithResponseData(data));
}

void FtOAuthAuthentication::setKeysForResponseString(std::string_view text)
{
    setKeysForResponseDictionary(dictionaryWithResponseString(text));
}

std::string FtOAuthAuthentication::persistenceResponseString() const
{
    Parameters params;
    // Verifier and callback-confirmation values are not kept. Reading this string back restores
    // the token but does not set the access-token flag.
    for (const char* name : { "oauth_token", "oauth_token_secret", "serviceProvider", "email", "isVerified" }) {
        auto value = paramValue(name);
        if (value && !value->empty())
            params.emplace_back(name, *value);
    }
    return paramStringForParams(params, "&", false, false);
}

void FtOAuthAuthentication::reset()
{
    // The consumer key, signature method, version, scope, service provider and other table entries
    // remain.
    m_hasAccessToken = false;
    setToken(std::nullopt);
    setTokenSecret(std::nullopt);
    setUserEmail(std::nullopt);
    setUserEmailIsVerified(std::nullopt);
}

bool FtOAuthAuthentication::hasAccessToken() const
{
    // The flag alone is not enough: the flag set with an empty token gives false.
    return m_hasAccessToken && !token().value_or("").empty();
}

std::optional<std::string> FtOAuthAuthentication::accessToken() const
{
    // This may return an empty token, unlike hasAccessToken.
    return m_hasAccessToken ? token() : std::nullopt;
}

void FtOAuthAuthentication::setAccessToken(std::optional<std::string> token)
{
    setToken(std::move(token));
    // The flag is set even when the token given is nullopt or empty.
    m_hasAccessToken = true;
}

std::string FtOAuthAuthentication::encodedOAuthParameterForString(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

std::optional<std::string> FtOAuthAuthentication::unencodedOAuthParameterForString(std::string_view text)
{
    return plat::percentUnescape(text);
}

FtOAuthAuthentication::ResponseDictionary FtOAuthAuthentication::dictionaryWithResponseString(std::string_view text)
{
    ResponseDictionary dictionary;
    forEachPiece(text, '&', [&](std::string_view piece) {
        // A piece starting with '=' has no name and is dropped. A piece without '=' stores the
        // name with an empty value.
        if (piece.empty() || piece.front() == '=')
            return;
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        // When decoding fails, the raw text is kept instead of dropping the entry.
        std::string decodedName = unencodedOAuthParameterForString(name).value_or(std::string(name));
        dictionary[decodedName] = unencodedOAuthParameterForString(value).value_or(std::string(value));
    });
    return dictionary;
}

FtOAuthAuthentication::ResponseDictionary FtOAuthAuthentication::dictionaryWithResponseData(const plat::Data& data)
{
    std::string_view text = plat::bytesOf(data);
    // Invalid UTF-8 yields an empty dictionary, so setKeysForResponseData then changes nothing.
    if (!plat::isValidUtf8(text))
        return {};
    return dictionaryWithResponseString(text);
}

std::string FtOAuthAuthentication::scopeWithStrings(const std::vector<std::string>& scopes)
{
    std::string joined;
    // Joined with single spaces: {"a", "b"} gives "a b", and an empty list gives "".
    for (std::size_t i = 0; i < scopes.size(); ++i)
        joined += (i ? " " : "") + scopes[i];
    return joined;
}

std::string FtOAuthAuthentication::HMACSHA1HashForConsumerSecret(std::string_view consumerSecret,
    std::string_view tokenSecret, std::string_view body)
{
    // The secrets are encoded and joined with '&'. Without a token secret the key still ends in
    // '&', e.g. "anonymous&".
    std::string key = encodedOAuthParameterForString(consumerSecret) + "&" + encodedOAuthParameterForString(tokenSecret);
    return stringWithBase64ForData(plat::hmacSha1(key, body));
}

std::string FtOAuthAuthentication::stringWithBase64ForData(const plat::Data& data)
{
    return plat::base64Encode(data);
}

std::string FtOAuthAuthentication::normalizeQueryString(std::string_view query)
{
    Parameters params;
    addQueryString(query, params);
    // Sorted with OAuthParameter::precedes and re-encoded, so two queries with the same parameters
    // in a different order give the same string.
    return paramStringForParams(std::move(params), "&", false, true);
}
