#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URL.hpp"

#include <optional>

class FBDialog;

// How a web dialog ended. Every method is optional.
class FBDialogDelegate {
public:
    virtual ~FBDialogDelegate() = default;

    virtual void dialogDidComplete(FBDialog&) { }
    virtual void dialogCompleteWithUrl(const plat::URL&) { }
    // No URL when the person closed the dialog.
    virtual void dialogDidNotCompleteWithUrl(const std::optional<plat::URL>&) { }
    virtual void dialogDidNotComplete(FBDialog&) { }
    virtual void dialogDidFailWithError(FBDialog&, const plat::Error&) { }
    // Whether a followed link may leave the application; nullopt: not
    // implemented, which lets it.
    virtual std::optional<bool> dialogShouldOpenURLInExternalBrowser(FBDialog&, const plat::URL&)
    {
        return std::nullopt;
    }
};
