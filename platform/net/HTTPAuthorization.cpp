/*
 * Picks one authentication scheme from challenge header values and builds the "Authorization"
 * answer for it. fromChallenges first tries each value as an NTLM challenge and otherwise splits
 * it into generic challenges with parseChallenges. A supported Digest challenge wins at once;
 * failing that, NTLM is chosen, then the first Basic. authorizationValue branches on m_scheme:
 * Basic encodes "user:password", NTLM sends either the negotiate message or an authenticate
 * message built from the stored server message, and Digest hashes the stored parameters with MD5.
 * makeClientNonce supplies the cnonce that a Digest answer echoes.
 */
#include "platform/net/HTTPAuthorization.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/AsciiText.hpp"
#include "platform/net/NTLM.hpp"
#include "platform/net/URLProtectionSpace.hpp"

#include <openssl/rand.h>

#include <algorithm>

namespace plat {

namespace {

// Puts a backslash before each quote and backslash, then wraps the text in quotes. For example,
// a"b becomes "a\"b".
std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

// The scheme is kept as written; parameter names are lower-cased before insertion.
struct Challenge {
    std::string scheme;
    std::map<std::string, std::string> parameters;
};

// challenge = scheme 1*SP #( name "=" ( token / quoted-string ) ), several
// challenges separated by commas.
std::vector<Challenge> parseChallenges(std::string_view text)
{
    std::vector<Challenge> challenges;
    std::size_t i = 0;
    auto skip = [&](std::string_view set) {
        while (i < text.size() && set.find(text[i]) != std::string_view::npos)
            ++i;
    };
    // A token followed by "=" is a parameter of the latest challenge; any other token starts a new
    // challenge. For example, Basic realm="x", Digest nonce=abc yields Basic{realm:x} and
    // Digest{nonce:abc}.
    while (i < text.size()) {
        skip(" \t,");
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '=' && text[i] != ',')
            ++i;
        std::string_view token = text.substr(start, i - start);
        // An empty token, for example at a stray "=", skips one character so the loop always
        // advances.
        if (token.empty()) {
            ++i;
            continue;
        }
        skip(" \t");
        if (i < text.size() && text[i] == '=') {
            ++i;
            skip(" \t");
            std::string value;
            if (i < text.size() && text[i] == '"') {
                ++i;
                // Inside quotes, a backslash takes the next character literally. The closing quote
                // is stepped over after the loop.
                while (i < text.size() && text[i] != '"') {
                    if (text[i] == '\\' && i + 1 < text.size())
                        ++i;
                    value += text[i++];
                }
                ++i;
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != ' ' && text[i] != '\t')
                    value += text[i++];
            }
            // A parameter that comes before any scheme is dropped. A repeated name keeps its last
            // value.
            if (!challenges.empty())
                challenges.back().parameters[asciiLowercase(token)] = value;
        } else {
            challenges.push_back({ std::string(token), {} });
        }
    }
    return challenges;
}

// What a Digest answer echoes must fit on its header line, at a sane size.
bool isEchoable(std::string_view value)
{
    // Bytes below 0x20 and DEL both count as control characters here.
    return value.size() <= HTTPAuthorization::kMaxDigestEchoLength
        && std::none_of(value.begin(), value.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

bool digestIsSupported(const Challenge& challenge)
{
    auto nonce = challenge.parameters.find("nonce");
    if (nonce == challenge.parameters.end() || nonce->second.empty())
        return false;
    for (const char* echoed : { "nonce", "realm", "opaque" }) {
        if (auto found = challenge.parameters.find(echoed); found != challenge.parameters.end() && !isEchoable(found->second))
            return false;
    }
    // A missing algorithm means plain MD5. Only "md5" and "md5-sess" are accepted, compared
    // case-insensitively.
    if (auto algorithm = challenge.parameters.find("algorithm"); algorithm != challenge.parameters.end()) {
        std::string name = asciiLowercase(algorithm->second);
        if (name != "md5" && name != "md5-sess")
            return false;
    }
    // A qop list is accepted when any comma-separated entry, once trimmed, is "auth". So
    // "auth-int, auth" passes but "auth-int" alone is refused. A challenge with no qop is
    // accepted.
    if (auto qop = challenge.parameters.find("qop"); qop != challenge.parameters.end()) {
        bool offersAuth = false;
        std::string_view options = qop->second;
        while (!options.empty()) {
            std::size_t comma = options.find(',');
            offersAuth = offersAuth || equalsIgnoringAsciiCase(trimmedSpaces(options.substr(0, comma)), "auth");
            options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        }
        return offersAuth;
    }
    return true;
}

// "NTLM" alone, or "NTLM" and the server's message in Base64; nullopt for
// anything else, and an empty message for a bare challenge. A token that
// is not a challenge message makes the challenge unusable.
std::optional<std::optional<Data>> ntlmChallenge(std::string_view value)
{
    // There are three outcomes. Outer nullopt means "not NTLM", and the caller then parses the
    // value generically. An inner nullopt means NTLM but unusable. An empty Data means a bare
    // challenge.
    value = trimmedSpaces(value);
    if (value.size() < 4 || !equalsIgnoringAsciiCase(value.substr(0, 4), "ntlm"))
        return std::nullopt;
    if (value.size() == 4)
        return std::optional<Data>(Data {});
    // Text such as "NTLMfoo" is not an NTLM challenge and falls through to generic parsing.
    if (value[4] != ' ')
        return std::nullopt;
    auto token = base64DecodeCheckingPadding(trimmedSpaces(value.substr(5)));
    if (!token || !ntlm::parseChallengeMessage(*token))
        return std::optional<Data>(std::nullopt);
    return std::optional<Data>(*token);
}

}

std::optional<HTTPAuthorization> HTTPAuthorization::fromChallenges(const std::vector<std::string>& headerValues)
{
    std::optional<HTTPAuthorization> basic;
    std::optional<HTTPAuthorization> ntlm;
    // A value recognised as NTLM, even an unusable one, is never parsed as a generic challenge.
    for (auto& value : headerValues) {
        if (auto challenge = ntlmChallenge(value)) {
            // Only the first usable NTLM challenge is kept. A bare one stores an empty server
            // message, so continuesHandshake is false for it.
            if (*challenge && !ntlm) {
                ntlm = HTTPAuthorization();
                ntlm->m_scheme = "NTLM";
                ntlm->m_serverMessage = **challenge;
            }
            continue;
        }
        for (auto& challenge : parseChallenges(value)) {
            std::string scheme = asciiLowercase(challenge.scheme);
            // The first supported Digest challenge is returned at once, outranking any NTLM or
            // Basic challenge seen earlier.
            if (scheme == "digest" && digestIsSupported(challenge)) {
                HTTPAuthorization digest;
                digest.m_scheme = "Digest";
                digest.m_parameters = std::move(challenge.parameters);
                return digest;
            }
            if (scheme == "basic" && !basic) {
                basic = HTTPAuthorization();
                basic->m_scheme = "Basic";
                basic->m_parameters = std::move(challenge.parameters);
            }
        }
    }
    // With no Digest challenge, NTLM ranks above Basic.
    if (ntlm)
        return ntlm;
    return basic;
}

HTTPAuthorization HTTPAuthorization::handshakeStart() const
{
    // Clearing the server message makes authorizationValue send the negotiate message again.
    HTTPAuthorization start = *this;
    start.m_serverMessage.clear();
    return start;
}

std::optional<std::string> HTTPAuthorization::parameter(std::string_view name) const
{
    // Stored keys are lower-case, so the lookup lower-cases the name first.
    if (auto found = m_parameters.find(asciiLowercase(name)); found != m_parameters.end())
        return found->second;
    return std::nullopt;
}

std::string HTTPAuthorization::authenticationMethod() const
{
    // Any scheme other than NTLM or Digest maps to Basic's method name.
    if (m_scheme == "NTLM")
        return URLProtectionSpace::kAuthenticationMethodNTLM;
    return m_scheme == "Digest" ? URLProtectionSpace::kAuthenticationMethodHTTPDigest
                                : URLProtectionSpace::kAuthenticationMethodHTTPBasic;
}

std::string HTTPAuthorization::authorizationValue(const URLCredential& credential, std::string_view method,
    std::string_view requestTarget, std::string_view clientNonce) const
{
    if (m_scheme == "Basic")
        return "Basic " + base64Encode(credential.user() + ":" + credential.password());
    if (m_scheme == "NTLM") {
        // With no server message, the answer is the handshake's first message; with one, it is the
        // authenticate message.
        if (m_serverMessage.empty())
            return "NTLM " + base64Encode(ntlm::negotiateMessage());
        auto challenge = ntlm::parseChallengeMessage(m_serverMessage);
        // A challenge that does not parse, or a failed random draw, yields an empty string,
        // meaning no answer.
        if (!challenge)
            return {};
        // Eight random bytes form the client challenge. The timestamp comes from the server's
        // message when present, otherwise from the current time.
        Data clientChallenge(8);
        if (RAND_bytes(clientChallenge.data(), int(clientChallenge.size())) != 1)
            return {};
        auto message = ntlm::authenticateMessage(*challenge, credential.user(), credential.domain(),
            credential.password(), "", clientChallenge, challenge->timestamp.value_or(ntlm::currentFileTime()));
        return message ? "NTLM " + base64Encode(*message) : std::string();
    }

    // A missing realm or nonce is hashed as empty. The nonce count is always 1.
    std::string realm = parameter("realm").value_or("");
    std::string nonce = parameter("nonce").value_or("");
    auto algorithm = parameter("algorithm");
    bool session = algorithm && asciiLowercase(*algorithm) == "md5-sess";
    bool withQop = parameter("qop").has_value();
    const std::string nonceCount = "00000001";

    // HA1 = MD5(user:realm:password); md5-sess rehashes it as MD5(HA1:nonce:cnonce). HA2 =
    // MD5(method:uri). With qop, response = MD5(HA1:nonce:nc:cnonce:auth:HA2); without it,
    // MD5(HA1:nonce:HA2).
    std::string ha1 = md5Hex(credential.user() + ":" + realm + ":" + credential.password());
    if (session)
        ha1 = md5Hex(ha1 + ":" + nonce + ":" + std::string(clientNonce));
    std::string ha2 = md5Hex(std::string(method) + ":" + std::string(requestTarget));
    std::string response = withQop
        ? md5Hex(ha1 + ":" + nonce + ":" + nonceCount + ":" + std::string(clientNonce) + ":auth:" + ha2)
        : md5Hex(ha1 + ":" + nonce + ":" + ha2);

    std::string value = "Digest username=" + quoted(credential.user()) + ", realm=" + quoted(realm)
        + ", nonce=" + quoted(nonce) + ", uri=" + quoted(requestTarget) + ", response=" + quoted(response);
    // The algorithm is echoed unquoted, as the server wrote it. Only qop "auth" is sent, which is
    // the only qop option digestIsSupported accepts.
    if (algorithm)
        value += ", algorithm=" + *algorithm;
    if (withQop)
        value += ", qop=auth, nc=" + nonceCount + ", cnonce=" + quoted(clientNonce);
    if (auto opaque = parameter("opaque"))
        value += ", opaque=" + quoted(*opaque);
    return value;
}

std::string HTTPAuthorization::makeClientNonce()
{
    // Eight random bytes in hex give the 16-digit nonce.
    Data bytes(8);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        logWarning("HTTPAuthorization: no random bytes for the client nonce");
    return hexString(bytes);
}

}
