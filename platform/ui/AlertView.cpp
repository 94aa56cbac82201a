/*
 * Lays out, draws and drives a centred alert box, showing one at a time in the key window. show()
 * appends the alert to a static waiting queue. showNextWaiting presents queued alerts in order
 * while the key window holds no registered alert, and finishDismissal calls it again so the next
 * alert appears. present registers the alert, adds it to the key window, sizes it with placeBox
 * and makes it modal. The box is an ImageView panel under a ContentView that calls back into
 * drawContents; boxSize, drawingOrder and buttonRects recompute the layout whenever the text or
 * buttons change.
 */
#include "platform/ui/AlertView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <deque>

namespace plat {

namespace {

constexpr double kPadding = 16;
constexpr double kButtonHeight = 43;
constexpr double kButtonGap = 8;

// Alerts on show, oldest first, so the back is topAlert. The shared pointers keep each shown alert
// alive until finishDismissal removes it.
std::vector<std::shared_ptr<AlertView>>& registry()
{
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

// Alerts asked for while another showed, oldest first.
std::deque<std::shared_ptr<AlertView>>& waiting()
{
    static std::deque<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

Font titleFont() { return Font::boldSystemFont(18); }
Font messageFont() { return Font::systemFont(16); }

double textHeight(const std::optional<std::string>& text, const Font& font)
{
    if (!text || text->empty())
        return 0;
    // Text wraps to the box width less padding, so the title and message heights grow with their
    // length.
    return sizeWithFontConstrainedToSize(*text, font, { AlertView::kWidth - 2 * kPadding, 1000 }).height;
}

// The dark blue rounded box with its white rim.
Image panelImage(Size size)
{
    // An empty size gets an empty image rather than a zero-sized canvas.
    if (size.isEmpty())
        return {};
    ImageContext canvas(size);
    GraphicsContext& context = canvas.context();
    context.beginPath();
    context.addPath(Path::withRoundedRect({ { 0, 0 }, size }, 10));
    context.setFillColor(Color::withRed(0.02, 0.09, 0.29, 0.9));
    context.setStrokeColor(Color::whiteColor());
    context.setLineWidth(2);
    context.drawPath(PathDrawingMode::FillStroke);
    return canvas.makeImage();
}

}

// Draws the alert's text and buttons above the panel image. It takes no touches, so the alert's
// own handlers receive them.
class AlertView::ContentView : public View {
public:
    explicit ContentView(AlertView& alert)
        : m_alert(alert)
    {
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void drawRect(GraphicsContext& context, const Rect&) override { m_alert.drawContents(context); }

private:
    AlertView& m_alert;
};

AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message,
    std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(std::move(delegate))
{
    m_backgroundView = std::make_shared<ImageView>();
    m_backgroundView->setUserInteractionEnabled(false);
    addSubview(m_backgroundView);
    m_contentView = std::make_shared<ContentView>(*this);
    addSubview(m_contentView);
    // Cancel is added first, so when given it has index 0 and the other buttons follow from 1.
    if (cancelButtonTitle)
        m_cancelButtonIndex = addButtonWithTitle(*cancelButtonTitle);
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(other);
    setOpaque(false);
    setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
}

AlertView::~AlertView()
{
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
}

void AlertView::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    placeBox();
    setNeedsDisplay();
}

void AlertView::setMessage(std::optional<std::string> message)
{
    m_message = std::move(message);
    placeBox();
    setNeedsDisplay();
}

int AlertView::addButtonWithTitle(std::string title)
{
    m_buttonTitles.push_back(std::move(title));
    placeBox();
    setNeedsDisplay();
    return int(m_buttonTitles.size()) - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_buttonTitles[std::size_t(index)];
}

int AlertView::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != m_cancelButtonIndex)
            return index;
    }
    return -1;
}

// A lone button is the default even if it is cancel; otherwise the default is the first non-cancel
// button, or -1.
int AlertView::defaultButtonIndex() const
{
    return numberOfButtons() == 1 ? 0 : firstOtherButtonIndex();
}

// This is cancel when its index is in range, else a lone button, else -1, so two non-cancel
// buttons give no escape button.
int AlertView::escapeButtonIndex() const
{
    if (m_cancelButtonIndex >= 0 && m_cancelButtonIndex < numberOfButtons())
        return m_cancelButtonIndex;
    return numberOfButtons() == 1 ? 0 : -1;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    return registry();
}

std::shared_ptr<AlertView> AlertView::topAlert()
{
    return registry().empty() ? nullptr : registry().back();
}

Size AlertView::boxSize() const
{
    double height = kPadding + textHeight(m_title, titleFont());
    if (m_message && !m_message->empty())
        height += kButtonGap + textHeight(m_message, messageFont());
    // Two buttons share one row; any other count stacks one per row. For a title 22 high, no
    // message and two buttons: 16 + 22 + 16 + 43 + 16 = 113.
    std::size_t rows = m_buttonTitles.size() == 2 ? 1 : m_buttonTitles.size();
    if (rows)
        height += kPadding + double(rows) * kButtonHeight + double(rows - 1) * kButtonGap;
    return { kWidth, height + kPadding };
}

// Two buttons sit side by side with cancel on the left; otherwise they are
// stacked with cancel at the bottom.
std::vector<std::size_t> AlertView::drawingOrder() const
{
    // With cancel at 0 and others at 1 and 2, three buttons stack as 1, 2, 0. With two buttons,
    // cancel comes first, on the left.
    std::vector<std::size_t> order;
    if (m_cancelButtonIndex >= 0 && m_buttonTitles.size() == 2)
        order.push_back(std::size_t(m_cancelButtonIndex));
    for (std::size_t index = 0; index < m_buttonTitles.size(); ++index) {
        if (int(index) != m_cancelButtonIndex)
            order.push_back(index);
    }
    if (m_cancelButtonIndex >= 0 && m_buttonTitles.size() != 2)
        order.push_back(std::size_t(m_cancelButtonIndex));
    return order;
}

std::vector<Rect> AlertView::buttonRects() const
{
    std::vector<Rect> rects(m_buttonTitles.size());
    Size box = boxSize();
    std::size_t rows = m_buttonTitles.size() == 2 ? 1 : m_buttonTitles.size();
    // Buttons are placed from the bottom up: top is the box height less the bottom padding and the
    // rows' heights and gaps.
    double top = box.height - kPadding - double(rows) * kButtonHeight - double(rows ? rows - 1 : 0) * kButtonGap;
    double width = kWidth - 2 * kPadding;
    auto order = drawingOrder();
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        if (rows == 1 && order.size() == 2) {
            // Side by side, slot 0 is at the left padding and slot 1 sits one half-width plus a
            // gap to its right.
            double half = (width - kButtonGap) / 2;
            rects[order[slot]] = { kPadding + double(slot) * (half + kButtonGap), top, half, kButtonHeight };
        } else {
            rects[order[slot]] = { kPadding, top + double(slot) * (kButtonHeight + kButtonGap), width, kButtonHeight };
        }
    }
    return rects;
}

void AlertView::placeBox()
{
    Size size = boxSize();
    // The box is centred in the superview's bounds when there is one, and otherwise keeps its
    // current centre. Bounds are set before the centre so the new size is placed around it.
    Point centre = center();
    if (superview()) {
        Rect area = superview()->bounds();
        centre = { area.origin.x + area.size.width / 2, area.origin.y + area.size.height / 2 };
    }
    setBounds({ 0, 0, size.width, size.height });
    setCenter(centre);
    // The panel image is redrawn for each new size, since its rounded rect is drawn at that size.
    m_backgroundView->setImage(panelImage(size));
    m_backgroundView->setFrame({ { 0, 0 }, size });
    m_contentView->setFrame({ { 0, 0 }, size });
    m_contentView->setNeedsDisplay();
}

void AlertView::show()
{
    // An alert already shown or queued is not queued twice.
    if (m_visible || m_waiting)
        return;
    m_waiting = true;
    waiting().push_back(std::static_pointer_cast<AlertView>(shared_from_this()));
    showNextWaiting();
}

void AlertView::showNextWaiting()
{
    auto& queue = waiting();
    while (!queue.empty()) {
        // With no window nothing is on screen to wait behind.
        auto window = Application::sharedApplication().keyWindow();
        // Queued alerts wait while any registered alert is in the key window; an alert shown
        // elsewhere does not block them.
        if (window && std::any_of(registry().begin(), registry().end(), [&](const auto& alert) { return alert->window() == window.get(); }))
            return;
        auto next = queue.front();
        queue.pop_front();
        // This is cleared before present so that a shown alert no longer counts as queued.
        next->m_waiting = false;
        next->present();
    }
}

void AlertView::present()
{
    m_visible = true;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    registry().push_back(self);
    if (auto delegate = m_delegate.lock())
        delegate->alertViewWillPresent(*this);
    // Without a key window, the alert is registered and the delegate is told, but the alert is not
    // added to any view.
    auto window = Application::sharedApplication().keyWindow();
    if (window)
        window->addSubview(self);
    // placeBox runs after addSubview so the box centres in the window's bounds.
    placeBox();
    setNeedsDisplay();
    if (window)
        window->beginModalView(self);
    if (auto delegate = m_delegate.lock())
        delegate->alertViewDidPresent(*this);
}

void AlertView::touchesBegan(const TouchSet& touches, const Event*)
{
    // The alert keeps its touches: nothing behind it hears of them.
    if (m_visible && !m_dismissing)
        m_buttons.touchesBegan(touches);
}

void AlertView::touchesMoved(const TouchSet& touches, const Event*)
{
    m_buttons.touchesMoved(touches);
}

void AlertView::touchesEnded(const TouchSet& touches, const Event*)
{
    const int index = m_buttons.touchesEnded(touches);
    if (index >= 0)
        pressButtonAtIndex(index);
}

void AlertView::touchesCancelled(const TouchSet& touches, const Event*)
{
    m_buttons.touchesCancelled(touches);
}

void AlertView::pressButtonAtIndex(int index)
{
    if (!m_visible || m_dismissing || index < 0 || index >= numberOfButtons())
        return;
    // Keeps the alert alive while the delegate's click handler runs.
    auto keepAlive = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated)
{
    // A queued alert that never appeared leaves the queue, and the delegate hears both dismissal
    // calls at once, with no timer.
    if (m_waiting) {
        auto self = shared_from_this();
        auto& queue = waiting();
        queue.erase(std::remove(queue.begin(), queue.end(), self), queue.end());
        m_waiting = false;
        if (auto delegate = m_delegate.lock())
            delegate->alertViewWillDismissWithButtonIndex(*this, index);
        if (auto delegate = m_delegate.lock())
            delegate->alertViewDidDismissWithButtonIndex(*this, index);
        return;
    }
    if (!m_visible || m_dismissing)
        return;
    m_dismissing = true;
    m_buttons.reset();
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto delegate = m_delegate.lock())
        delegate->alertViewWillDismissWithButtonIndex(*this, index);
    if (!animated) {
        finishDismissal(index);
        return;
    }
    // The timer's callback holds a shared pointer, so the alert stays alive until finishDismissal
    // runs.
    m_dismissTimer = Timer::scheduled(kDismissDuration, false, [self, index](Timer&) { self->finishDismissal(index); });
}

void AlertView::finishDismissal(int index)
{
    // This keeps the alert alive after the registry and its superview release it, until the
    // delegate has been told.
    auto self = shared_from_this();
    m_dismissTimer.reset();
    m_dismissing = false;
    m_visible = false;
    auto& alerts = registry();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());
    if (Window* window = this->window())
        window->endModalView(*this);
    removeFromSuperview();
    if (auto delegate = m_delegate.lock())
        delegate->alertViewDidDismissWithButtonIndex(*this, index);
    // Only after this alert has left its window can the next queued alert be shown there.
    showNextWaiting();
}

void AlertView::drawContents(GraphicsContext& context)
{
    double width = kWidth - 2 * kPadding;
    double y = kPadding;
    context.setFillColor(Color::whiteColor());
    // An empty title adds no height, since textHeight returns 0 for it, which matches boxSize.
    if (m_title) {
        drawInRect(context, *m_title, { kPadding, y, width, 1000 }, titleFont(), LineBreakMode::WordWrap, TextAlignment::Center);
        y += textHeight(m_title, titleFont());
    }
    if (m_message && !m_message->empty()) {
        // The message sits one gap below the title, as boxSize counts it.
        y += kButtonGap;
        drawInRect(context, *m_message, { kPadding, y, width, 1000 }, messageFont(), LineBreakMode::WordWrap, TextAlignment::Center);
    }
    auto rects = buttonRects();
    for (std::size_t index = 0; index < rects.size(); ++index) {
        const Rect& rect = rects[index];
        bool cancel = int(index) == m_cancelButtonIndex;
        bool highlighted = int(index) == m_buttons.highlightedIndex();
        context.setFillColor(highlighted ? Color::withRed(0.55, 0.65, 0.95)
                : cancel                 ? Color::withRed(0.2, 0.25, 0.4)
                                         : Color::withRed(0.35, 0.42, 0.6));
        context.fillRect(rect);
        context.setFillColor(Color::whiteColor());
        Font font = Font::boldSystemFont(18);
        Size text = sizeWithFont(m_buttonTitles[index], font);
        // Titles are centred, with the x offset floored at 0, so a title wider than its button
        // starts at the left edge and is tail-truncated to the button's width.
        drawAtPointForWidth(context, m_buttonTitles[index],
            { rect.origin.x + std::max(0.0, (rect.size.width - text.width) / 2), rect.origin.y + (rect.size.height - text.height) / 2 },
            rect.size.width, font, LineBreakMode::TailTruncation);
    }
}

}
