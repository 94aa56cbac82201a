/*
 * Declares the text-entry row and the three name-to-trait mappers for a specifier's keyboard,
 * capitalization and correction entries.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

#include "platform/ui/TextInputTraits.hpp"

namespace plat {
class TextField;
}

// The input traits a text-field specifier asks for by name.
plat::KeyboardType settingsKeyboardType(const plat::Value& name);
plat::AutocapitalizationType settingsAutocapitalizationType(const plat::Value& name);
plat::AutocorrectionType settingsAutocorrectionType(const plat::Value& name);

class InAppSettingsPSTextFieldSpecifierCell : public InAppSettingsTableCell {
public:
    static constexpr const char* kClassName = "InAppSettingsPSTextFieldSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setupCell() override;
    void setUIValues() override;
    // Overrides the base hook to pass the delegate on to the field itself.
    void setValueDelegate(std::weak_ptr<plat::TextFieldDelegate> delegate) override;
    // Every edit stores the whole text.
    void textChangeAction();

    // Null until setupCell has run.
    const std::shared_ptr<plat::TextField>& textField() const { return m_textField; }

private:
    std::shared_ptr<plat::TextField> m_textField;
};
