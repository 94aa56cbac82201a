/*
 * Builds and runs the upload dialog. loadInterface lays out its heading, title field, "Trim first"
 * switch and three buttons in code, and each button reaches its method through a weak pointer.
 * Post, cancel and logout each end the dialog once through end(), post the service's notification
 * with this dialog as its object, and dismiss it. With the switch on, post opens the platform's
 * video editor instead. A saved trim ends the dialog and posts the trimmed path, while a cancelled
 * or failed trim only closes the editor, so the dialog can be used again.
 */
#include "src/library/UploadDialogViewController.hpp"

#include "src/library/ClipFiles.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"

UploadDialogViewController::UploadDialogViewController(std::string videoPath, std::optional<std::string> interfaceName,
    std::string interfaceNameOfService, std::string notificationName, std::string serviceName, bool requiresTitle)
    : plat::ViewController(std::move(interfaceName))
    , m_videoPathToEdit(std::move(videoPath))
    , m_interfaceNameOfService(std::move(interfaceNameOfService))
    , m_notificationName(std::move(notificationName))
    , m_serviceName(std::move(serviceName))
    , m_requiresTitle(requiresTitle)
{
}

UploadDialogViewController::~UploadDialogViewController() = default;

void UploadDialogViewController::loadInterface(const std::string& name)
{
    // Only the service's own interface name is laid out here; any other name is left to the base
    // class.
    if (name != m_interfaceNameOfService)
        return plat::ViewController::loadInterface(name);
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    view->setBackgroundColor(plat::Color::withWhite(0.1));

    auto heading = std::make_shared<plat::Label>(plat::Rect { 40, 24, 400, 28 });
    heading->setText("Share to " + m_serviceName);
    heading->setTextColor(plat::Color::whiteColor());
    heading->setBackgroundColor(plat::Color::clearColor());
    heading->setFont(plat::Font::boldSystemFont(18));
    view->addSubview(heading);

    m_videoTitle = std::make_shared<plat::TextField>(plat::Rect { 40, 68, 400, 32 });
    m_videoTitle->setPlaceholder(std::string("Title"));
    m_videoTitle->setBackgroundColor(plat::Color::whiteColor());
    view->addSubview(m_videoTitle);

    auto trimLabel = std::make_shared<plat::Label>(plat::Rect { 40, 116, 200, 28 });
    trimLabel->setText("Trim first");
    trimLabel->setTextColor(plat::Color::whiteColor());
    trimLabel->setBackgroundColor(plat::Color::clearColor());
    view->addSubview(trimLabel);
    m_editing = std::make_shared<plat::Switch>(plat::Rect { 360, 116, 80, 28 });
    m_editing->setOn(false);
    // The switch keeps its own size: line its right edge up with the field's.
    auto switchFrame = m_editing->frame();
    // The switch's own width decides its x: a switch 79 points wide starts at 361 and ends at 440,
    // which is 40 + 400, the title field's right edge.
    switchFrame.origin.x = 440 - switchFrame.size.width;
    m_editing->setFrame(switchFrame);
    view->addSubview(m_editing);

    // The buttons hold the dialog only weakly, so they do not keep it alive, and a tap after it is
    // gone does nothing. shared_from_this needs the dialog to be owned by a shared_ptr when this
    // runs.
    std::weak_ptr<UploadDialogViewController> weakSelf
        = std::static_pointer_cast<UploadDialogViewController>(shared_from_this());
    // The lambda captures `view` by reference and is used only within this method.
    auto button = [&](const plat::Rect& frame, const char* title, void (UploadDialogViewController::*method)()) {
        auto made = std::make_shared<plat::Button>(frame);
        made->setTitle(std::string(title), plat::Control::Normal);
        made->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
        made->setBackgroundColor(plat::Color::withWhite(0.25));
        made->addTarget([weakSelf, method](plat::Control&, const plat::Event*) {
            if (auto self = weakSelf.lock())
                ((*self).*method)();
        },
            plat::Control::TouchUpInside);
        view->addSubview(made);
        return made;
    };
    m_postButton = button({ 320, 168, 120, 40 }, "POST", &UploadDialogViewController::postVideo);
    m_cancelButton = button({ 180, 168, 120, 40 }, "CANCEL", &UploadDialogViewController::cancelledDialog);
    m_logoutButton = button({ 40, 168, 120, 40 }, "LOGOUT", &UploadDialogViewController::logout);
    setView(view);
}

void UploadDialogViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    // Only a dialog laid out by loadInterface has a title field; as its delegate, the dialog makes
    // Return post.
    if (m_videoTitle)
        m_videoTitle->setDelegate(std::static_pointer_cast<UploadDialogViewController>(shared_from_this()));
}

bool UploadDialogViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}

bool UploadDialogViewController::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    // Return goes through the same checks as POST: the title rule, the open editor and the trim
    // switch.
    postVideo();
    return true;
}

void UploadDialogViewController::postNotification(const char* action, const std::string& value,
    std::optional<std::filesystem::path> editedVideoPath)
{
    // The action key tells the kinds apart, because the value may be any title, even "closed".
    plat::Dictionary userInfo { { kActionKey, action } };
    if (editedVideoPath)
        userInfo.set(kEditedVideoPathKey, editedVideoPath->string());
    // The dialog itself is the object, so only the screen that opened it answers.
    plat::Notification notification;
    notification.name = m_notificationName;
    notification.object = this;
    notification.value = value;
    notification.userInfo = std::move(userInfo);
    plat::NotificationCenter::defaultCenter().post(notification);
}

bool UploadDialogViewController::end()
{
    // A second tap while the dialog leaves (or a save that comes after a
    // cancel) must not post or dismiss again.
    if (m_ended)
        return false;
    m_ended = true;
    return true;
}

void UploadDialogViewController::logout()
{
    if (!end())
        return;
    plat::logf("%s dialog: logout", m_serviceName.c_str());
    // Keeps the dialog alive while observers run and the dismissal starts, since either may
    // release its last owner.
    auto keepAlive = shared_from_this();
    postNotification(kLogoutAction, kLogoutAction, std::nullopt);
    dismissViewControllerAnimated(true);
}

void UploadDialogViewController::cancelledDialog()
{
    if (!end())
        return;
    plat::logf("%s dialog: cancelled", m_serviceName.c_str());
    auto keepAlive = shared_from_this();
    postNotification(kClosedAction, kClosedAction, std::nullopt);
    dismissViewControllerAnimated(true);
}

void UploadDialogViewController::postVideo()
{
    // While the editor is presented, POST and Return do nothing, so the editor cannot be opened
    // twice.
    if (m_ended || presentedViewController())
        return;
    const std::string title = m_videoTitle ? m_videoTitle->text() : std::string();
    // Facebook and YouTube require a title. An empty one only shows the alert, and the dialog
    // stays open and not ended.
    if (m_requiresTitle && title.empty()) {
        auto alert = std::make_shared<plat::AlertView>(std::string("Error: Video Title"),
            std::string("Please enter a title for your video."), std::weak_ptr<plat::AlertViewDelegate>(),
            std::string("OK"));
        alert->show();
        return;
    }
    // With the switch on, the dialog stays open; the editor's outcome decides whether it ends.
    if (m_editing && m_editing->isOn())
        return editVideo();
    // m_ended was checked above, so end() succeeds here and its result is not needed.
    end();
    auto keepAlive = shared_from_this();
    postNotification(kPostAction, title, std::nullopt);
    dismissViewControllerAnimated(true);
    plat::log("notification for video view to start posting");
}

void UploadDialogViewController::editVideo()
{
    if (m_ended || presentedViewController())
        return;
    if (m_videoTitle)
        m_videoTitle->resignFirstResponder();
    auto editor = std::make_shared<plat::VideoEditorController>();
    editor->setDelegate(std::static_pointer_cast<UploadDialogViewController>(shared_from_this()));
    // A file URL string is turned into a path; anything ClipFiles cannot read that way is used as
    // a plain path.
    const auto path = ClipFiles::pathForFileURLString(m_videoPathToEdit).value_or(std::filesystem::path(m_videoPathToEdit));
    // A clip the editor refuses ends and dismisses the dialog without posting any notification.
    if (!plat::VideoEditorController::canEditVideoAtPath(path)) {
        plat::logWarningf("can't edit video at %s", path.c_str());
        end();
        dismissViewControllerAnimated(true);
        return;
    }
    editor->setVideoPath(path);
    editor->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(editor, true);
}

void UploadDialogViewController::videoEditorControllerDidCancel(plat::VideoEditorController& editor)
{
    // Only the editor goes: the dialog is not ended, so POST can be tapped again.
    editor.dismissViewControllerAnimated(true);
}

void UploadDialogViewController::didSaveEditedVideoToPath(plat::VideoEditorController& editor,
    const std::filesystem::path& path)
{
    auto keepAlive = shared_from_this();
    // Held while the notification is handled: the screen that uploads it
    // holds it on; when none does, it goes as this returns.
    const auto copy = plat::TrimmedCopy::adopt(path, plat::temporaryDirectory());
    if (!end())
        return;
    // The editor goes at once, the dialog cross-dissolves away, and the notification is posted
    // after both dismissals have started.
    editor.dismissViewControllerAnimated(false);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    dismissViewControllerAnimated(true);
    postNotification(kPostAction, m_videoTitle ? m_videoTitle->text() : std::string(), path);
}

void UploadDialogViewController::didFailWithError(plat::VideoEditorController& editor, const plat::Error& error)
{
    plat::logWarningf("%s", error.localizedDescription().c_str());
    // Nothing is posted and the dialog is not ended, so the user can post untrimmed or try again.
    editor.dismissViewControllerAnimated(true);
    auto alert = std::make_shared<plat::AlertView>(std::string(kTrimFailedTitle), error.localizedDescription(),
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

// Like the dialog, the Vimeo shell turns only to landscape orientations.
bool VimeoUploadDialogViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}
