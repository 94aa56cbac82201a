#pragma once

#include "platform/graphics/Rect.hpp"

#include <optional>

// A view popovers are presented from that says where they may go.
class PoPopoverParentView {
public:
    virtual ~PoPopoverParentView() = default;
    // In the view's own coordinates; nothing means the screen's application frame.
    virtual std::optional<plat::Rect> displayAreaForPopover() { return std::nullopt; }
};
