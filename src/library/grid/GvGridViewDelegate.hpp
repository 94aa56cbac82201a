#pragma once

#include "platform/graphics/Rect.hpp"
#include "platform/ui/ScrollViewDelegate.hpp"

#include <cstdint>
#include <optional>

class GvGridView;
class GvGridViewCell;

// What a grid view tells its delegate, which is also its scroll view's
// delegate. Every method is optional: the defaults answer "not implemented"
// (nullopt, or false from the methods that report whether they handled the
// call), and the grid behaves as if the method were absent.
class GvGridViewDelegate : public plat::ScrollViewDelegate {
public:
    virtual bool willDisplayCell(GvGridView&, GvGridViewCell&, std::uint32_t /*index*/) { return false; }
    // The index to select instead.
    virtual std::optional<std::uint32_t> willSelectItemAtIndex(GvGridView&, std::uint32_t) { return std::nullopt; }
    virtual std::optional<std::uint32_t> willSelectItemAtIndexNumFingersTouch(GvGridView&, std::uint32_t, std::uint32_t /*fingers*/) { return std::nullopt; }
    virtual bool willDeselectItemAtIndex(GvGridView&, std::uint32_t) { return false; }
    virtual bool didSelectItemAtIndex(GvGridView&, std::uint32_t) { return false; }
    virtual bool didSelectItemAtIndexNumFingersTouch(GvGridView&, std::uint32_t, std::uint32_t /*fingers*/) { return false; }
    virtual bool didDeselectItemAtIndex(GvGridView&, std::uint32_t) { return false; }
    virtual bool gridViewDidEndUpdateAnimation(GvGridView&) { return false; }
    // The frame to give a cell instead of `frame` inside its grid rectangle.
    virtual std::optional<plat::Rect> adjustCellFrame(GvGridView&, const plat::Rect& /*frame*/, const plat::Rect& /*gridCellFrame*/) { return std::nullopt; }
};
