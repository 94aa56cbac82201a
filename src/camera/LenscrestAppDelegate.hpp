#pragma once

#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "src/social/facebook/FBSessionDelegate.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace plat {
class NavigationController;
class UserDefaults;
class Window;
}

class FBSessionFactory;
class Facebook;
class LenscrestViewController;

// The application's delegate: builds the window around the camera screen,
// owns the app-wide Facebook session and keeps its token in the settings
// store, registers the settings' defaults, and follows the application
// into the background and back.
class LenscrestAppDelegate : public plat::ApplicationDelegate,
                             public FBSessionDelegate,
                             public std::enable_shared_from_this<LenscrestAppDelegate> {
public:
    static constexpr const char* kFacebookAppId = "240615938107725";

    // `facebookFactory` makes the session's requests and dialogs; without
    // one the session signs in and requests nothing.
    explicit LenscrestAppDelegate(std::shared_ptr<FBSessionFactory> facebookFactory = nullptr);
    ~LenscrestAppDelegate() override;

    // The defaults of the user settings: registered, so never over a value
    // the user set, and saved.
    static void registerDefaultSettings(plat::UserDefaults& defaults);

    bool applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary& options) override;
    void applicationWillResignActive(plat::Application& application) override;
    void applicationDidEnterBackground(plat::Application& application) override;
    // A re-render under way is stopped and what it wrote removed.
    void applicationWillTerminate(plat::Application& application) override;
    void applicationWillEnterForeground(plat::Application& application) override;
    void applicationDidReceiveMemoryWarning(plat::Application& application) override;
    std::optional<bool> applicationHandleOpenURL(plat::Application& application, const std::string& url) override;

    // Whether `url` comes back to the Facebook return address; never when
    // the application declares no URL scheme.
    bool isFBAuthenticationURL(const std::string& url) const;

    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidLogout() override;

    // The first URL scheme the Info property list declares; empty when none.
    const std::string& fbURL() const { return m_fbURL; }
    plat::Application::BackgroundTaskIdentifier videoUpload() const { return m_videoUpload; }
    const std::shared_ptr<plat::Window>& window() const { return m_window; }
    const std::shared_ptr<plat::NavigationController>& navigationController() const { return m_navigationController; }
    const std::shared_ptr<LenscrestViewController>& viewController() const { return m_viewController; }
    const std::shared_ptr<Facebook>& facebook() const { return m_facebook; }
    // Set by the review screen while an upload runs.
    bool isUploading() const { return m_isUploading.load(); }
    void setIsUploading(bool uploading) { m_isUploading.store(uploading); }

private:
    // Ends the background task `task` when it is still the one held; on the
    // main thread only, so that it is ended once.
    void endVideoUpload(plat::Application::BackgroundTaskIdentifier task);

    std::string m_fbURL;
    plat::Application::BackgroundTaskIdentifier m_videoUpload { plat::Application::kBackgroundTaskInvalid };
    std::shared_ptr<plat::Window> m_window;
    std::shared_ptr<plat::NavigationController> m_navigationController;
    std::shared_ptr<LenscrestViewController> m_viewController;
    std::shared_ptr<Facebook> m_facebook;
    std::atomic<bool> m_isUploading { false };
    std::shared_ptr<FBSessionFactory> m_facebookFactory;
};
