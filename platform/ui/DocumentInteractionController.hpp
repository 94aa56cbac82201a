#pragma once

#include "platform/graphics/Rect.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class DocumentInteractionController;
class View;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) { }
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) { }
    virtual void willBeginSendingToApplication(DocumentInteractionController&, const std::string&) { }
    virtual void didEndSendingToApplication(DocumentInteractionController&, const std::string&) { }
};

// Hands a file to another application ("open in"). There are no other
// applications here: the menu is recorded, so tests and the host's script
// can see what was offered and pick an application by name.
class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    struct OpenInMenu {
        std::filesystem::path url;
        Rect rect;
        const View* view { nullptr };
    };

    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(std::filesystem::path url);

    const std::filesystem::path& URL() const { return m_url; }
    void setURL(std::filesystem::path url) { m_url = std::move(url); }
    // The file's name; its last path component unless set.
    std::string name() const { return m_name ? *m_name : m_url.filename().string(); }
    void setName(std::optional<std::string> name) { m_name = std::move(name); }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Shows the menu and answers whether it showed; the controller stays
    // alive while it does.
    bool presentOpenInMenuFromRect(const Rect& rect, View& view, bool animated);
    void dismissMenuAnimated(bool animated);
    bool isShowingMenu() const { return m_showing; }
    // Picking an application in the menu.
    void sendToApplication(const std::string& application);
    const std::vector<std::string>& applicationsSentTo() const { return m_sentTo; }

    // The menus showing, oldest first.
    static std::vector<std::shared_ptr<DocumentInteractionController>> controllersShowingMenu();
    const std::optional<OpenInMenu>& menu() const { return m_menu; }

private:
    explicit DocumentInteractionController(std::filesystem::path url)
        : m_url(std::move(url)) { }

    std::filesystem::path m_url;
    std::optional<std::string> m_name;
    std::weak_ptr<DocumentInteractionControllerDelegate> m_delegate;
    std::optional<OpenInMenu> m_menu;
    bool m_showing { false };
    std::vector<std::string> m_sentTo;
};

}
