#pragma once

// The client's first screens: the connecting screen that signs the visitor
// in and fetches the client configuration, the welcome screen, the About
// page and a knowledge-base article.

#include "platform/ui/AlertViewDelegate.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "src/feedback/FdArticle.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdToken.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/screens/FdBaseViewController.hpp"

namespace plat {
class ImageView;
class WebView;
}

class FdRootViewController : public FdBaseViewController, public plat::AlertViewDelegate {
public:
    // "welcome", "suggestions" or "new_ticket": what follows the connection.
    explicit FdRootViewController(std::string viewToLoad = "welcome");
    std::string className() const override { return "FdRootViewController"; }

    void didReceiveError(const plat::Error& error) override;
    void alertViewDidDismissWithButtonIndex(plat::AlertView&, int) override;
    // Goes on once the session has what the next screen needs.
    void pushNextView();

    void didRetrieveRequestToken(const std::shared_ptr<FdToken>& token);
    void didCreateUser(const std::shared_ptr<FdUser>& user);
    void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>& config);
    void didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user);
    void didRetrieveUserSuggestions(const FdSuggestions& suggestions);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::string& viewToLoad() const { return m_viewToLoad; }
    void setViewToLoad(std::string viewToLoad) { m_viewToLoad = std::move(viewToLoad); }
    // The picture shown when there is no network.
    const std::shared_ptr<plat::ImageView>& noConnectionView() const { return m_noConnectionView; }

    class Relay;

private:
    std::shared_ptr<Relay> relay();
    // A failure as the relay hands it on, with the token generation the
    // request was sent in.
    void didReceiveError(const plat::Error& error, int tokenGeneration);
    void requestToken();
    void requestClientConfig();
    // Asks for the user's ideas in the configured forum; false when the
    // configuration names none.
    bool requestUserSuggestions(const FdUser& user);

    std::string m_viewToLoad;
    std::shared_ptr<plat::ImageView> m_noConnectionView;
    // Raised each time a rejected stored token is dropped.
    int m_tokenGeneration { 0 };
    // The user came before the configuration: their ideas are asked for once
    // it names the forum.
    bool m_userSuggestionsWaitForConfig { false };
    friend class Relay;
};

class FdWelcomeViewController : public FdBaseViewController, public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    FdWelcomeViewController();
    std::string className() const override { return "FdWelcomeViewController"; }
    std::string backButtonTitle() const override;

    int numberOfSectionsInTableView(plat::TableView&) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<std::string> titleForHeaderInSection(plat::TableView&, int section) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<FdForum>& forum() const { return m_forum; }

private:
    std::shared_ptr<FdClientConfig> clientConfig() const;
    std::shared_ptr<FdForum> m_forum;
    std::shared_ptr<class FdFooterView> m_footer;
};

class FdInfoViewController : public FdBaseViewController, public plat::TableViewDataSource {
public:
    // Where the library can be downloaded.
    static constexpr const char* kDownloadAddress = "https://github.com/lenscrest/ideawell-sdk";
    std::string className() const override { return "FdInfoViewController"; }
    void openGithub();

    int numberOfSectionsInTableView(plat::TableView&) override { return 1; }
    int numberOfRowsInSection(plat::TableView&, int) override { return 1; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<std::string> titleForHeaderInSection(plat::TableView&, int) override { return std::string("Ideawell iOS SDK"); }

    void loadView() override;
};

class FdArticleViewController : public FdBaseViewController {
public:
    // The style sheet article pages link to.
    static constexpr const char* kArticleStylesheetAddress = "http://cdn.ideawell.com/stylesheets/vendor/typeset.css";
    explicit FdArticleViewController(std::shared_ptr<FdArticle> article);
    std::string className() const override { return "FdArticleViewController"; }
    std::string backButtonTitle() const override { return "Back"; }
    // The page shown: the question as a heading (escaped), the answer's HTML as it is.
    static std::string pageHTML(const FdArticle& article);

    void loadView() override;

    const std::shared_ptr<FdArticle>& article() const { return m_article; }
    const std::shared_ptr<plat::WebView>& webView() const { return m_webView; }

private:
    std::shared_ptr<FdArticle> m_article;
    std::shared_ptr<plat::WebView> m_webView;
};
