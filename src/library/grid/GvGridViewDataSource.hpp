#pragma once

#include "platform/graphics/Size.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class GvGridView;
class GvGridViewCell;

// What a grid view asks of its owner: how many items, and a cell per item
// (normally one from dequeueReusableCellWithIdentifier).
class GvGridViewDataSource {
public:
    virtual ~GvGridViewDataSource() = default;
    virtual std::uint32_t numberOfItemsInGridView(GvGridView&) = 0;
    virtual std::shared_ptr<GvGridViewCell> cellForItemAtIndex(GvGridView&, std::uint32_t index) = 0;
    // The desired cell size; not implemented: nullopt.
    virtual std::optional<plat::Size> portraitGridCellSizeForGridView(GvGridView&) { return std::nullopt; }
};
