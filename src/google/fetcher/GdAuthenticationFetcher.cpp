/*
 * Builds a fetcher that posts a form-encoded ClientLogin request. It picks the sign-in URL, copies
 * custom headers onto a request that ignores locally cached data, and writes the user name,
 * password, source, service, account type and any extra parameters into the body. It then sets a
 * session credential and enables retries. Missing credentials or a URL that cannot be built give
 * null.
 */
#include "src/google/fetcher/GdAuthenticationFetcher.hpp"

#include "platform/core/TextEscaping.hpp"
#include "platform/net/ServiceHosts.hpp"

namespace {

constexpr const char* kClientLoginPath = "/accounts/ClientLogin";

std::string escaped(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

}

std::shared_ptr<FtHTTPFetcher> GdAuthenticationFetcher::authTokenFetcherWithUsername(
    const std::optional<std::string>& username, const std::optional<std::string>& password, const std::string& service,
    const std::string& source, const std::optional<std::string>& signInDomain,
    const std::optional<std::string>& accountType, const std::optional<plat::Dictionary>& additionalParameters,
    const std::optional<plat::Dictionary>& customHeaders)
{
    // Refuses a missing or an empty value alike, before any URL is built.
    if (!username || username->empty() || !password || password->empty())
        return nullptr;

    std::optional<plat::URL> url;
    if (signInDomain && !signInDomain->empty()) {
        // Only a domain beginning with "localhost:" (with its colon) gets http; a bare "localhost"
        // gets https.
        const char* scheme = signInDomain->starts_with("localhost:") ? "http" : "https";
        url = plat::URL::create(std::string(scheme) + "://" + *signInDomain + kClientLoginPath);
    } else {
        url = plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kGoogleAccounts, kClientLoginPath);
    }
    if (!url)
        return nullptr;

    plat::URLRequest request(*url, plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 60);
    if (customHeaders) {
        for (const auto& [name, value] : customHeaders->entries())
            request.setValue(value.stringValue().value_or(""), name);
    }

    std::string body = "Email=" + escaped(*username) + "&Passwd=" + escaped(*password) + "&source=" + escaped(source)
        + "&service=" + escaped(service) + "&accountType=" + escaped(accountType.value_or(kDefaultAccountType));
    if (additionalParameters) {
        for (const auto& [key, value] : additionalParameters->entries())
            body += "&" + key + "=" + escaped(value.stringValue().value_or(""));
    }

    auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
    fetcher->setPostData(plat::Data(body.begin(), body.end()));
    fetcher->setCredential(plat::URLCredential(*username, *password, plat::URLCredential::Persistence::ForSession));
    // Returns the fetcher configured but not started.
    fetcher->setRetryEnabled(true);
    return fetcher;
}
