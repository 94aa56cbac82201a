#pragma once

// Ready-made cells for settings-style forms: a caption on the left and an
// editor or value on the right, a text view, a switch, a button-like row.
// Each also takes a frame, which it ignores, in place of a style.

#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TextFieldDelegate.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class Label;
class Switch;
class TextField;
class TextView;
}

// A right-aligned grey caption, 72 points wide.
class WkLabelCell : public plat::TableViewCell {
public:
    WkLabelCell(Style style, std::optional<std::string> reuseIdentifier);
    WkLabelCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkLabelCell"; }

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<plat::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<plat::Label> label) { m_label = std::move(label); }

protected:
    // The content view's bounds less `dx` on the left and right, `dy` on top
    // and bottom, moved right of the caption with `gap` points between.
    plat::Rect besideLabel(double dx, double dy, double gap) const;

private:
    std::shared_ptr<plat::Label> m_label;
};

// A caption and a text field; the return key only puts the keyboard away.
class WkLabelTextFieldCell : public WkLabelCell {
public:
    WkLabelTextFieldCell(Style style, std::optional<std::string> reuseIdentifier);
    WkLabelTextFieldCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkLabelTextFieldCell"; }

    void layoutSubviews() override;
    bool textFieldShouldReturn(plat::TextField& field);
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<plat::TextField>& field() const { return m_field; }

private:
    class FieldDelegate;
    std::shared_ptr<FieldDelegate> m_fieldDelegate;
    std::shared_ptr<plat::TextField> m_field;
};

// A caption and a text view flush against it.
class WkLabelTextViewCell : public WkLabelCell {
public:
    WkLabelTextViewCell(Style style, std::optional<std::string> reuseIdentifier);
    WkLabelTextViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkLabelTextViewCell"; }

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<plat::TextView>& textView() const { return m_textView; }

private:
    std::shared_ptr<plat::TextView> m_textView;
};

// A caption and a bold value.
class WkLabelFieldCell : public WkLabelCell {
public:
    WkLabelFieldCell(Style style, std::optional<std::string> reuseIdentifier);
    WkLabelFieldCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkLabelFieldCell"; }

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<plat::Label>& field() const { return m_field; }

private:
    std::shared_ptr<plat::Label> m_field;
};

// A caption and a switch.
class WkLabelSwitchCell : public WkLabelCell {
public:
    WkLabelSwitchCell(Style style, std::optional<std::string> reuseIdentifier);
    WkLabelSwitchCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkLabelSwitchCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<plat::Switch>& switcher() const { return m_switcher; }

private:
    std::shared_ptr<plat::Switch> m_switcher;
};

// A text view filling the row.
class WkTextViewCell : public plat::TableViewCell {
public:
    WkTextViewCell(Style style, std::optional<std::string> reuseIdentifier);
    WkTextViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkTextViewCell"; }

    void layoutSubviews() override;
    void setHighlighted(bool highlighted, bool animated) override;

    const std::shared_ptr<plat::TextView>& textView() const { return m_textView; }

private:
    std::shared_ptr<plat::TextView> m_textView;
};

// The cell's own title with a switch on the right.
class WkSwitchCell : public plat::TableViewCell {
public:
    WkSwitchCell(Style style, std::optional<std::string> reuseIdentifier);
    WkSwitchCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkSwitchCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<plat::Switch>& switcher() const { return m_switcher; }

private:
    std::shared_ptr<plat::Switch> m_switcher;
};

// A centred, bold, blue title: a row that acts as a button.
class WkButtonCell : public plat::TableViewCell {
public:
    WkButtonCell(Style style, std::optional<std::string> reuseIdentifier);
    WkButtonCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkButtonCell"; }

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
};
