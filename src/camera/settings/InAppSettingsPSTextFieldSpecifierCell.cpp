/*
 * A text-entry row. setupCell makes the field and sends each edit to textChangeAction. setUIValues
 * places the field after the title and reads its text, secrecy and input traits from the
 * specifier. The trait names go through three lookup functions, each with a fallback for names it
 * does not know.
 */
#include "src/camera/settings/InAppSettingsPSTextFieldSpecifierCell.hpp"

#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"

#include <algorithm>
#include <cmath>

namespace {

std::string nameOf(const plat::Value& name)
{
    // A non-string value reads as the empty name, which matches none of the cases.
    const std::string* text = name.stringIf();
    return text ? *text : std::string();
}

}

plat::KeyboardType settingsKeyboardType(const plat::Value& name)
{
    std::string type = nameOf(name);
    if (type == "NumbersAndPunctuation")
        return plat::KeyboardType::NumbersAndPunctuation;
    if (type == "NumberPad")
        return plat::KeyboardType::NumberPad;
    if (type == "URL")
        return plat::KeyboardType::URL;
    if (type == "EmailAddress")
        return plat::KeyboardType::EmailAddress;
    // Any other name, the empty one included, gives ASCIICapable.
    return plat::KeyboardType::ASCIICapable;
}

plat::AutocapitalizationType settingsAutocapitalizationType(const plat::Value& name)
{
    std::string type = nameOf(name);
    if (type == "Words")
        return plat::AutocapitalizationType::Words;
    if (type == "Sentences")
        return plat::AutocapitalizationType::Sentences;
    if (type == "AllCharacters")
        return plat::AutocapitalizationType::AllCharacters;
    // Unknown names turn autocapitalization off.
    return plat::AutocapitalizationType::None;
}

plat::AutocorrectionType settingsAutocorrectionType(const plat::Value& name)
{
    std::string type = nameOf(name);
    if (type == "Yes")
        return plat::AutocorrectionType::Yes;
    if (type == "No")
        return plat::AutocorrectionType::No;
    // Anything other than Yes or No leaves the platform default.
    return plat::AutocorrectionType::Default;
}

void InAppSettingsPSTextFieldSpecifierCell::setupCell()
{
    InAppSettingsTableCell::setupCell();
    m_textField = std::make_shared<plat::TextField>(plat::Rect());
    m_textField->setTextColor(valueColor());
    // The return key shows Done.
    m_textField->traits().returnKeyType = plat::ReturnKeyType::Done;
    m_textField->addTarget([this](plat::Control&, const plat::Event*) { textChangeAction(); }, plat::Control::EditingChanged);
    contentView()->addSubview(m_textField);
}

void InAppSettingsPSTextFieldSpecifierCell::setValueDelegate(std::weak_ptr<plat::TextFieldDelegate> delegate)
{
    // Needs setupCell to have run first; before that the field pointer is null.
    m_textField->setDelegate(std::move(delegate));
}

void InAppSettingsPSTextFieldSpecifierCell::setUIValues()
{
    setTitle();
    plat::Size titleSize = plat::sizeWithFont(titleLabel()->text().value_or(""), titleLabel()->font());
    // The field starts 20 points past the title but never before 115. A title 60 wide gives x 115
    // and width 336; one 120 wide gives x 140 and width 311.
    double x = std::max(std::round(titleSize.width + 20), 115.0);
    // The field is centred on the title's height, then raised by 2. With contentHeight 44 and
    // title height 20, y is 10.
    double y = std::round(contentHeight() / 2 - titleSize.height / 2) - 2;
    m_textField->setFrame(plat::Rect(x, y, std::round(451 - x), titleSize.height));
    m_textField->setText(setting().getValue().stringValue().value_or(""));
    m_textField->setSecureTextEntry(setting().valueForKey("IsSecure").boolValue());
    m_textField->traits().keyboardType = settingsKeyboardType(setting().valueForKey("KeyboardType"));
    m_textField->traits().autocapitalizationType = settingsAutocapitalizationType(setting().valueForKey("AutoCapitalizationType"));
    m_textField->traits().autocorrectionType = settingsAutocorrectionType(setting().valueForKey("AutocorrectionType"));
    // The base cell receives the field as its value input through a raw pointer, while m_textField
    // holds the shared ownership.
    setValueInput(m_textField.get());
}

void InAppSettingsPSTextFieldSpecifierCell::textChangeAction()
{
    setting().setValue(plat::Value(m_textField->text()));
}
