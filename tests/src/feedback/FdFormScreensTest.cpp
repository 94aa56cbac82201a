// The sign-in screen, the new idea form with its category picker and the
// contact form with its instant answers and value picker, through the UI
// stand-in against the loopback service.

#include "tests/src/feedback/FdScreensTestSupport.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/screens/FdFormScreens.hpp"

namespace {

using namespace fdscreens;
using Cell = plat::TableViewCell;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Nothing of an earlier test's session stays: no configuration, user or token.
void freshSession()
{
    FdSession& session = FdSession::currentSession();
    session.setClientConfig(nullptr);
    session.setUser(nullptr);
    session.setCurrentToken(nullptr);
    session.userCache().clear();
    FdToken::remove();
}

// The real road to the welcome screen: a request token and the service's
// own configuration (forum 12, custom fields Device and Notes).
void openOnWelcome(Client& client)
{
    freshSession();
    client.open();
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
}

template <typename Screen>
std::shared_ptr<Screen> push(Client& client, std::shared_ptr<Screen> screen)
{
    client.navigation()->pushViewController(screen, false);
    client.settle();
    return screen;
}

void type(plat::TextField& field, const std::string& text)
{
    if (!field.isFirstResponder())
        field.becomeFirstResponder();
    field.setText("");
    plat::Keyboard::sharedInstance().typeText(text);
}

// Typed, then left: the field's end of editing runs.
void enter(Client& client, plat::TextField& field, const std::string& text)
{
    type(field, text);
    field.resignFirstResponder();
    client.drain();
}

std::vector<lctest::FeedbackTestService::FormRequest> sentTo(const Client& client, const std::string& path)
{
    std::vector<lctest::FeedbackTestService::FormRequest> found;
    for (const auto& form : client.service.forms()) {
        if (form.path == path)
            found.push_back(form);
    }
    return found;
}

// The query of the last logged request to `path`, as sent, decoded.
Parameters lastQuery(const Client& client, const std::string& path)
{
    Parameters found;
    for (const std::string& line : client.service.requestLog()) {
        auto at = line.find(path + "?");
        if (at == std::string::npos)
            continue;
        const std::string query = line.substr(at + path.size() + 1, line.find(' ', at) - at - path.size() - 1);
        const plat::Dictionary form = plat::formQueryDictionary(query);
        found.clear();
        for (const std::string& name : form.keys())
            found.emplace_back(name, form.get(name).stringValue().value_or(""));
    }
    return found;
}

std::size_t requestTokenCount(const Client& client)
{
    std::size_t count = 0;
    for (const std::string& path : client.requestPaths())
        count += path.find("/oauth/request_token.json") != std::string::npos;
    return count;
}

// The rows the table shows, by kind ("-" for one scrolled out of sight).
std::vector<std::string> rowKinds(FdBaseViewController& screen)
{
    auto& table = *screen.tableView();
    table.layoutIfNeeded();
    std::vector<std::string> kinds;
    for (int section = 0; section < table.numberOfSections(); ++section) {
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
            auto cell = table.cellForRowAtIndexPath(plat::IndexPath::forRow(row, section));
            kinds.push_back(cell ? cell->reuseIdentifier().value_or("") : "-");
        }
    }
    return kinds;
}

std::shared_ptr<FdUser> signIn(const std::string& json)
{
    auto user = std::make_shared<FdUser>(JSONValue(json).value());
    user->didLoadSuggestions(FdSuggestions {});
    FdSession::currentSession().setUser(user);
    return user;
}

std::shared_ptr<FdTopic> topic() { return FdSession::currentSession().clientConfig()->forum()->currentTopic(); }

// The tracked events with details from `from` on, as "code" or "code count".
std::vector<std::string> trackedSince(std::size_t from)
{
    const auto& details = FdSession::currentSession().interactionDetails();
    std::vector<std::string> codes;
    for (std::size_t at = from; at < details.size(); ++at) {
        std::string code = details[at]["kind"].stringValue().value_or("?");
        if (details[at]["count"].isInteger())
            code += " " + std::to_string(details[at]["count"].integerValue());
        codes.push_back(code);
    }
    return codes;
}

std::size_t trackedCount() { return FdSession::currentSession().interactionDetails().size(); }

std::shared_ptr<plat::Button> findButton(plat::View& view, const std::string& title)
{
    if (auto* button = dynamic_cast<plat::Button*>(&view); button && button->titleForState(plat::Control::Normal) == title)
        return std::static_pointer_cast<plat::Button>(button->shared_from_this());
    for (const auto& child : view.subviews()) {
        if (auto found = findButton(*child, title))
            return found;
    }
    return nullptr;
}

void tap(plat::Button& button) { button.sendActionsForControlEvents(plat::Control::TouchUpInside); }

}

TEST(FdSignIn, LooksUpTheAddressOnceAndShowsPasswordOrCreateAccount)
{
    Client client;
    openOnWelcome(client);
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>());
    EXPECT_EQ(signInScreen->navigationItem()->title(), "Sign In");
    EXPECT_EQ(rowKinds(*signInScreen), (std::vector<std::string> { "Email", "Name" }));
    ASSERT_TRUE(signInScreen->emailField()->isFirstResponder());

    struct Case {
        std::string email;
        int userType;
        std::vector<std::string> rows;
        std::string header;
    };
    const Case cases[] = {
        { "newcomer@example.com", FdSignInViewController::NoAccount, { "Email", "Name", "Create" },
            "Looks like it's your first time here, welcome to Ideawell!" },
        { Service::kEmail, FdSignInViewController::AccountKnown, { "Email", "Password" },
            "Welcome back! We found your profile, but we need you to sign in to verify you are... you." },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.email);
        const auto lookups = sentTo(client, "/api/v1/users/discover.json").size();
        enter(client, *signInScreen->emailField(), each.email);
        ASSERT_EQ(sentTo(client, "/api/v1/users/discover.json").size(), lookups + 1);
        EXPECT_EQ(sentTo(client, "/api/v1/users/discover.json").back().parameters, (Parameters { { "email", each.email } }));
        EXPECT_EQ(signInScreen->userType(), each.userType);
        EXPECT_EQ(rowKinds(*signInScreen), each.rows);
        EXPECT_EQ(signInScreen->headerTextForSection(1), each.header);
        EXPECT_FALSE(client.alert());
    }
    // The header is measured as the table shows it.
    auto& table = *signInScreen->tableView();
    const std::string welcomeBack = signInScreen->headerTextForSection(1);
    EXPECT_EQ(signInScreen->heightForHeaderInSection(table, 1),
        plat::sizeWithFontForWidth(welcomeBack, plat::Font::systemFont(14), 280, plat::LineBreakMode::WordWrap).height + 40);
    // Leaving the field with the same address asks nothing again.
    const auto lookups = sentTo(client, "/api/v1/users/discover.json").size();
    enter(client, *signInScreen->emailField(), Service::kEmail);
    EXPECT_EQ(sentTo(client, "/api/v1/users/discover.json").size(), lookups);
    // The password row asked for the keyboard; an empty password sends nothing.
    ASSERT_TRUE(signInScreen->passwordField());
    EXPECT_TRUE(signInScreen->passwordField()->isSecureTextEntry());
    enter(client, *signInScreen->passwordField(), "");
    EXPECT_TRUE(lastQuery(client, "/api/v1/oauth/authorize.json").empty());
    // Forgot password: the site mails the address.
    auto forgot = findButton(*table.tableFooterView(), "Forgot your password?");
    ASSERT_TRUE(forgot);
    tap(*forgot);
    client.drain();
    EXPECT_EQ(sentTo(client, "/api/v1/users/forgot_password.json").back().parameters, (Parameters { { "user[email]", Service::kEmail } }));
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "We've sent an email telling you how to login and change your password.");
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

TEST(FdSignIn, BadPasswordAlertsAndASignInMarksTheScreenBelowWithoutLoggingThePassword)
{
    Client client;
    openOnWelcome(client);
    auto welcome = client.top<FdWelcomeViewController>();
    auto known = std::make_shared<FdUser>(JSONValue(R"({"id":8,"name":"Found","email":"someone@example.com"})").value());
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>(known));
    EXPECT_EQ(rowKinds(*signInScreen), (std::vector<std::string> { "Email", "Password" }));
    EXPECT_EQ(signInScreen->emailField()->text(), Service::kEmail);

    enter(client, *signInScreen->passwordField(), "wrong");
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "There was a problem logging you in, please check your password and try again.");
    EXPECT_EQ(client.top<FdSignInViewController>(), signInScreen);
    EXPECT_FALSE(FdToken::exists());
    client.alert()->dismissWithClickedButtonIndex(0, false);

    plat::LogCapture log;
    enter(client, *signInScreen->passwordField(), Service::kPassword);
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() == welcome; }));
    client.drain();
    EXPECT_EQ(lastQuery(client, "/api/v1/oauth/authorize.json"),
        (Parameters { { "password", Service::kPassword }, { "email", Service::kEmail }, { "request_token", Service::kRequestToken } }));
    EXPECT_TRUE(FdToken::exists());
    EXPECT_EQ(FdSession::currentSession().currentToken()->oauthToken()->key, Service::kAccessToken);
    auto user = std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), 8);
    // The user's ideas were loaded on the way.
    EXPECT_FALSE(user->suggestionsNeedReload());
    EXPECT_TRUE(welcome->needsReload());
    EXPECT_TRUE(log.contains("Found user"));
    EXPECT_FALSE(log.contains(Service::kPassword));
    EXPECT_FALSE(log.contains("p%40ss"));
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

TEST(FdSignIn, CreatingAnAccountNeedsAnAddressAndFetchesARequestTokenWhenThereIsNone)
{
    Client client;
    openOnWelcome(client);
    auto welcome = client.top<FdWelcomeViewController>();
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>());
    enter(client, *signInScreen->emailField(), "newcomer@example.com");
    ASSERT_EQ(signInScreen->userType(), FdSignInViewController::NoAccount);
    client.settle();
    auto create = findButton(*signInScreen->tableView(), "Create Account");
    ASSERT_TRUE(create);

    signInScreen->emailField()->setText("n");
    tap(*create);
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "Please enter your email address.");
    client.alert()->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(sentTo(client, "/api/v1/users.json").empty());

    // As after a logout: no token in the session, so one is asked for first.
    FdSession::currentSession().setCurrentToken(nullptr);
    const auto tokens = requestTokenCount(client);
    signInScreen->emailField()->setText("newcomer@example.com");
    signInScreen->nameField()->setText("Newcomer");
    tap(*create);
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() == welcome; }));
    client.drain();
    EXPECT_EQ(requestTokenCount(client), tokens + 1);
    EXPECT_EQ(sentTo(client, "/api/v1/users.json").back().parameters,
        (Parameters { { "user[name]", "Newcomer" }, { "user[email]", "newcomer@example.com" }, { "request_token", Service::kRequestToken } }));
    EXPECT_TRUE(FdSession::currentSession().user());
    EXPECT_TRUE(FdToken::exists());
    EXPECT_TRUE(welcome->needsReload());
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}
