/*
 * Reads and writes a request's own parameters where its method keeps them: the URL's query for GET
 * and DELETE, the body for every other method. Reading splits the text into raw name/value pairs
 * and then percent-decodes them. Writing encodes each parameter, joins them with '&' and replaces
 * the whole query or the whole body.
 */
#include "src/social/oauthconsumer/OcParameterAdditions.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/social/oauthconsumer/OcBaseAdditions.hpp"

namespace OcParameterAdditions {

namespace {

bool takesParametersFromQuery(const plat::URLRequest& request)
{
    return request.httpMethod() == "GET" || request.httpMethod() == "DELETE";
}

std::string parameterText(const plat::URLRequest& request)
{
    if (takesParametersFromQuery(request))
        return request.url() ? request.url()->query().value_or("") : std::string();
    // No body gives no text, so encodedParameterPairs returns no pairs.
    if (!request.httpBody())
        return {};
    std::string body(request.httpBody()->begin(), request.httpBody()->end());
    // One byte of 0x80 or above, such as any byte of a multi-byte UTF-8 character, rejects the
    // whole body, not just that piece.
    for (char ch : body) {
        // A body that is not ASCII text carries no parameters.
        if (static_cast<unsigned char>(ch) >= 0x80)
            return {};
    }
    return body;
}

}

std::vector<std::pair<std::string, std::string>> encodedParameterPairs(const plat::URLRequest& request)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string text = parameterText(request);
    if (text.empty())
        return pairs;
    std::string_view rest = text;
    // Example: "a=1&b=&c&&d=x=y" gives (a,1), (b,""), (c,"") and (d,x); the empty piece between
    // the two '&' is skipped.
    while (true) {
        std::size_t ampersand = rest.find('&');
        std::string_view piece = rest.substr(0, ampersand);
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = piece.substr(equals + 1);
            value = value.substr(0, value.find('='));
        }
        if (!piece.empty())
            pairs.emplace_back(std::string(name), std::string(value));
        // The last piece has no '&' after it; a trailing '&' leaves an empty last piece, which is
        // skipped before the loop ends.
        if (ampersand == std::string_view::npos)
            break;
        rest = rest.substr(ampersand + 1);
    }
    return pairs;
}

std::vector<OcRequestParameter> parameters(const plat::URLRequest& request)
{
    std::vector<OcRequestParameter> result;
    for (auto& [name, value] : encodedParameterPairs(request))
        result.emplace_back(plat::percentUnescape(name).value_or(name), plat::percentUnescape(value).value_or(value));
    return result;
}

void setParameters(plat::URLRequest& request, const std::vector<OcRequestParameter>& parameters)
{
    std::string joined;
    // Example: ("a b","1") and ("c","") join as "a%20b=1&c=".
    for (const auto& parameter : parameters) {
        if (!joined.empty())
            joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (takesParametersFromQuery(request)) {
        // Without a URL there is nothing to hold the query, and the request is left unchanged.
        if (!request.url())
            return;
        // The old query is replaced, not merged; an empty list still leaves a trailing '?'.
        std::string text = OcBaseAdditions::URLStringWithoutQuery(*request.url()) + "?" + joined;
        // If the new text is not a valid URL, the request keeps its old one.
        if (auto url = plat::URL::create(text))
            request.setURL(std::move(url));
        return;
    }
    request.setHTTPBody(plat::Data(joined.begin(), joined.end()));
    // The length is the byte count of the joined text, e.g. "a=1&b=2" gives "7".
    request.setValue(plat::format("%zu", joined.size()), "Content-Length");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
}

}
