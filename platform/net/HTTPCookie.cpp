/*
 * Turns "Set-Cookie" fields into HTTPCookie values and decides which cookies match a request URL.
 * cookiesWithResponseHeaderFields splits each field value into lines. parseCookieLine reads the
 * name=value pair and its attributes, checks any Domain against the host and the public suffix
 * list, and hands the result to create, which rejects text that would break a header.
 * domainMatches, pathMatches and matchesURL select cookies for a request, and
 * requestHeaderFieldsWithCookies joins them. The date formatters and the libpsl context are each
 * built once, lazily, in function statics.
 */
#include "platform/net/HTTPCookie.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NumberText.hpp"
#include "platform/net/AsciiText.hpp"

#include <arpa/inet.h>
#include <libpsl.h>

#include <array>
#include <memory>
#include <ostream>

namespace plat {

namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";

bool isIPAddress(std::string_view host)
{
    // Any colon is taken as an IPv6 literal. Otherwise only text that inet_pton accepts as dotted
    // IPv4 counts as an address.
    if (host.find(':') != std::string_view::npos)
        return true;
    in_addr address {};
    return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool breaksHeader(std::string_view text)
{
    return text.find_first_of(";\r\n") != std::string_view::npos;
}

std::string_view withoutLeadingDot(std::string_view domain)
{
    return domain.starts_with('.') ? domain.substr(1) : domain;
}

bool isUnderDomain(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// The date forms servers write in "Expires": RFC 1123, RFC 850 and the old
// Netscape form with dashes (one pattern: "EEE" also reads full day names,
// and "yy" reads two-digit years in the current century window and longer
// years as written), and asctime.
const std::vector<std::unique_ptr<DateFormatter>>& expiryFormats()
{
    // Built on first use; the lambda runs once under static-initialisation rules, and the patterns
    // are tried in this order.
    static const auto formats = [] {
        std::vector<std::unique_ptr<DateFormatter>> list;
        for (const char* pattern : { "EEE, dd MMM yyyy HH:mm:ss zzz", "EEE, dd-MMM-yy HH:mm:ss zzz",
                 "EEE MMM d HH:mm:ss yyyy", "EEE, dd MMM yyyy HH:mm:ss Z" }) {
            auto formatter = std::make_unique<DateFormatter>(pattern);
            formatter->setLocale("en_US_POSIX");
            formatter->setTimeZone(TimeZone::gmt());
            list.push_back(std::move(formatter));
        }
        return list;
    }();
    return formats;
}

std::optional<Date> parseExpiry(std::string_view text)
{
    // asctime pads single-digit days with a second space.
    std::string normalized;
    // Collapses every run of spaces into one, so asctime's doubled space before a one-digit day
    // matches the single-space pattern.
    for (char c : text) {
        if (c == ' ' && !normalized.empty() && normalized.back() == ' ')
            continue;
        normalized += c;
    }
    for (const auto& format : expiryFormats()) {
        if (auto date = format->dateFromString(normalized))
            return date;
    }
    return std::nullopt;
}

// The directory of the request path, the path a cookie without "Path" gets.
std::string defaultPath(const URL& url)
{
    // The path up to its last slash: "/a/b/c" gives "/a/b" and "/a" gives "/". An empty or
    // relative path gives "/".
    const std::string& path = url.escapedPath();
    if (path.empty() || path.front() != '/')
        return "/";
    std::size_t lastSlash = path.rfind('/');
    if (lastSlash == 0)
        return "/";
    return path.substr(0, lastSlash);
}

// Debian's public suffix list through libpsl: the newest of the copy built
// into the library and the system's file.
const psl_ctx_t* publicSuffixes()
{
    // psl_latest(nullptr) is tried first, then the built-in list. A null result makes
    // mayHostSetCookiesFor skip the public suffix test.
    static const psl_ctx_t* context = [] {
        const psl_ctx_t* loaded = psl_latest(nullptr);
        if (!loaded)
            loaded = psl_builtin();
        if (!loaded)
            logWarning("No public suffix list: cookie domains are checked without it");
        return loaded;
    }();
    return context;
}

// A host may set cookies for itself and its parent domains, never for a
// sibling, a bare top-level name, a public suffix (".co.uk", "github.io"),
// or (as an IP address) others.
bool mayHostSetCookiesFor(const std::string& host, const std::string& domain)
{
    // An IP host may set cookies only for exactly itself.
    if (isIPAddress(host))
        return domain == host;
    if (domain == host)
        return true;
    // The domain must be a proper parent of the host and contain a dot. For host "a.example.com",
    // "com" is refused here, and "example.com" then depends on the suffix list.
    if (!isUnderDomain(host, domain) || domain.find('.') == std::string::npos)
        return false;
    const psl_ctx_t* suffixes = publicSuffixes();
    return !suffixes || psl_is_cookie_domain_acceptable(suffixes, host.c_str(), domain.c_str());
}

// Splits one field value into cookie lines. Several "Set-Cookie" fields
// folded into one value are joined by commas, but commas also occur inside
// "Expires" dates: a comma starts a new cookie only when "name=" follows it.
std::vector<std::string_view> splitCookieLines(std::string_view value)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // After the comma in an Expires value such as "Wed, ...", the text up to the next ";" or ","
    // holds no "=", so no split happens. A comma before " b=2" does split.
    for (std::size_t comma = value.find(','); comma != std::string_view::npos; comma = value.find(',', comma + 1)) {
        std::string_view rest = value.substr(comma + 1);
        std::string_view token = rest.substr(0, rest.find_first_of(";,"));
        if (token.find('=') == std::string_view::npos)
            continue;
        lines.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    lines.push_back(value.substr(start));
    return lines;
}

std::optional<HTTPCookie> parseCookieLine(std::string_view line, const URL& url, const std::string& host,
    std::string* refusal)
{
    // The segment before the first ";" is the name=value pair. Without "=", the line is dropped.
    std::size_t end = line.find(';');
    std::string_view pair = line.substr(0, end);
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;

    HTTPCookie::Properties properties;
    properties.name = std::string(trimmedSpaces(pair.substr(0, equals)));
    properties.value = std::string(trimmedSpaces(pair.substr(equals + 1)));
    // Defaults are a host-only domain (no leading dot) and the request's directory path.
    // Attributes may override both.
    properties.domain = host;
    properties.path = defaultPath(url);
    std::optional<Date> expires;
    std::optional<Date> maxAgeExpiry;

    // Each ";"-separated attribute is read in turn. Unknown keys are ignored, and a later valid
    // attribute of the same kind overrides an earlier one.
    while (end != std::string_view::npos) {
        std::size_t next = line.find(';', end + 1);
        std::string_view attribute = line.substr(end + 1, next == std::string_view::npos ? next : next - end - 1);
        end = next;
        std::size_t attributeEquals = attribute.find('=');
        std::string key = asciiLowercase(trimmedSpaces(attribute.substr(0, attributeEquals)));
        std::string_view argument = attributeEquals == std::string_view::npos
            ? std::string_view()
            : trimmedSpaces(attribute.substr(attributeEquals + 1));

        if (key == "expires") {
            if (auto date = parseExpiry(argument))
                expires = date;
        } else if (key == "max-age") {
            // Max-Age must be an integer filling the whole argument, so "10s" is ignored. A value
            // of zero or below sets distantPast, making the cookie expired at once.
            std::size_t consumed = 0;
            auto seconds = scanInteger(argument, &consumed);
            if (seconds && consumed == argument.size())
                maxAgeExpiry = *seconds <= 0 ? Date::distantPast() : Date::now().addingTimeInterval(double(*seconds));
        } else if (key == "domain") {
            // An empty domain, as from "Domain=.", is ignored. The dot is stripped for checking
            // and added back below to mark a domain cookie.
            std::string domain = asciiLowercase(withoutLeadingDot(argument));
            if (domain.empty())
                continue;
            // A refused domain drops the whole cookie and fills refusal. Other failures leave
            // refusal empty, so they are not logged.
            if (!mayHostSetCookiesFor(host, domain)) {
                *refusal = format("Cookie \"%s\" refused: %s cannot set cookies for domain %s", properties.name.c_str(),
                    host.c_str(), domain.c_str());
                return std::nullopt;
            }
            properties.domain = "." + domain;
        } else if (key == "path") {
            // A Path not starting with "/" leaves the default in place.
            if (argument.starts_with('/'))
                properties.path = std::string(argument);
        } else if (key == "secure") {
            properties.secure = true;
        }
    }
    // Max-Age wins wherever it appears on the line.
    properties.expiresDate = maxAgeExpiry ? maxAgeExpiry : expires;
    return HTTPCookie::create(std::move(properties));
}

}

std::optional<HTTPCookie> HTTPCookie::create(Properties properties)
{
    if (properties.name.empty() || properties.domain.empty() || !properties.path.starts_with('/'))
        return std::nullopt;
    if (breaksHeader(properties.name) || properties.name.find('=') != std::string::npos || breaksHeader(properties.value)
        || breaksHeader(properties.domain) || breaksHeader(properties.path))
        return std::nullopt;
    // Lower-casing here lets hasSameIdentity compare domains exactly.
    properties.domain = asciiLowercase(properties.domain);
    return HTTPCookie(std::move(properties));
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields, const URL& url)
{
    std::vector<HTTPCookie> cookies;
    auto host = url.host();
    // A URL with no host, or an empty one, yields no cookies.
    if (!host || host->empty())
        return cookies;
    std::string lowerHost = asciiLowercase(*host);
    // One line per reply at most, whatever a server sends.
    std::string firstRefusal;
    int refusals = 0;
    // Every refusal is counted, but only the first message is kept, so a reply logs at most one
    // line.
    for (const std::string& value : fields.values(kSetCookie)) {
        for (std::string_view line : splitCookieLines(value)) {
            std::string refusal;
            if (auto cookie = parseCookieLine(line, url, lowerHost, &refusal))
                cookies.push_back(std::move(*cookie));
            else if (!refusal.empty() && refusals++ == 0)
                firstRefusal = std::move(refusal);
        }
    }
    if (refusals == 1)
        log(firstRefusal);
    else if (refusals > 1)
        logf("%s (and %d more refused)", firstRefusal.c_str(), refusals - 1);
    return cookies;
}

HTTPHeaderFields HTTPCookie::requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies)
{
    HTTPHeaderFields fields;
    if (cookies.empty())
        return fields;
    std::string header;
    for (const HTTPCookie& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.name() + "=" + cookie.value();
    }
    fields.set("Cookie", std::move(header));
    return fields;
}

bool HTTPCookie::domainMatches(std::string_view host) const
{
    std::string lowerHost = asciiLowercase(host);
    std::string_view domain = withoutLeadingDot(this->domain());
    // The pair "localhost" and "localhost.local" is matched before the general rules.
    if (lowerHost == "localhost" && domain == "localhost.local")
        return true;
    if (isIPAddress(lowerHost))
        return lowerHost == domain;
    return isUnderDomain(lowerHost, domain);
}

bool HTTPCookie::pathMatches(std::string_view requestPath) const
{
    const std::string& cookiePath = path();
    // An empty request path is treated as "/".
    if (requestPath.empty())
        requestPath = "/";
    if (cookiePath == "/" || requestPath == cookiePath)
        return true;
    // For example, "/docs" matches "/docs/a" but not "/docsearch", and "/docs/" matches "/docs/a".
    // A prefix that is not equal is shorter, so the index is in range.
    return requestPath.starts_with(cookiePath) && (cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/');
}

bool HTTPCookie::matchesURL(const URL& url) const
{
    auto host = url.host();
    if (!host || !domainMatches(*host) || !pathMatches(url.escapedPath()))
        return false;
    // The scheme is compared case-insensitively; non-secure cookies match any scheme.
    return !isSecure() || equalsIgnoringAsciiCase(url.scheme(), "https");
}

bool HTTPCookie::hasSameIdentity(const HTTPCookie& other) const
{
    // Value, expiry and the secure flag are not part of identity.
    return name() == other.name() && domain() == other.domain() && path() == other.path();
}

bool HTTPCookie::operator==(const HTTPCookie& other) const
{
    return hasSameIdentity(other) && value() == other.value() && expiresDate() == other.expiresDate()
        && isSecure() == other.isSecure();
}

// Prints a readable form, with the expiry as seconds since 1970.
void PrintTo(const HTTPCookie& cookie, std::ostream* out)
{
    *out << cookie.name() << "=" << cookie.value() << " (domain " << cookie.domain() << ", path " << cookie.path();
    if (cookie.expiresDate())
        *out << ", expires " << cookie.expiresDate()->timeIntervalSince1970();
    if (cookie.isSecure())
        *out << ", secure";
    *out << ")";
}

}
