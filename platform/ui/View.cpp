/*
 * Implements the view tree that the header declares. Geometry setters change the backing layer and
 * then call geometryChanged, which marks layout and display, resizes subviews by their
 * autoresizing masks and calls the frame observers. Insertion and removal keep m_subviews and the
 * layer's sublayers in the same order through placeLayerOf and detachSubview, and call the
 * superview and window hooks around each move. displayIfNeeded records drawRect on a Cairo
 * recording surface and makes a bitmap only when something was drawn. Hit testing visits subviews
 * front to back, touch and motion hooks pass up to the superview, and description dumps the tree
 * depth first.
 */
#include "platform/ui/View.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace plat {

namespace {

// Redraw scales like ScaleToFill; the redraw itself is asked for in geometryChanged when the size
// changes.
ContentsGravity gravityFor(View::ContentMode mode)
{
    switch (mode) {
    case View::ContentMode::ScaleToFill:
    case View::ContentMode::Redraw: return ContentsGravity::Resize;
    case View::ContentMode::ScaleAspectFit: return ContentsGravity::ResizeAspect;
    case View::ContentMode::ScaleAspectFill: return ContentsGravity::ResizeAspectFill;
    case View::ContentMode::Center: return ContentsGravity::Center;
    case View::ContentMode::Top: return ContentsGravity::Top;
    case View::ContentMode::Bottom: return ContentsGravity::Bottom;
    case View::ContentMode::Left: return ContentsGravity::Left;
    case View::ContentMode::Right: return ContentsGravity::Right;
    case View::ContentMode::TopLeft: return ContentsGravity::TopLeft;
    case View::ContentMode::TopRight: return ContentsGravity::TopRight;
    case View::ContentMode::BottomLeft: return ContentsGravity::BottomLeft;
    case View::ContentMode::BottomRight: return ContentsGravity::BottomRight;
    }
    // Only reached for a value outside the enumerators.
    return ContentsGravity::Resize;
}

// Shares a change of the superview's extent among the flexible parts of one
// axis (leading margin, size, trailing margin) in proportion to their sizes,
// or evenly when the flexible parts have no size.
std::array<double, 3> distribute(std::array<double, 3> parts, std::array<bool, 3> flexible, double change)
{
    double flexibleTotal = 0;
    int flexibleCount = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i])
            flexibleTotal += parts[i], ++flexibleCount;
    // With no flexible part, or no change, the parts keep their sizes and the view keeps its frame
    // on this axis.
    if (flexibleCount == 0 || change == 0)
        return parts;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i])
            continue;
        // Example: parts {20, 280, 20} with width and right margin flexible and a change of +30
        // give a total of 300, so the width grows by 28 and the margin by 2. With flexible parts
        // {0, 0} and a change of 20, each grows by 10.
        parts[i] += flexibleTotal > 0 ? change * parts[i] / flexibleTotal : change / flexibleCount;
    }
    return parts;
}

}

// The layer keeps a raw pointer back to this view; the destructor clears it.
View::View(const Rect& frame, std::shared_ptr<Layer> layer)
    : m_layer(layer ? std::move(layer) : std::make_shared<Layer>())
    , m_contentScaleFactor(Screen::mainScreen().scale())
{
    m_layer->m_view = this;
    m_layer->setOpaque(true);
    m_layer->setFrame(frame);
}

// Other owners may keep the subviews alive, so they must not point at this view once it is gone.
// The same holds for the layer, which can outlive this view through its own owners.
View::~View()
{
    for (const auto& subview : m_subviews)
        subview->m_superview = nullptr;
    m_layer->m_view = nullptr;
}

void View::setFrame(const Rect& frame)
{
    // Both old values are read before the layer changes, so that geometryChanged can compare
    // against them.
    const Rect oldFrame = this->frame();
    const Size oldSize = bounds().size;
    m_layer->setFrame(frame);
    geometryChanged(oldFrame, oldSize);
}

void View::setBounds(const Rect& bounds)
{
    const Rect oldFrame = frame();
    const Size oldSize = this->bounds().size;
    m_layer->setBounds(bounds);
    geometryChanged(oldFrame, oldSize);
}

void View::setCenter(Point center)
{
    // Moving the centre leaves the bounds size as it was, so only the frame observers can fire.
    const Rect oldFrame = frame();
    m_layer->setPosition(center);
    geometryChanged(oldFrame, bounds().size);
}

void View::setTransform(const AffineTransform& transform)
{
    // A transform changes the frame but not the bounds, so layout is not marked; the observers
    // still fire.
    const Rect oldFrame = frame();
    m_layer->setTransform(Transform3D::makeAffineTransform(transform));
    geometryChanged(oldFrame, bounds().size);
}

void View::geometryChanged(const Rect& oldFrame, Size oldBoundsSize)
{
    // Layout, redraw and autoresizing follow the bounds size, while the observers follow the
    // frame. A pure move therefore calls the observers without marking layout.
    if (bounds().size != oldBoundsSize) {
        setNeedsLayout();
        if (m_contentMode == ContentMode::Redraw)
            setNeedsDisplay();
        if (m_autoresizesSubviews) {
            // Copied because resizing a subview calls its own setFrame and observers, which may
            // add or remove subviews here.
            const auto subviews = m_subviews;
            for (const auto& subview : subviews)
                subview->resizeWithOldSuperviewSize(oldBoundsSize);
        }
    }
    if (frame() == oldFrame)
        return;
    // Copied so that an observer can remove itself, or add others, while the list is being walked.
    const auto observers = m_frameObservers;
    for (const auto& [token, observer] : observers)
        observer();
}

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    // A view outside a superview has nothing to follow.
    if (m_autoresizingMask == AutoresizingNone || !m_superview)
        return;
    const Size newSize = m_superview->bounds().size;
    const Rect f = frame();
    const unsigned mask = m_autoresizingMask;
    // The trailing margin is measured against the old superview size. Example: the superview goes
    // from 320 to 480 wide and the frame is x 20, width 280 with only FlexibleWidth set, so the
    // parts {20, 280, 20} become {20, 440, 20}.
    const auto horizontal = distribute({ f.x(), f.width(), oldSize.width - f.maxX() },
        { bool(mask & FlexibleLeftMargin), bool(mask & FlexibleWidth), bool(mask & FlexibleRightMargin) },
        newSize.width - oldSize.width);
    const auto vertical = distribute({ f.y(), f.height(), oldSize.height - f.maxY() },
        { bool(mask & FlexibleTopMargin), bool(mask & FlexibleHeight), bool(mask & FlexibleBottomMargin) },
        newSize.height - oldSize.height);
    setFrame({ horizontal[0], vertical[0], horizontal[1], vertical[1] });
}

void View::setContentScaleFactor(double scale)
{
    // A zero or negative scale falls back to 1.
    m_contentScaleFactor = scale > 0 ? scale : 1;
    setNeedsDisplay();
}

View::ObserverToken View::addFrameObserver(std::function<void()> observer)
{
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    const ObserverToken token = m_nextObserverToken++;
    m_frameObservers.emplace_back(token, std::move(observer));
    return token;
}

void View::removeFrameObserver(ObserverToken token)
{
    // An unknown token removes nothing.
    std::erase_if(m_frameObservers, [token](const auto& entry) { return entry.first == token; });
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    m_layer->setContentsGravity(gravityFor(mode));
}

// Depth first with this view checked before its subviews. shared_from_this needs this view to be
// owned by a shared_ptr.
std::shared_ptr<View> View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return shared_from_this();
    for (const auto& subview : m_subviews)
        if (auto found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

Window* View::window() const
{
    const View* root = this;
    while (root->m_superview)
        root = root->m_superview;
    // Null when the top of the chain is not a Window.
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

bool View::isDescendantOfView(const View* view) const
{
    // Starts at this view, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubviewAt(std::move(view), m_subviews.size());
}

void View::insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index)
{
    insertSubviewAt(std::move(view), index);
}

void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling)
{
    insertSubviewNextTo(std::move(view), sibling, 1);
}

void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling)
{
    insertSubviewNextTo(std::move(view), sibling, 0);
}

void View::insertSubviewNextTo(std::shared_ptr<View> view, const View* sibling, std::size_t offset)
{
    // A null view, or a view placed next to itself, leaves the order as it was.
    if (!view || view.get() == sibling)
        return;
    // Counted without the view itself, which may be moving within this view.
    std::size_t index = 0;
    bool found = false;
    for (const auto& subview : m_subviews) {
        if (subview == view)
            continue;
        if (subview.get() == sibling) {
            found = true;
            break;
        }
        ++index;
    }
    // Example: with subviews [A, V, B], putting V above B skips V while counting, finds B at 1 and
    // inserts at 2, giving [A, B, V]. When the sibling is missing, the index is the size, which
    // insertSubviewAt clamps after detaching.
    insertSubviewAt(std::move(view), found ? index + offset : m_subviews.size());
}

void View::insertSubviewAt(std::shared_ptr<View> view, std::size_t index)
{
    if (!view)
        return;
    // This also catches the view itself, since isDescendantOfView returns true for it. A cycle
    // would leave the tree with no root.
    if (isDescendantOfView(view.get()))
        throw Exception(Exception::kInvalidArgument, "Can't add self as subview");
    // A reorder within the same superview calls no move hooks and marks no layout.
    if (view->m_superview == this) {
        // Only the order changes; the view stays where it lives.
        auto keep = detachSubview(view.get());
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), keep);
        keep->m_superview = this;
        placeLayerOf(*keep);
        return;
    }
    // Both windows are read before anything moves; the window hooks run only when they differ,
    // null included.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWillMoveToWindow(newWindow);
    // The old superview is told, loses the view and its layer, and lays out again before the view
    // joins this one.
    if (View* old = view->m_superview) {
        old->willRemoveSubview(view.get());
        old->detachSubview(view.get());
        old->setNeedsLayout();
    }
    // An index past the end appends.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    placeLayerOf(*view);
    // The did-hooks run once the view is in m_subviews and its layer is placed, so the hooks see
    // the new tree.
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        view->notifyDidMoveToWindow();
    didAddSubview(view.get());
    setNeedsLayout();
    view->setNeedsLayout();
}

void View::placeLayerOf(const View& view)
{
    // The layer goes just below the layer of the subview in front of it, so
    // layers of their own stay where they were among the subviews' layers.
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &view; });
    // Nothing happens when the view is not yet in m_subviews. Callers insert it at its index
    // before calling this.
    if (found == m_subviews.end())
        return;
    if (found + 1 == m_subviews.end())
        m_layer->addSublayer(view.m_layer);
    else
        m_layer->insertSublayerBelow(view.m_layer, (*(found + 1))->m_layer.get());
}

std::shared_ptr<View> View::detachSubview(const View* view)
{
    // The returned pointer is the only owner the caller may have left, so it must be kept while
    // the view is still used.
    auto found = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (found == m_subviews.end())
        return nullptr;
    std::shared_ptr<View> detached = std::move(*found);
    m_subviews.erase(found);
    detached->m_superview = nullptr;
    detached->m_layer->removeFromSuperlayer();
    return detached;
}

void View::removeFromSuperview()
{
    View* old = m_superview;
    if (!old)
        return;
    // The window is read before the detach; afterwards the view is no longer under it.
    Window* oldWindow = window();
    // The hooks run in this order: the old superview's willRemoveSubview,
    // willMoveToSuperview(nullptr), the window hooks, the detach, then the did-hooks.
    old->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWillMoveToWindow(nullptr);
    // The superview held this view; keep it alive to the end of this call.
    std::shared_ptr<View> keep = old->detachSubview(this);
    old->setNeedsLayout();
    didMoveToSuperview();
    if (oldWindow)
        notifyDidMoveToWindow();
}

void View::bringSubviewToFront(const View* view)
{
    // An unknown view is ignored. No move hooks run, and no layout is marked.
    if (auto detached = detachSubview(view)) {
        m_subviews.push_back(detached);
        detached->m_superview = this;
        // addSublayer puts the layer last, which matches the view's new place at the back of
        // m_subviews, the front of the drawing.
        m_layer->addSublayer(detached->m_layer);
    }
}

void View::sendSubviewToBack(const View* view)
{
    if (auto detached = detachSubview(view)) {
        m_subviews.insert(m_subviews.begin(), detached);
        detached->m_superview = this;
        // Sublayer index 0 matches the view's new first place in m_subviews.
        m_layer->insertSublayer(detached->m_layer, 0);
    }
}

void View::notifyWillMoveToWindow(Window* window)
{
    willMoveToWindow(window);
    // Copied because a hook may change the subviews while they are being walked.
    const auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow()
{
    didMoveToWindow();
    const auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->notifyDidMoveToWindow();
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout made inside it stays set
        // for the next pass. The subviews are visited afterwards, so frames set here are laid out
        // in the same pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    const auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const
{
    return bounds().size;
}

void View::sizeToFit()
{
    const Rect f = frame();
    // The origin stays, and only the size comes from sizeThatFits.
    setFrame({ f.origin, sizeThatFits(bounds().size) });
}

void View::drawRect(GraphicsContext&, const Rect&)
{
}

void View::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    m_needsDisplay = false;
    const Rect b = bounds();
    const double scale = m_contentScaleFactor;
    // The 1e-9 keeps a floating error from adding a pixel, so 100.0000000001 gives 100. Example: a
    // width of 100.5 at scale 2 gives 201 pixels.
    const int pixelWidth = static_cast<int>(std::ceil(b.width() * scale - 1e-9));
    const int pixelHeight = static_cast<int>(std::ceil(b.height() * scale - 1e-9));
    // Empty bounds clear the flag but leave any earlier contents on the layer.
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;
    // Record first: most views draw nothing and need no bitmap at all.
    cairo_rectangle_t extents { 0, 0, double(pixelWidth), double(pixelHeight) };
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cairo = cairo_create(recording);
    // Scale first, then translate, so drawRect works in bounds coordinates and the bounds origin
    // falls on pixel 0.
    cairo_scale(cairo, scale, scale);
    cairo_translate(cairo, -b.x(), -b.y());
    {
        GraphicsContext context(cairo, scale);
        // Pushed so that code called from drawRect finds this context as the current one.
        GraphicsContext::push(&context);
        drawRect(context, b);
        GraphicsContext::pop();
    }
    cairo_destroy(cairo);
    double inkX, inkY, inkWidth, inkHeight;
    // The ink extents cover only what was drawn, so a drawRect that draws nothing gives an empty
    // area and no bitmap.
    cairo_recording_surface_ink_extents(recording, &inkX, &inkY, &inkWidth, &inkHeight);
    if (inkWidth > 0 && inkHeight > 0) {
        BitmapContext bitmap(pixelWidth, pixelHeight);
        cairo_set_source_surface(bitmap.cairo(), recording, 0, 0);
        cairo_paint(bitmap.cairo());
        m_layer->setContents(bitmap.makeImage(scale));
        m_layer->setContentsScale(scale);
        m_contentsDrawn = true;
    } else if (m_contentsDrawn) {
        // Contents set on the layer by others (an image view's picture)
        // stay; only what drawRect drew before is dropped.
        m_layer->setContents({});
        m_contentsDrawn = false;
    }
    cairo_surface_destroy(recording);
}

Point View::convertPointToView(Point point, const View* view) const
{
    // A null view is passed on as a null layer, which the layer maps as described in the header.
    return m_layer->convertPointToLayer(point, view ? view->m_layer.get() : nullptr);
}

Point View::convertPointFromView(Point point, const View* view) const
{
    return m_layer->convertPointFromLayer(point, view ? view->m_layer.get() : nullptr);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    return m_layer->convertRectToLayer(rect, view ? view->m_layer.get() : nullptr);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    return m_layer->convertRectFromLayer(rect, view ? view->m_layer.get() : nullptr);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // Alpha below 0.01 counts as invisible to touches, as do hidden views and views with
    // interaction off.
    if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01)
        return nullptr;
    if (!pointInside(point, event))
        return nullptr;
    const auto subviews = m_subviews;
    // Walked in reverse, so the frontmost subview is asked first. The point is converted into each
    // subview's own coordinates before the call.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // Where the compositor draws nothing, nothing is touched.
        if (!(*it)->m_layer->drawnToSuperlayer())
            continue;
        if (auto hit = (*it)->hitTest((*it)->convertPointFromView(point, this), event))
            return hit;
    }
    return shared_from_this();
}

bool View::pointInside(Point point, const Event*)
{
    const Rect b = bounds();
    // Half open: a point on maxX or maxY is outside.
    return point.x >= b.x() && point.x < b.maxX() && point.y >= b.y() && point.y < b.maxY();
}

void View::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    // The hook passes the touches up the chain until some view overrides it; at the root they
    // stop.
    if (m_superview)
        m_superview->touchesBegan(touches, event);
}

void View::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (m_superview)
        m_superview->touchesMoved(touches, event);
}

void View::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (m_superview)
        m_superview->touchesEnded(touches, event);
}

void View::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (m_superview)
        m_superview->touchesCancelled(touches, event);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recogniser held by another view is taken from it first, so each recogniser has one view.
    if (auto previous = recognizer->view(); previous && previous.get() != this)
        previous->removeGestureRecognizer(recognizer.get());
    recognizer->attachToView(shared_from_this());
    // Adding the same recogniser twice keeps a single entry.
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) == m_gestureRecognizers.end())
        m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
        [&](const auto& held) { return held.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->attachToView(nullptr);
    m_gestureRecognizers.erase(it);
}

}

namespace plat {

void View::setWidth(double width)
{
    // The origin and height stay as they are; setFrame runs the usual geometry updates.
    Rect rect = frame();
    rect.size.width = width;
    setFrame(rect);
}

void View::setHeight(double height)
{
    Rect rect = frame();
    rect.size.height = height;
    setFrame(rect);
}

std::string View::listColor(const std::optional<Color>& color)
{
    // Components are cut, not rounded, so 0.5 gives 127. The alpha keeps two decimals.
    Color shown = color.value_or(Color::withRed(0, 0, 0, 1));
    return format("r:%d g:%d b:%d a:%.2f", int(shown.red * 255), int(shown.green * 255), int(shown.blue * 255), shown.alpha);
}

namespace {

void describeText(std::string& out, const View* view, int indent)
{
    // At indent 0 the line starts with a single "+"; each level adds one "+" and two spaces.
    std::string plusses(std::size_t(indent), '+');
    std::string spaces(std::size_t(indent) + 2, ' ');
    if (!view) {
        out += spaces + "--null--\n";
        return;
    }
    Rect bounds = view->bounds();
    Rect frame = view->frame();
    Point center = view->center();
    // The platform counts owners, not retains: the shared owners stand in.
    long owners = std::max(1L, view->weak_from_this().use_count());
    out += format("+%s %s retain:%ld - tag:%d - bgcolor:(%s)\n%s bounds: x:%.0f y:%.0f w:%.0f h:%.0f - frame: x:%.0f y:%.0f w:%.0f h:%.0f - center: x:%.0f, y:%.0f\n",
        plusses.c_str(), view->className().c_str(), owners, view->tag(), View::listColor(view->backgroundColor()).c_str(), spaces.c_str(),
        bounds.x(), bounds.y(), bounds.width(), bounds.height(), frame.x(), frame.y(), frame.width(), frame.height(), center.x, center.y);
    std::optional<std::string> text;
    Color textColor;
    // Only labels and text fields with non-empty text get a text line.
    if (auto* label = dynamic_cast<const Label*>(view); label && label->text() && !label->text()->empty()) {
        text = label->text();
        textColor = label->textColor();
    } else if (auto* field = dynamic_cast<const TextField*>(view); field && !field->text().empty()) {
        text = field->text();
        textColor = field->textColor();
    }
    if (text)
        out += format("%s text (len:%d - color:%s): '%s'\n", spaces.c_str(), int(utf16Length(*text)), View::listColor(textColor).c_str(),
            text->c_str());
}

void describeOne(std::string& out, const View* view, int indent)
{
    describeText(out, view, indent);
    if (!view)
        return;
    // Subviews come after their parent, in back-to-front order.
    for (const auto& subview : view->subviews())
        describeOne(out, subview.get(), indent + 1);
}

}

std::string View::description() const
{
    std::string out;
    describeOne(out, this, 0);
    return out;
}

}
