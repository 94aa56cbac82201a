#include "src/library/grid/GvGridViewCell.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ViewAnimation.hpp"

#include <cmath>

using plat::Color;
using plat::Rect;
using plat::View;
using plat::ViewAnimation;

namespace {

constexpr unsigned kFlexibleSize = View::FlexibleWidth | View::FlexibleHeight;

}

Color GvDefaultGridCellSeparatorColor()
{
    return Color::withWhite(221.0 / 255.0, 1.0);
}

GvGridViewCell::GvGridViewCell(const Rect& frame, std::optional<std::string> reuseIdentifier)
    : View(frame)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    sharedSetup();
    m_selectionGlowShadowRadius = 12.0f;
}

GvGridViewCell::GvGridViewCell(const Rect& frame, FromInterface)
    : View(frame)
{
}

GvGridViewCell::~GvGridViewCell()
{
    if (m_fadeTimer)
        m_fadeTimer->invalidate();
}

void GvGridViewCell::awakeFromNib()
{
    sharedSetup();
}

void GvGridViewCell::sharedSetup()
{
    m_usingDefaultSelectedBackgroundView = true;
    m_separatorStyle = SeparatorStyleEmptySpace;
    // Layers here always take a shadow path, so the glow is always available.
    m_selectionStyle = SelectionStyleGlow;
    m_setShadowPath = false;
    m_selectionColorInfo.clear();
    setBackgroundColor(Color::whiteColor());
}

plat::Image GvGridViewCell::defaultSelectionImage()
{
    constexpr int kHeight = 43;
    constexpr int kTop[3] = { 5, 140, 245 };
    constexpr int kBottom[3] = { 1, 93, 230 };
    plat::Data pixels(kHeight * 4);
    for (int row = 0; row < kHeight; ++row) {
        for (int channel = 0; channel < 3; ++channel) {
            const double value = kTop[channel] + double(kBottom[channel] - kTop[channel]) * row / (kHeight - 1);
            pixels[row * 4 + channel] = std::uint8_t(std::lround(value));
        }
        pixels[row * 4 + 3] = 255;
    }
    return plat::Image(1, kHeight, plat::PixelLayout::RGBA, std::move(pixels));
}

int GvGridViewCell::compareOriginAgainstCell(const GvGridViewCell& other) const
{
    const plat::Point mine = frame().origin;
    const plat::Point theirs = other.frame().origin;
    if (mine.y != theirs.y)
        return mine.y > theirs.y ? 1 : -1;
    if (mine.x != theirs.x)
        return mine.x > theirs.x ? 1 : -1;
    return 0;
}

const std::shared_ptr<View>& GvGridViewCell::contentView()
{
    if (!m_contentView) {
        auto content = std::make_shared<View>(bounds());
        content->setAutoresizingMask(kFlexibleSize);
        content->setAutoresizesSubviews(true);
        setAutoresizesSubviews(true);
        content->setBackgroundColor(Color::whiteColor());
        content->layer()->setValue(kContentViewLayerKey, plat::Value(true));
        addSubview(content);
        m_contentView = std::move(content);
    }
    return m_contentView;
}

void GvGridViewCell::setSelectionStyle(unsigned style)
{
    m_selectionStyle = style;
}

void GvGridViewCell::setSeparatorEdge(unsigned edge)
{
    if (edge == m_separatorEdge)
        return;
    m_separatorEdge = edge;
    setNeedsLayout();
}

void GvGridViewCell::setSelected(bool selected, bool animated)
{
    m_selected = selected;
    setHighlighted(selected, animated);
}

void GvGridViewCell::setHighlighted(bool highlighted, bool animated)
{
    if (m_selectionStyle == SelectionStyleNone) {
        m_highlighted = highlighted;
        return;
    }
    m_becomingHighlighted = highlighted;
    const bool animating = animated && ViewAnimation::areAnimationsEnabled();
    if (animating) {
        ViewAnimation::beginAnimations(kHighlightAnimationID);
        std::weak_ptr<View> weakSelf = weak_from_this();
        ViewAnimation::setAnimationDidStop([weakSelf](const std::string&, bool, const void*) {
            if (auto self = weakSelf.lock())
                static_cast<GvGridViewCell&>(*self).highlightAnimationStopped();
        });
        m_animatingSelection = true;
    }
    if (m_selectionStyle == SelectionStyleGlow)
        applyGlow(highlighted);
    else
        beginBackgroundHighlight(highlighted, animated);
    if (animating)
        ViewAnimation::commitAnimations();
    else
        highlightAnimationStopped();
}

void GvGridViewCell::applyGlow(bool on)
{
    plat::Layer* layer = glowSelectionLayer();
    if (!layer)
        return;
    if (!m_setShadowPath) {
        // Made again after every layout, so the glow follows the cell's size.
        layer->setShadowPath(plat::Path::withRect(layer->bounds()));
        m_setShadowPath = true;
    }
    layer->setShadowOffset({ 0, 0 });
    layer->setShadowColor(m_selectionGlowColor ? *m_selectionGlowColor : Color::darkGrayColor());
    layer->setShadowRadius(m_selectionGlowShadowRadius);
    layer->setShadowOpacity(on ? 1.0 : 0.0);
}

void GvGridViewCell::beginBackgroundHighlight(bool on, bool animated)
{
    if (m_usingDefaultSelectedBackgroundView && !m_selectedBackgroundView) {
        auto image = std::make_shared<plat::ImageView>(defaultSelectionImage());
        image->setAutoresizingMask(kFlexibleSize);
        image->setContentMode(View::ContentMode::ScaleToFill);
        m_selectedBackgroundView = std::move(image);
    }
    if (m_selectedBackgroundView) {
        if (on) {
            {
                plat::AnimationsDisabledScope off;
                m_selectedBackgroundView->setAlpha(0);
                makeSubviewsOfViewNonOpaque(*this, Color::clearColor());
                if (m_backgroundView && m_backgroundView->superview() == this)
                    insertSubviewAboveSubview(m_selectedBackgroundView, m_backgroundView.get());
                else
                    insertSubviewAtIndex(m_selectedBackgroundView, 0);
                m_selectedBackgroundView->setFrame(bounds());
            }
            m_selectedBackgroundView->setAlpha(1);
        } else {
            m_selectedBackgroundView->setAlpha(0);
        }
    }
    if (!animated) {
        if (on)
            highlightSubviewsOfView(*this);
        else
            resetHighlightForSubviewsOfView(*this);
        return;
    }
    if (m_fadeTimer)
        m_fadeTimer->invalidate();
    std::weak_ptr<View> weakSelf = weak_from_this();
    m_fadeTimer = plat::Timer::create(
        kHighlightFlipDelay, false, [weakSelf](plat::Timer& timer) {
            if (auto self = weakSelf.lock())
                static_cast<GvGridViewCell&>(*self).flipHighlightTimerFired(timer.userInfo().boolValue());
        },
        plat::Value(on));
    plat::RunLoop::current().addTimer(m_fadeTimer);
}

void GvGridViewCell::flipHighlightTimerFired(bool highlight)
{
    if (highlight)
        highlightSubviewsOfView(*this);
    else
        resetHighlightForSubviewsOfView(*this);
}

void GvGridViewCell::highlightAnimationStopped()
{
    if (m_becomingHighlighted) {
        m_highlighted = true;
    } else {
        {
            plat::AnimationsDisabledScope off;
            makeSubviewsOfViewOpaqueAgain(*this);
        }
        m_highlighted = false;
        if (m_selectedBackgroundView)
            m_selectedBackgroundView->removeFromSuperview();
        m_selectionColorInfo.clear();
    }
    m_animatingSelection = false;
}

GvGridViewCell::RememberedLook& GvGridViewCell::rememberedLook(View& view)
{
    auto& entry = m_selectionColorInfo[&view];
    if (!entry.view)
        entry.view = view.shared_from_this();
    return entry;
}

void GvGridViewCell::makeSubviewsOfViewNonOpaque(View& view, const std::optional<Color>& color)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (subview->isOpaque()) {
            rememberedLook(*subview).backgroundColor = subview->backgroundColor();
            subview->setOpaque(false);
            subview->setBackgroundColor(color);
        }
        makeSubviewsOfViewNonOpaque(*subview, color);
    }
}

void GvGridViewCell::makeSubviewsOfViewOpaqueAgain(View& view)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        auto found = m_selectionColorInfo.find(subview.get());
        if (found == m_selectionColorInfo.end()) {
            makeSubviewsOfViewOpaqueAgain(*subview);
            continue;
        }
        if (!found->second.backgroundColor)
            continue;
        subview->setOpaque(true);
        subview->setBackgroundColor(*found->second.backgroundColor);
        makeSubviewsOfViewOpaqueAgain(*subview);
    }
}

void GvGridViewCell::highlightSubviewsOfView(View& view)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (GvHighlightState::answers(*subview)) {
            auto& entry = rememberedLook(*subview);
            if (!entry.highlighted)
                entry.highlighted = GvHighlightState::get(*subview);
            GvHighlightState::set(*subview, true);
        }
        highlightSubviewsOfView(*subview);
    }
}

void GvGridViewCell::resetHighlightForSubviewsOfView(View& view)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (GvHighlightState::answers(*subview)) {
            auto found = m_selectionColorInfo.find(subview.get());
            if (found != m_selectionColorInfo.end() && found->second.highlighted)
                GvHighlightState::set(*subview, *found->second.highlighted);
        }
        resetHighlightForSubviewsOfView(*subview);
    }
}

Rect GvGridViewCell::frameInsideSeparators() const
{
    Rect rect = bounds();
    if (m_separatorStyle == SeparatorStyleSingleLine) {
        if (m_separatorEdge & SeparatorEdgeBottom)
            rect.size.height -= 1;
        if (m_separatorEdge & SeparatorEdgeRight)
            rect.size.width -= 1;
    }
    return rect;
}

void GvGridViewCell::layoutSubviews()
{
    View::layoutSubviews();
    m_setShadowPath = false;
    const Rect cell = bounds();
    const Color lineColor = m_separatorColor ? *m_separatorColor : GvDefaultGridCellSeparatorColor();
    const bool lines = m_separatorStyle == SeparatorStyleSingleLine;
    if (lines && (m_separatorEdge & SeparatorEdgeBottom)) {
        if (!m_bottomSeparatorView) {
            m_bottomSeparatorView = std::make_shared<View>(Rect { 0, cell.height() - 1, cell.width(), 1 });
            m_bottomSeparatorView->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
            insertSubviewAtIndex(m_bottomSeparatorView, 0);
        }
        m_bottomSeparatorView->setBackgroundColor(lineColor);
    } else if (m_bottomSeparatorView) {
        m_bottomSeparatorView->removeFromSuperview();
        m_bottomSeparatorView.reset();
    }
    if (lines && (m_separatorEdge & SeparatorEdgeRight)) {
        if (!m_rightSeparatorView) {
            m_rightSeparatorView = std::make_shared<View>(Rect { cell.width() - 1, 0, 1, cell.height() });
            m_rightSeparatorView->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);
            insertSubviewAtIndex(m_rightSeparatorView, 0);
        }
        m_rightSeparatorView->setBackgroundColor(lineColor);
    } else if (m_rightSeparatorView) {
        m_rightSeparatorView->removeFromSuperview();
        m_rightSeparatorView.reset();
    }
    const Rect inside = frameInsideSeparators();
    contentView()->setFrame(inside);
    if (m_backgroundView)
        m_backgroundView->setFrame(inside);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(inside);
}

void GvGridViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (view == m_backgroundView)
        return;
    if (m_backgroundView && m_backgroundView->superview() == this)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView) {
        m_backgroundView->setAutoresizingMask(kFlexibleSize);
        m_backgroundView->setFrame(frameInsideSeparators());
        insertSubviewAtIndex(m_backgroundView, 0);
    }
}

void GvGridViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (view == m_selectedBackgroundView)
        return;
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview() == this)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    m_usingDefaultSelectedBackgroundView = !m_selectedBackgroundView;
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setAutoresizingMask(kFlexibleSize);
        m_selectedBackgroundView->setFrame(frameInsideSeparators());
        insertSubviewAtIndex(m_selectedBackgroundView, 0);
    }
}

void GvGridViewCell::setSelectionGlowColor(std::optional<Color> color)
{
    m_selectionGlowColor = std::move(color);
    m_selectionGlowColorSet = m_selectionGlowColor.has_value();
}

void GvGridViewCell::prepareForReuse()
{
    m_setShadowPath = false;
}

void GvGridViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
}

void GvGridViewCell::setSeparatorColor(std::optional<Color> color)
{
    if (color == m_separatorColor)
        return;
    m_separatorColor = std::move(color);
    if (m_bottomSeparatorView)
        m_bottomSeparatorView->setBackgroundColor(m_separatorColor);
    if (m_rightSeparatorView)
        m_rightSeparatorView->setBackgroundColor(m_separatorColor);
}

void GvGridViewCell::setSeparatorStyle(unsigned style)
{
    if (style == m_separatorStyle)
        return;
    m_separatorStyle = style;
    setNeedsLayout();
}

void GvGridViewCell::setHiddenForAnimation(bool hidden)
{
    m_hiddenForAnimation = hidden;
    if (hidden)
        setHidden(true);
}
