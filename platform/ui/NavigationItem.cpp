#include "platform/ui/NavigationItem.hpp"

namespace plat {

void NavigationItem::changed(bool fadeButtons)
{
    if (m_changeHandler)
        m_changeHandler(fadeButtons);
}

void NavigationItem::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setPrompt(std::optional<std::string> prompt)
{
    m_prompt = std::move(prompt);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_backBarButtonItem = std::move(item);
    changed();
}

// An animated change ends in the same state as an immediate one; the bar
// fades its buttons in, and they take no taps while they fade.
void NavigationItem::setHidesBackButton(bool hides, bool animated)
{
    m_hidesBackButton = hides;
    changed(animated);
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    m_leftBarButtonItem = std::move(item);
    changed(animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    m_rightBarButtonItem = std::move(item);
    changed(animated);
}

}
