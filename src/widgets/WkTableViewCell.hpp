#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <memory>
#include <optional>
#include <string>

class WkTableViewCell;

// The face of a WkTableViewCell: it asks its cell to draw.
class WkTableViewCellView : public plat::View {
public:
    using View::View;
    std::string className() const override { return "WkTableViewCellView"; }
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;
};

// A cell that draws its whole face itself in drawContentView, without a
// content view; the bottom point stays free for the separator.
class WkTableViewCell : public plat::TableViewCell {
public:
    WkTableViewCell(Style style, std::optional<std::string> reuseIdentifier);
    WkTableViewCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkTableViewCell"; }

    void layoutSubviews() override;
    void setFrame(const plat::Rect& frame) override;
    // Redraws the cell and its face.
    void redisplay();
    // Subclasses draw the face here; nothing by default.
    virtual void drawContentView(plat::GraphicsContext& context, const plat::Rect& rect);

    const std::shared_ptr<WkTableViewCellView>& mainView() const { return m_mainView; }

private:
    std::shared_ptr<WkTableViewCellView> m_mainView;
};

// A title with a rounded count badge on the right.
class WkIndicatorCell : public WkTableViewCell {
public:
    WkIndicatorCell(Style style, std::optional<std::string> reuseIdentifier);
    WkIndicatorCell(const plat::Rect& frame, std::optional<std::string> reuseIdentifier);
    std::string className() const override { return "WkIndicatorCell"; }

    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text);
    int count() const { return m_count; }
    // Crossing 100 either way switches the count font of every indicator
    // cell (bold 12 pt from 100 up, bold 16 pt below).
    void setCount(int count);

    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
    void willTransitionToState(bool editing) override;
    void drawContentView(plat::GraphicsContext& context, const plat::Rect& rect) override;

    // Shared by every indicator cell.
    static const plat::Font& countFont();
    // Where the text goes in a face rect.
    plat::Rect textRect(const plat::Rect& rect) const;

private:
    std::optional<std::string> m_text;
    int m_count { 0 };
    std::string m_countString { "0" };
};
