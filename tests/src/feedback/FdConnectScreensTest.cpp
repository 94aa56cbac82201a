// The connecting screen's roads, the welcome screen, and the screen base
// they stand on, driven through the UI stand-in against the loopback service.

#include "tests/src/feedback/FdScreensTestSupport.hpp"

#include "platform/ui/HTMLDocument.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/WebView.hpp"
#include "src/feedback/FdStreamPoller.hpp"
#include "src/feedback/ui/FdFooterView.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"

namespace {

using namespace fdscreens;

// Builds a token from the two OAuth fields and persists it, so the next opening finds a stored
// token and takes the returning-visitor road.
std::shared_ptr<FdToken> storedToken(const char* key, const char* secret)
{
    plat::Dictionary fields { { "oauth_token", plat::Value(key) }, { "oauth_token_secret", plat::Value(secret) } };
    auto token = std::make_shared<FdToken>(plat::Value(fields));
    token->persist();
    return token;
}

}

TEST(FdConnectScreens, NewVisitorRoadsSignInAsConfiguredAndShowTheWelcomeScreen)
{
    // requests lists the expected log lines of one visit as "METHOD path -> status"; userMade says
    // whether a user and a stored token should exist afterwards.
    struct Case {
        const char* name;
        std::shared_ptr<FdConfig> config;
        std::vector<std::string> requests;
        bool userMade;
    };
    // Anonymous visits only ask for a request token and the client configuration; the sso and
    // email configurations add a find_or_create POST between the two.
    const Case cases[] = {
        { "anonymous", Client::anonymous(),
            { "GET /api/v1/oauth/request_token.json -> 200", "GET /api/v1/client.json -> 200" }, false },
        { "sso", FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret, "sso-token-1"),
            { "GET /api/v1/oauth/request_token.json -> 200", "POST /api/v1/users/find_or_create.json -> 200", "GET /api/v1/client.json -> 200" },
            true },
        { "email", FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret, "ann@example.com", "Ann", "g-7"),
            { "GET /api/v1/oauth/request_token.json -> 200", "POST /api/v1/users/find_or_create.json -> 200", "GET /api/v1/client.json -> 200" },
            true },
    };
    // One Client serves every case, so each visit compares only the log entries added after the
    // size saved in logged.
    Client client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each visit starts from nothing: no session state, no stored token.
        FdSession& session = FdSession::currentSession();
        // Config, user and token are cleared both in memory and in storage; otherwise a later case
        // would take the returning-visitor road.
        session.setClientConfig(nullptr);
        session.setUser(nullptr);
        session.setCurrentToken(nullptr);
        FdToken::remove();
        const std::size_t logged = client.service.requestLog().size();
        Ideawell::presentIdeawellInterfaceForParentViewController(*client.host, c.config);
        ASSERT_TRUE(client.navigation());
        EXPECT_TRUE(std::dynamic_pointer_cast<FdRootViewController>(client.navigation()->viewControllers().front()));
        EXPECT_TRUE(client.navigation()->isNavigationBarHidden());
        // Waits for the welcome screen, then drain lets any replies still outstanding finish
        // before the log is read.
        ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
        client.drain();
        // Two screens deep: the connecting root screen with the welcome screen pushed on it.
        EXPECT_EQ(client.depth(), 2u);
        EXPECT_FALSE(client.navigation()->isNavigationBarHidden());
        auto paths = client.requestPaths();
        EXPECT_EQ(std::vector<std::string>(paths.begin() + logged, paths.end()), c.requests);
        EXPECT_TRUE(client.service.refusals().empty());
        // A stored token exists exactly when a user was created, and never for the anonymous
        // visit.
        EXPECT_EQ(FdToken::exists(), c.userMade);
        EXPECT_EQ(session.user() != nullptr, c.userMade);
        EXPECT_FALSE(client.alert());
        // The welcome screen hides its back button and shows the service's forum.
        auto welcome = client.top<FdWelcomeViewController>();
        EXPECT_TRUE(welcome->navigationItem()->hidesBackButton());
        EXPECT_EQ(welcome->navigationItem()->title(), "Feedback");
        ASSERT_TRUE(welcome->forum());
        EXPECT_EQ(welcome->forum()->forumId(), Service::kForumId);
        welcome->dismissIdeawell();
        client.settle();
        EXPECT_FALSE(client.host->presentedViewController());
        // The counter is reset so the next case again expects exactly one dismissal.
        EXPECT_EQ(client.delegate.dismissals, 1);
        client.delegate.dismissals = 0;
    }
}

TEST(FdConnectScreens, ReturningVisitorAsksConfigurationAndUserTogetherAndGoesOnOnce)
{
    // A token the service accepts, so opening skips the request-token step.
    storedToken(Service::kAccessToken, Service::kAccessSecret);
    Client client;
    client.open();
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    auto paths = client.requestPaths();
    ASSERT_GE(paths.size(), 2u);
    // Both went out before either answered; no request token was asked for.
    std::vector<std::string> firstTwo(paths.begin(), paths.begin() + 2);
    // Sorted because the two replies may come back in either order.
    std::sort(firstTwo.begin(), firstTwo.end());
    EXPECT_EQ(firstTwo, (std::vector<std::string> { "GET /api/v1/client.json -> 200", "GET /api/v1/users/current.json -> 200" }));
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("request_token") != std::string::npos; }), 0);
    // The configuration and the user's ideas both try to go on: one push.
    EXPECT_EQ(client.depth(), 2u);
    ASSERT_TRUE(FdSession::currentSession().user());
    EXPECT_FALSE(client.alert());

    // A second opening in the same process goes straight to the welcome screen.
    client.top<FdWelcomeViewController>()->dismissIdeawell();
    client.settle();
    // The log size before the second opening; it must stay the same, since reusing the session
    // sends no request.
    const std::size_t before = client.service.requestLog().size();
    client.open();
    EXPECT_TRUE(client.top<FdWelcomeViewController>());
    // Depth 1: on the second opening the welcome screen sits directly at the root, with no
    // connecting screen below it.
    EXPECT_EQ(client.depth(), 1u);
    client.drain();
    EXPECT_EQ(client.service.requestLog().size(), before);
}

// A returning visitor's two first replies come in either order; the user's
// ideas are asked for in the configured forum either way.
static void returningVisitorWithLateReply(const char* latePath)
{
    storedToken(Service::kAccessToken, Service::kAccessSecret);
    Client client;
    // The late path is held back by 1 on both the plain and the secure server, whichever of the
    // two the client uses.
    client.service.plain.delayRoute(latePath, 1);
    client.service.secure.delayRoute(latePath, 1);
    client.open();
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    auto paths = client.requestPaths();
    // Whatever order the replies come in, the user's ideas are fetched exactly once, for forum 12
    // and user 8, and nothing answers 404.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /api/v1/forums/12/users/8/suggestions.json -> 200"), 1) << ::testing::PrintToString(paths);
    EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [](const std::string& p) { return p.ends_with("-> 404"); }));
    EXPECT_EQ(client.depth(), 2u);
    EXPECT_FALSE(client.alert());
}

TEST(FdConnectScreens, ReturningVisitorWhoseConfigurationComesLastSeesNoError) { returningVisitorWithLateReply("/api/v1/client.json"); }

TEST(FdConnectScreens, ReturningVisitorWhoseUserComesLastSeesNoError) { returningVisitorWithLateReply("/api/v1/users/current.json"); }

TEST(FdConnectScreens, RejectedStoredTokenIsDroppedOnceAndTheVisitorStartsAgain)
{
    // A stored token the service no longer knows: both first requests get 401.
    storedToken("revoked-token", "revoked secret");
    Client client;
    client.open();
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    auto paths = client.requestPaths();
    // Both first requests come back 401, yet exactly one new request token is asked for: the token
    // is dropped once and the visit restarts as a new visitor.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.ends_with("-> 401"); }), 2);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("request_token") != std::string::npos; }), 1);
    EXPECT_FALSE(FdToken::exists());
    // The second 401 answered a request signed with the dropped token: no
    // alert, and the client stays open.
    EXPECT_FALSE(client.alert());
    EXPECT_EQ(client.delegate.dismissals, 0);
    EXPECT_TRUE(client.navigation());
}

TEST(FdConnectScreens, RejectedApplicationSaysItIsNotConfiguredAndCloses)
{
    Client client;
    // A consumer key the service rejects leads to an alert over the connecting screen; pressing
    // its only button closes the whole interface.
    client.open(FdConfig::configWithSite(Service::kSite, "wrong-key", Service::kConsumerSecret));
    ASSERT_TRUE(client.waitFor([&] { return client.alert() != nullptr; }));
    auto alert = client.alert();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "This application didn't configure Ideawell properly");
    EXPECT_TRUE(client.top<FdRootViewController>());
    alert->pressButtonAtIndex(0);
    client.settle();
    EXPECT_FALSE(client.host->presentedViewController());
    EXPECT_EQ(client.delegate.dismissals, 1);
}

TEST(FdConnectScreens, WithoutNetworkTheConnectingScreenShowsItsPictureAndAsksNothing)
{
    Client client;
    // Offline from the start: no request may be made and the picture view covers the connecting
    // screen's whole frame.
    client.network->online = false;
    client.open();
    client.drain();
    auto connecting = client.top<FdRootViewController>();
    ASSERT_TRUE(connecting);
    ASSERT_TRUE(connecting->noConnectionView());
    EXPECT_EQ(connecting->noConnectionView()->frame(), connecting->view()->frame());
    EXPECT_FALSE(connecting->noConnectionView()->image().isEmpty());
    // The bar is back so that Close is there.
    EXPECT_FALSE(client.navigation()->isNavigationBarHidden());
    ASSERT_TRUE(connecting->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(connecting->navigationItem()->rightBarButtonItem()->title(), "Close");
    // An empty request log shows that reachability is checked before any request is sent.
    EXPECT_TRUE(client.service.requestLog().empty());
    client.screenshot("feedback-no-network.png");
    // Close is the only way out here, and it dismisses exactly once.
    connecting->navigationItem()->rightBarButtonItem()->press();
    client.settle();
    EXPECT_FALSE(client.host->presentedViewController());
    EXPECT_EQ(client.delegate.dismissals, 1);
}

TEST(FdConnectScreens, WelcomeSectionsFollowTicketsAndFeedback)
{
    struct Case {
        bool tickets;
        bool feedback;
        std::vector<std::string> titles;
        std::vector<std::vector<std::string>> rows;
    };
    // Section titles and row texts for each tickets/feedback combination; with both off there is
    // one Feedback section with no rows.
    const Case cases[] = {
        { false, false, { "Feedback" }, { {} } },
        { true, false, { "Support", "FAQs" }, { { "Contact support" }, { "How do I share clip 31?" } } },
        { false, true, { "Feedback", "Hot Ideas" }, { { "Give feedback" }, { "Idea 1", "Idea 2" } } },
        { true, true, { "Feedback & Support", "FAQs", "Hot Ideas" },
            { { "Give feedback", "Contact support" }, { "How do I share clip 31?" }, { "Idea 1", "Idea 2" } } },
    };
    // Fixed screen bounds so the table layout is the same for every case.
    plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tickets) + std::to_string(c.feedback));
        // The client configuration is built from the flags, with one article (31) and two ideas (1
        // and 2) as top content.
        FdSession::currentSession().setClientConfig(clientConfig(std::string(R"({"tickets_enabled":)") + (c.tickets ? "true" : "false")
            + R"(,"feedback_enabled":)" + (c.feedback ? "true" : "false") + R"(,"forum":)" + Service::forumJson()
            + R"(,"subdomain":{"id":77,"default_sort":"hot"},"top_articles":[)" + Service::articleJson(31) + R"(],"top_suggestions":[)"
            + Service::ideaJson(1) + "," + Service::ideaJson(2) + "]}"));
        auto welcome = std::make_shared<FdWelcomeViewController>();
        auto navigation = std::make_shared<plat::NavigationController>(welcome);
        // Asking for the navigation view loads the welcome screen's views before viewWillAppear
        // fills the table.
        navigation->view();
        welcome->viewWillAppear(false);
        auto& table = *welcome->tableView();
        ASSERT_EQ(welcome->numberOfSectionsInTableView(table), int(c.titles.size()));
        for (int section = 0; section < int(c.titles.size()); ++section) {
            EXPECT_EQ(welcome->titleForHeaderInSection(table, section), c.titles[section]);
            ASSERT_EQ(welcome->numberOfRowsInSection(table, section), int(c.rows[section].size()));
            for (int row = 0; row < int(c.rows[section].size()); ++row) {
                auto cell = welcome->cellForRowAtIndexPath(table, plat::IndexPath::forRow(row, section));
                EXPECT_EQ(cell->textLabel()->text(), c.rows[section][row]);
                EXPECT_EQ(cell->accessoryType(), plat::TableViewCell::AccessoryType::DisclosureIndicator);
            }
        }
    }
}

TEST(FdConnectScreens, WelcomeRowsOpenTheirScreensAndTrackArticlesAndIdeas)
{
    Client client;
    client.open();
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    auto welcome = client.top<FdWelcomeViewController>();
    auto& table = *welcome->tableView();
    FdSession& session = FdSession::currentSession();

    // With the Client's default configuration, section 1 holds the top article, 31.
    welcome->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 1));
    client.settle();
    auto article = client.top<FdArticleViewController>();
    ASSERT_TRUE(article);
    EXPECT_EQ(article->article()->articleId(), 31);
    // The article page gets no right bar button.
    EXPECT_FALSE(article->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(client.waitFor([&] { return !article->webView()->isLoading(); }));
    auto headings = article->webView()->document().root().descendantsNamed("h3");
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings.front()->textContent(), "How do I share clip 31?");
    // One link element: the page's stylesheet.
    ASSERT_EQ(article->webView()->document().root().descendantsNamed("link").size(), 1u);
    client.screenshot("feedback-article.png");
    // Opening the article records an interaction whose id is the article's.
    ASSERT_FALSE(session.interactionDetails().empty());
    EXPECT_EQ(session.interactionDetails().back()["kind"].stringValue(), "cf");
    EXPECT_EQ(session.interactionDetails().back()["id"].integerValue(), 31);
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // Section 2 holds the top ideas; row 0 opens idea 1 and records an interaction of a different
    // kind than the article did.
    welcome->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 2));
    client.settle();
    auto details = client.top<FdSuggestionDetailsViewController>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->suggestion()->suggestionId(), 1);
    EXPECT_EQ(session.interactionDetails().back()["kind"].stringValue(), "ci");
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // Section 0, row 0 opens the idea list of the configured forum.
    welcome->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 0));
    client.settle();
    auto list = client.top<FdSuggestionListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->forum()->forumId(), Service::kForumId);
    // The footer's info button opens the About page.
    client.navigation()->popViewControllerAnimated(false);
    client.settle();
    // The table footer is an FdFooterView whose info button pushes the About screen.
    auto footer = std::dynamic_pointer_cast<FdFooterView>(table.tableFooterView());
    ASSERT_TRUE(footer);
    footer->infoButtonTapped();
    client.settle();
    auto info = client.top<FdInfoViewController>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->navigationItem()->title(), "About Ideawell");
    info->openGithub();
    EXPECT_EQ(plat::Application::sharedApplication().openedURLs().back(), FdInfoViewController::kDownloadAddress);
}

TEST(FdConnectScreens, ArticlePageEscapesTheQuestionAndKeepsTheAnswerHTML)
{
    struct Case {
        const char* article;
        const char* body;
    };
    // The question is HTML-escaped (<, >, & and double quotes) while answer_html goes in verbatim;
    // an empty answer leaves only the heading.
    const Case cases[] = {
        { R"({"id":1,"question":"Why <b> & \"quotes\"?","answer_html":"<p>Tap <em>SHARE</em>.</p>"})",
            "<h3>Why &lt;b&gt; &amp; &quot;quotes&quot;?</h3><p>Tap <em>SHARE</em>.</p>" },
        { R"({"id":2,"question":"Empty answer","answer_html":""})", "<h3>Empty answer</h3>" },
    };
    for (const Case& c : cases) {
        FdArticle article(JSONValue(c.article).value());
        EXPECT_EQ(FdArticleViewController::pageHTML(article),
            std::string(R"(<html><head><link rel="stylesheet" type="text/css" href="http://cdn.ideawell.com/stylesheets/vendor/typeset.css"/></head>)")
                + R"(<body class="typeset" style="font-family: sans-serif; margin: 1em">)" + c.body + "</body></html>");
    }
}

TEST(FdScreenBase, ErrorWordingFollowsTheFieldsAndTheLastFieldWins)
{
    struct Case {
        plat::Dictionary userInfo;
        const char* text;
    };
    // Message and type alone give the generic text. email and display_name get fixed labels, title
    // is shown as its bare value, and any other key is shown with its words capitalised and
    // underscores turned to spaces. When several fields are set, the entry written last decides.
    // The match is case-sensitive, so DISPLAY_NAME is not the display_name rule.
    const Case cases[] = {
        { { { "message", plat::Value("bad") }, { "type", plat::Value("record_invalid") } }, "Sorry, there was an error in the application." },
        { { { "email", plat::Value("is taken") } }, "Email is taken" },
        { { { "display_name", plat::Value("is too short") } }, "User name is too short" },
        { { { "title", plat::Value("Title missing") } }, "Title missing" },
        { { { "email_address", plat::Value("is wrong") } }, "Email Address is wrong" },
        { { { "email", plat::Value("is taken") }, { "message", plat::Value("x") }, { "title", plat::Value("Last wins") } }, "Last wins" },
        { { { "title", plat::Value("First") }, { "DISPLAY_NAME", plat::Value("shouts") } }, "Display Name shouts" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FdBaseViewController::errorText(plat::Error("ideawell", 422, c.userInfo)), c.text);
}

TEST(FdScreenBase, FailuresBecomeOneAlertAndOfflineEverythingReadsAsTheNetwork)
{
    Client client;
    auto screen = std::make_shared<FdBaseViewController>();
    const char* network = "There appears to be a problem with your network connection, please check your connectivity and try again.";
    // A connection failure reads as the network message.
    screen->didReceiveError(plat::Error("NSURLErrorDomain", -1004));
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->title(), "Error");
    EXPECT_EQ(client.alert()->message(), network);
    client.alert()->pressButtonAtIndex(0);
    client.settle();
    // Each alert is dismissed before the next error so client.alert() shows the newest one.
    screen->didReceiveError(plat::Error("ideawell", 422, { { "email", plat::Value("is taken") } }));
    EXPECT_EQ(client.alert()->message(), "Email is taken");
    client.alert()->pressButtonAtIndex(0);
    client.settle();
    // Once offline, even a field error reads as the network message.
    client.network->online = false;
    screen->didReceiveError(plat::Error("ideawell", 422, { { "email", plat::Value("is taken") } }));
    EXPECT_EQ(client.alert()->message(), network);
    client.alert()->pressButtonAtIndex(0);
    client.settle();

    // The indicator keeps its first text; the failure path hides it.
    screen->showActivityIndicatorWithText("Loading");
    screen->showActivityIndicatorWithText("Saving");
    EXPECT_EQ(screen->activityIndicator()->text(), "Loading");
    EXPECT_TRUE(screen->activityIndicator()->superview());
    screen->didReceiveError(plat::Error("ideawell", 500));
    EXPECT_FALSE(screen->activityIndicator()->superview());
}

TEST(FdScreenBase, VoteLabelSaysWhatTheUserCanDo)
{
    struct Case {
        bool signedIn;
        int remaining;
        const char* text;
        bool alertColour;
    };
    // Signed out, the sign-in text shows in the alert colour whatever the count; zero votes also
    // uses the alert colour; 1 takes the singular, 2 the plural, both in the link colour.
    const Case cases[] = {
        { false, 3, "You will need to sign in to vote.", true },
        { true, 0, "Sorry, you have no more votes remaining in this forum.", true },
        { true, 1, "You have 1 vote remaining in this forum", false },
        { true, 2, "You have 2 votes remaining in this forum", false },
    };
    auto screen = std::make_shared<FdBaseViewController>();
    auto sheet = FdStyleSheet::styleSheet();
    for (const Case& c : cases) {
        FdSession::currentSession().setUser(c.signedIn ? std::make_shared<FdUser>(JSONValue(R"({"id":8})").value()) : nullptr);
        plat::Label label;
        screen->setVoteLabelTextAndColorForVotesRemaining(c.remaining, label);
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.textColor(), c.alertColour ? sheet->alertTextColor() : sheet->linkTextColor());
    }
    // The user is cleared so later tests start signed out.
    FdSession::currentSession().setUser(nullptr);
}

TEST(FdScreenBase, CellsAreSetUpOnceAndMadeReadyEachTimeAndTheKeyboardInsetsTheTable)
{
    Client client;
    auto screen = std::make_shared<FdBaseViewController>();
    int inits = 0;
    int customizes = 0;
    // The first hook runs once when a cell is created; the second runs every time a cell is handed
    // out, new or reused.
    screen->registerCellKind(
        "Row", [&](plat::TableViewCell&, const plat::IndexPath&) { ++inits; },
        [&](plat::TableViewCell& cell, const plat::IndexPath& indexPath) {
            ++customizes;
            cell.textLabel()->setText("row " + std::to_string(indexPath.row));
        });
    auto table = std::make_shared<plat::TableView>(plat::Rect { 0, 0, 320, 400 }, plat::TableView::Style::Plain);
    auto first = screen->createCellForIdentifier("Row", *table, plat::IndexPath::forRow(0, 0), plat::TableViewCell::Style::Default, false);
    // With the last argument false the cell gets no selection style; both hooks ran once for this
    // first cell.
    EXPECT_EQ(first->selectionStyle(), plat::TableViewCell::SelectionStyle::None);
    EXPECT_EQ(first->reuseIdentifier(), "Row");
    // A kind without hooks still gives a cell.
    EXPECT_TRUE(screen->createCellForIdentifier("Other", *table, plat::IndexPath::forRow(1, 0), plat::TableViewCell::Style::Default, true));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(customizes, 1);

    // Through a table that reuses its cells.
    struct Source : plat::TableViewDataSource {
        FdBaseViewController* screen;
        int numberOfRowsInSection(plat::TableView&, int) override { return 40; }
        std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath) override
        {
            return screen->createCellForIdentifier("Row", table, indexPath, plat::TableViewCell::Style::Default, true);
        }
    };
    auto source = std::make_shared<Source>();
    // A raw pointer is enough, since screen outlives the table and its source within this test.
    source->screen = screen.get();
    table->setDataSource(source);
    table->layoutIfNeeded();
    const int madeForFirstScreen = inits;
    table->setContentOffset({ 0, 44 * 20 }, false);
    table->layoutIfNeeded();
    EXPECT_GT(customizes, madeForFirstScreen + 5);
    EXPECT_LE(inits, madeForFirstScreen + 2);
    EXPECT_EQ(table->cellForRowAtIndexPath(plat::IndexPath::forRow(25, 0))->textLabel()->text(), "row 25");

    // The screen needs a view inside the window and must have appeared before it listens for the
    // keyboard.
    screen->setView(std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 480 }));
    client.window->addSubview(screen->view());
    screen->setTableView(table);
    screen->viewDidAppear(false);
    // The keyboard's begin frame is 216.7 high; keyboardHeight truncates it to 216, and both
    // bottom insets take that value until the hide notification sets them back to 0.
    plat::Dictionary info { { plat::Keyboard::kFrameBeginUserInfoKey, plat::Value(std::string("{{0, 264}, {320, 216.7}}")) } };
    plat::NotificationCenter::defaultCenter().post(plat::Keyboard::kDidShowNotification, nullptr, plat::Value(info));
    EXPECT_EQ(screen->keyboardHeight(), 216);
    EXPECT_EQ(table->contentInset().bottom, 216);
    EXPECT_EQ(table->scrollIndicatorInsets().bottom, 216);
    plat::NotificationCenter::defaultCenter().post(plat::Keyboard::kDidHideNotification, nullptr, plat::Value(info));
    EXPECT_EQ(table->contentInset().bottom, 0);
    // Gone from the screen, it hears the keyboard no more.
    screen->viewDidDisappear(false);
    plat::NotificationCenter::defaultCenter().post(plat::Keyboard::kDidShowNotification, nullptr, plat::Value(info));
    EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST(FdScreenBase, ContentFrameAndTheRotationLock)
{
    plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
    // Fixes the orientation while the status bar is portrait, which the autorotation checks below
    // rely on.
    FdClientConfig::setOrientation();
    auto screen = std::make_shared<FdBaseViewController>();
    const plat::Rect application = plat::Screen::mainScreen().applicationFrame();
    // Outside a navigation controller the content frame is the application frame's size at origin
    // 0.
    EXPECT_EQ(screen->contentFrame(), (plat::Rect { 0, 0, application.width(), application.height() }));
    auto navigation = std::make_shared<plat::NavigationController>(screen);
    navigation->view();
    const plat::Rect bar = navigation->navigationBar()->frame();
    // Inside one it starts below the navigation bar and is shorter by the bar's height;
    // contentFrameWithNavBar(false) ignores the bar.
    EXPECT_EQ(screen->contentFrame(), (plat::Rect { 0, bar.maxY(), application.width(), application.height() - bar.height() }));
    EXPECT_EQ(screen->contentFrameWithNavBar(false), (plat::Rect { 0, 0, application.width(), application.height() }));
    // Only portrait may autorotate; landscape is refused.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));
}
