#pragma once

// src/feedback/ui: the feedback client's widgets and its colours. Start here.

// The one source of the feedback client's colours. A host changes the scheme
// by installing its own subclass before the client opens; colours are read
// when views are built, so a later change reaches only views built after it.

#include "platform/graphics/Color.hpp"

#include <memory>
#include <optional>

class FdStyleSheet {
public:
    virtual ~FdStyleSheet() = default;

    // The installed sheet; a plain one is made and installed when none is.
    static std::shared_ptr<FdStyleSheet> styleSheet();
    // Null empties the slot, so the next styleSheet() makes a default sheet.
    static void setStyleSheet(std::shared_ptr<FdStyleSheet> sheet);

    // The installed sheet's dark zebra colour for a dark row, else its light one.
    static plat::Color zebraBgColor(bool dark);
    // Derived from the installed sheet's zebra colours on every call.
    static plat::Color bottomSeparatorColor();
    static plat::Color topSeparatorColor();

    // The replaceable colours.
    virtual plat::Color primaryTextColor() const;
    virtual plat::Color secondaryTextColor() const;
    virtual plat::Color signedInUserTextColor() const;
    virtual plat::Color labelTextColor() const;
    virtual plat::Color backgroundColor() const;
    virtual plat::Color darkZebraBgColor() const;
    virtual plat::Color lightZebraBgColor() const;
    virtual plat::Color tableViewHeaderColor() const;
    virtual plat::Color linkTextColor() const;
    virtual plat::Color alertTextColor() const;
    // None: the navigation bar keeps the system look.
    virtual std::optional<plat::Color> navigationBarTintColor() const;
};
