/*
 * Keeps a horizontally scrolling strip in which only a window of indices around the current one,
 * the deck, holds placed cover views. Each scroll maps the offset to the nearest index. newrange
 * then removes covers leaving the window into a reuse yard and asks the data source for covers
 * entering it, and animateToIndex turns each placed cover left, right or face-on relative to that
 * index. When motion stops, snapToAlbum centres the current cover and adjustViewHierarchy restacks
 * its neighbours under it. Changing the count, spacing, angle or cover size rebuilds everything
 * through setup, and a frame size change re-lays the placed covers.
 */
#include "src/widgets/WkCoverflowView.hpp"

#include "platform/ui/Event.hpp"
#include "platform/ui/GradientLayer.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ViewAnimation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

// ---- Cover

WkCoverflowCoverView::WkCoverflowCoverView(const plat::Rect& frame)
    : View(frame)
{
    setOpaque(false);
    setBackgroundColor(plat::Color::clearColor());
    // A centred anchor point makes the 3D transforms set by the strip turn the cover about its
    // middle.
    layer()->setAnchorPoint({ 0.5, 0.5 });
    const double width = frame.width();

    m_imageView = std::make_shared<plat::ImageView>(plat::Rect { 0, 0, width, width });
    addSubview(m_imageView);

    m_reflected = std::make_shared<plat::ImageView>(plat::Rect { 0, width, width, width });
    // The reflection sits directly under the square image area and is flipped top to bottom by
    // scaling y by -1.
    m_reflected->setTransform(m_reflected->transform().scaled(1, -1));
    addSubview(m_reflected);

    m_gradientLayer = std::make_shared<plat::GradientLayer>();
    m_gradientLayer->setFrame({ 0, width, width, width });
    // Half-transparent black at the top of the reflection becomes solid black 30% of the way down,
    // so the mirrored image fades out quickly.
    m_gradientLayer->setColors({ plat::Color::withWhite(0, 0.5), plat::Color::withWhite(0, 1) });
    m_gradientLayer->setStartPoint({ 0, 0 });
    m_gradientLayer->setEndPoint({ 0, 0.3 });
    layer()->addSublayer(m_gradientLayer);
}

const plat::Image& WkCoverflowCoverView::image() const
{
    return m_imageView->image();
}

void WkCoverflowCoverView::setBaseline(double baseline)
{
    m_baseline = baseline;
    setNeedsDisplay();
}

void WkCoverflowCoverView::setImage(const plat::Image& image)
{
    // Example with bounds width 224: a 400x200 image gives factor 0.56 and a 224x112 frame;
    // baseline 200 puts its top at y 88, while baseline 100 would give -12, which is raised to 0.
    // An empty image gets factor 0 and zero-size frames.
    const plat::Size size = image.isEmpty() ? plat::Size {} : image.size();
    const double longer = std::max(size.width, size.height);
    const double factor = longer > 0 ? bounds().width() / longer : 0;
    const double width = size.width * factor;
    const double height = size.height * factor;
    double y = m_baseline - height;
    if (y <= 0)
        y = 0;
    m_imageView->setFrame({ 0, y, width, height });
    m_imageView->setImage(image);
    // setGradientLayer can replace the layer with null, so it is checked before use.
    if (m_gradientLayer)
        m_gradientLayer->setFrame({ 0, y + height, width, height });
    m_reflected->setFrame({ 0, y + height, width, height });
    m_reflected->setImage(image);
}

// ---- Strip

std::shared_ptr<WkCoverflowView> WkCoverflowView::create(const plat::Rect& frame)
{
    auto strip = std::make_shared<WkCoverflowView>(frame);
    // The aliasing constructor shares the strip's own control block while pointing at its delegate
    // base, so this can only run once make_shared has created that block.
    strip->plat::ScrollView::setDelegate(std::shared_ptr<plat::ScrollViewDelegate>(strip, strip.get()));
    return strip;
}

WkCoverflowView::WkCoverflowView(const plat::Rect& frame)
    : ScrollView(frame)
{
    setBackgroundColor(plat::Color::blackColor());
    setShowsHorizontalScrollIndicator(false);
    // The starting offset is the reference for the first scroll's direction.
    m_origin = contentOffset().x;
    m_currentSize = frame.size;
    setupTransforms();
    plat::Transform3D perspective;
    // A negative m34 adds perspective to every sublayer; -0.001 is a viewing distance of 1000
    // points, so covers pushed back by the side transforms look smaller.
    perspective.m34 = static_cast<float>(-0.001);
    layer()->setSublayerTransform(perspective);
}

WkCoverflowView::~WkCoverflowView() = default;

void WkCoverflowView::setupTransforms()
{
    // Each side combines a turn about the vertical axis by the cover angle (opposite signs per
    // side) with a shift of spaceFromCurrent sideways and 300 points away from the viewer.
    m_leftTransform = plat::Transform3D::makeRotation(m_coverAngle, 0, 1, 0)
                          .concat(plat::Transform3D::makeTranslation(-m_spaceFromCurrent, 0, -300));
    m_rightTransform = plat::Transform3D::makeRotation(-m_coverAngle, 0, 1, 0)
                           .concat(plat::Transform3D::makeTranslation(m_spaceFromCurrent, 0, -300));
}

void WkCoverflowView::computeGeometry()
{
    m_currentSize = frame().size;
    // With width 320, spacing 70 and 10 covers: margin 160 and content width 160*2 + 9*70 = 950,
    // so the last offset 630 is exactly 9 spacings.
    m_margin = static_cast<int>(m_currentSize.width * 0.5);
    setContentSize({ 2.0 * m_margin + (m_numberOfCovers - 1) * m_coverSpacing, m_currentSize.height });
    // A strip with no spacing between covers keeps them all placed.
    m_coverBuffer = m_coverSpacing > 0
        ? static_cast<int>((m_currentSize.width - m_coverSize.width) / m_coverSpacing) + 3
        : m_numberOfCovers;
    // Example for the buffer: (320 - 224) / 70 truncates to 1, plus 3 gives 4. A cover much wider
    // than the frame can make it negative, e.g. width 100, cover 400, spacing 10 gives -30 + 3, so
    // it is raised to 0.
    m_coverBuffer = std::max(m_coverBuffer, 0);
}

void WkCoverflowView::setup()
{
    // Every placed cover and the reuse yard are dropped, so covers already handed out are not
    // reused after a rebuild.
    m_currentIndex = -1;
    for (const auto& view : m_views)
        view->removeFromSuperview();
    m_yard.clear();
    m_views.clear();
    m_coverViews.clear();
    m_deck = {};

    // With no covers the index stays -1 and the geometry is not recomputed.
    if (m_numberOfCovers <= 0) {
        setContentOffset({ 0, 0 });
        return;
    }
    // One slot per index, each null until its cover is placed.
    m_coverViews.assign(static_cast<std::size_t>(m_numberOfCovers), nullptr);
    computeGeometry();
    m_movingRight = true;
    // The index is set before newrange so the first window is built around cover 0; the unanimated
    // animateToIndex then notifies the delegate at once.
    m_currentIndex = 0;
    setContentOffset({ 0, 0 });
    newrange();
    animateToIndex(m_currentIndex, false);
}

double WkCoverflowView::coverOriginX(int index) const
{
    // The cover's centre lands at index*spacing + width/2, so a content offset of index*spacing
    // centres it. Example: index 3, spacing 70, width 320, cover 224 gives 210 + 160 - 112 = 258.
    return index * m_coverSpacing + m_currentSize.width * 0.5 - m_coverSize.width * 0.5;
}

double WkCoverflowView::coverOriginY() const
{
    // Centred vertically, then raised by a sixteenth of the cover height: height 480 and cover 224
    // give 240 - 112 - 14 = 114.
    return m_currentSize.height * 0.5 - m_coverSize.height * 0.5 - m_coverSize.height * 0.0625;
}

int WkCoverflowView::slotOf(const plat::View* view) const
{
    // Linear search over the slots; a null view or one not in any slot gives -1.
    for (std::size_t i = 0; i < m_coverViews.size(); ++i)
        if (view && m_coverViews[i].get() == view)
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<WkCoverflowCoverView> WkCoverflowView::coverAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_coverViews.size()))
        return nullptr;
    return m_coverViews[static_cast<std::size_t>(index)];
}

void WkCoverflowView::placeAlbumAtIndex(int index)
{
    // An index that is out of range or already filled is skipped, so overlapping windows never ask
    // the data source twice for the same slot.
    if (index < 0 || index >= static_cast<int>(m_coverViews.size()) || m_coverViews[static_cast<std::size_t>(index)])
        return;
    auto source = m_dataSource.lock();
    if (!source)
        return;
    auto cover = source->coverflowViewCoverAtIndex(*this, index);
    // A missing cover leaves an empty slot.
    if (!cover)
        return;
    m_coverViews[static_cast<std::size_t>(index)] = cover;
    plat::Rect frame = cover->frame();
    frame.origin = { coverOriginX(index), coverOriginY() };
    cover->setFrame(frame);
    addSubview(cover);
    // Covers right of the current index go to the back with the right-hand turn; the rest,
    // including the current one, get the left-hand turn until animateToIndex sets the final
    // transforms.
    if (m_currentIndex < index) {
        cover->layer()->setTransform(m_rightTransform);
        sendSubviewToBack(cover.get());
    } else {
        cover->layer()->setTransform(m_leftTransform);
    }
    m_views.push_back(cover);
}

void WkCoverflowView::deplaceAlbumAtIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_coverViews.size()))
        return;
    auto cover = m_coverViews[static_cast<std::size_t>(index)];
    if (!cover)
        return;
    cover->removeFromSuperview();
    std::erase(m_views, cover);
    // The removed cover waits in the yard for dequeueReusableCoverView.
    m_yard.push_back(cover);
    m_coverViews[static_cast<std::size_t>(index)] = nullptr;
}

void WkCoverflowView::deplaceAlbumsFrom(int from, int to)
{
    for (int i = from; i < to; ++i)
        deplaceAlbumAtIndex(i);
}

bool WkCoverflowView::placeAlbumsFrom(int from, int to)
{
    // An empty or reversed range places nothing and reports false.
    if (from >= to)
        return false;
    for (int i = from; i < to; ++i)
        placeAlbumAtIndex(i);
    return true;
}

void WkCoverflowView::newrange()
{
    // The window runs from current - buffer up to, but not including, current + buffer, cut to the
    // covers that exist. With buffer 4 and 10 covers: index 2 gives {0, 6}, index 8 gives {4, 6}.
    const int location = std::max(m_currentIndex - m_coverBuffer, 0);
    const int end = std::min(m_currentIndex + m_coverBuffer, m_numberOfCovers);
    const Range wanted { location, std::max(end - location, 0) };
    if (m_deck == wanted)
        return;

    // Whatever the direction, the placed covers become exactly the new
    // window: a jump against the last scroll direction must not leave
    // covers behind or the new ones out.
    const int deckEnd = m_deck.location + m_deck.length;
    // Moving the deck from {0, 6} to {4, 6}: the first call removes 0 to 3, the second has nothing
    // between 10 and 6, and placing 4 to 9 skips 4 and 5, which are already there.
    deplaceAlbumsFrom(m_deck.location, std::min(location, deckEnd));
    deplaceAlbumsFrom(std::max(end, m_deck.location), deckEnd);
    placeAlbumsFrom(location, end);

    const int clampedStart = std::clamp(location, 0, m_numberOfCovers);
    const int clampedEnd = std::clamp(location + wanted.length, 0, m_numberOfCovers);
    m_deck = { clampedStart, std::max(clampedEnd - clampedStart, 0) };
}

void WkCoverflowView::sendSlotToBack(int index)
{
    if (auto cover = coverAtIndex(index))
        sendSubviewToBack(cover.get());
}

void WkCoverflowView::adjustViewHierarchy()
{
    // Sending slots to the back one after another puts each later one behind the earlier ones, so
    // on each side the farther a cover is from the current one, the further back it sits; the
    // current cover then goes on top.
    if (m_currentIndex >= 1 && m_currentIndex - 1 > m_deck.location)
        for (int i = m_currentIndex - 1; i > m_deck.location; --i)
            sendSlotToBack(i);
    const int deckEnd = m_deck.location + m_deck.length;
    const int first = m_currentIndex + 1;
    if (first < m_numberOfCovers - 1 && first < deckEnd)
        for (int i = first; i < deckEnd; ++i)
            sendSlotToBack(i);
    if (auto current = coverAtIndex(m_currentIndex))
        bringSubviewToFront(current.get());
}

void WkCoverflowView::snapToAlbum(bool animated)
{
    // Falls back to index*spacing when the current slot is empty; otherwise the placed cover's
    // centre is put in the middle, e.g. centre 370 with width 320 gives offset 210.
    double x = m_currentIndex * m_coverSpacing;
    if (auto current = coverAtIndex(m_currentIndex))
        x = current->center().x - m_currentSize.width * 0.5;
    setContentOffset({ x, 0 }, animated);
}

void WkCoverflowView::animateToIndex(int index, bool animated)
{
    // The identifier holds the index current when the animation starts; the completion notifies
    // only if that is still current, so an animation overtaken by further scrolling reports
    // nothing.
    const std::string identifier = std::to_string(m_currentIndex);
    // Velocity is points moved in the last scroll callback: at 201 or more the transforms change
    // without animation, below 81 they take 0.2 s, otherwise 0.05 s.
    const bool animate = animated && m_velocity < 201;
    if (animate) {
        // A weak capture lets a completion arriving after the strip is gone do nothing.
        std::weak_ptr<plat::View> weakSelf = weak_from_this();
        plat::ViewAnimation::beginAnimations(identifier);
        plat::ViewAnimation::setAnimationDuration(m_velocity < 81 ? static_cast<double>(0.2f) : static_cast<double>(0.05f));
        plat::ViewAnimation::setAnimationDidStop([weakSelf](const std::string& id, bool finished, const void*) {
            auto self = std::static_pointer_cast<WkCoverflowView>(weakSelf.lock());
            if (!self || !finished)
                return;
            self->adjustViewHierarchy();
            if (std::stoi(id) == self->m_currentIndex)
                if (auto delegate = self->m_coverflowDelegate.lock())
                    delegate->coverflowViewCoverAtIndexWasBroughtToFront(*self, self->m_currentIndex);
        });
    }
    // Only placed covers are turned; each one's slot decides the left, right or face-on transform
    // relative to the target index.
    for (const auto& view : m_views) {
        const int i = slotOf(view.get());
        if (i < index)
            view->layer()->setTransform(m_leftTransform);
        else if (i > index)
            view->layer()->setTransform(m_rightTransform);
        else
            view->layer()->setTransform(plat::Transform3D::identity());
    }
    // Without animation the delegate hears at once; with it, only from a completion that finished.
    if (animate)
        plat::ViewAnimation::commitAnimations();
    else if (auto delegate = m_coverflowDelegate.lock())
        delegate->coverflowViewCoverAtIndexWasBroughtToFront(*this, m_currentIndex);
}

void WkCoverflowView::bringCoverAtIndexToFront(int index, bool animated)
{
    // Asking for the current index again does nothing and sends no notification.
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    // The index is updated before newrange so the window follows it, and transforms are set last
    // so newly placed covers also turn.
    snapToAlbum(animated);
    newrange();
    animateToIndex(index, animated);
}

std::shared_ptr<WkCoverflowCoverView> WkCoverflowView::dequeueReusableCoverView()
{
    if (m_yard.empty())
        return nullptr;
    auto cover = m_yard.back();
    m_yard.pop_back();
    cover->layer()->setTransform(plat::Transform3D::identity());
    return cover;
}

void WkCoverflowView::setNumberOfCovers(int count)
{
    // Negative counts become 0, and setup rebuilds the strip from scratch.
    m_numberOfCovers = std::max(count, 0);
    setup();
}

void WkCoverflowView::setCoverSpacing(double spacing)
{
    m_coverSpacing = spacing;
    setupTransforms();
    setup();
    layoutSubviews();
}

void WkCoverflowView::setCoverAngle(double angle)
{
    m_coverAngle = angle;
    setupTransforms();
    setup();
}

void WkCoverflowView::setCoverSize(plat::Size size)
{
    m_coverSize = size;
    // The side shift follows the cover width: 224 / 2.4 gives about 93.3, the same as the default.
    m_spaceFromCurrent = static_cast<float>(size.width / 2.4);
    setupTransforms();
    setup();
}

void WkCoverflowView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Only a change of frame size re-lays the covers; m_currentSize remembers the last laid-out
    // size.
    if (frame().size == m_currentSize)
        return;
    computeGeometry();
    for (const auto& view : m_views) {
        // Transforms are cleared before the frames change and restored by animateToIndex below.
        view->layer()->setTransform(plat::Transform3D::identity());
        plat::Rect frame = view->frame();
        frame.origin.y = coverOriginY();
        view->setFrame(frame);
    }
    for (int i = m_deck.location; i < m_deck.location + m_deck.length; ++i) {
        if (auto cover = coverAtIndex(i)) {
            plat::Rect frame = cover->frame();
            frame.origin.x = coverOriginX(i);
            cover->setFrame(frame);
        }
    }
    // With no covers there is nothing to place or turn.
    if (m_numberOfCovers > 0) {
        newrange();
        animateToIndex(m_currentIndex, false);
    }
}

void WkCoverflowView::scrollViewDidScroll(plat::ScrollView&)
{
    const double x = contentOffset().x;
    // Velocity is the distance since the last callback cut to an int: from 100 to 130.6 it is 30,
    // and 130 is stored as the new position.
    m_velocity = std::labs(static_cast<long>(static_cast<int>(m_pos - x)));
    m_pos = static_cast<int>(x);
    m_movingRight = x - m_origin > 0;
    m_origin = x;

    const int count = m_numberOfCovers;
    if (count <= 0)
        return;
    // The nearest cover to the offset; with fewer than two covers, or no
    // room to scroll, only the first.
    int index = 0;
    // Example: 10 covers with 630 points of scroll room and offset 210 give 9 * 0.333 + 0.5 = 3.5,
    // so index 3. Bounce offsets past either end are clamped into range.
    const double scrollWidth = contentSize().width - m_currentSize.width;
    if (count >= 2 && scrollWidth > 0) {
        const float fraction = static_cast<float>(x / scrollWidth);
        index = static_cast<int>(static_cast<float>(count - 1) * fraction + 0.5f);
    }
    index = std::clamp(index, 0, count - 1);

    if (index != m_currentIndex) {
        m_currentIndex = index;
        newrange();
        // A fast flick (180 or more) at least 15 covers from both ends moves the window without
        // turning covers; e.g. with 40 covers, index 20 at speed 200 is skipped.
        if (!(m_velocity >= 180 && m_currentIndex >= 15 && m_currentIndex <= count - 16))
            animateToIndex(index, true);
    }
}

void WkCoverflowView::scrollViewDidEndDecelerating(plat::ScrollView&)
{
    // Settles only once no finger is down and no further deceleration is running.
    if (!isTracking() && !isDecelerating()) {
        snapToAlbum(true);
        adjustViewHierarchy();
    }
}

void WkCoverflowView::scrollViewDidEndDragging(plat::ScrollView&, bool willDecelerate)
{
    // A drag ending without momentum settles now; otherwise scrollViewDidEndDecelerating settles
    // later.
    if (!willDecelerate && !isDecelerating()) {
        snapToAlbum(true);
        adjustViewHierarchy();
    }
}

void WkCoverflowView::touchesBegan(const plat::TouchSet& touches, const plat::Event* event)
{
    if (!touches.empty()) {
        const auto& touch = touches.front();
        auto view = touch->view();
        // Only a subview touched above the cover height in its own coordinates is remembered, so
        // touches low in the cover, where the reflection lies, are not.
        if (view && view.get() != this && touch->locationInView(view.get()).y < m_coverSize.height)
            m_currentTouch = view;
    }
    ScrollView::touchesBegan(touches, event);
}

void WkCoverflowView::touchesEnded(const plat::TouchSet& touches, const plat::Event* event)
{
    auto touched = m_currentTouch.lock();
    m_currentTouch.reset();
    // The touch must end on the same view it began on.
    if (!touches.empty() && touched && touches.front()->view() == touched) {
        const auto current = coverAtIndex(m_currentIndex);
        // A double tap on the current cover is reported; any other tap on a placed cover scrolls
        // it to the centre, and scrollViewDidScroll then makes it current.
        if (touches.front()->tapCount() >= 2 && touched == current) {
            if (auto delegate = m_coverflowDelegate.lock())
                delegate->coverflowViewCoverAtIndexWasDoubleTapped(*this, m_currentIndex);
        } else if (const int index = slotOf(touched.get()); index >= 0) {
            setContentOffset({ index * m_coverSpacing, 0 }, true);
        }
    }
    ScrollView::touchesEnded(touches, event);
}

void WkCoverflowView::touchesCancelled(const plat::TouchSet& touches, const plat::Event* event)
{
    // Forgetting the touch keeps a later touchesEnded from acting on it.
    m_currentTouch.reset();
    ScrollView::touchesCancelled(touches, event);
}
