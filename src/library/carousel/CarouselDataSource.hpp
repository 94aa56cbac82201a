#pragma once

#include "platform/graphics/Transform3D.hpp"

#include <memory>
#include <optional>

namespace plat {
class View;
}

class Carousel;

// Supplies the carousel's counts and views. Every answer but the item count
// is optional: std::nullopt means "not implemented", and the carousel then
// takes its default. An implemented view answer may still be null, which
// the carousel replaces with a plain view.
class CarouselDataSource {
public:
    virtual ~CarouselDataSource() = default;

    virtual int numberOfItemsInCarousel(Carousel& carousel) = 0;
    // `view` is a view from the item pool to refill, or null.
    virtual std::optional<std::shared_ptr<plat::View>> carouselViewForItemAtIndex(
        Carousel&, int index, std::shared_ptr<plat::View> view)
    {
        return std::nullopt;
    }
    virtual std::optional<int> numberOfPlaceholdersInCarousel(Carousel&) { return std::nullopt; }
    virtual std::optional<std::shared_ptr<plat::View>> carouselPlaceholderViewAtIndex(
        Carousel&, int index, std::shared_ptr<plat::View> view)
    {
        return std::nullopt;
    }
    virtual std::optional<int> numberOfVisibleItemsInCarousel(Carousel&) { return std::nullopt; }

    // The older forms, without a view to reuse; still answered, with a log line.
    virtual std::optional<std::shared_ptr<plat::View>> carouselLegacyViewForItemAtIndex(Carousel&, int index)
    {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<plat::View>> carouselLegacyPlaceholderViewAtIndex(Carousel&, int index)
    {
        return std::nullopt;
    }
};

// Told of the carousel's motion, and asked how to lay it out. Notifications
// do nothing by default; questions answer std::nullopt for "not implemented".
class CarouselDelegate {
public:
    virtual ~CarouselDelegate() = default;

    virtual void carouselWillBeginScrollingAnimation(Carousel&) { }
    virtual void carouselDidEndScrollingAnimation(Carousel&) { }
    virtual void carouselDidScroll(Carousel&) { }
    virtual void carouselCurrentItemIndexUpdated(Carousel&) { }
    virtual void carouselWillBeginDragging(Carousel&) { }
    virtual void carouselDidEndDragging(Carousel&, bool willDecelerate) { }
    virtual void carouselWillBeginDecelerating(Carousel&) { }
    virtual void carouselDidEndDecelerating(Carousel&) { }

    virtual std::optional<float> carouselItemWidth(Carousel&) { return std::nullopt; }
    virtual std::optional<float> carouselOffsetMultiplier(Carousel&) { return std::nullopt; }
    virtual std::optional<bool> carouselShouldWrap(Carousel&) { return std::nullopt; }
    virtual std::optional<float> carouselItemAlphaForOffset(Carousel&, float offset) { return std::nullopt; }
    virtual std::optional<plat::Transform3D> carouselItemTransformForOffset(
        Carousel&, float offset, const plat::Transform3D& baseTransform)
    {
        return std::nullopt;
    }
    virtual std::optional<float> carouselValueForTransformOption(Carousel&, int option, float defaultValue)
    {
        return std::nullopt;
    }
    // The older form of the custom transform; still answered, with a log line.
    virtual std::optional<plat::Transform3D> carouselTransformForItemView(
        Carousel&, plat::View& view, float offset)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> carouselShouldSelectItemAtIndex(Carousel&, int index) { return std::nullopt; }
    virtual void carouselDidSelectItemAtIndex(Carousel&, int index) { }
};
