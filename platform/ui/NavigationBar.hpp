#pragma once

#include "platform/ui/BarStyle.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace plat {

// The bar across the top of a navigation controller: the top item's title
// (or title view) in the middle, its left item or the back button on the
// left, its right item on the right.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    // How long buttons changed with animation take to fade in.
    static constexpr double kButtonFadeDuration = 0.3;

    explicit NavigationBar(const Rect& frame = { 0, 0, 320, kHeight });
    ~NavigationBar() override;
    std::string className() const override { return "UINavigationBar"; }

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    bool isTranslucent() const { return m_translucent || m_barStyle == BarStyle::BlackTranslucent; }
    void setTranslucent(bool translucent) { m_translucent = translucent; }

    // Bottom to top; the navigation controller keeps these in step with its
    // stack.
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    std::shared_ptr<NavigationItem> backItem() const;

    // The back button's title when one shows (the item below has one and the
    // top item neither hides it nor puts its own left item there).
    std::optional<std::string> backButtonTitle() const;
    // Where the left button (or the back button), the right button and the
    // title sit; zero rectangles when there is none.
    Rect leftButtonRect() const;
    Rect rightButtonRect() const;
    Rect titleRect() const;
    // What a tap on the back button does.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }
    bool pressBackButton();

    // While the top item's buttons fade in after an animated change; a
    // finger that comes down on them meanwhile presses nothing.
    bool areButtonsFading() const { return *m_fades > 0; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    // A finger lifted over the left (or back) or the right button presses it.
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;

private:
    void itemChanged(bool fadeButtons = false);
    void fadeButtons();
    bool onButton(Point point) const;
    // Answers whether the touch came down while the buttons faded.
    bool forgetTouch(const Touch* touch);
    Rect itemRect(const BarButtonItem* item, const std::optional<std::string>& text, bool onLeft) const;
    void watch(const std::shared_ptr<NavigationItem>& item, bool watching);
    void watchTopButtons();

    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
    bool m_translucent { false };
    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::vector<std::shared_ptr<View>> m_placedViews;
    // The top item's buttons, whose changes redraw the bar.
    std::vector<std::weak_ptr<BarButtonItem>> m_watchedButtons;
    std::function<void()> m_backAction;
    // Fades under way; shared with their completions, which may outlive
    // the bar.
    std::shared_ptr<int> m_fades { std::make_shared<int>(0) };
    std::vector<std::weak_ptr<Touch>> m_touchesDuringFade;
};

}
