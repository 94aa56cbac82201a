/*
 * Builds bar button items from a title, an image, a system item or a custom view, and runs the
 * item's action when it is pressed.
 */
#include "platform/ui/BarButtonItem.hpp"

namespace plat {

namespace {

std::optional<std::string> titleOfSystemItem(BarButtonItem::SystemItem item)
{
    switch (item) {
    case BarButtonItem::SystemItem::Done: return "Done";
    case BarButtonItem::SystemItem::Cancel: return "Cancel";
    case BarButtonItem::SystemItem::Edit: return "Edit";
    case BarButtonItem::SystemItem::Save: return "Save";
    case BarButtonItem::SystemItem::Undo: return "Undo";
    case BarButtonItem::SystemItem::Redo: return "Redo";
    default: return std::nullopt;
    }
}

}

BarButtonItem::BarButtonItem(std::optional<std::string> title, Style style, Action action)
    : m_title(std::move(title))
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(Image image, Style style, Action action)
    : m_image(std::move(image))
    , m_style(style)
    , m_action(std::move(action))
{
}

// A system item with a word gets that word as its title; only Done gets the Done style, and every
// other system item is Bordered.
BarButtonItem::BarButtonItem(SystemItem systemItem, Action action)
    : m_title(titleOfSystemItem(systemItem))
    , m_style(systemItem == SystemItem::Done ? Style::Done : Style::Bordered)
    , m_systemItem(systemItem)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : m_customView(std::move(customView))
{
}

bool BarButtonItem::press()
{
    if (!m_enabled || !m_action)
        return false;
    // When the item is owned by a shared_ptr this holds a strong reference for the call, so an
    // action that drops the last outside reference does not destroy the item under it; otherwise
    // keepAlive stays empty.
    auto keepAlive = weak_from_this().lock();
    m_action(*this);
    return true;
}

}
