/*
 * Lays out and draws the bar from its item stack: the top item supplies the title and buttons, and
 * the item below names the back button. The rectangles are computed on each call from the current
 * items and bounds. drawRect paints text buttons and the title, and layoutSubviews adds custom
 * views as subviews. Change handlers on the items and top buttons call back into the bar, and an
 * animated change starts a fade during which touches press nothing.
 */
#include "platform/ui/NavigationBar.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/BarDrawing.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/ViewAnimation.hpp"

#include <algorithm>

namespace plat {

namespace {

constexpr double kMargin = 5;

bool inside(const Rect& rect, Point point)
{
    // Half-open: a point on the right or bottom edge is outside, and an empty rectangle contains
    // nothing.
    return rect.width() > 0 && point.x >= rect.x() && point.x < rect.maxX() && point.y >= rect.y() && point.y < rect.maxY();
}

}

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame)
{
    setAutoresizingMask(FlexibleWidth);
}

NavigationBar::~NavigationBar()
{
    // The handlers hold the bar's raw pointer, so each item's handler is cleared before the bar
    // goes.
    for (auto& item : m_items)
        watch(item, false);
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
}

void NavigationBar::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

void NavigationBar::watch(const std::shared_ptr<NavigationItem>& item, bool watching)
{
    if (!watching) {
        item->setChangeHandler({});
        return;
    }
    // Only the top item's buttons show, and only theirs fade.
    item->setChangeHandler([this, changed = item.get()](bool fadeButtons) { itemChanged(fadeButtons && changed == topItem().get()); });
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items)
{
    // Old items are unwatched first, so items no longer on the bar stop calling it; the new list
    // relayouts without a fade.
    for (auto& item : m_items)
        watch(item, false);
    m_items = std::move(items);
    for (auto& item : m_items)
        watch(item, true);
    itemChanged();
}

void NavigationBar::itemChanged(bool fadeButtons)
{
    // With animations disabled no fade starts and the buttons stay pressable. The top item may
    // have changed, so its buttons are watched afresh.
    if (fadeButtons && ViewAnimation::areAnimationsEnabled())
        this->fadeButtons();
    watchTopButtons();
    setNeedsLayout();
    setNeedsDisplay();
}

// A view animation, so whoever waits for animations to end waits for the
// fade too. The stand-in draws the buttons whole at once.
void NavigationBar::fadeButtons()
{
    // Fades are counted so overlapping ones stack: two changes 0.1 s apart raise the count to 2,
    // and the buttons stay fading until the second completion brings it back to 0. The completion
    // holds the counter weakly and does nothing once the bar and its counter are gone.
    ++*m_fades;
    ViewAnimation::animate(kButtonFadeDuration, nullptr, [fades = std::weak_ptr<int>(m_fades)](bool) {
        if (auto count = fades.lock())
            --*count;
    });
}

void NavigationBar::watchTopButtons()
{
    // Handlers on earlier buttons are cleared so the buttons of an item no longer on top stop
    // redrawing the bar; buttons already freed are skipped.
    for (auto& weakButton : m_watchedButtons)
        if (auto button = weakButton.lock())
            button->setChangeHandler({});
    m_watchedButtons.clear();
    auto top = topItem();
    if (!top)
        return;
    for (const auto& button : { top->leftBarButtonItem(), top->rightBarButtonItem() }) {
        if (!button)
            continue;
        // Weakly: a button may outlive the bar.
        button->setChangeHandler([weakBar = weak_from_this()] {
            if (auto bar = weakBar.lock()) {
                bar->setNeedsLayout();
                bar->setNeedsDisplay();
            }
        });
        m_watchedButtons.push_back(button);
    }
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    // The item just under the top; null with fewer than two items.
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

std::optional<std::string> NavigationBar::backButtonTitle() const
{
    auto top = topItem();
    auto back = backItem();
    if (!top || !back || top->hidesBackButton() || top->leftBarButtonItem())
        return std::nullopt;
    // Chosen in order: the back item's own back button title, then that item's title, then "Back".
    if (back->backBarButtonItem() && back->backBarButtonItem()->title())
        return back->backBarButtonItem()->title();
    return back->title() ? back->title() : std::optional<std::string>("Back");
}

Rect NavigationBar::itemRect(const BarButtonItem* item, const std::optional<std::string>& text, bool onLeft) const
{
    double height = bounds().size.height;
    // A custom view's size wins over the text's, and a positive explicit width overrides either.
    // Example: a 60×30 right button on a 320×44 bar sits at x = 320 − 5 − 60 = 255, y = 7.
    Size size = item && item->customView() ? item->customView()->bounds().size : barButtonSize(text, height);
    if (item && item->width() > 0)
        size.width = item->width();
    double x = onLeft ? kMargin : bounds().size.width - kMargin - size.width;
    return { x, (height - size.height) / 2, size.width, size.height };
}

Rect NavigationBar::leftButtonRect() const
{
    auto top = topItem();
    if (!top)
        return {};
    // The top item's own left item takes the back button's place.
    if (auto& left = top->leftBarButtonItem())
        return itemRect(left.get(), barButtonText(*left), true);
    if (auto back = backButtonTitle())
        return itemRect(nullptr, back, true);
    return {};
}

Rect NavigationBar::rightButtonRect() const
{
    auto top = topItem();
    if (!top || !top->rightBarButtonItem())
        return {};
    auto& right = top->rightBarButtonItem();
    return itemRect(right.get(), barButtonText(*right), false);
}

Rect NavigationBar::titleRect() const
{
    auto top = topItem();
    if (!top)
        return {};
    Size size;
    if (top->titleView())
        size = top->titleView()->bounds().size;
    else if (top->title())
        size = sizeWithFont(*top->title(), Font::boldSystemFont(20));
    else
        return {};
    // Centred on the bar, but kept clear of the buttons at either side.
    double width = bounds().size.width;
    // Example at width 320: a left button spanning 5–145 and no right one give leftEdge 150 and
    // rightEdge 315, so an 80-wide title that would centre at 120 is pushed to 150. The std::max
    // keeps clamp's upper bound at or above its lower one when no room is left.
    double leftEdge = leftButtonRect().size.width > 0 ? leftButtonRect().maxX() + kMargin : kMargin;
    double rightEdge = rightButtonRect().size.width > 0 ? rightButtonRect().origin.x - kMargin : width - kMargin;
    size.width = std::min(size.width, std::max(0.0, rightEdge - leftEdge));
    double x = std::clamp((width - size.width) / 2, leftEdge, std::max(leftEdge, rightEdge - size.width));
    return { x, (bounds().size.height - size.height) / 2, size.width, size.height };
}

bool NavigationBar::pressBackButton()
{
    // Fails when no back button shows or no action is set.
    if (!backButtonTitle() || !m_backAction)
        return false;
    m_backAction();
    return true;
}

void NavigationBar::layoutSubviews()
{
    // Only the views placed last time are taken off, and only while still this bar's subviews, so
    // a custom view moved elsewhere stays where it is.
    for (auto& view : m_placedViews)
        if (view->superview() == this)
            view->removeFromSuperview();
    m_placedViews.clear();
    auto top = topItem();
    if (!top)
        return;
    auto place = [this](const std::shared_ptr<View>& view, const Rect& rect) {
        view->setFrame(rect);
        addSubview(view);
        m_placedViews.push_back(view);
    };
    if (top->leftBarButtonItem() && top->leftBarButtonItem()->customView())
        place(top->leftBarButtonItem()->customView(), leftButtonRect());
    if (top->rightBarButtonItem() && top->rightBarButtonItem()->customView())
        place(top->rightBarButtonItem()->customView(), rightButtonRect());
    if (top->titleView())
        place(top->titleView(), titleRect());
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect&)
{
    drawBarBackground(context, bounds(), m_barStyle, m_tintColor);
    auto top = topItem();
    if (!top)
        return;
    Color base = barColor(m_barStyle, m_tintColor);
    auto drawItem = [&](const std::shared_ptr<BarButtonItem>& item, const Rect& rect) {
        // Items with custom views are skipped because layoutSubviews places those views as
        // subviews.
        if (item && !item->customView())
            drawBarButton(context, rect, barButtonText(*item), item->style(), base, item->style() != BarButtonItem::Style::Plain,
                false, item->isEnabled());
    };
    if (top->leftBarButtonItem())
        drawItem(top->leftBarButtonItem(), leftButtonRect());
    else if (auto back = backButtonTitle())
        drawBarButton(context, leftButtonRect(), back, BarButtonItem::Style::Bordered, base, true, true);
    drawItem(top->rightBarButtonItem(), rightButtonRect());
    if (!top->titleView() && top->title()) {
        Rect rect = titleRect();
        context.setFillColor(Color::whiteColor());
        drawAtPointForWidth(context, *top->title(), rect.origin, rect.size.width, Font::boldSystemFont(20), LineBreakMode::TailTruncation);
    }
}

bool NavigationBar::onButton(Point point) const
{
    return inside(leftButtonRect(), point) || inside(rightButtonRect(), point);
}

// While the buttons fade, the bar keeps a finger on them from the custom
// views and from whatever lies under a translucent bar.
std::shared_ptr<View> NavigationBar::hitTest(Point point, const Event* event)
{
    auto hit = View::hitTest(point, event);
    // Answering with the bar routes the touch to touchesBegan here, where it is recorded as coming
    // down during the fade.
    if (hit && areButtonsFading() && onButton(point))
        return shared_from_this();
    return hit;
}

void NavigationBar::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (areButtonsFading()) {
        // Entries for touches already gone are pruned first; only touches in their Began phase are
        // kept.
        std::erase_if(m_touchesDuringFade, [](const std::weak_ptr<Touch>& touch) { return touch.expired(); });
        for (const auto& touch : touches)
            if (touch->phase() == Touch::Phase::Began)
                m_touchesDuringFade.push_back(touch);
    }
    View::touchesBegan(touches, event);
}

bool NavigationBar::forgetTouch(const Touch* touch)
{
    return std::erase_if(m_touchesDuringFade, [touch](const std::weak_ptr<Touch>& kept) { return kept.lock().get() == touch; }) > 0;
}

void NavigationBar::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    // Cancelled touches are forgotten so none stays listed.
    for (const auto& touch : touches)
        forgetTouch(touch.get());
    View::touchesCancelled(touches, event);
}

void NavigationBar::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    auto item = topItem();
    if (touches.empty() || !item) {
        View::touchesEnded(touches, event);
        return;
    }
    // Only the first touch counts. One that came down during a fade is forgotten and presses
    // nothing, even after the fade has ended.
    if (forgetTouch(touches.front().get()))
        return;
    Point point = touches.front()->locationInView(this);
    // The left rectangle holds the left item or, without one, the back button. A lift outside both
    // rectangles presses nothing, and this path does not pass the touch on to View::touchesEnded.
    if (inside(leftButtonRect(), point)) {
        if (item->leftBarButtonItem())
            item->leftBarButtonItem()->press();
        else
            pressBackButton();
    } else if (inside(rightButtonRect(), point) && item->rightBarButtonItem()) {
        item->rightBarButtonItem()->press();
    }
}

}
