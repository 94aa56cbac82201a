/*
 * Judges success via dynamic_cast and status: 399 succeeds, 400 fails, non-HTTP succeeds.
 */
#include "src/social/oauthconsumer/OcServiceTicket.hpp"

#include "platform/net/HTTPURLResponse.hpp"

bool OcServiceTicket::isSuccessfulResponse(const plat::URLResponse& response)
{
    auto* http = dynamic_cast<const plat::HTTPURLResponse*>(&response);
    return !http || http->statusCode() < 400;
}
