/*
 * Lays out, draws and drives a sheet of buttons anchored to the bottom of a view. Buttons are
 * appended in the order the constructor adds them, so their indices follow that order; layout is
 * recomputed from the title height and button count each time it is asked for. showInView records
 * the sheet in a static registry, adds it as a subview and makes it modal in its window. Touches
 * go to m_buttons, and a finished touch reports an index to pressButtonAtIndex. Dismissal tells
 * the delegate, then, at once or after kDismissDuration, finishDismissal unregisters the sheet,
 * ends the modal state and removes the view.
 */
#include "platform/ui/ActionSheet.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace plat {

namespace {

constexpr double kPadding = 20;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 8;

// Sheets on show, oldest first, so the back is the top sheet. The shared pointers keep a shown
// sheet alive until finishDismissal removes it.
std::vector<std::shared_ptr<ActionSheet>>& registry()
{
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}

}

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_delegate(std::move(delegate))
{
    // Adding destructive, then others, then cancel fixes the indices: with a destructive button,
    // two others and a cancel button, they are 0, 1 and 2, and 3.
    if (destructiveButtonTitle)
        m_destructiveButtonIndex = addButtonWithTitle(*destructiveButtonTitle);
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(other);
    if (cancelButtonTitle)
        m_cancelButtonIndex = addButtonWithTitle(*cancelButtonTitle);
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

ActionSheet::~ActionSheet()
{
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
}

void ActionSheet::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    setNeedsDisplay();
}

void ActionSheet::setActionSheetStyle(Style style)
{
    m_style = style;
    setNeedsDisplay();
}

int ActionSheet::addButtonWithTitle(std::string title)
{
    m_buttonTitles.push_back(std::move(title));
    setNeedsDisplay();
    return int(m_buttonTitles.size()) - 1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_buttonTitles[std::size_t(index)];
}

// Returns the lowest index that is neither cancel nor destructive, or -1 when every button is one
// of those, as with a lone cancel button.
int ActionSheet::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != m_cancelButtonIndex && index != m_destructiveButtonIndex)
            return index;
    }
    return -1;
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets()
{
    return registry();
}

std::shared_ptr<ActionSheet> ActionSheet::topSheet()
{
    return registry().empty() ? nullptr : registry().back();
}

double ActionSheet::titleHeight() const
{
    if (!m_title || m_title->empty())
        return 0;
    // The width is floored at 1 so the title is never measured against a zero or negative width,
    // as happens before the sheet has a frame.
    double width = std::max(1.0, bounds().size.width - 2 * kPadding);
    return sizeWithFontConstrainedToSize(*m_title, Font::systemFont(13), { width, 1000 }).height + kButtonGap;
}

double ActionSheet::sheetHeight() const
{
    double buttons = double(m_buttonTitles.size()) * (kButtonHeight + kButtonGap);
    // This is the top and bottom padding, the title, and one button height plus gap per button,
    // less the gap after the last. With no title and three buttons it is 20 + 3 × 52 + 20 − 8 =
    // 188.
    return kPadding + titleHeight() + buttons + kPadding - kButtonGap;
}

std::vector<Rect> ActionSheet::buttonRects() const
{
    std::vector<Rect> rects;
    // Buttons start below the title, and cancel gets one extra gap unless it is first. With no
    // title and cancel at index 2, cancel's top is 20 + 2 × 52 + 8 = 132.
    double y = kPadding + titleHeight();
    double width = bounds().size.width - 2 * kPadding;
    for (std::size_t index = 0; index < m_buttonTitles.size(); ++index) {
        // The cancel button stands apart from the choices above it.
        if (int(index) == m_cancelButtonIndex && index > 0)
            y += kButtonGap;
        rects.push_back({ kPadding, y, width, kButtonHeight });
        y += kButtonHeight + kButtonGap;
    }
    return rects;
}

void ActionSheet::showInView(View& view)
{
    if (m_visible)
        return;
    m_visible = true;
    m_shownIn = &view;
    // The cast needs the sheet to be owned by a shared_ptr before it is shown.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    registry().push_back(self);
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetWillPresent(*this);
    Rect area = view.bounds();
    // The first frame sets the width at the bottom edge, so titleHeight measures the title against
    // it. The second frame then lifts the sheet its full height above that edge.
    setFrame({ area.origin.x, area.maxY(), area.size.width, 0 });
    double height = sheetHeight();
    setFrame({ area.origin.x, area.maxY() - height, area.size.width, height });
    view.addSubview(self);
    setNeedsDisplay();
    if (Window* window = this->window())
        window->beginModalView(self);
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetDidPresent(*this);
}

void ActionSheet::touchesBegan(const TouchSet& touches, const Event*)
{
    // The sheet keeps its touches: the view it rose from hears nothing.
    if (m_visible && !m_dismissing)
        m_buttons.touchesBegan(touches);
}

void ActionSheet::touchesMoved(const TouchSet& touches, const Event*)
{
    m_buttons.touchesMoved(touches);
}

void ActionSheet::touchesEnded(const TouchSet& touches, const Event*)
{
    const int index = m_buttons.touchesEnded(touches);
    if (index >= 0)
        pressButtonAtIndex(index);
}

void ActionSheet::touchesCancelled(const TouchSet& touches, const Event*)
{
    m_buttons.touchesCancelled(touches);
}

void ActionSheet::showFromBarButtonItem(const BarButtonItem&, bool)
{
    if (auto window = Application::sharedApplication().keyWindow())
        showInView(*window);
}

void ActionSheet::showFromToolbar(View& toolbar)
{
    if (Window* window = toolbar.window())
        showInView(*window);
    else
        showInView(toolbar);
}

void ActionSheet::showFromRect(const Rect&, View& view, bool)
{
    if (Window* window = view.window())
        showInView(*window);
    else
        showInView(view);
}

void ActionSheet::pressButtonAtIndex(int index)
{
    if (!m_visible || m_dismissing || index < 0 || index >= numberOfButtons())
        return;
    // This pointer keeps the sheet alive if the delegate's click handler drops the last other
    // reference.
    auto keepAlive = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated)
{
    // Dismissing a sheet that is hidden or already leaving does nothing, so the delegate hears
    // each dismissal once.
    if (!m_visible || m_dismissing)
        return;
    m_dismissing = true;
    m_buttons.reset();
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetWillDismissWithButtonIndex(*this, index);
    if (!animated) {
        finishDismissal(index);
        return;
    }
    // The timer's callback holds a shared pointer, so the sheet lives until finishDismissal runs
    // even if every other owner lets go.
    m_dismissTimer = Timer::scheduled(kDismissDuration, false, [self, index](Timer&) { self->finishDismissal(index); });
}

void ActionSheet::finishDismissal(int index)
{
    // This keeps the sheet alive after the registry and its superview release it, until the
    // delegate has been told.
    auto self = shared_from_this();
    m_dismissTimer.reset();
    m_dismissing = false;
    m_visible = false;
    m_shownIn = nullptr;
    auto& sheets = registry();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), self), sheets.end());
    // The window is asked for before removeFromSuperview takes the sheet out of it.
    if (Window* window = this->window())
        window->endModalView(*this);
    removeFromSuperview();
    if (auto delegate = m_delegate.lock())
        delegate->actionSheetDidDismissWithButtonIndex(*this, index);
}

void ActionSheet::drawRect(GraphicsContext& context, const Rect&)
{
    // Both black styles fill near-black, at alpha 0.8 when translucent and 1 when opaque. Default
    // and Automatic get the other fill.
    bool black = m_style == Style::BlackTranslucent || m_style == Style::BlackOpaque;
    context.setFillColor(black ? Color::withWhite(0.1, m_style == Style::BlackTranslucent ? 0.8 : 1) : Color::withRed(0.32, 0.36, 0.45, 0.95));
    context.fillRect(bounds());
    double width = bounds().size.width - 2 * kPadding;
    if (m_title && !m_title->empty()) {
        context.setFillColor(Color::withWhite(0.9));
        drawInRect(context, *m_title, { kPadding, kPadding, width, 1000 }, Font::systemFont(13), LineBreakMode::WordWrap, TextAlignment::Center);
    }
    auto rects = buttonRects();
    Font font = Font::boldSystemFont(18);
    for (std::size_t index = 0; index < rects.size(); ++index) {
        const Rect& rect = rects[index];
        bool destructive = int(index) == m_destructiveButtonIndex;
        bool cancel = int(index) == m_cancelButtonIndex;
        bool highlighted = int(index) == m_buttons.highlightedIndex();
        // Highlight takes priority over the destructive and cancel colours. Those three get white
        // text, and plain buttons get black.
        context.setFillColor(highlighted ? Color::withRed(0.15, 0.4, 0.95)
                : destructive            ? Color::withRed(0.8, 0.1, 0.1)
                : cancel                 ? Color::withWhite(0.2)
                                         : Color::withWhite(0.95));
        context.fillRect(rect);
        context.setFillColor(highlighted || destructive || cancel ? Color::whiteColor() : Color::blackColor());
        Size text = sizeWithFont(m_buttonTitles[index], font);
        // Titles are centred, with the x offset floored at 0, so a title wider than its button
        // starts at the button's left edge and is tail-truncated to its width.
        drawAtPointForWidth(context, m_buttonTitles[index],
            { rect.origin.x + std::max(0.0, (rect.size.width - text.width) / 2), rect.origin.y + (rect.size.height - text.height) / 2 },
            rect.size.width, font, LineBreakMode::TailTruncation);
    }
}

}
