/*
 * Parses URL text into components by successive splits and resolves references against a base.
 * create first rejects text with forbidden characters, then peels off the scheme, fragment, query
 * and authority in that order and keeps the rest as the path; splitAuthority breaks the authority
 * into user info, host and port. Resolution computes the target's components and passes them
 * through fromComponents, which reassembles the text and parses it again, so every URL keeps its
 * full text in m_text and equality compares that text.
 */
#include "platform/net/URL.hpp"

#include "platform/core/TextEscaping.hpp"

#include <cctype>
#include <vector>

namespace plat {

namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters the platform never accepts in a URL string; '%' must start an
// escape and only one '#' may appear.
bool hasOnlyURLCharacters(std::string_view text)
{
    bool sawHash = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Controls, space, DEL and every byte above 0x7F fail before the switch, so an accepted
        // URL is ASCII throughout.
        if (c <= 0x20 || c >= 0x7F)
            return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        case '%':
            // An escape needs two hex digits after it: "%2F" passes, while "%2" at the end or
            // "%G1" fails.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            break;
        case '#':
            if (sawHash)
                return false;
            sawHash = true;
            break;
        default:
            break;
        }
    }
    return true;
}

bool isValidScheme(std::string_view scheme)
{
    // A scheme is a letter followed by letters, digits, '+', '-' or '.'.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
        return false;
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view input)
{
    // Segments are views into input, so input must outlive output; only the joined string is
    // returned.
    std::vector<std::string_view> output;
    bool absolute = !input.empty() && input.front() == '/';
    std::size_t position = absolute ? 1 : 0;
    bool trailingSlash = false;
    while (position <= input.size()) {
        std::size_t end = input.find('/', position);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view segment = input.substr(position, end - position);
        bool last = end >= input.size();
        // Example: "/a/b/../c/." yields segments a, b, .., c, . and output a, c; the final "."
        // sets trailingSlash, giving "/a/c/".
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            // A ".." above the root is dropped, so "/../x" becomes "/x".
            if (!output.empty())
                output.pop_back();
            trailingSlash = last;
        } else {
            output.push_back(segment);
            trailingSlash = false;
        }
        position = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (i > 0)
            result += '/';
        result += output[i];
    }
    if (trailingSlash && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

std::string decodedOrWritten(std::string_view text)
{
    // Falls back to the text as written when percentUnescape returns no value.
    if (auto decoded = percentUnescape(text))
        return *decoded;
    return std::string(text);
}

}

std::optional<URL> URL::create(std::string_view text)
{
    if (!hasOnlyURLCharacters(text))
        return std::nullopt;
    URL url;
    url.m_text = std::string(text);
    std::string_view rest = text;

    std::size_t colon = rest.find(':');
    std::size_t firstDelimiter = rest.find_first_of("/?#");
    // A colon ends a scheme only before any '/', '?' or '#' and after valid scheme characters, so
    // "a/b:c" has no scheme and stays a relative path.
    if (colon != std::string_view::npos && colon < firstDelimiter && isValidScheme(rest.substr(0, colon))) {
        url.m_scheme = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    // The fragment is cut before the query, so a '?' after '#' belongs to the fragment: "x#a?b"
    // has fragment "a?b" and no query.
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // The authority runs only to the next '/', since query and fragment are already gone: "//h?q"
    // has authority "h" and an empty path.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        url.m_authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (!url.splitAuthority())
            return std::nullopt;
    }
    url.m_path = std::string(rest);
    return url;
}

bool URL::splitAuthority()
{
    std::string_view authority = *m_authority;
    // The last '@' ends the user info, so an unescaped '@' inside it stays with the user info.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        m_userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view hostPort = authority;
    std::size_t portColon = std::string_view::npos;
    if (hostPort.starts_with('[')) {
        std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        // After a bracketed host only ":port" may follow, so "[::1]x" is refused.
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return false;
            portColon = close + 1;
        }
    } else {
        portColon = hostPort.rfind(':');
    }
    if (portColon != std::string_view::npos) {
        std::string_view digits = hostPort.substr(portColon + 1);
        hostPort = hostPort.substr(0, portColon);
        // An empty port as in "h:" is allowed and sets none; more than five digits or a value
        // above 65535 fails, and five digits cannot overflow int.
        if (!digits.empty()) {
            if (digits.size() > 5)
                return false;
            int port = 0;
            for (char c : digits) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return false;
                port = port * 10 + (c - '0');
            }
            if (port > 65535)
                return false;
            m_port = port;
        }
    }
    // "[::1]:8080" ends here as host "::1" with port 8080; an unbracketed host still holding a
    // colon, as "a:b" after "a:b:80" loses its port, is refused.
    if (hostPort.size() >= 2 && hostPort.front() == '[' && hostPort.back() == ']')
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    else if (hostPort.find(':') != std::string_view::npos)
        return false; // a second port, or a colon no host name has
    m_host = std::string(hostPort);
    return true;
}

std::optional<URL> URL::fromComponents(std::string scheme, std::optional<std::string> authority, std::string path,
    std::optional<std::string> query, std::optional<std::string> fragment)
{
    std::string text;
    if (!scheme.empty())
        text += scheme + ":";
    if (authority)
        text += "//" + *authority;
    text += path;
    if (query)
        text += "?" + *query;
    if (fragment)
        text += "#" + *fragment;
    // The reassembled text is parsed again, so the result is validated and its m_text matches its
    // parts.
    return create(text);
}

std::optional<URL> URL::create(std::string_view text, const URL& base)
{
    auto reference = create(text);
    if (!reference)
        return std::nullopt;
    // A reference with its own scheme uses nothing of the base but gets dot segments removed; one
    // with an authority takes only the base's scheme.
    if (!reference->m_scheme.empty())
        return fromComponents(reference->m_scheme, reference->m_authority, removeDotSegments(reference->m_path),
            reference->m_query, reference->m_fragment);
    if (reference->m_authority)
        return fromComponents(base.m_scheme, reference->m_authority, removeDotSegments(reference->m_path),
            reference->m_query, reference->m_fragment);
    std::string path;
    std::optional<std::string> query;
    if (reference->m_path.empty()) {
        path = base.m_path;
        query = reference->m_query ? reference->m_query : base.m_query;
    } else {
        if (reference->m_path.front() == '/') {
            path = removeDotSegments(reference->m_path);
        } else {
            std::string merged;
            // A base with an authority and an empty path gives "/c" for reference "c"; otherwise
            // the base path up to its last '/' is kept, so "/a/b" and "c" give "/a/c", and a base
            // path with no '/' contributes nothing.
            if (base.m_authority && base.m_path.empty())
                merged = "/" + reference->m_path;
            else
                merged = base.m_path.substr(0, base.m_path.rfind('/') + 1) + reference->m_path;
            path = removeDotSegments(merged);
        }
        query = reference->m_query;
    }
    return fromComponents(base.m_scheme, base.m_authority, path, query, reference->m_fragment);
}

std::optional<std::string> URL::host() const
{
    if (!m_authority)
        return std::nullopt;
    return m_host;
}

std::optional<std::string> URL::user() const
{
    if (!m_userInfo)
        return std::nullopt;
    // The user is the user info up to its first ':', or all of it when there is none, then
    // decoded.
    return decodedOrWritten(std::string_view(*m_userInfo).substr(0, m_userInfo->find(':')));
}

std::optional<std::string> URL::password() const
{
    if (!m_userInfo)
        return std::nullopt;
    std::size_t colon = m_userInfo->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return decodedOrWritten(std::string_view(*m_userInfo).substr(colon + 1));
}

std::string URL::path() const
{
    std::string decoded = decodedOrWritten(m_path);
    // One trailing slash is dropped except for the root: "/a/b/" gives "/a/b" while "/" stays "/".
    if (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    return decoded;
}

std::string URL::resourceSpecifier() const
{
    if (m_scheme.empty())
        return m_text;
    // Whenever m_scheme is set, m_text begins with it and its colon, so skipping that length
    // leaves the rest.
    return m_text.substr(m_scheme.size() + 1);
}

std::string URL::lastPathComponent() const
{
    std::string full = path();
    if (full.size() <= 1)
        return full;
    // Since path() already dropped a trailing slash, "/a/b/" gives "b"; a path with no '/' comes
    // back whole.
    return full.substr(full.rfind('/') + 1);
}

std::string URL::requestTarget() const
{
    // Uses the escaped path rather than path(), so escapes and a trailing slash reach the request
    // line unchanged.
    std::string target = m_path.empty() ? "/" : m_path;
    if (m_query)
        target += "?" + *m_query;
    return target;
}

Dictionary parseURLParameters(std::string_view text)
{
    Dictionary parameters;
    while (!text.empty()) {
        std::size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Empty pairs from "&&" or a trailing '&' are skipped: "a=1&&b" gives a = "1" and b = "".
        if (pair.empty())
            continue;
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            parameters.set(std::string(pair), "");
        else
            parameters.set(std::string(pair.substr(0, equals)), decodedOrWritten(pair.substr(equals + 1)));
    }
    return parameters;
}

}
