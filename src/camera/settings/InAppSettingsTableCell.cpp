/*
 * Builds the shared row layout. setupCell creates the title and value labels, setTitle places the
 * title from the specifier, and setDetail fits the value into the space to its right. setDetail
 * reads the title label's width, so setTitle must run first, and both need setupCell to have run.
 */
#include "src/camera/settings/InAppSettingsTableCell.hpp"

#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Label.hpp"

#include <algorithm>
#include <cmath>

InAppSettingsTableCell::InAppSettingsTableCell(std::optional<std::string> reuseIdentifier)
    : plat::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    // Rows start unselectable, so the controller's willSelect refuses them until
    // setCanSelectCell(true).
    setCanSelectCell(false);
}

double InAppSettingsTableCell::contentHeight() const
{
    return contentView()->bounds().height();
}

void InAppSettingsTableCell::setCanSelectCell(bool canSelect)
{
    setSelectionStyle(canSelect ? SelectionStyle::Blue : SelectionStyle::None);
    m_canSelectCell = canSelect;
}

void InAppSettingsTableCell::setDisclosure(bool disclosure)
{
    setAccessoryType(disclosure ? AccessoryType::DisclosureIndicator : AccessoryType::None);
}

void InAppSettingsTableCell::setupCell()
{
    m_titleLabel = std::make_shared<plat::Label>(plat::Rect());
    m_titleLabel->setFont(plat::Font::boldSystemFont(17.0));
    m_titleLabel->setHighlightedTextColor(plat::Color::whiteColor());
    m_titleLabel->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_titleLabel);

    m_valueLabel = std::make_shared<plat::Label>(plat::Rect());
    m_valueLabel->setFont(plat::Font::systemFont(17.0));
    m_valueLabel->setTextColor(valueColor());
    m_valueLabel->setHighlightedTextColor(plat::Color::whiteColor());
    m_valueLabel->setBackgroundColor(plat::Color::clearColor());
    contentView()->addSubview(m_valueLabel);
}

void InAppSettingsTableCell::setTitle()
{
    std::string title = m_setting.localizedTitle();
    m_titleLabel->setText(title);
    plat::Size textSize = plat::sizeWithFont(title, m_titleLabel->font());
    // The title width is capped at 442 normally, 339 beside a switch and 423 with a disclosure
    // arrow.
    double widest = 442;
    if (m_setting.isType(InAppSettingsSpecifier::kToggleSwitch))
        widest = 339;
    else if (accessoryType() == AccessoryType::DisclosureIndicator)
        widest = 423;
    double y = std::round(contentHeight() / 2 - textSize.height / 2) - 2;
    m_titleLabel->setFrame(plat::Rect(9.0, y, std::min(textSize.width, widest), textSize.height));
}

void InAppSettingsTableCell::setDetail()
{
    setDetail(m_setting.getValue().stringValue());
}

void InAppSettingsTableCell::setDetail(const std::optional<std::string>& text)
{
    m_valueLabel->setText(text);
    plat::Size textSize = plat::sizeWithFont(text.value_or(""), m_valueLabel->font());
    double titleEnd = m_titleLabel->frame().width() + 10;
    double disclosure = accessoryType() == AccessoryType::DisclosureIndicator ? 19 : 0;
    // The value ends at x 451, less the arrow, and may only use the room past the title; the final
    // width equals textWidth. For example, a title 100 wide with a value 200 wide gives titleEnd
    // 110, textWidth 200, x 251 and width 200. With a 440-wide title, textWidth is -7 and the
    // label is hidden.
    double textWidth = std::min(textSize.width, 480 - (titleEnd + 10 + 27) - disclosure);
    double x = 451 - textWidth - disclosure;
    if (titleEnd >= x)
        x = titleEnd;
    double y = std::round(contentHeight() / 2 - textSize.height / 2) - 2;
    double width = 480 - (x + 20 + 9) - disclosure;
    m_valueLabel->setFrame(plat::Rect(x, y, width, textSize.height));
    m_valueLabel->setHidden(width <= 0);
}
