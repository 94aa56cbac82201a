#pragma once

#include "platform/graphics/Transform3D.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/ScrollViewDelegate.hpp"
#include "platform/ui/Touch.hpp"

#include <memory>
#include <vector>

namespace plat {
class GradientLayer;
class ImageView;
}

// One cover: a square image standing on a baseline with its mirrored,
// darkened reflection below.
class WkCoverflowCoverView : public plat::View {
public:
    explicit WkCoverflowCoverView(const plat::Rect& frame = {});

    std::string className() const override { return "WkCoverflowCoverView"; }

    // Scales the image to the view's width by its longer side and stands it
    // on the baseline (or at the top when it does not fit above it).
    void setImage(const plat::Image& image);
    const plat::Image& image() const;
    double baseline() const { return m_baseline; }
    // Takes effect at the next setImage.
    void setBaseline(double baseline);

    const std::shared_ptr<plat::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<plat::ImageView>& reflected() const { return m_reflected; }
    const std::shared_ptr<plat::GradientLayer>& gradientLayer() const { return m_gradientLayer; }
    void setGradientLayer(std::shared_ptr<plat::GradientLayer> layer) { m_gradientLayer = std::move(layer); }

private:
    double m_baseline { 0 };
    std::shared_ptr<plat::ImageView> m_imageView;
    std::shared_ptr<plat::ImageView> m_reflected;
    std::shared_ptr<plat::GradientLayer> m_gradientLayer;
};

class WkCoverflowView;

class WkCoverflowViewDataSource {
public:
    virtual ~WkCoverflowViewDataSource() = default;
    // The cover for an index entering the deck, possibly one taken from
    // dequeueReusableCoverView. Null leaves the slot empty.
    virtual std::shared_ptr<WkCoverflowCoverView> coverflowViewCoverAtIndex(WkCoverflowView&, int index) = 0;
};

class WkCoverflowViewDelegate {
public:
    virtual ~WkCoverflowViewDelegate() = default;
    virtual void coverflowViewCoverAtIndexWasBroughtToFront(WkCoverflowView&, int index) = 0;
    virtual void coverflowViewCoverAtIndexWasDoubleTapped(WkCoverflowView&, int) { }
};

// A horizontally scrolling strip of square covers: the current one faces
// the viewer, the others are turned away and pushed back on either side.
// Only the covers within `coverBuffer` of the current index are placed;
// removed covers wait in a yard for reuse.
class WkCoverflowView : public plat::ScrollView, public plat::ScrollViewDelegate {
public:
    struct Range {
        int location { 0 };
        int length { 0 };
        bool operator==(const Range&) const = default;
    };

    // Views live in shared_ptrs; create() makes the strip its own scroll
    // delegate.
    static std::shared_ptr<WkCoverflowView> create(const plat::Rect& frame);
    explicit WkCoverflowView(const plat::Rect& frame);
    ~WkCoverflowView() override;

    std::string className() const override { return "WkCoverflowView"; }

    // Neither is owned.
    void setCoverflowDelegate(std::weak_ptr<WkCoverflowViewDelegate> delegate) { m_coverflowDelegate = std::move(delegate); }
    std::shared_ptr<WkCoverflowViewDelegate> coverflowDelegate() const { return m_coverflowDelegate.lock(); }
    // Set the data source before the count and the geometry.
    void setDataSource(std::weak_ptr<WkCoverflowViewDataSource> source) { m_dataSource = std::move(source); }
    std::shared_ptr<WkCoverflowViewDataSource> dataSource() const { return m_dataSource.lock(); }

    std::shared_ptr<WkCoverflowCoverView> coverAtIndex(int index) const;
    int indexOfFrontCoverView() const { return m_currentIndex; }
    void bringCoverAtIndexToFront(int index, bool animated);
    // A removed cover with its transform reset, or null.
    std::shared_ptr<WkCoverflowCoverView> dequeueReusableCoverView();

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { bringCoverAtIndexToFront(index, false); }
    int numberOfCovers() const { return m_numberOfCovers; }
    void setNumberOfCovers(int count);
    double coverSpacing() const { return m_coverSpacing; }
    void setCoverSpacing(double spacing);
    double coverAngle() const { return m_coverAngle; }
    void setCoverAngle(double angle);
    plat::Size coverSize() const { return m_coverSize; }
    void setCoverSize(plat::Size size);

    Range deck() const { return m_deck; }
    int coverBuffer() const { return m_coverBuffer; }
    const std::vector<std::shared_ptr<WkCoverflowCoverView>>& placedViews() const { return m_views; }
    std::size_t yardSize() const { return m_yard.size(); }
    const plat::Transform3D& leftTransform() const { return m_leftTransform; }
    const plat::Transform3D& rightTransform() const { return m_rightTransform; }

    void layoutSubviews() override;
    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event* event) override;

    void scrollViewDidScroll(plat::ScrollView&) override;
    void scrollViewDidEndDecelerating(plat::ScrollView&) override;
    void scrollViewDidEndDragging(plat::ScrollView&, bool willDecelerate) override;

private:
    void setupTransforms();
    void setup();
    void deplaceAlbumsFrom(int from, int to);
    void deplaceAlbumAtIndex(int index);
    bool placeAlbumsFrom(int from, int to);
    void placeAlbumAtIndex(int index);
    void newrange();
    void adjustViewHierarchy();
    void snapToAlbum(bool animated);
    void animateToIndex(int index, bool animated);
    void computeGeometry();
    double coverOriginX(int index) const;
    double coverOriginY() const;
    int slotOf(const plat::View* view) const;
    void sendSlotToBack(int index);

    std::vector<std::shared_ptr<WkCoverflowCoverView>> m_coverViews;
    std::vector<std::shared_ptr<WkCoverflowCoverView>> m_views;
    std::vector<std::shared_ptr<WkCoverflowCoverView>> m_yard;
    double m_origin { 0 };
    bool m_movingRight { true };
    std::weak_ptr<plat::View> m_currentTouch;
    Range m_deck;
    int m_margin { 0 };
    int m_coverBuffer { 0 };
    int m_currentIndex { -1 };
    int m_numberOfCovers { 0 };
    plat::Size m_coverSize { 224, 224 };
    plat::Size m_currentSize;
    double m_coverSpacing { 70 };
    double m_coverAngle { 1.4 };
    double m_spaceFromCurrent { static_cast<float>(224 / 2.4) };
    plat::Transform3D m_leftTransform;
    plat::Transform3D m_rightTransform;
    int m_pos { 0 };
    long m_velocity { 0 };
    std::weak_ptr<WkCoverflowViewDelegate> m_coverflowDelegate;
    std::weak_ptr<WkCoverflowViewDataSource> m_dataSource;
};
