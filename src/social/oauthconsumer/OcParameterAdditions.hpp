#pragma once

#include "platform/net/URLRequest.hpp"
#include "src/social/oauthconsumer/OcRequestParameter.hpp"

#include <string>
#include <utility>
#include <vector>

// A request's own parameters: for GET and DELETE those of the URL's query,
// for every other method those of the body read as ASCII text.
namespace OcParameterAdditions {

// The "&"-separated pieces split at '=' (the first piece is the name, the
// second the value, further pieces are dropped; a piece without '=' has an
// empty value; an empty piece is skipped),
// as written. None for a missing or empty query or body.
std::vector<std::pair<std::string, std::string>> encodedParameterPairs(const plat::URLRequest& request);

// The pairs with names and values percent-decoded (kept as written when they
// do not decode).
std::vector<OcRequestParameter> parameters(const plat::URLRequest& request);

// The parameters' encoded "name=value" pairs joined with '&', in order: for
// GET and DELETE as the URL's query, otherwise as a form body with its
// "Content-Length" and "Content-Type".
void setParameters(plat::URLRequest& request, const std::vector<OcRequestParameter>& parameters);

}
