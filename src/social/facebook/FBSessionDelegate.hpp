#pragma once

#include "platform/core/Date.hpp"

#include <optional>
#include <string>

// What the session tells its owner: a sign-in that worked or did not, a
// token made longer-lived, a log-out, and a session the service ended.
class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;

    virtual void fbDidLogin() { }
    virtual void fbDidNotLogin(bool /*cancelled*/) { }
    virtual void fbDidExtendToken(const std::string& /*accessToken*/, std::optional<plat::Date> /*expiresAt*/) { }
    virtual void fbDidLogout() { }
    virtual void fbSessionInvalidated() { }
};
