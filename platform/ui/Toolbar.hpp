/*
 * Declares a toolbar view. The bar style and optional tint colour the background and buttons, and
 * the item list drives both layout and drawing. The placed views record which custom views layout
 * added, so the next layout pass can take them out again.
 */
#pragma once

#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/BarStyle.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <vector>

namespace plat {

// A bar of buttons left to right; flexible spaces share the width left over.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;

    // 320 points wide at the bar's standard height.
    explicit Toolbar(const Rect& frame = { 0, 0, 320, kHeight });
    std::string className() const override { return "UIToolbar"; }

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // Where each item sits, in item order.
    std::vector<Rect> itemRects() const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_placedViews;
};

}
