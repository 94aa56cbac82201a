#pragma once

#include "platform/ui/NavigationControllerDelegate.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class Button;
class Switch;
class TextField;
}

// The small modal dialog shown before a clip goes to a service: a title,
// a switch to trim the clip first, post, cancel and logout. It uploads
// nothing; it tells the review screen by posting its service's
// notification. The value is the title (or "closed", "logout"); the user
// info's "action" says which of the three it is, so a clip titled "logout"
// is still posted; after a trim "editedVideoPath" names the trimmed copy.
class UploadDialogViewController : public plat::ViewController,
                                   public plat::TextFieldDelegate,
                                   public plat::NavigationControllerDelegate,
                                   public plat::VideoEditorControllerDelegate {
public:
    static constexpr const char* kActionKey = "action";
    static constexpr const char* kEditedVideoPathKey = "editedVideoPath";
    static constexpr const char* kPostAction = "post";
    static constexpr const char* kClosedAction = "closed";
    static constexpr const char* kLogoutAction = "logout";
    // The alert's title when "Trim first" cannot write the range: nothing is posted.
    static constexpr const char* kTrimFailedTitle = "Unable to trim the movie";

    ~UploadDialogViewController() override;

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    bool textFieldShouldReturn(plat::TextField& field) override;
    void logout();
    void cancelledDialog();
    void postVideo();
    // Opens the platform's trimming screen on the clip.
    void editVideo();

    void videoEditorControllerDidCancel(plat::VideoEditorController& editor) override;
    void didSaveEditedVideoToPath(plat::VideoEditorController& editor, const std::filesystem::path& path) override;
    void didFailWithError(plat::VideoEditorController& editor, const plat::Error& error) override;

    const std::shared_ptr<plat::TextField>& videoTitle() const { return m_videoTitle; }
    const std::shared_ptr<plat::Switch>& editing() const { return m_editing; }
    const std::string& videoPathToEdit() const { return m_videoPathToEdit; }
    void setVideoPathToEdit(std::string path) { m_videoPathToEdit = std::move(path); }
    const std::shared_ptr<plat::Button>& postButton() const { return m_postButton; }
    const std::shared_ptr<plat::Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<plat::Button>& logoutButton() const { return m_logoutButton; }
    const std::string& notificationName() const { return m_notificationName; }
    // Whether the dialog has posted its outcome and is leaving: it ends once.
    bool hasEnded() const { return m_ended; }

protected:
    UploadDialogViewController(std::string videoPath, std::optional<std::string> interfaceName,
        std::string interfaceNameOfService, std::string notificationName, std::string serviceName, bool requiresTitle);

private:
    // Marks the dialog ended; false when it already was.
    bool end();
    void postNotification(const char* action, const std::string& value, std::optional<std::filesystem::path> editedVideoPath);

    std::string m_videoPathToEdit;
    std::string m_interfaceNameOfService;
    std::string m_notificationName;
    std::string m_serviceName;
    bool m_requiresTitle;
    bool m_ended { false };
    std::shared_ptr<plat::TextField> m_videoTitle;
    std::shared_ptr<plat::Switch> m_editing;
    std::shared_ptr<plat::Button> m_postButton;
    std::shared_ptr<plat::Button> m_cancelButton;
    std::shared_ptr<plat::Button> m_logoutButton;
};

class FacebookUploadDialogViewController : public UploadDialogViewController {
public:
    static constexpr const char* kInterfaceName = "FacebookUploadDialogViewController";
    static constexpr const char* kNotificationName = "facebookDialogClosed";
    FacebookUploadDialogViewController(std::string videoPath, std::optional<std::string> interfaceName)
        : UploadDialogViewController(std::move(videoPath), std::move(interfaceName), kInterfaceName, kNotificationName,
            "Facebook", true)
    {
    }
    std::string className() const override { return kInterfaceName; }
    void editVideoForFaceBook() { editVideo(); }
};

// Twitter takes an empty title as it is.
class TwitterUploadDialogViewController : public UploadDialogViewController {
public:
    static constexpr const char* kInterfaceName = "TwitterUploadDialogViewController";
    static constexpr const char* kNotificationName = "twitterDialogClosed";
    TwitterUploadDialogViewController(std::string videoPath, std::optional<std::string> interfaceName)
        : UploadDialogViewController(std::move(videoPath), std::move(interfaceName), kInterfaceName, kNotificationName,
            "Twitter", false)
    {
    }
    std::string className() const override { return kInterfaceName; }
    void editVideoForTwitter() { editVideo(); }
};

class YouTubeUploadDialogViewController : public UploadDialogViewController {
public:
    static constexpr const char* kInterfaceName = "YouTubeUploadDialogViewController";
    static constexpr const char* kNotificationName = "YouTubeDialogClosed";
    YouTubeUploadDialogViewController(std::string videoPath, std::optional<std::string> interfaceName)
        : UploadDialogViewController(std::move(videoPath), std::move(interfaceName), kInterfaceName, kNotificationName,
            "YouTube", true)
    {
    }
    std::string className() const override { return kInterfaceName; }
    void editVideoForYouTube() { editVideo(); }
};

// Vimeo goes without a dialog; this shell is kept for its interface file.
class VimeoUploadDialogViewController : public plat::ViewController {
public:
    explicit VimeoUploadDialogViewController(std::optional<std::string> interfaceName)
        : plat::ViewController(std::move(interfaceName))
    {
    }
    std::string className() const override { return "VimeoUploadDialogViewController"; }
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;
};
