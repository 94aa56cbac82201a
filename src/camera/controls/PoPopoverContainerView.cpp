/*
 * Lays out and draws a popover bubble: a background image and an arrow image placed against an
 * anchor rectangle inside a display area. The constructor grows the content size by the background
 * and content margins, then determineGeometryForSize tries each permitted arrow direction, fits
 * the bubble to the display area and keeps the best placement. initFrame turns the chosen
 * rectangles into the view's frame and local coordinates, and contentRect gives the inner area the
 * content view fills. Properties must be set before the geometry is computed, and initFrame must
 * follow each geometry pass, since it shifts the stored rectangles in place.
 * updatePositionWithAnchorRect reruns both for a new anchor.
 */
#include "src/camera/controls/PoPopoverContainerView.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <algorithm>

namespace {

// Looked up by file name in the application bundle; a missing picture is
// the empty image, which measures 0 × 0.
plat::Image bundleImageNamed(const std::string& name)
{
    // An empty name gives the empty image without a bundle lookup.
    if (name.empty())
        return {};
    auto path = plat::Bundle::main().pathForResource(name, "");
    if (!path)
        return {};
    // A file that fails to load also gives the empty image.
    return plat::Image::fromFile(*path).value_or(plat::Image {});
}

double intersectionArea(const plat::Rect& a, const plat::Rect& b)
{
    // Overlap on each axis; rectangles that only touch or miss give 0. (0,0,10,10) and (5,5,10,10)
    // give 5 × 5 = 25.
    double width = std::min(a.maxX(), b.maxX()) - std::max(a.x(), b.x());
    double height = std::min(a.maxY(), b.maxY()) - std::max(a.y(), b.y());
    if (width <= 0 || height <= 0)
        return 0;
    return width * height;
}

plat::Rect unionRect(const plat::Rect& a, const plat::Rect& b)
{
    double x = std::min(a.x(), b.x());
    double y = std::min(a.y(), b.y());
    // The smallest rectangle holding both.
    return { x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y };
}

plat::Rect moved(plat::Rect rect, plat::Point by)
{
    rect.origin.x += by.x;
    rect.origin.y += by.y;
    return rect;
}

}

PoPopoverContainerView::PoPopoverContainerView(plat::Size size, const plat::Rect& anchorRect, const plat::Rect& displayArea,
    unsigned permittedArrowDirections, std::shared_ptr<PoPopoverContainerViewProperties> properties)
    : plat::View(plat::Rect {})
{
    setProperties(std::move(properties));
    const auto& p = *m_properties;
    // Content 200 × 100 with background margins 10 and content margins 5 on every side gives 230 ×
    // 130.
    m_correctedSize = { size.width + p.leftBgMargin + p.rightBgMargin + p.leftContentMargin + p.rightContentMargin,
        size.height + p.topBgMargin + p.bottomBgMargin + p.topContentMargin + p.bottomContentMargin };
    determineGeometryForSize(m_correctedSize, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
    setBackgroundColor(plat::Color::clearColor());
    m_bgImage = bundleImageNamed(p.bgImageName).stretchableImage(p.leftBgCapSize, p.topBgCapSize);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

void PoPopoverContainerView::setProperties(std::shared_ptr<PoPopoverContainerViewProperties> properties)
{
    // Null properties fall back to the defaults, so m_properties is never null after this.
    m_properties = properties ? std::move(properties) : PoPopoverContainerViewProperties::defaultProperties();
}

void PoPopoverContainerView::updatePositionWithAnchorRect(const plat::Rect& anchorRect, const plat::Rect& displayArea,
    unsigned permittedArrowDirections)
{
    // The size from construction is reused, so only position and arrow change here.
    determineGeometryForSize(m_correctedSize, anchorRect, displayArea, permittedArrowDirections);
    initFrame();
    // The content view follows, since contentRect depends on the new background and arrow offset.
    if (m_contentView)
        m_contentView->setFrame(contentRect());
    setNeedsDisplay();
}

void PoPopoverContainerView::determineGeometryForSize(plat::Size size, const plat::Rect& anchorRect,
    const plat::Rect& displayArea, unsigned permittedArrowDirections)
{
    const auto& p = *m_properties;
    // Reset first: with no direction permitted, the rectangles stay zero and the direction
    // Unknown.
    m_offset = {};
    m_bgRect = {};
    m_arrowRect = {};
    m_arrowDirection = PoPopoverArrowDirectionUnknown;

    const plat::Image upArrow = bundleImageNamed(p.upArrowImageName);
    const plat::Image downArrow = bundleImageNamed(p.downArrowImageName);
    const plat::Image leftArrow = bundleImageNamed(p.leftArrowImageName);
    const plat::Image rightArrow = bundleImageNamed(p.rightArrowImageName);

    const double width = size.width;
    const double height = size.height;
    double biggestSurface = 0;
    double currentMinMargin = 0;

    for (unsigned direction : { PoPopoverArrowDirectionUp, PoPopoverArrowDirectionDown, PoPopoverArrowDirectionLeft,
             PoPopoverArrowDirectionRight }) {
        if (!(permittedArrowDirections & direction))
            continue;
        const plat::Image& arrow = direction == PoPopoverArrowDirectionUp ? upArrow
            : direction == PoPopoverArrowDirectionDown                    ? downArrow
            : direction == PoPopoverArrowDirectionLeft                    ? leftArrow
                                                                          : rightArrow;
        // A missing arrow image measures 0 × 0 and placement still runs.
        const double aw = arrow.size().width;
        const double ah = arrow.size().height;
        double xArrow = 0;
        double yArrow = 0;
        plat::Point offset;

        if (direction == PoPopoverArrowDirectionUp || direction == PoPopoverArrowDirectionDown) {
            bool up = direction == PoPopoverArrowDirectionUp;
            // For Up the anchor point is the middle of the anchor's bottom edge, for Down its top
            // edge.
            plat::Point anchorPoint { anchorRect.center().x, up ? anchorRect.maxY() : anchorRect.y() };
            xArrow = width / 2 - aw / 2;
            // The Up arrow sits just above the background's top margin and may start at a negative
            // y, which initFrame absorbs.
            yArrow = up ? p.topBgMargin - ah : height - p.bottomBgMargin;
            // The offset puts the arrow's middle on the anchor point: anchor x 300, width 230 and
            // arrow width 20 give xArrow 105 and offset.x 185.
            offset = { anchorPoint.x - xArrow - aw / 2, up ? anchorPoint.y - yArrow : anchorPoint.y - yArrow - ah };
            // Fitted against the display's width, not its right edge.
            if (offset.x < 0) {
                xArrow += offset.x;
                offset.x = 0;
            } else if (offset.x + width > displayArea.width()) {
                // With display width 320, 185 + 230 = 415 overflows by 95, so xArrow becomes 200
                // and offset.x 90, and 90 + 200 + 10 still meets the anchor at 300.
                xArrow += offset.x + width - displayArea.width();
                offset.x = displayArea.width() - width;
            }
            // The arrow is kept clear of the corners, even if it then no longer meets the anchor
            // exactly.
            xArrow = std::max(xArrow, p.leftBgMargin + p.arrowMargin);
            xArrow = std::min(xArrow, width - p.rightBgMargin - p.arrowMargin - aw);
        } else {
            bool left = direction == PoPopoverArrowDirectionLeft;
            plat::Point anchorPoint { left ? anchorRect.maxX() : anchorRect.x(), anchorRect.center().y };
            if (left) {
                xArrow = p.leftBgMargin - aw;
                yArrow = height / 2 - ah / 2;
                // The left arrow's left edge meets the anchor's right edge and its vertical middle
                // the anchor's middle.
                offset = { anchorPoint.x - xArrow, anchorPoint.y - yArrow - ah / 2 };
            } else {
                xArrow = width - p.rightBgMargin;
                // Half the arrow's width here, where its height would centre it.
                yArrow = height / 2 - aw / 2;
                // The right arrow's right edge meets the anchor's left edge.
                offset = { anchorPoint.x - xArrow - aw, anchorPoint.y - yArrow - ah / 2 };
            }
            // The same fitting as above, vertically against the display's height.
            if (offset.y < 0) {
                yArrow += offset.y;
                offset.y = 0;
            } else if (offset.y + height > displayArea.height()) {
                yArrow += offset.y + height - displayArea.height();
                offset.y = displayArea.height() - height;
            }
            yArrow = std::max(yArrow, p.topBgMargin + p.arrowMargin);
            yArrow = std::min(yArrow, height - p.bottomBgMargin - p.arrowMargin - ah);
        }

        plat::Rect arrowRect { xArrow, yArrow, aw, ah };
        plat::Rect bgRect { 0, 0, width, height };

        plat::Rect bgOnScreen = moved(bgRect, offset);
        // Margins are measured against the display area's own edges; a negative one means
        // overhang.
        double leftMargin = bgOnScreen.x() - displayArea.x();
        double rightMargin = displayArea.maxX() - bgOnScreen.maxX();
        double topMargin = bgOnScreen.y() - displayArea.y();
        double bottomMargin = displayArea.maxY() - bgOnScreen.maxY();
        if (leftMargin < 0) {
            // Overhang on the left pushes the bubble right and narrows it by the same amount, so
            // its right edge stays; an arrow on the right is re-pinned to the new background edge.
            offset.x -= leftMargin;
            bgRect.size.width += leftMargin;
            leftMargin = 0;
            if (direction == PoPopoverArrowDirectionRight)
                arrowRect.origin.x = bgRect.maxX() - p.rightBgMargin;
        }
        if (rightMargin < 0) {
            // Overhang on the right narrows the background only.
            bgRect.size.width += rightMargin;
            rightMargin = 0;
            if (direction == PoPopoverArrowDirectionLeft)
                arrowRect.origin.x = bgRect.x() - aw + p.leftBgMargin;
        }
        if (topMargin < 0) {
            // Overhang at the top pushes the bubble down and shortens it, keeping its bottom edge.
            offset.y -= topMargin;
            bgRect.size.height += topMargin;
            topMargin = 0;
            if (direction == PoPopoverArrowDirectionDown)
                arrowRect.origin.y = bgRect.maxY() - p.bottomBgMargin;
        }
        if (bottomMargin < 0) {
            bgRect.size.height += bottomMargin;
            bottomMargin = 0;
            if (direction == PoPopoverArrowDirectionUp)
                arrowRect.origin.y = bgRect.y() - ah + p.topBgMargin;
        }

        // Surface is the trimmed background's area inside the display.
        double surface = intersectionArea(displayArea, moved(bgRect, offset));
        double minMargin = std::min({ leftMargin, rightMargin, topMargin, bottomMargin });
        // On a tie the later direction wins.
        if (surface >= biggestSurface && minMargin >= currentMinMargin) {
            biggestSurface = surface;
            currentMinMargin = minMargin;
            m_offset = offset;
            m_arrowRect = arrowRect;
            m_bgRect = bgRect;
            m_arrowDirection = direction;
        }
    }

    // Unknown leaves the arrow image from before.
    switch (m_arrowDirection) {
    case PoPopoverArrowDirectionUp:
        m_arrowImage = upArrow;
        break;
    case PoPopoverArrowDirectionDown:
        m_arrowImage = downArrow;
        break;
    case PoPopoverArrowDirectionLeft:
        m_arrowImage = leftArrow;
        break;
    case PoPopoverArrowDirectionRight:
        m_arrowImage = rightArrow;
        break;
    default:
        break;
    }
}

void PoPopoverContainerView::initFrame()
{
    // Background (0,0,230,130) with an Up arrow at (105,−15,20,15) gives a union of
    // (0,−15,230,145), then moved by the offset.
    plat::Rect frame = moved(unionRect(m_bgRect, m_arrowRect), m_offset);
    // An arrow sticking out above or left of the background shifts
    // everything, so nothing is drawn at negative coordinates.
    m_arrowOffset = { m_arrowRect.x() < 0 ? -m_arrowRect.x() : 0, m_arrowRect.y() < 0 ? -m_arrowRect.y() : 0 };
    m_bgRect = moved(m_bgRect, m_arrowOffset);
    m_arrowRect = moved(m_arrowRect, m_arrowOffset);
    setFrame(frame);
}

plat::Rect PoPopoverContainerView::contentRect() const
{
    const auto& p = *m_properties;
    // With the example above and margins 10 and 5, this is (15, 30, 200, 100).
    return { p.leftBgMargin + p.leftContentMargin + m_arrowOffset.x, p.topBgMargin + p.topContentMargin + m_arrowOffset.y,
        m_bgRect.width() - p.leftBgMargin - p.rightBgMargin - p.leftContentMargin - p.rightContentMargin,
        m_bgRect.height() - p.topBgMargin - p.bottomBgMargin - p.topContentMargin - p.bottomContentMargin };
}

void PoPopoverContainerView::setContentView(std::shared_ptr<plat::View> view)
{
    // Setting the same view again does nothing, so it is not removed and re-added.
    if (view == m_contentView)
        return;
    // One content at a time: the old one leaves the bubble.
    if (m_contentView)
        m_contentView->removeFromSuperview();
    m_contentView = std::move(view);
    if (m_contentView) {
        // The frame is set before the view is added.
        m_contentView->setFrame(contentRect());
        addSubview(m_contentView);
    }
}

bool PoPopoverContainerView::pointInside(plat::Point point, const plat::Event*)
{
    plat::Rect content = contentRect();
    // The test is half-open and covers only the content area, so points on the arrow or the
    // background margins fall outside.
    return point.x >= content.x() && point.x < content.maxX() && point.y >= content.y() && point.y < content.maxY();
}

void PoPopoverContainerView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    // The background is drawn first and the arrow over it, both fully opaque.
    context.drawImageInRect(m_bgImage, m_bgRect, plat::BlendMode::Normal, 1.0);
    context.drawImageInRect(m_arrowImage, m_arrowRect, plat::BlendMode::Normal, 1.0);
}
