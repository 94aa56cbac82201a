/*
 * Implements the form cells. WkLabelCell lays out a fixed-size caption at the top left of the
 * content view. Its captioned subclasses run that layout first and then fill the remaining width
 * through besideLabel. Every selection and highlight override here calls its base class first,
 * then shows its own text white while on and a fixed colour while off. Each added subview is held
 * by a shared pointer and added to the content view once, in the constructor. The frame-taking
 * constructors only forward to the style ones with the default style.
 */
#include "src/widgets/WkFormCells.hpp"

#include "platform/ui/Label.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"

namespace {

constexpr double kLabelWidth = 72;
constexpr double kLabelHeight = 27;

plat::Rect insetRect(const plat::Rect& rect, double dx, double dy)
{
    // Shrinks by dx on each side and by dy on top and bottom; for example, a 320×44 rect inset by
    // 8, 8 becomes 8, 8, 304, 28.
    return { rect.x() + dx, rect.y() + dy, rect.width() - 2 * dx, rect.height() - 2 * dy };
}

plat::Color onOrOff(bool on, const plat::Color& off)
{
    // The off colour is passed in each time because the previous text colour is not remembered.
    return on ? plat::Color::whiteColor() : off;
}

// The blue of a button-like row's title.
const plat::Color kButtonTitleColor { 74 / 255.0, 110 / 255.0, 165 / 255.0, 1 };

}

// MARK: caption

WkLabelCell::WkLabelCell(Style style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
    , m_label(std::make_shared<plat::Label>())
{
    m_label->setBackgroundColor(plat::Color::clearColor());
    m_label->setTextAlignment(plat::TextAlignment::Right);
    m_label->setTextColor(plat::Color::grayColor());
    m_label->setFont(plat::Font::boldSystemFont(12));
    m_label->setAdjustsFontSizeToFitWidth(true);
    // Up to 20 lines within the 72 by 27 frame set in layoutSubviews, with the font shrinking to
    // fit the width.
    m_label->setNumberOfLines(20);
    contentView()->addSubview(m_label);
}

WkLabelCell::WkLabelCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkLabelCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkLabelCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const plat::Rect area = insetRect(contentView()->bounds(), 8, 8);
    // The caption keeps its fixed size and only follows the inset origin, so a taller row leaves
    // space below it.
    m_label->setFrame({ area.x(), area.y(), kLabelWidth, kLabelHeight });
}

plat::Rect WkLabelCell::besideLabel(double dx, double dy, double gap) const
{
    plat::Rect area = insetRect(contentView()->bounds(), dx, dy);
    // The shift is read from the caption's current frame, so the caption must already be laid out;
    // the subclasses ensure this by calling WkLabelCell::layoutSubviews first. In a 320-wide
    // content view with dx 8 and gap 6, the area starts at x 8 + 78 = 86 and is 304 − 78 = 226
    // wide.
    const double shift = m_label->frame().width() + gap;
    area.origin.x += shift;
    area.size.width -= shift;
    return area;
}

void WkLabelCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    m_label->setTextColor(onOrOff(selected, plat::Color::grayColor()));
}

void WkLabelCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    m_label->setTextColor(onOrOff(highlighted, plat::Color::grayColor()));
}

// MARK: caption and text field

// The field's delegate: the cell, reached through an object the cell owns,
// so that the field never keeps a cell that is gone.
class WkLabelTextFieldCell::FieldDelegate : public plat::TextFieldDelegate {
public:
    explicit FieldDelegate(WkLabelTextFieldCell& cell)
        : m_cell(cell) { }
    // Hands the return key to the cell and passes the cell's answer back to the field.
    bool textFieldShouldReturn(plat::TextField& field) override { return m_cell.textFieldShouldReturn(field); }

private:
    WkLabelTextFieldCell& m_cell;
};

WkLabelTextFieldCell::WkLabelTextFieldCell(Style style, std::optional<std::string> reuseIdentifier)
    : WkLabelCell(style, std::move(reuseIdentifier))
    , m_fieldDelegate(std::make_shared<FieldDelegate>(*this))
    , m_field(std::make_shared<plat::TextField>())
{
    m_field->setContentVerticalAlignment(plat::Control::ContentVerticalAlignment::Center);
    m_field->setBackgroundColor(plat::Color::clearColor());
    m_field->setFont(plat::Font::boldSystemFont(16));
    m_field->setDelegate(m_fieldDelegate);
    contentView()->addSubview(m_field);
}

WkLabelTextFieldCell::WkLabelTextFieldCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkLabelTextFieldCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkLabelTextFieldCell::layoutSubviews()
{
    WkLabelCell::layoutSubviews();
    m_field->setFrame(besideLabel(8, 8, 6));
}

bool WkLabelTextFieldCell::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    return false;
}

void WkLabelTextFieldCell::setSelected(bool selected, bool animated)
{
    WkLabelCell::setSelected(selected, animated);
    m_field->setTextColor(onOrOff(selected, plat::Color::blackColor()));
}

void WkLabelTextFieldCell::setHighlighted(bool highlighted, bool animated)
{
    WkLabelCell::setHighlighted(highlighted, animated);
    m_field->setTextColor(onOrOff(highlighted, plat::Color::blackColor()));
}

// MARK: caption and text view

WkLabelTextViewCell::WkLabelTextViewCell(Style style, std::optional<std::string> reuseIdentifier)
    : WkLabelCell(style, std::move(reuseIdentifier))
    , m_textView(std::make_shared<plat::TextView>())
{
    // With no inset, the text starts at the view's edge, flush against the caption because
    // besideLabel is given no gap.
    m_textView->setContentInset({});
    m_textView->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_textView);
}

WkLabelTextViewCell::WkLabelTextViewCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkLabelTextViewCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkLabelTextViewCell::layoutSubviews()
{
    WkLabelCell::layoutSubviews();
    m_textView->setFrame(besideLabel(8, 8, 0));
}

void WkLabelTextViewCell::setSelected(bool selected, bool animated)
{
    WkLabelCell::setSelected(selected, animated);
    // Unlike the other captioned cells, this cell's text goes back to grey, not black, when the
    // row is neither selected nor highlighted.
    m_textView->setTextColor(onOrOff(selected, plat::Color::grayColor()));
}

void WkLabelTextViewCell::setHighlighted(bool highlighted, bool animated)
{
    WkLabelCell::setHighlighted(highlighted, animated);
    m_textView->setTextColor(onOrOff(highlighted, plat::Color::grayColor()));
}

// MARK: caption and value

WkLabelFieldCell::WkLabelFieldCell(Style style, std::optional<std::string> reuseIdentifier)
    : WkLabelCell(style, std::move(reuseIdentifier))
    , m_field(std::make_shared<plat::Label>())
{
    m_field->setFont(plat::Font::boldSystemFont(16));
    m_field->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_field);
}

WkLabelFieldCell::WkLabelFieldCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkLabelFieldCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkLabelFieldCell::layoutSubviews()
{
    WkLabelCell::layoutSubviews();
    m_field->setFrame(besideLabel(8, 8, 6));
}

void WkLabelFieldCell::setSelected(bool selected, bool animated)
{
    WkLabelCell::setSelected(selected, animated);
    m_field->setTextColor(onOrOff(selected, plat::Color::blackColor()));
}

void WkLabelFieldCell::setHighlighted(bool highlighted, bool animated)
{
    WkLabelCell::setHighlighted(highlighted, animated);
    m_field->setTextColor(onOrOff(highlighted, plat::Color::blackColor()));
}

// MARK: caption and switch

WkLabelSwitchCell::WkLabelSwitchCell(Style style, std::optional<std::string> reuseIdentifier)
    : WkLabelCell(style, std::move(reuseIdentifier))
    , m_switcher(std::make_shared<plat::Switch>())
{
    contentView()->addSubview(m_switcher);
}

WkLabelSwitchCell::WkLabelSwitchCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkLabelSwitchCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkLabelSwitchCell::layoutSubviews()
{
    WkLabelCell::layoutSubviews();
    // Measured on the cell itself, not its content view.
    plat::Rect area = insetRect(bounds(), 8, 8);
    // Same shift as besideLabel but from the cell's bounds; the switch is given the whole
    // remaining area as its frame.
    const double shift = label()->frame().width() + 6;
    area.origin.x += shift;
    area.size.width -= shift;
    m_switcher->setFrame(area);
}

// MARK: text view

WkTextViewCell::WkTextViewCell(Style style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
    , m_textView(std::make_shared<plat::TextView>())
{
    m_textView->setFont(plat::Font::boldSystemFont(14));
    m_textView->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_textView);
}

WkTextViewCell::WkTextViewCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkTextViewCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkTextViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Inset 4 points left and right and 8 above and below; no room is kept for a caption.
    m_textView->setFrame(insetRect(contentView()->bounds(), 4, 8));
}

void WkTextViewCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    // Only highlighting recolours the text; selection keeps the base class's handling.
    m_textView->setTextColor(onOrOff(highlighted, plat::Color::blackColor()));
}

// MARK: switch

WkSwitchCell::WkSwitchCell(Style style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
    , m_switcher(std::make_shared<plat::Switch>(plat::Rect { 0, 0, 94, 27 }))
{
    // Made transparent so the row's background shows through the title.
    textLabel()->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_switcher);
}

WkSwitchCell::WkSwitchCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkSwitchCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkSwitchCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const plat::Rect area = insetRect(contentView()->bounds(), 10, 9);
    const plat::Size size = m_switcher->frame().size;
    // The switch keeps its current size (created as 94×27) and is pinned to the right edge of the
    // inset area. In a 320-wide content view its x is 310 − 94 = 216 and its y is 9.
    m_switcher->setFrame({ area.maxX() - size.width, area.y(), size.width, size.height });
}

// MARK: button row

WkButtonCell::WkButtonCell(Style style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    textLabel()->setTextAlignment(plat::TextAlignment::Center);
    textLabel()->setFont(plat::Font::boldSystemFont(14));
}

WkButtonCell::WkButtonCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkButtonCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkButtonCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Spans the content view less 20 points on each side and 8 above and below; the text is
    // centred by the alignment set in the constructor.
    textLabel()->setFrame(insetRect(contentView()->bounds(), 20, 8));
}

void WkButtonCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    // The off colour is the row's blue, so a deselected row looks like a button again.
    textLabel()->setTextColor(onOrOff(selected, kButtonTitleColor));
}

void WkButtonCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    textLabel()->setTextColor(onOrOff(highlighted, kButtonTitleColor));
}
