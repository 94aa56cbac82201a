#pragma once

#include "platform/core/Date.hpp"
#include "platform/net/URL.hpp"

#include <optional>
#include <string>

// The sign-in result of a login dialog, or of a return URL read as one. A
// dialog may give no expiry date at all.
class FBLoginDialogDelegate {
public:
    virtual ~FBLoginDialogDelegate() = default;

    virtual void fbDialogLogin(const std::string& /*accessToken*/, std::optional<plat::Date> /*expirationDate*/) { }
    virtual void fbDialogNotLogin(bool /*cancelled*/) { }
    // The sign-in page sent the dialog to the application's own return
    // address, which the web view cannot show: the outcome is read as a
    // return from outside would be. Answers whether it was that address.
    virtual bool fbDialogHandleReturnURL(const plat::URL& /*url*/) { return false; }
};
