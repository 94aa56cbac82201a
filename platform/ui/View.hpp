#pragma once

// platform/ui: the view tree drawn with Cairo: views, controls, gestures and
// touches, tables, navigation, alerts, the web view. Start here, then
// ViewController.hpp and TouchDispatcher.hpp.

#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Layer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class Event;
class GestureRecognizer;
class GraphicsContext;
class Touch;
class Window;

// A rectangle on screen in a tree of views, backed by one layer that holds
// its geometry and look. Views are always owned by std::shared_ptr (made
// with std::make_shared); a superview owns its subviews.
//
// Painting, layout and hit testing are virtual hooks a subclass overrides.
// A constructor runs the base class's hooks only, as C++ does; a subclass
// that adjusts its frame applies that rule in its own constructor.
class View : public std::enable_shared_from_this<View> {
public:
    enum AutoresizingMask : unsigned {
        AutoresizingNone = 0,
        FlexibleLeftMargin = 1,
        FlexibleWidth = 2,
        FlexibleRightMargin = 4,
        FlexibleTopMargin = 8,
        FlexibleHeight = 16,
        FlexibleBottomMargin = 32,
    };
    enum class ContentMode {
        ScaleToFill,
        ScaleAspectFit,
        ScaleAspectFill,
        Redraw,
        Center,
        Top,
        Bottom,
        Left,
        Right,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };
    using ObserverToken = std::uint64_t;

    // `layer` is the backing layer for a subclass that needs its own kind
    // (a gradient layer, a GL drawable); a plain layer otherwise.
    explicit View(const Rect& frame = {}, std::shared_ptr<Layer> layer = nullptr);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    virtual std::string className() const { return "UIView"; }
    const std::shared_ptr<Layer>& layer() const { return m_layer; }

    // The geometry lives in the layer: the frame is the transformed bounds
    // around the centre, in the superview's coordinates.
    Rect frame() const { return m_layer->frame(); }
    // The frame's width and height; each setter keeps the origin and the other size.
    double width() const { return frame().width(); }
    double height() const { return frame().height(); }
    void setWidth(double width);
    void setHeight(double height);
    // A dump of this view and its subviews, one block each, in subview order,
    // with one more "+" and two more spaces per level.
    std::string description() const;
    // "r:%d g:%d b:%d a:%.2f"; no colour reads as opaque black.
    static std::string listColor(const std::optional<Color>& color);
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    virtual void setCenter(Point center);
    AffineTransform transform() const { return m_layer->transform().affineTransform(); }
    virtual void setTransform(const AffineTransform& transform);
    // Pixels per point of what drawRect draws; the main screen's scale at
    // first.
    double contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(double scale);

    // Called after every change of the frame, from whichever setter or from
    // autoresizing.
    ObserverToken addFrameObserver(std::function<void()> observer);
    void removeFrameObserver(ObserverToken token);

    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double alpha) { m_layer->setOpacity(alpha); }
    bool isHidden() const { return m_layer->isHidden(); }
    void setHidden(bool hidden) { m_layer->setHidden(hidden); }
    std::optional<Color> backgroundColor() const { return m_layer->backgroundColor(); }
    virtual void setBackgroundColor(std::optional<Color> color) { m_layer->setBackgroundColor(color); }
    bool isOpaque() const { return m_layer->isOpaque(); }
    void setOpaque(bool opaque) { m_layer->setOpaque(opaque); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant with the tag, depth first in subview
    // order; null when none has it.
    std::shared_ptr<View> viewWithTag(int tag);

    View* superview() const { return m_superview; }
    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // The window at the root of this view's tree; null when the root is not
    // a window.
    Window* window() const;
    // Each of these takes the view out of its old superview first; adding a
    // view to itself or to one of its own subviews throws.
    void addSubview(std::shared_ptr<View> view);
    // An index past the end appends.
    void insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index);
    // A sibling that is not a subview here appends.
    void insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    // True for the view itself too.
    bool isDescendantOfView(const View* view) const;

    virtual void willMoveToSuperview(View* newSuperview) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(Window* newWindow) { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View* subview) { }
    virtual void willRemoveSubview(View* subview) { }

    // AutoresizingMask bits: how the frame follows a change of the
    // superview's size.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    // Runs layoutSubviews where it is due, here and below.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    // The size the view would like within `size`; its current size here.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    void setNeedsDisplay() { m_needsDisplay = true; }
    void setNeedsDisplayInRect(const Rect&) { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    // Paints the view's own content in its bounds' coordinates; that
    // context is also the current one. Nothing here.
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    // Runs drawRect into the layer's contents when a display is due. When
    // drawRect draws nothing the layer keeps no drawn contents (and keeps
    // contents that others put there).
    void displayIfNeeded();
    // A picture the view presents by itself rather than through drawRect
    // (a GL drawable's last presented frame), row 0 on top, shown over the
    // bounds. Empty here.
    virtual Image presentedContent() const { return {}; }

    // Between this view's coordinates and another's (null: the window's, or
    // the root's when there is no window).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // The frontmost view under `point` (in this view's coordinates), or null:
    // hidden views, views with alpha below 0.01 and views that take no
    // touches answer null, and so does a point outside pointInside.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event);

    // Touch handling hooks: the window delivers each touch to the view it
    // began in. Here they pass the touches on to the superview.
    virtual void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    // Motion hooks (a shake): the event carries the motion subtype. Here they
    // pass the event on to the superview.
    virtual void motionBegan(const Event* event)
    {
        if (m_superview)
            m_superview->motionBegan(event);
    }
    virtual void motionEnded(const Event* event)
    {
        if (m_superview)
            m_superview->motionEnded(event);
    }
    virtual void motionCancelled(const Event* event)
    {
        if (m_superview)
            m_superview->motionCancelled(event);
    }

    // The view owns its recognisers; they also see the touches of its
    // subviews.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    // Asked when a recogniser of another view wants a touch that began
    // here; no keeps it from beginning.
    virtual bool gestureRecognizerShouldBegin(const GestureRecognizer&) { return true; }

private:
    void insertSubviewAt(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewNextTo(std::shared_ptr<View> view, const View* sibling, std::size_t offset);
    void placeLayerOf(const View& view);
    // Takes the view out of m_subviews and its layer out of ours.
    std::shared_ptr<View> detachSubview(const View* view);
    void notifyWillMoveToWindow(Window* window);
    void notifyDidMoveToWindow();
    void geometryChanged(const Rect& oldFrame, Size oldBoundsSize);
    void resizeWithOldSuperviewSize(Size oldSize);

    std::shared_ptr<Layer> m_layer;
    // The superview owns this view; it clears this pointer when it lets go.
    View* m_superview { nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::pair<ObserverToken, std::function<void()>>> m_frameObservers;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    ObserverToken m_nextObserverToken { 1 };
    double m_contentScaleFactor { 1 };
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    bool m_userInteractionEnabled { true };
    bool m_exclusiveTouch { false };
    int m_tag { 0 };
    unsigned m_autoresizingMask { AutoresizingNone };
    bool m_autoresizesSubviews { true };
    bool m_needsLayout { true };
    bool m_needsDisplay { true };
    bool m_contentsDrawn { false };
};

}
