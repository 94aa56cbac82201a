/*
 * Records an open-in menu instead of showing one. A static list of shared pointers holds each
 * controller while its menu shows and keeps the order. Sending to an application notifies the
 * weakly held delegate before and after, records the name and dismisses the menu in between.
 * menu() still returns the last menu after dismissal.
 */
#include "platform/ui/DocumentInteractionController.hpp"

#include <algorithm>

namespace plat {

namespace {

std::vector<std::shared_ptr<DocumentInteractionController>>& showing()
{
    static std::vector<std::shared_ptr<DocumentInteractionController>> controllers;
    return controllers;
}

}

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(std::filesystem::path url)
{
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<DocumentInteractionController>(new DocumentInteractionController(std::move(url)));
}

std::vector<std::shared_ptr<DocumentInteractionController>> DocumentInteractionController::controllersShowingMenu()
{
    return showing();
}

bool DocumentInteractionController::presentOpenInMenuFromRect(const Rect& rect, View& view, bool)
{
    // A second present returns true without calling the delegate or adding a duplicate entry.
    if (m_showing)
        return true;
    // Nothing can open a file that is not there.
    std::error_code code;
    // The error_code overload makes a missing or unreadable path return false instead of throwing.
    if (!std::filesystem::is_regular_file(m_url, code))
        return false;
    if (auto delegate = m_delegate.lock())
        delegate->documentInteractionControllerWillPresentOpenInMenu(*this);
    m_menu = OpenInMenu { m_url, rect, &view };
    m_showing = true;
    showing().push_back(shared_from_this());
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool)
{
    if (!m_showing)
        return;
    // Removal from the list below may drop the last owner.
    auto self = shared_from_this();
    m_showing = false;
    auto& controllers = showing();
    controllers.erase(std::remove(controllers.begin(), controllers.end(), self), controllers.end());
    if (auto delegate = m_delegate.lock())
        delegate->documentInteractionControllerDidDismissOpenInMenu(*this);
}

void DocumentInteractionController::sendToApplication(const std::string& application)
{
    // Without a showing menu nothing is recorded and the delegate is not called.
    if (!m_showing)
        return;
    auto self = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->willBeginSendingToApplication(*this, application);
    m_sentTo.push_back(application);
    // Dismissal calls the did-dismiss hook before didEndSendingToApplication.
    dismissMenuAnimated(true);
    if (delegate)
        delegate->didEndSendingToApplication(*this, application);
}

}
