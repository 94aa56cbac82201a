#pragma once

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// A URL as the platform parses it: the text as given, split into scheme,
// authority (user, password, host, port), path, query and fragment.
// Components come back escaped as written, except path(), user() and
// password(), which are percent-decoded.
class URL {
public:
    // nullopt when `text` cannot be a URL: a character no URL may hold
    // (space, controls, '"', '<', '>', '\\', '^', '`', '{', '|', '}', non-ASCII),
    // a '%' not followed by two hex digits, a second '#', or a bad port.
    static std::optional<URL> create(std::string_view text);
    // `text` resolved against `base` as a reference (RFC 3986); an absolute
    // `text` stands on its own.
    static std::optional<URL> create(std::string_view text, const URL& base);

    const std::string& absoluteString() const { return m_text; }
    // Empty for a relative reference. As written (not lower-cased).
    const std::string& scheme() const { return m_scheme; }
    // nullopt when the URL has no authority ("//...").
    std::optional<std::string> host() const;
    std::optional<int> port() const { return m_port; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // The path percent-decoded, without a trailing slash (except for "/");
    // the escaped text when it does not decode to UTF-8.
    std::string path() const;
    // The path exactly as written, escapes and trailing slash included.
    const std::string& escapedPath() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }
    // Everything after "scheme:"; the whole text for a relative reference.
    std::string resourceSpecifier() const;
    // The last component of path(): "/" for the root, "" for no path.
    std::string lastPathComponent() const;
    // The escaped path and query as sent in an HTTP request line ("/" when
    // the path is empty).
    std::string requestTarget() const;

    bool operator==(const URL& other) const { return m_text == other.m_text; }

private:
    URL() = default;
    static std::optional<URL> fromComponents(std::string scheme, std::optional<std::string> authority,
        std::string path, std::optional<std::string> query, std::optional<std::string> fragment);
    bool splitAuthority();

    std::string m_text;
    std::string m_scheme;
    std::optional<std::string> m_authority;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
    // Parts of the authority.
    std::optional<std::string> m_userInfo;
    std::string m_host;
    std::optional<int> m_port;
};

// "a=1&b=x%20y" as a dictionary: pairs split on "&", each on its first "=";
// the key as written, the value percent-decoded (kept as written when it does
// not decode); a pair without "=" has an empty value; a later pair replaces an
// earlier one of the same key. Used on a URL's query or fragment.
Dictionary parseURLParameters(std::string_view text);

}
