#include "platform/ui/NavigationItem.hpp"

namespace plat {

void NavigationItem::changed()
{
    if (m_changeHandler)
        m_changeHandler();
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

// An animated change ends in the same state as an immediate one; only the
// bar's fade differs, which the stand-in does not draw.
void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    m_leftBarButtonItem = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool)
{
    m_rightBarButtonItem = std::move(item);
    changed();
}

}
