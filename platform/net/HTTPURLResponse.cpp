/*
 * Derives URLResponse's MIME type, charset and expected length from an HTTP reply's fields when it
 * is built, and gives status codes their short text. Content-Type is read twice: once for the type
 * before the first ';' and once for a charset parameter. Content-Length becomes a number or
 * kUnknownLength.
 */
#include "platform/net/HTTPURLResponse.hpp"

#include "platform/core/NumberText.hpp"
#include "platform/net/AsciiText.hpp"

#include <map>

namespace plat {

namespace {

std::optional<std::string> mimeTypeOf(const std::optional<std::string>& contentType)
{
    if (!contentType)
        return std::nullopt;
    // "Text/HTML; charset=UTF-8" gives "text/html". A value made only of parameters, such as ";
    // charset=x", gives nullopt.
    std::string type = asciiLowercase(trimmedSpaces(std::string_view(*contentType).substr(0, contentType->find(';'))));
    if (type.empty())
        return std::nullopt;
    return type;
}

std::optional<std::string> charsetOf(const std::optional<std::string>& contentType)
{
    if (!contentType)
        return std::nullopt;
    std::string_view rest(*contentType);
    // Each pass moves past one ';' and looks at the parameter up to the next one. Parameters
    // without '=' or with another name are skipped.
    while (true) {
        std::size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(semicolon + 1);
        std::string_view parameter = rest.substr(0, rest.find(';'));
        std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (!equalsIgnoringAsciiCase(trimmedSpaces(parameter.substr(0, equals)), "charset"))
            continue;
        std::string value(trimmedSpaces(parameter.substr(equals + 1)));
        // Quotes are stripped only when both ends have one: charset="utf-8" gives utf-8, while a
        // lone leading quote stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // An empty charset ends the search rather than trying later parameters.
        if (value.empty())
            return std::nullopt;
        return value;
    }
}

std::int64_t lengthOf(const std::optional<std::string>& contentLength)
{
    if (!contentLength)
        return URLResponse::kUnknownLength;
    auto length = scanInteger(*contentLength);
    // Anything scanInteger rejects, and any negative length, becomes kUnknownLength.
    if (!length || *length < 0)
        return URLResponse::kUnknownLength;
    return *length;
}

}

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), mimeTypeOf(headerFields.value("Content-Type")),
        lengthOf(headerFields.value("Content-Length")), charsetOf(headerFields.value("Content-Type")))
    , m_statusCode(statusCode)
    , m_headerFields(std::move(headerFields))
{
}

std::string HTTPURLResponse::localizedStringForStatusCode(int statusCode)
{
    static const std::map<int, const char*> texts = {
        { 100, "continue" },
        { 101, "switching protocols" },
        { 200, "no error" },
        { 201, "created" },
        { 202, "accepted" },
        { 203, "non-authoritative information" },
        { 204, "no content" },
        { 205, "reset content" },
        { 206, "partial content" },
        { 300, "multiple choices" },
        { 301, "moved permanently" },
        { 302, "found" },
        { 303, "see other" },
        { 304, "not modified" },
        { 305, "needs proxy" },
        { 307, "temporarily redirected" },
        { 400, "bad request" },
        { 401, "unauthorized" },
        { 402, "payment required" },
        { 403, "forbidden" },
        { 404, "not found" },
        { 405, "method not allowed" },
        { 406, "unacceptable" },
        { 407, "proxy authentication required" },
        { 408, "request timed out" },
        { 409, "conflict" },
        { 410, "no longer exists" },
        { 411, "length required" },
        { 412, "precondition failed" },
        { 413, "request too large" },
        { 414, "requested URL too long" },
        { 415, "unsupported media type" },
        { 416, "requested range not satisfiable" },
        { 417, "expectation failed" },
        { 500, "internal server error" },
        { 501, "unimplemented" },
        { 502, "bad gateway" },
        { 503, "service unavailable" },
        { 504, "gateway timed out" },
        { 505, "unsupported version" },
    };
    // Known codes get their own text, and the rest fall back to the text for their hundred, so 418
    // gives "client error" and 299 gives "success".
    if (auto found = texts.find(statusCode); found != texts.end())
        return found->second;
    switch (statusCode / 100) {
    case 1: return "informational";
    case 2: return "success";
    case 3: return "redirected";
    case 4: return "client error";
    case 5: return "server error";
    // Codes outside 100 to 599, such as 0, 600 or negatives, also get "server error".
    default: return "server error";
    }
}

}
