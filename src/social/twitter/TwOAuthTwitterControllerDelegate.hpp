#pragma once

#include "platform/core/Error.hpp"

#include <optional>
#include <string>

class TwOAuthTwitterController;

// How the PIN screen ended. Every method is optional.
class TwOAuthTwitterControllerDelegate {
public:
    virtual ~TwOAuthTwitterControllerDelegate() = default;

    // The PIN was taken and the access token fetched; the name is the
    // engine's (absent when the reply named nobody).
    virtual void OAuthTwitterControllerAuthenticatedWithUsername(TwOAuthTwitterController&,
        const std::optional<std::string>& /*username*/)
    {
    }
    // The user denied access, or the access token could not be fetched.
    virtual void OAuthTwitterControllerFailed(TwOAuthTwitterController&) { }
    virtual void OAuthTwitterControllerCanceled(TwOAuthTwitterController&) { }
    // Twitter's page could not be loaded (refused, timed out, no such
    // host); the screen has closed itself.
    virtual void OAuthTwitterControllerFailedToLoad(TwOAuthTwitterController&, const plat::Error& /*error*/) { }
};
