/*
 * Converts between plat::Error and the "error" record of a video host reply, and builds the
 * module's fixed errors for media problems, unusable replies and non-200 HTTP statuses.
 * TVReplyErrorValue writes the domain, the code and any localized description into a dictionary,
 * and TVReplyError reads the same keys back, so the two round-trip.
 */
#include "src/social/twitvid/TVErrors.hpp"

#include "platform/net/HTTPURLResponse.hpp"

namespace {

constexpr const char* kDomainKey = "domain";
constexpr const char* kCodeKey = "code";

}

std::optional<plat::Error> TVReplyError(const TVReplyDictionary& reply)
{
    // A reply with no "error" key, or with a value there that is not a dictionary, has no error.
    const plat::Dictionary* stored = reply.get("error").dictionaryIf();
    if (!stored)
        return std::nullopt;
    // A record without a "domain" is taken as a backend error.
    plat::Error error(stored->get(kDomainKey).stringValue().value_or(TVErrorBackendDomain),
        stored->get(kCodeKey).integerValue());
    if (auto description = stored->get(plat::Error::kLocalizedDescriptionKey).stringValue())
        error.userInfo.set(plat::Error::kLocalizedDescriptionKey, *description);
    return error;
}

plat::Value TVReplyErrorValue(const plat::Error& error)
{
    plat::Dictionary stored { { kDomainKey, error.domain }, { kCodeKey, error.code } };
    if (const plat::Value* description = error.userInfo.find(plat::Error::kLocalizedDescriptionKey))
        stored.set(plat::Error::kLocalizedDescriptionKey, *description);
    return stored;
}

plat::Error TVMediaError(std::string description)
{
    return plat::Error::withDescription(TVErrorMediaDomain, TVMediaErrorCode, std::move(description));
}

plat::Error TVBadResponseError()
{
    return plat::Error::withDescription(TVErrorResponseDomain, TVBadResponseErrorCode, "Bad Response");
}

plat::Error TVHTTPStatusError(int statusCode)
{
    return plat::Error::withDescription(TVHTTPStatusErrorDomain, statusCode,
        plat::HTTPURLResponse::localizedStringForStatusCode(statusCode));
}
