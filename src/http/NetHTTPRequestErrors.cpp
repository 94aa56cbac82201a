/*
 * Builds errors of the request engine's domain: the description goes under the
 * localized-description key, and any underlying error is flattened into a nested dictionary of its
 * domain, code and text.
 */
#include "src/http/NetHTTPRequestErrors.hpp"

plat::Error netRequestError(std::int64_t code, std::string description, const std::optional<plat::Error>& underlying)
{
    plat::Dictionary userInfo { { plat::Error::kLocalizedDescriptionKey, plat::Value(std::move(description)) } };
    if (underlying) {
        userInfo.set(plat::Error::kUnderlyingErrorKey,
            plat::Dictionary {
                { "domain", plat::Value(underlying->domain) },
                { "code", plat::Value(underlying->code) },
                { plat::Error::kLocalizedDescriptionKey, plat::Value(underlying->localizedDescription()) },
            });
    }
    return plat::Error(kNetHTTPRequestErrorDomain, code, std::move(userInfo));
}
