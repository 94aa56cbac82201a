/*
 * Builds the follow-up request for a redirect by copying the current one and changing only the
 * URL, the method, the body and the headers that the rules name. sameOrigin compares scheme and
 * host without case and port exactly, treating a missing host as empty.
 */
#include "platform/net/HTTPRedirect.hpp"

#include "platform/net/AsciiText.hpp"

namespace plat {

namespace {

bool sameOrigin(const URL& a, const URL& b)
{
    return equalsIgnoringAsciiCase(a.scheme(), b.scheme()) && equalsIgnoringAsciiCase(a.host().value_or(""), b.host().value_or(""))
        && a.port() == b.port();
}

}

std::optional<URLRequest> proposedRedirectRequest(const URLRequest& current, const HTTPURLResponse& response)
{
    int status = response.statusCode();
    if (status != 301 && status != 302 && status != 303 && status != 307)
        return std::nullopt;
    auto location = response.valueForHTTPHeaderField("Location");
    if (!location || !current.url())
        return std::nullopt;
    auto target = URL::create(*location, *current.url());
    // A target without a host gives no redirect, so the reply cannot send the load to a hostless
    // URL.
    if (!target || !target->host())
        return std::nullopt;

    URLRequest proposed = current;
    proposed.setURL(*target);
    bool becomesGet = status == 303 || ((status == 301 || status == 302) && current.httpMethod() == "POST");
    if (becomesGet) {
        // A HEAD keeps its method even on a 303, but like any request turned to GET it loses its
        // body and body headers.
        if (current.httpMethod() != "HEAD")
            proposed.setHTTPMethod("GET");
        proposed.setHTTPBody(std::nullopt);
        proposed.setHTTPBodyStream(nullptr);
        proposed.setValue(std::nullopt, "Content-Type");
        proposed.setValue(std::nullopt, "Content-Length");
    }
    if (!sameOrigin(*current.url(), *target))
        proposed.setValue(std::nullopt, "Authorization");
    return proposed;
}

}
