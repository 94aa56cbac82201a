#pragma once

#include "platform/core/Error.hpp"

#include <optional>
#include <string>

// What the OAuth engine asks of its delegate besides the engine's own
// callbacks: a place to keep the access-token reply, and word of a failed
// token fetch. A delegate that keeps nothing answers nullopt.
class TwOAuthTwitterEngineDelegate {
public:
    virtual ~TwOAuthTwitterEngineDelegate() = default;

    virtual void storeCachedTwitterOAuthData(const std::string& /*data*/, const std::optional<std::string>& /*username*/) { }
    virtual std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::optional<std::string>& /*username*/)
    {
        return std::nullopt;
    }
    // The error of a failed token fetch: the transport's, or "HTTP" with the
    // status of a refusal; none when the fetch reported none.
    virtual void twitterOAuthConnectionFailedWithData(const std::optional<plat::Error>& /*error*/) { }
};
