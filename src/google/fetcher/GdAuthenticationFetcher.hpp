#pragma once

#include "platform/core/Value.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include <memory>
#include <optional>
#include <string>

// Builds (does not start) the fetcher of a Google account sign-in with
// e-mail address and password against the accounts service's ClientLogin.
// The reply is lines of key=value.
class GdAuthenticationFetcher {
public:
    static constexpr const char* kDefaultAccountType = "HOSTED_OR_GOOGLE";

    // Null when the user name or the password is empty. Without a sign-in
    // domain the accounts host comes from the service hosts; a domain that
    // begins with "localhost:" is spoken to over http, any other over https.
    // Additional parameters and custom headers are string values, taken in
    // their dictionaries' order.
    static std::shared_ptr<FtHTTPFetcher> authTokenFetcherWithUsername(const std::optional<std::string>& username,
        const std::optional<std::string>& password, const std::string& service, const std::string& source,
        const std::optional<std::string>& signInDomain, const std::optional<std::string>& accountType,
        const std::optional<plat::Dictionary>& additionalParameters,
        const std::optional<plat::Dictionary>& customHeaders);

    GdAuthenticationFetcher() = delete;
};
