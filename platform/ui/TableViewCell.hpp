#pragma once

#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

class ImageView;
class Label;

// One row of a table. Subviews go in the content view, which leaves room
// for the accessory on the right. The table reuses cells by their reuse
// identifier: a cell that scrolled away is handed out again after
// prepareForReuse.
class TableViewCell : public View {
public:
    enum class Style {
        Default = 0,
        Value1 = 1,
        Value2 = 2,
        Subtitle = 3
    };
    enum class AccessoryType {
        None,
        DisclosureIndicator,
        DetailDisclosureButton,
        Checkmark
    };
    enum class SelectionStyle {
        None,
        Blue,
        Gray
    };
    enum class SeparatorStyle {
        None,
        SingleLine,
        SingleLineEtched
    };
    // Where a grouped table's cell sits in its section, for its rounded
    // corners.
    enum class GroupPosition {
        None,
        Top,
        Middle,
        Bottom,
        Single
    };
    static constexpr double kAccessoryWidth = 20;

    TableViewCell(Style style, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "UITableViewCell"; }

    Style style() const { return m_style; }
    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // Made on first use, inside the content view and laid out by the style:
    // the title, the detail (none in the default style) and the picture on
    // the left.
    const std::shared_ptr<Label>& textLabel();
    std::shared_ptr<Label> detailTextLabel();
    const std::shared_ptr<ImageView>& imageView();
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style)
    {
        m_selectionStyle = style;
        setNeedsDisplay();
    }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level)
    {
        m_indentationLevel = level;
        setNeedsLayout();
    }
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width)
    {
        m_indentationWidth = width;
        setNeedsLayout();
    }

    // Before the table hands the cell out again: back to unselected and
    // unhighlighted.
    virtual void prepareForReuse();
    // Told when editing starts or ends, before the layout changes.
    virtual void willTransitionToState(bool) { }

    // Set by the table that shows the cell.
    void setSeparator(SeparatorStyle style, const Color& color);
    void setGroupPosition(GroupPosition position);
    GroupPosition groupPosition() const { return m_groupPosition; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    bool showsSelection() const { return (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None; }
    void addBackgroundView(const std::shared_ptr<View>& view);
    void layoutLabels();
    void highlightLabels();

    Style m_style;
    std::optional<std::string> m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<View> m_accessoryView;
    AccessoryType m_accessoryType { AccessoryType::None };
    SelectionStyle m_selectionStyle { SelectionStyle::Blue };
    SeparatorStyle m_separatorStyle { SeparatorStyle::SingleLine };
    Color m_separatorColor { Color::withWhite(0.88) };
    GroupPosition m_groupPosition { GroupPosition::None };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    int m_indentationLevel { 0 };
    double m_indentationWidth { 10 };
};

}
