#pragma once

#include "platform/ui/BarButtonItem.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {

// What a navigation bar shows while its controller is on top: the title (or
// a view in its place), the back button the next screen shows, and the
// left and right buttons.
class NavigationItem {
public:
    explicit NavigationItem(std::optional<std::string> title = std::nullopt)
        : m_title(std::move(title)) { }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const std::optional<std::string>& prompt() const { return m_prompt; }
    void setPrompt(std::optional<std::string> prompt);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    // Shown on the back button of the screen pushed after this one.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_backBarButtonItem; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_leftBarButtonItem; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_rightBarButtonItem; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);

    // The bar showing the item hears of every change here, to lay out and
    // redraw; `fadeButtons` when the bar's buttons changed animated.
    void setChangeHandler(std::function<void(bool fadeButtons)> handler) { m_changeHandler = std::move(handler); }

private:
    void changed(bool fadeButtons = false);

    std::function<void(bool)> m_changeHandler;
    std::optional<std::string> m_title;
    std::optional<std::string> m_prompt;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<BarButtonItem> m_backBarButtonItem;
    std::shared_ptr<BarButtonItem> m_leftBarButtonItem;
    std::shared_ptr<BarButtonItem> m_rightBarButtonItem;
    bool m_hidesBackButton { false };
};

}
