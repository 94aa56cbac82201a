#pragma once

// The kit's view helpers (UIView(WkCategory)).

#include "platform/graphics/Rect.hpp"

#include <memory>

namespace plat {
class GraphicsContext;
class ScrollView;
class View;
}

namespace WkCategory {

// Adds `subview` behind every other subview of `view`.
void addSubviewToBack(plat::View& view, std::shared_ptr<plat::View> subview);
// The frame's origin and size each truncated toward zero.
void roundOffFrame(plat::View& view);
// Fills a rectangle with corners rounded by `radius` in the fill colour.
void drawRoundRectangleInRect(plat::GraphicsContext& context, const plat::Rect& rect, double radius);
// The same rounded outline as a new current path, for callers that stroke it.
void addRoundRectanglePath(plat::GraphicsContext& context, const plat::Rect& rect, double radius);
// Back to the top-left of the content at once (UIScrollView(WkCategory)).
void scrollToTop(plat::ScrollView& scrollView);

}
