#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/Value.hpp"
#include "platform/graphics/AffineTransform.hpp"
#include "platform/net/URL.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/WebViewDelegate.hpp"
#include "src/social/facebook/FBDialogDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class ActivityIndicatorView;
class Button;
class Timer;
class WebView;
}
class FBFrictionlessRequestSettings;

// A Facebook web dialog: a panel floating over the key window that holds a
// web view on the dialog page. It ends when the page sends the web view to
// the "fbconnect" scheme, when the person closes it, or when the page fails
// to load. The session owns it until the next dialog replaces it.
class FBDialog : public plat::View {
public:
    static constexpr const char* kCloseImageName = "FBDialog.bundle/images/close.png";
    static constexpr const char* kRedirectScheme = "fbconnect";
    static constexpr double kTabletScale = 0.6;
    static constexpr double kPhoneScale = 1.0;
    static constexpr double kBorderWidth = 10;
    static constexpr double kBounceGrowDuration = 0.2;
    static constexpr double kBounceSettleDuration = 0.15;
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kInvisibleShowDelay = 0.05;
    static constexpr double kKeyboardPadding = 10;

    FBDialog();
    FBDialog(std::string url, plat::Dictionary params, bool isViewInvisible,
        std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings, std::weak_ptr<FBDialogDelegate> delegate);
    ~FBDialog() override;
    std::string className() const override { return "FBDialog"; }

    std::shared_ptr<FBDialogDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FBDialogDelegate> delegate) { m_delegate = std::move(delegate); }
    const plat::Dictionary& params() const { return m_params; }
    void setParams(plat::Dictionary params) { m_params = std::move(params); }
    const std::string& serverURL() const { return m_serverURL; }
    const std::optional<plat::URL>& loadingURL() const { return m_loadingURL; }
    bool isViewInvisible() const { return m_isViewInvisible; }
    bool isEnded() const { return m_ended; }
    bool isShowingKeyboard() const { return m_showingKeyboard; }
    plat::InterfaceOrientation orientation() const { return m_orientation; }
    const std::shared_ptr<plat::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<plat::Button>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<plat::ActivityIndicatorView>& spinner() const { return m_spinner; }
    const std::shared_ptr<plat::View>& modalBackgroundView() const { return m_modalBackgroundView; }

    // `url` with the parameters as its query (values escaped as the
    // requests escape them); unchanged without parameters.
    static std::string generateURL(const std::string& url, const plat::Dictionary& params);
    // The value after `needle` ("access_token="), which must open the URL or
    // follow "#", "&" or "?"; up to the next "&", escapes decoded. Nullopt
    // when it is not there or does not decode.
    static std::optional<std::string> getStringFromUrl(std::string_view url, std::string_view needle);

    // Loads the page and presents the panel (unless invisible, which waits
    // for the page).
    virtual void show();
    void load();
    void loadURL(const std::string& url, const plat::Dictionary& params);
    // The close button: ends as cancelled.
    void cancel();
    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const plat::Error& error, bool animated);

    // Lays the panel out for the current interface orientation; with
    // `transform`, also turns it to that orientation.
    void sizeToFitOrientation(bool transform);
    // The turn that shows the panel upright in the current orientation on
    // this screen.
    plat::AffineTransform transformForOrientation() const;

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

    // The web view's questions, answered by the dialog.
    virtual bool webViewShouldStartLoad(plat::WebView&, const plat::URLRequest& request,
        plat::WebViewNavigationType type);
    virtual void webViewDidFinishLoad(plat::WebView&);
    virtual void webViewDidFailLoadWithError(plat::WebView&, const plat::Error& error);

protected:
    virtual void dialogWillAppear() { }
    virtual void dialogWillDisappear() { }
    virtual void dialogDidSucceed(const plat::URL& url);
    virtual void dialogDidCancel(const std::optional<plat::URL>& url);

private:
    class WebDelegate;

    void buildPanel();
    void showWebView();
    void showSpinner();
    void hideSpinner();
    void updateWebOrientation();
    void bounce1AnimationStopped();
    void bounce2AnimationStopped();
    void dismiss(bool animated);
    void postDismissCleanup();
    void addObservers();
    void removeObservers();
    void deviceOrientationDidChange();
    void keyboardWillShow();
    void keyboardWillHide();
    bool shouldRotateToOrientation(plat::InterfaceOrientation orientation) const;
    void dialogSuccessHandleFrictionlessResponses(const plat::URL& url);
    std::shared_ptr<FBDialog> self();

    std::weak_ptr<FBDialogDelegate> m_delegate;
    plat::Dictionary m_params;
    std::string m_serverURL;
    std::optional<plat::URL> m_loadingURL;
    std::shared_ptr<plat::WebView> m_webView;
    std::shared_ptr<WebDelegate> m_webDelegate;
    std::shared_ptr<plat::ActivityIndicatorView> m_spinner;
    std::shared_ptr<plat::Button> m_closeButton;
    std::shared_ptr<plat::View> m_modalBackgroundView;
    plat::InterfaceOrientation m_orientation { plat::InterfaceOrientation::Portrait };
    bool m_showingKeyboard { false };
    bool m_isViewInvisible { false };
    // Set once the dialog has ended: late events of the web view change nothing.
    bool m_ended { false };
    std::shared_ptr<FBFrictionlessRequestSettings> m_frictionlessSettings;
    std::shared_ptr<plat::Timer> m_pendingShow;
    std::vector<plat::NotificationCenter::Token> m_observers;
};
