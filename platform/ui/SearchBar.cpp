/*
 * Builds a search bar from a rounded text field and a Cancel button drawn on the bar itself. A
 * private relay is the field's delegate and passes each editing question and event to the bar's
 * delegate, answering yes when there is none. The Return key presses the search button. Text
 * changes reach the delegate from typing, through the field's editing-changed action, and from
 * setText. Cancel is not a subview: its rectangle is computed, drawn in drawRect, hit-tested in
 * touchesEnded and used to narrow the field in layoutSubviews.
 */
#include "platform/ui/SearchBar.hpp"

#include "platform/ui/BarDrawing.hpp"
#include "platform/ui/Touch.hpp"

namespace plat {

namespace {

constexpr double kMargin = 6;

}

// Hands the field's editing on to the search bar's delegate.
class SearchBar::FieldRelay : public TextFieldDelegate {
public:
    // Refers to the bar, which owns it and detaches it from the field when destroyed.
    explicit FieldRelay(SearchBar& bar)
        : m_bar(bar) { }

    bool textFieldShouldBeginEditing(TextField&) override
    {
        // With no delegate, every should-question answers yes.
        auto delegate = m_bar.delegate();
        return !delegate || delegate->searchBarShouldBeginEditing(m_bar);
    }
    void textFieldDidBeginEditing(TextField&) override
    {
        if (auto delegate = m_bar.delegate())
            delegate->searchBarTextDidBeginEditing(m_bar);
    }
    bool textFieldShouldEndEditing(TextField&) override
    {
        auto delegate = m_bar.delegate();
        return !delegate || delegate->searchBarShouldEndEditing(m_bar);
    }
    void textFieldDidEndEditing(TextField&) override
    {
        if (auto delegate = m_bar.delegate())
            delegate->searchBarTextDidEndEditing(m_bar);
    }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override
    {
        auto delegate = m_bar.delegate();
        return !delegate || delegate->searchBarShouldChangeTextInRange(m_bar, range, text);
    }
    bool textFieldShouldReturn(TextField&) override
    {
        // The keyboard's Search key counts as a press of the search button.
        m_bar.pressSearchButton();
        return true;
    }

private:
    SearchBar& m_bar;
};

SearchBar::SearchBar(const Rect& frame)
    : View(frame)
    , m_field(std::make_shared<TextField>())
    , m_relay(std::make_shared<FieldRelay>(*this))
{
    setAutoresizingMask(FlexibleWidth);
    m_field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    m_field->setFont(Font::systemFont(14));
    m_field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    // The keyboard's return key reads Search, and queries are not capitalized.
    m_field->traits().returnKeyType = ReturnKeyType::Search;
    m_field->traits().autocapitalizationType = AutocapitalizationType::None;
    m_field->setDelegate(m_relay);
    // Each editing change in the field reports its new text.
    m_field->addTarget([this](Control&, const Event*) {
        if (auto delegate = m_delegate.lock())
            delegate->searchBarTextDidChange(*this, m_field->text());
    },
        Control::EditingChanged);
    addSubview(m_field);
    // Lays out now, so the field has a frame before any later layout pass.
    layoutSubviews();
}

SearchBar::~SearchBar()
{
    // Detaches the relay, which refers to this bar, so the field no longer calls it after the bar
    // is gone.
    m_field->setDelegate({});
}

void SearchBar::setText(std::string text)
{
    m_field->setText(std::move(text));
    // Text set in code notifies the delegate the same way typing does.
    if (auto delegate = m_delegate.lock())
        delegate->searchBarTextDidChange(*this, m_field->text());
}

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    m_showsCancelButton = shows;
    // The field's width depends on whether Cancel shows, so layout runs at once.
    layoutSubviews();
    setNeedsDisplay();
}

void SearchBar::setSelectedScopeButtonIndex(int index)
{
    // Reselecting the same index neither redraws nor notifies.
    if (index == m_selectedScopeButtonIndex)
        return;
    m_selectedScopeButtonIndex = index;
    setNeedsDisplay();
    if (auto delegate = m_delegate.lock())
        delegate->searchBarSelectedScopeButtonIndexDidChange(*this, index);
}

void SearchBar::pressSearchButton()
{
    if (auto delegate = m_delegate.lock())
        delegate->searchBarSearchButtonClicked(*this);
}

void SearchBar::pressCancelButton()
{
    // A hidden Cancel button cannot be pressed.
    if (!m_showsCancelButton)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->searchBarCancelButtonClicked(*this);
}

Rect SearchBar::cancelButtonRect() const
{
    // A zero-width rectangle stands for no button; callers test the width.
    if (!m_showsCancelButton)
        return {};
    Size size = barButtonSize(std::string("Cancel"), kHeight);
    // Placed kMargin from the right edge and centred vertically in the kHeight bar.
    return { bounds().maxX() - kMargin - size.width, (kHeight - size.height) / 2, size.width, size.height };
}

void SearchBar::layoutSubviews()
{
    Rect area = bounds();
    Rect cancel = cancelButtonRect();
    // Example: a width of 320 with no Cancel gives a field running from 6 to 314, 308 points wide.
    double right = cancel.size.width > 0 ? cancel.origin.x - kMargin : area.maxX() - kMargin;
    // The width is kept at zero when Cancel leaves no room.
    m_field->setFrame({ area.origin.x + kMargin, (kHeight - 31) / 2, std::max(0.0, right - area.origin.x - kMargin), 31 });
}

void SearchBar::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    Rect cancel = cancelButtonRect();
    if (!touches.empty() && cancel.size.width > 0) {
        Point point = touches.front()->locationInView(this);
        // Points on the edges count as inside.
        if (point.x >= cancel.origin.x && point.x <= cancel.maxX() && point.y >= cancel.origin.y && point.y <= cancel.maxY()) {
            pressCancelButton();
            return;
        }
    }
    // Touches elsewhere go to the view's default handling.
    View::touchesEnded(touches, event);
}

void SearchBar::drawRect(GraphicsContext& context, const Rect&)
{
    drawBarBackground(context, bounds(), m_barStyle, m_tintColor);
    Rect cancel = cancelButtonRect();
    if (cancel.size.width > 0)
        drawBarButton(context, cancel, std::string("Cancel"), BarButtonItem::Style::Bordered, barColor(m_barStyle, m_tintColor), true);
}

}
