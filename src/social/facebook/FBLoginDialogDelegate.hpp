#pragma once

#include "platform/core/Date.hpp"

#include <optional>
#include <string>

// The sign-in result of a login dialog, or of a return URL read as one. A
// dialog may give no expiry date at all.
class FBLoginDialogDelegate {
public:
    virtual ~FBLoginDialogDelegate() = default;

    virtual void fbDialogLogin(const std::string& /*accessToken*/, std::optional<plat::Date> /*expirationDate*/) { }
    virtual void fbDialogNotLogin(bool /*cancelled*/) { }
};
