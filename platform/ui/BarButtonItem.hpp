#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {

// A button on a navigation bar or a toolbar: a title, an image, one of the
// system's items, or a custom view. Pressing it runs its action.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class Style {
        Plain,
        Bordered,
        Done
    };
    enum class SystemItem {
        Done,
        Cancel,
        Edit,
        Save,
        Add,
        FlexibleSpace,
        FixedSpace,
        Compose,
        Reply,
        Action,
        Organize,
        Bookmarks,
        Search,
        Refresh,
        Stop,
        Camera,
        Trash,
        Play,
        Pause,
        Rewind,
        FastForward,
        Undo,
        Redo,
        PageCurl,
    };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::optional<std::string> title, Style style, Action action = {});
    BarButtonItem(Image image, Style style, Action action = {});
    BarButtonItem(SystemItem systemItem, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    // The system items that show a word show it as their title (Done,
    // Cancel, Edit, Save, Undo, Redo); the rest show a glyph.
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title)
    {
        m_title = std::move(title);
        changed();
    }
    const Image& image() const { return m_image; }
    void setImage(Image image)
    {
        m_image = std::move(image);
        changed();
    }
    Style style() const { return m_style; }
    void setStyle(Style style)
    {
        m_style = style;
        changed();
    }
    const std::optional<SystemItem>& systemItem() const { return m_systemItem; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view) { m_customView = std::move(view); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        changed();
    }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Used by fixed spaces and titled items; 0 means sized to fit.
    double width() const { return m_width; }
    void setWidth(double width)
    {
        m_width = width;
        changed();
    }
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }

    // What a tap does: runs the action of an enabled item; answers whether
    // it ran.
    bool press();

    // Told when what the item shows changes, so that the bar showing it
    // draws it again.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

    std::optional<std::string> m_title;
    Image m_image;
    Style m_style { Style::Plain };
    std::optional<SystemItem> m_systemItem;
    std::shared_ptr<View> m_customView;
    Action m_action;
    bool m_enabled { true };
    int m_tag { 0 };
    double m_width { 0 };
    std::function<void()> m_changeHandler;
};

}
