/*
 * Puts an on/off switch at the right of the row and keeps it in step with the stored setting.
 * setupCell builds and wires the switch once, setUIValues turns the stored value into a switch
 * position, and switchAction writes the position back.
 */
#include "src/camera/settings/InAppSettingsPSToggleSwitchSpecifierCell.hpp"

#include "platform/ui/Switch.hpp"

#include <cmath>

void InAppSettingsPSToggleSwitchSpecifierCell::setupCell()
{
    InAppSettingsTableCell::setupCell();
    m_valueSwitch = std::make_shared<plat::Switch>(plat::Rect());
    plat::Size size = m_valueSwitch->sizeThatFits({});
    // The right edge sits at x 451, and the switch is centred vertically and raised 2 points, like
    // the labels.
    m_valueSwitch->setFrame(plat::Rect(std::round(451 - size.width), std::round(contentHeight() / 2 - size.height / 2) - 2, size.width, size.height));
    m_valueSwitch->addTarget([this](plat::Control&, const plat::Event*) { switchAction(); }, plat::Control::ValueChanged);
    contentView()->addSubview(m_valueSwitch);
}

void InAppSettingsPSToggleSwitchSpecifierCell::setUIValues()
{
    setTitle();
    plat::Value value = setting().getValue();
    const plat::Value& trueValue = setting().valueForKey("TrueValue");
    const plat::Value& falseValue = setting().valueForKey("FalseValue");
    // A defined TrueValue or FalseValue is matched first; only when neither matches does the
    // value's own boolean decide.
    if (!trueValue.isNull() && value == trueValue)
        m_valueSwitch->setOn(true);
    else if (!falseValue.isNull() && value == falseValue)
        m_valueSwitch->setOn(false);
    else
        m_valueSwitch->setOn(value.boolValue());
}

void InAppSettingsPSToggleSwitchSpecifierCell::switchAction()
{
    const plat::Value& stored = setting().valueForKey(m_valueSwitch->isOn() ? "TrueValue" : "FalseValue");
    // When the page defines no TrueValue or FalseValue for the new position, a plain boolean is
    // stored.
    setting().setValue(stored.isNull() ? plat::Value(m_valueSwitch->isOn()) : stored);
}
