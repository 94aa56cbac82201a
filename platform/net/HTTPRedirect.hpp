#pragma once

#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLRequest.hpp"

#include <optional>

namespace plat {

// The most redirects one load follows before failing with "too many redirects".
inline constexpr int kMaximumRedirects = 16;

// The request the platform proposes for a redirect reply: 301, 302, 303 and
// 307 with a usable "Location" (resolved against the current URL); nullopt
// for any other reply, 308 included. A 303, and a 301 or 302 answering a
// POST, become a GET without a body. "Authorization" is not carried to
// another scheme, host or port.
std::optional<URLRequest> proposedRedirectRequest(const URLRequest& current, const HTTPURLResponse& response);

}
