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
#include "platform/ui/TouchInjector.hpp"
#include "src/feedback/FdStreamPoller.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/screens/FdFormScreens.hpp"
#include "src/feedback/screens/FdProfileScreens.hpp"
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdFooterView.hpp"

#include <functional>

namespace {

using namespace fdscreens;
using Cell = plat::TableViewCell;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Nothing of an earlier test's session stays: no configuration, user or token.
void freshSession()
{
    // FdSession::currentSession() is reached the same way in every test, while each test builds
    // its own Client, so this session outlives a single test. Clearing the configuration, user,
    // current token and user cache here makes each test begin signed out. Without it, a user
    // signed in by one test would change the rows and requests of the next.
    FdSession& session = FdSession::currentSession();
    session.setClientConfig(nullptr);
    session.setUser(nullptr);
    session.setCurrentToken(nullptr);
    session.userCache().clear();
    // The stored token is cleared separately from the session's current token. Elsewhere in this
    // document a token is stored with persist() and made current with setCurrentToken() as two
    // steps, and FdToken::exists() is checked on its own. Both are cleared so that exists() reads
    // false from the start.
    FdToken::remove();
}

// The real road to the welcome screen: a request token and the service's
// own configuration (forum 12, custom fields Device and Notes).
void openOnWelcome(Client& client)
{
    // The session is emptied before open(), so the opening requests start without a token. They
    // fetch a request token and the configuration again, rather than reusing what an earlier test
    // left behind.
    freshSession();
    client.open();
    // An ASSERT inside a void helper returns only from the helper, not from the test. A caller
    // whose welcome screen never appeared carries on, and its later expectations then fail as
    // well.
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    // Drained once the welcome screen is on top. Counts the test takes later with sentTo() or
    // requestTokenCount() are then measured against the finished opening, not against one still
    // under way.
    client.drain();
}

// push() pushes the screen without animation and settles, so the screen is on top and laid out
// when this returns. It hands back the same pointer, so a test can build, push and keep a screen
// in one expression.
template<typename Screen>
std::shared_ptr<Screen> push(Client& client, std::shared_ptr<Screen> screen)
{
    client.navigation()->pushViewController(screen, false);
    client.settle();
    return screen;
}

// type() feeds text through the shared keyboard instead of setText(). The characters then arrive
// as key input at whatever holds first responder, the way a person's typing would.
void type(plat::TextField& field, const std::string& text)
{
    // Keyboard input reaches only the first responder, so the field is focused first. A field that
    // already has focus is left as it is.
    if (!field.isFirstResponder())
        field.becomeFirstResponder();
    // Emptied first, so the typed text replaces what was there. Without this, entering a second
    // address would append it to the first.
    field.setText("");
    plat::Keyboard::sharedInstance().typeText(text);
}

// Typed, then left: the field's end of editing runs.
void enter(Client& client, plat::TextField& field, const std::string& text)
{
    // enter() types and then resigns. Resigning ends editing, and the tests rely on that end of
    // editing to start the screen's reaction, such as the address lookup on the sign-in screen or
    // the sign-in attempt from the password field.
    type(field, text);
    field.resignFirstResponder();
    // Drained after leaving the field, so a request started by the end of editing has been
    // answered before the caller checks counts or alerts.
    client.drain();
}

// sentTo() returns every form request the service recorded whose path matches exactly, in the
// order they were sent. It returns an empty vector when there were none. Callers that use .back()
// first check that something was sent, or expect it to be.
std::vector<lctest::FeedbackTestService::FormRequest> sentTo(const Client& client, const std::string& path)
{
    std::vector<lctest::FeedbackTestService::FormRequest> found;
    // The comparison is an exact match on the path, so a request to a longer path that merely
    // contains this one is not counted.
    for (const auto& form : client.service.forms()) {
        if (form.path == path)
            found.push_back(form);
    }
    return found;
}

// The query of the last logged request to `path`, as sent, decoded.
Parameters lastQuery(const Client& client, const std::string& path)
{
    // The whole log is scanned, and each matching line replaces what was found before, so the
    // result is the query of the last such request. It is empty when no logged request to the path
    // carried a query.
    Parameters found;
    for (const std::string& line : client.service.requestLog()) {
        // The search looks for the path followed by "?", so only requests with a query string
        // count. A request to the same path without a query is skipped.
        auto at = line.find(path + "?");
        if (at == std::string::npos)
            continue;
        // The query runs from just past the "?" to the first space after the match. In the line
        // "GET /x?a=1 -> 200" with path "/x", the match is at 4 and the query starts at 4+2+1 = 7.
        // The space is at 10, so the length is 10-4-2-1 = 3, giving "a=1". When no space follows,
        // find() returns npos, and substr then takes the rest of the line.
        const std::string query = line.substr(at + path.size() + 1, line.find(' ', at) - at - path.size() - 1);
        // formQueryDictionary() decodes the query, so callers compare plain values rather than
        // encoded ones. The pairs come out in the order keys() gives, and the expectations in the
        // tests are written in that order.
        const plat::Dictionary form = plat::formQueryDictionary(query);
        // Emptied for each matching line, so the pairs of an earlier request do not mix with those
        // of the last one.
        found.clear();
        // A value that is not a string is recorded as empty text rather than being dropped. The
        // name is therefore still there for the comparison.
        for (const std::string& name : form.keys())
            found.emplace_back(name, form.get(name).stringValue().value_or(""));
    }
    return found;
}

// requestTokenCount() counts the request-token fetches seen so far. Tests take it before an action
// and compare it afterwards, to show that exactly one new request token was asked for.
std::size_t requestTokenCount(const Client& client)
{
    std::size_t count = 0;
    // The path only has to contain the endpoint, so a prefix before it does not stop a match. Each
    // request adds 1 because the bool converts to 0 or 1.
    for (const std::string& path : client.requestPaths())
        count += path.find("/oauth/request_token.json") != std::string::npos;
    return count;
}

// The rows the table shows, by kind ("-" for one scrolled out of sight).
std::vector<std::string> rowKinds(FdBaseViewController& screen)
{
    // The table is laid out first, so it has cells for the rows it currently shows.
    auto& table = *screen.tableView();
    table.layoutIfNeeded();
    std::vector<std::string> kinds;
    for (int section = 0; section < table.numberOfSections(); ++section) {
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
            // cellForRowAtIndexPath() gives no cell for a row that is out of sight. Such a row is
            // recorded as "-", and that is why long forms trim or allow for trailing "-" entries.
            auto cell = table.cellForRowAtIndexPath(plat::IndexPath::forRow(row, section));
            // A cell without a reuse identifier appears as empty text, which the test can tell
            // apart from "-".
            kinds.push_back(cell ? cell->reuseIdentifier().value_or("") : "-");
        }
    }
    return kinds;
}

// signIn() sets a user on the session straight from JSON, with no request and no token. The user
// is given an empty loaded idea list before it becomes the session's user, and each call replaces
// the session's user.
std::shared_ptr<FdUser> signIn(const std::string& json)
{
    auto user = std::make_shared<FdUser>(JSONValue(json).value());
    // The empty FdSuggestions is handed over before setUser(), so the user already holds an idea
    // list when the session receives it.
    user->didLoadSuggestions(FdSuggestions {});
    FdSession::currentSession().setUser(user);
    return user;
}

// topic() follows the configuration to its forum's current topic. It depends on openOnWelcome()
// having loaded a configuration with a forum, because nothing here checks for null.
std::shared_ptr<FdTopic> topic() { return FdSession::currentSession().clientConfig()->forum()->currentTopic(); }

// The tracked events with details from `from` on, as "code" or "code count".
std::vector<std::string> trackedSince(std::size_t from)
{
    // trackedSince() takes an index that trackedCount() returned earlier, so it lists only the
    // interactions recorded after that moment. For example, details {"kind":"rfp","count":2}
    // become "rfp 2"; without an integer count, only the kind is kept, and a missing kind becomes
    // "?".
    const auto& details = FdSession::currentSession().interactionDetails();
    std::vector<std::string> codes;
    for (std::size_t at = from; at < details.size(); ++at) {
        std::string code = details[at]["kind"].stringValue().value_or("?");
        // Only an integer count is appended. A count that is absent or of another type leaves the
        // code on its own.
        if (details[at]["count"].isInteger())
            code += " " + std::to_string(details[at]["count"].integerValue());
        codes.push_back(code);
    }
    return codes;
}

std::size_t trackedCount() { return FdSession::currentSession().interactionDetails().size(); }

// findButton() searches depth first and checks the view itself before its subviews. It returns the
// first button whose Normal-state title matches exactly, or null when none does.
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

// The welcome footer's row: sign in, or one's profile.
void tapFooterRow(FdWelcomeViewController& welcome)
{
    // tapFooterRow() requires the welcome table's footer to be an FdFooterView. It then finds the
    // first table among the footer's direct subviews and calls the footer's own selection handler
    // for row 0 of section 0, without a touch.
    auto footer = std::dynamic_pointer_cast<FdFooterView>(welcome.tableView()->tableFooterView());
    ASSERT_TRUE(footer);
    for (const auto& child : footer->subviews()) {
        if (auto table = std::dynamic_pointer_cast<plat::TableView>(child)) {
            // The footer acts on the selection itself. Calling it directly tests which screen the
            // footer chooses for signed-in and signed-out sessions, without depending on where the
            // row is on screen.
            footer->didSelectRowAtIndexPath(*table, plat::IndexPath::forRow(0, 0));
            return;
        }
    }
    // ADD_FAILURE() is not fatal, so a test whose footer has no table continues. Its next
    // expectation about the top screen then fails too.
    ADD_FAILURE() << "no row in the footer";
}

// tap() sends TouchUpInside straight to the button's actions and skips hit testing. A button is
// fired even if something covers it; tapFieldRow() and tapCentreOf() below are the helpers that
// tap through the window.
void tap(plat::Button& button) { button.sendActionsForControlEvents(plat::Control::TouchUpInside); }

// How far right of the end of its row's label text a field begins.
double gapAfterLabel(const plat::TextField& field)
{
    // The cell is taken to be the field's grandparent, that is, the field sits in a view placed
    // directly in the cell.
    auto* cell = dynamic_cast<plat::TableViewCell*>(field.superview() ? field.superview()->superview() : nullptr);
    // The sentinel -1000 is far below any threshold the tests use, so a field outside a cell fails
    // its EXPECT_GE rather than passing quietly.
    if (!cell)
        return -1000;
    // The cell is laid out first so the label and field frames are the final ones.
    cell->layoutIfNeeded();
    const auto& label = cell->textLabel();
    // The gap is measured from the end of the drawn text, not from the label's frame. With the
    // label at x 15, text 40 wide and the field at x 60, the gap is 60-(15+40) = 5, which passes
    // the tests' minimum of 4.
    return field.frame().x() - (label->frame().x() + plat::sizeWithFont(label->text().value_or(""), label->font()).width);
}

}

// Each address entered on the sign-in screen triggers one lookup, and the screen's rows and header
// follow the result. The known-account header's wrapped height decides the header size, and
// leaving the field with an unchanged address asks nothing again.
TEST(FdSignIn, LooksUpTheAddressOnceAndShowsPasswordOrCreateAccount)
{
    Client client;
    openOnWelcome(client);
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>());
    EXPECT_EQ(signInScreen->navigationItem()->title(), "Sign In");
    EXPECT_EQ(rowKinds(*signInScreen), (std::vector<std::string> { "Email", "Name" }));
    ASSERT_TRUE(signInScreen->emailField()->isFirstResponder());
    client.screenshot("feedback-sign-in.png");
    EXPECT_GE(gapAfterLabel(*signInScreen->emailField()), 4);
    EXPECT_GE(gapAfterLabel(*signInScreen->nameField()), 4);

    // Each case is one pass: the address typed, the user type the screen should settle on, the
    // rows it should then show and the header of section 1.
    struct Case {
        std::string email;
        int userType;
        std::vector<std::string> rows;
        std::string header;
    };
    // The known address comes last. The screen therefore ends the loop showing the Password row
    // and the welcome-back header that the steps after the loop use. The "same address" step also
    // repeats exactly the last address looked up.
    const Case cases[] = {
        { "newcomer@example.com", FdSignInViewController::NoAccount, { "Email", "Name", "Create" },
            "Looks like it's your first time here, welcome to Ideawell!" },
        { Service::kEmail, FdSignInViewController::AccountKnown, { "Email", "Password" },
            "Welcome back! We found your profile, but we need you to sign in to verify you are... you." },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.email);
        // The count is taken before typing, so each pass proves exactly one new lookup rather than
        // a running total.
        const auto lookups = sentTo(client, "/api/v1/users/discover.json").size();
        enter(client, *signInScreen->emailField(), each.email);
        ASSERT_EQ(sentTo(client, "/api/v1/users/discover.json").size(), lookups + 1);
        // The lookup sends only the address, under the single parameter "email".
        EXPECT_EQ(sentTo(client, "/api/v1/users/discover.json").back().parameters, (Parameters { { "email", each.email } }));
        EXPECT_EQ(signInScreen->userType(), each.userType);
        EXPECT_EQ(rowKinds(*signInScreen), each.rows);
        EXPECT_EQ(signInScreen->headerTextForSection(1), each.header);
        // Neither outcome is an error. An unknown address changes the rows but raises no alert.
        EXPECT_FALSE(client.alert());
    }
    // The header is measured as the table shows it: all its wrapped lines.
    auto& table = *signInScreen->tableView();
    // Read after the loop, this is the known-account header, the longer of the two texts.
    const std::string welcomeBack = signInScreen->headerTextForSection(1);
    const plat::Font headerFont = plat::Font::systemFont(14);
    // wrappedHeight() measures the text wrapped to a given width with room for any number of
    // lines, since 1e6 points never limits it.
    auto wrappedHeight = [&](double width) { return plat::sizeWithFontConstrainedToSize(welcomeBack, headerFont, { width, 1e6 }).height; };
    // This guards the check that follows. If the text fit on one line, a single-line measurement
    // would give the same height and the header check could not tell the difference.
    ASSERT_GT(wrappedHeight(280), 1.5 * headerFont.lineHeight()) << "the text takes more than one line";
    // On the default 320-point-wide screen the header text is wrapped at 280 points. The section
    // header is that wrapped height plus 40 points.
    EXPECT_EQ(signInScreen->heightForHeaderInSection(table, 1), wrappedHeight(280) + 40);
    auto header = signInScreen->viewForHeaderInSection(table, 1);
    ASSERT_FALSE(header->subviews().empty());
    // The header's first subview holds the text, and its frame height is the wrapped height alone,
    // without the 40 points.
    EXPECT_EQ(header->subviews().front()->frame().height(), wrappedHeight(280));
    // On a pad-wide screen the text is centred with 55-point margins.
    plat::Screen::mainScreen().setBounds({ 0, 0, 768, 1024 });
    auto wide = FdSignInViewController::viewWithText(welcomeBack);
    auto wideLabel = std::dynamic_pointer_cast<plat::Label>(wide->subviews().front());
    plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
    ASSERT_TRUE(wideLabel);
    // The text has 55-point margins on each side: x is 55 and the width is 768-110 = 658.
    EXPECT_EQ(wideLabel->frame().x(), 55);
    EXPECT_EQ(wideLabel->frame().width(), 768 - 110);
    EXPECT_EQ(wideLabel->textAlignment(), plat::TextAlignment::Center);
    // The same rule as on the narrow screen, wrapped height plus 40, holds at the wider width of
    // 658.
    EXPECT_EQ(wide->frame().height(), wrappedHeight(768 - 110) + 40);
    // Leaving the field with the same address asks nothing again.
    const auto lookups = sentTo(client, "/api/v1/users/discover.json").size();
    // This is the address the screen looked up last, so ending editing with it sends no new
    // lookup.
    enter(client, *signInScreen->emailField(), Service::kEmail);
    EXPECT_EQ(sentTo(client, "/api/v1/users/discover.json").size(), lookups);
    // The password row asked for the keyboard; an empty password sends nothing.
    ASSERT_TRUE(signInScreen->passwordField());
    EXPECT_GE(gapAfterLabel(*signInScreen->passwordField()), 4);
    EXPECT_TRUE(signInScreen->passwordField()->isSecureTextEntry());
    // An empty password is entered and then left, and nothing is sent to the authorize endpoint.
    // No authorize request with a query is in the log.
    enter(client, *signInScreen->passwordField(), "");
    EXPECT_TRUE(lastQuery(client, "/api/v1/oauth/authorize.json").empty());
    // Forgot password: the site mails the address.
    auto forgot = findButton(*table.tableFooterView(), "Forgot your password?");
    ASSERT_TRUE(forgot);
    tap(*forgot);
    client.drain();
    // The address sent is the one from the known-account pass, under user[email].
    EXPECT_EQ(sentTo(client, "/api/v1/users/forgot_password.json").back().parameters, (Parameters { { "user[email]", Service::kEmail } }));
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "We've sent an email telling you how to login and change your password.");
    // In gtest the streamed message is evaluated only when the expectation fails, so front() is
    // reached only when refusals() is not empty.
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// A wrong password alerts and keeps the sign-in screen. The right one returns to the welcome
// screen with an access token, and the same footer row then opens one's own profile. The password
// never appears in the captured log.
TEST(FdSignIn, BadPasswordAlertsAndASignInMarksTheScreenBelowWithoutLoggingThePassword)
{
    Client client;
    openOnWelcome(client);
    auto welcome = client.top<FdWelcomeViewController>();
    // Nobody signed in: the footer's row opens the sign-in screen.
    tapFooterRow(*welcome);
    client.settle();
    ASSERT_TRUE(client.top<FdSignInViewController>());
    client.navigation()->popViewControllerAnimated(false);
    client.settle();
    // A sign-in screen built with a user opens straight on the Email and Password rows, with the
    // address already filled in.
    auto known = std::make_shared<FdUser>(JSONValue(R"({"id":8,"name":"Found","email":"someone@example.com"})").value());
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>(known));
    EXPECT_EQ(rowKinds(*signInScreen), (std::vector<std::string> { "Email", "Password" }));
    EXPECT_EQ(signInScreen->emailField()->text(), Service::kEmail);

    // Ending editing of the password field attempts the sign-in, so a wrong password is enough to
    // reach the alert.
    enter(client, *signInScreen->passwordField(), "wrong");
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "There was a problem logging you in, please check your password and try again.");
    EXPECT_EQ(client.top<FdSignInViewController>(), signInScreen);
    // The failed attempt stores no token.
    EXPECT_FALSE(FdToken::exists());
    // The alert is dismissed so that later alert() checks see only alerts raised after this point.
    client.alert()->dismissWithClickedButtonIndex(0, false);

    // Capture starts before the successful attempt, so everything logged while signing in is
    // checked below for the password.
    plat::LogCapture log;
    enter(client, *signInScreen->passwordField(), Service::kPassword);
    // A successful sign-in pops back to the very welcome screen that lay below, the same object.
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() == welcome; }));
    client.drain();
    // The authorize request carried the password, the address and the request token that the
    // session fetched at opening.
    EXPECT_EQ(lastQuery(client, "/api/v1/oauth/authorize.json"),
        (Parameters { { "password", Service::kPassword }, { "email", Service::kEmail }, { "request_token", Service::kRequestToken } }));
    EXPECT_TRUE(FdToken::exists());
    // After sign-in, the session's current token is the access token, no longer the request token.
    EXPECT_EQ(FdSession::currentSession().currentToken()->oauthToken()->key, Service::kAccessToken);
    client.screenshot("feedback-welcome-signed-in.png");
    // Signed in, the same row opens one's own profile.
    tapFooterRow(*welcome);
    client.settle();
    auto profile = client.top<FdProfileViewController>();
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->isSelf());
    auto user = std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), 8);
    // The user's ideas were loaded on the way.
    EXPECT_FALSE(user->suggestionsNeedReload());
    EXPECT_TRUE(welcome->needsReload());
    EXPECT_TRUE(log.contains("Found user"));
    // The password is checked for both as typed and in the encoded form shown, so neither the
    // plain nor the URL-encoded form may appear in the log.
    EXPECT_FALSE(log.contains(Service::kPassword));
    EXPECT_FALSE(log.contains("p%40ss"));
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// Creating an account refuses a one-character address without sending anything. With no token in
// the session, it fetches a request token first, then creates the user and returns to the welcome
// screen signed in.
TEST(FdSignIn, CreatingAnAccountNeedsAnAddressAndFetchesARequestTokenWhenThereIsNone)
{
    Client client;
    openOnWelcome(client);
    auto welcome = client.top<FdWelcomeViewController>();
    auto signInScreen = push(client, std::make_shared<FdSignInViewController>());
    enter(client, *signInScreen->emailField(), "newcomer@example.com");
    ASSERT_EQ(signInScreen->userType(), FdSignInViewController::NoAccount);
    client.settle();
    // The Create Account button exists only after the lookup found no account, and it lives inside
    // the table.
    auto create = findButton(*signInScreen->tableView(), "Create Account");
    ASSERT_TRUE(create);

    // A one-character address is refused here, while later tests accept two characters, so the
    // boundary checked lies between one and two.
    signInScreen->emailField()->setText("n");
    tap(*create);
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "Please enter your email address.");
    client.alert()->dismissWithClickedButtonIndex(0, false);
    // A refused address sends no request to create the user.
    EXPECT_TRUE(sentTo(client, "/api/v1/users.json").empty());

    // As after a logout: no token in the session, so one is asked for first.
    FdSession::currentSession().setCurrentToken(nullptr);
    const auto tokens = requestTokenCount(client);
    signInScreen->emailField()->setText("newcomer@example.com");
    signInScreen->nameField()->setText("Newcomer");
    tap(*create);
    // Account creation ends by popping to the welcome screen that was below the sign-in screen.
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() == welcome; }));
    client.drain();
    EXPECT_EQ(requestTokenCount(client), tokens + 1);
    // The request token sent is the newly fetched one, alongside the name and address typed.
    EXPECT_EQ(sentTo(client, "/api/v1/users.json").back().parameters,
        (Parameters { { "user[name]", "Newcomer" }, { "user[email]", "newcomer@example.com" }, { "request_token", Service::kRequestToken } }));
    EXPECT_TRUE(FdSession::currentSession().user());
    EXPECT_TRUE(FdToken::exists());
    EXPECT_TRUE(welcome->needsReload());
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// The contact form searches instant answers only after one second with no typing. It lists the
// reply's answers, tracks the articles and the idea as separate events, keeps its answers when a
// later search fails, and records the typed text when an answer is chosen.
TEST(FdNewTicket, SearchesOneSecondAfterTheLastChangeAndTracksMixedAnswers)
{
    Client client;
    openOnWelcome(client);
    auto form = push(client, std::make_shared<FdNewTicketViewController>());
    // The contact form opens with its text editor already editing, so typing reaches it without a
    // tap.
    EXPECT_EQ(form->navigationItem()->title(), "Contact Us");
    ASSERT_TRUE(form->textEditor());
    ASSERT_TRUE(form->textEditor()->isEditing());
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Done);

    // Five seconds of typing, a key every half second: nothing is searched.
    const std::string typed = "How do I share a clip";
    // Ten two-character pieces are typed half a second apart. A full second of quiet never passes,
    // so the search never starts. pumpUntil() with a predicate that is never true just runs the
    // loop briefly, so timers that fell due on the advanced clock get to fire.
    for (std::size_t at = 0; at < 10; ++at) {
        plat::Keyboard::sharedInstance().typeText(typed.substr(at * 2, 2));
        client.clock.advance(0.5);
        lctest::pumpUntil([] { return false; }, 0.01);
    }
    // The text is 21 characters long. Ten pieces cover 20 of them, so substr(20) is the last "p",
    // and only 0.9 s pass after it.
    plat::Keyboard::sharedInstance().typeText(typed.substr(20));
    client.clock.advance(0.9);
    lctest::pumpUntil([] { return false; }, 0.05);
    // With 0.9 s of quiet, short of the second, no search request has been made.
    EXPECT_TRUE(lastQuery(client, "/api/v1/instant_answers/search.json").empty());
    EXPECT_FALSE(form->loadingInstantAnswers());

    // The number of tracked interactions is taken before the search, so only the search's own
    // events are compared below.
    const std::size_t before = trackedCount();
    // This adds the last 0.1 s, so exactly one second has now passed since the last key, and the
    // search starts at once.
    client.clock.advance(0.1);
    EXPECT_TRUE(form->loadingInstantAnswers());
    // No answers listed yet: no header while loading.
    EXPECT_FALSE(form->titleForHeaderInSection(*form->tableView(), 1));
    ASSERT_TRUE(client.waitFor([&] { return !form->loadingInstantAnswers(); }));
    client.drain();
    // The search asks for three answers in forum 12, with the whole typed text as the query.
    EXPECT_EQ(lastQuery(client, "/api/v1/instant_answers/search.json"),
        (Parameters { { "per_page", "3" }, { "forum_id", "12" }, { "query", typed } }));
    // Eleven keystrokes produced exactly one search request.
    std::size_t searches = 0;
    for (const std::string& path : client.requestPaths())
        searches += path.find("/instant_answers/search.json") != std::string::npos;
    EXPECT_EQ(searches, 1u);
    // Two articles and one idea, in the reply's order.
    ASSERT_EQ(form->instantAnswers().size(), 3u);
    // The search recorded two events, one with count 2 and one with count 1, matching the two
    // articles and one idea listed.
    EXPECT_EQ(trackedSince(before), (std::vector<std::string> { "rfp 2", "rip 1" }));
    const auto& details = FdSession::currentSession().interactionDetails();
    // Each event carries the ids of its answers: 31 and 32 for the first and 1 for the second.
    EXPECT_EQ(details[before]["ids"], plat::Value(plat::Array { plat::Value(31), plat::Value(32) }));
    EXPECT_EQ(details[before + 1]["ids"], plat::Value(plat::Array { plat::Value(1) }));
    EXPECT_EQ(form->titleForHeaderInSection(*form->tableView(), 1), "Instant Answers");
    // The rows on screen; the e-mail and Send rows are below the fold.
    auto kinds = rowKinds(*form);
    // Only the first six rows are compared, because how many of the later rows are out of sight
    // depends on the screen's height.
    kinds.resize(6);
    EXPECT_EQ(kinds, (std::vector<std::string> { "Text", "InstantAnswer", "InstantAnswer", "InstantAnswer", "CustomField", "CustomField" }));
    // Section 3 holds a single row.
    EXPECT_EQ(form->numberOfRowsInSection(*form->tableView(), 3), 1);
    client.screenshot("feedback-contact-answers.png");

    // A second search that fails: the loading header goes with it.
    for (auto* server : { &client.service.plain, &client.service.secure }) {
        server->route("/api/v1/instant_answers/search.json",
            [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(R"({"errors":{"message":"down"}})", 500, "application/json"); });
    }
    // A single "?" starts a new quiet period. After a full second the search begins while the
    // earlier answers are still listed, so the header reads as loading.
    plat::Keyboard::sharedInstance().typeText("?");
    client.clock.advance(1);
    EXPECT_EQ(form->titleForHeaderInSection(*form->tableView(), 1), "Loading Instant Answers...");
    // The failed search raises an alert and stops loading. The header returns to "Instant
    // Answers", because the earlier answers are still there.
    ASSERT_TRUE(client.waitFor([&] { return client.alert() != nullptr; }));
    EXPECT_FALSE(form->loadingInstantAnswers());
    EXPECT_EQ(form->titleForHeaderInSection(*form->tableView(), 1), "Instant Answers");
    client.alert()->dismissWithClickedButtonIndex(0, false);

    // Choosing the idea opens it and tracks it with the text typed.
    const std::size_t chosen = trackedCount();
    // Choosing row 1 of section 1 opens the idea's details and records one event.
    form->didSelectRowAtIndexPath(*form->tableView(), plat::IndexPath::forRow(1, 1));
    client.settle();
    ASSERT_TRUE(client.top<FdSuggestionDetailsViewController>());
    EXPECT_EQ(trackedSince(chosen), (std::vector<std::string> { "ci" }));
    // The event's text is everything typed, including the "?" added for the failed search.
    EXPECT_EQ(FdSession::currentSession().interactionDetails()[chosen]["t"].stringValue(), typed + "?");
}

// Signed out, the contact form takes its Device value from a picker and its Notes as free text. It
// refuses an address of zero or one characters, then sends the ticket with both values, returns to
// the welcome screen and confirms with an alert.
TEST(FdNewTicket, AddressRulePickerAndSendingThenPopping)
{
    Client client;
    openOnWelcome(client);
    auto welcome = client.top<FdWelcomeViewController>();
    auto form = push(client, std::make_shared<FdNewTicketViewController>(std::string("The clip will not share")));
    client.settle();
    ASSERT_TRUE(form->emailField());

    // Device is a list to pick from; Notes is free text. A tap on the row
    // opens the picker.
    auto& formTable = *form->tableView();
    // Device is the first row of section 2.
    const auto device = plat::IndexPath::forRow(0, 2);
    formTable.layoutIfNeeded();
    // The row's rectangle is converted to window coordinates (nullptr means the window), and the
    // tap goes through the window. Hit testing and the table's selection therefore run as for a
    // real touch.
    plat::TouchInjector(*client.window).tap(formTable.convertRectToView(formTable.rectForRowAtIndexPath(device), nullptr).center());
    client.settle();
    auto picker = client.top<FdCustomFieldValueSelectViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->navigationItem()->title(), "Device");
    // The form titles its back button "Back", so that is what the picker offers for returning.
    EXPECT_EQ(form->navigationItem()->backBarButtonItem()->title(), "Back");
    // Choosing row 1 stores "Tablet" under the field's name and pops back to the form.
    picker->didSelectRowAtIndexPath(*picker->tableView(), plat::IndexPath::forRow(1, 0));
    client.settle();
    ASSERT_EQ(client.top<FdNewTicketViewController>(), form);
    EXPECT_EQ(form->selectedCustomFieldValues().get("Device").stringValue(), "Tablet");
    auto deviceRow = form->tableView()->cellForRowAtIndexPath(device);
    ASSERT_TRUE(deviceRow);
    // The chosen value is shown in the Device row's value label, which is found by its tag.
    EXPECT_EQ(std::dynamic_pointer_cast<plat::Label>(deviceRow->viewWithTag(FdNewTicketViewController::FieldValueTag))->text(), "Tablet");
    // The row tapped is not left lit.
    EXPECT_FALSE(formTable.indexPathForSelectedRow());
    EXPECT_FALSE(deviceRow->isSelected());
    // Back in the picker, the value chosen carries the checkmark.
    form->didSelectRowAtIndexPath(*form->tableView(), plat::IndexPath::forRow(0, 2));
    client.settle();
    picker = client.top<FdCustomFieldValueSelectViewController>();
    // Only the chosen value carries the checkmark; row 0 has none.
    EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0))->accessoryType(), Cell::AccessoryType::Checkmark);
    EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->accessoryType(), Cell::AccessoryType::None);
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    auto notesRow = form->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 2));
    ASSERT_TRUE(notesRow);
    auto notes = std::dynamic_pointer_cast<plat::TextField>(notesRow->viewWithTag(FdNewTicketViewController::FieldTextTag));
    ASSERT_TRUE(notes && notes->isEnabled());
    // Selecting a free-text row focuses its field instead of pushing a picker.
    form->didSelectRowAtIndexPath(*form->tableView(), plat::IndexPath::forRow(1, 2));
    EXPECT_TRUE(notes->isFirstResponder());
    plat::Keyboard::sharedInstance().typeText("since 1.2");
    // The text is stored as the field's value while typing, before editing ends.
    EXPECT_EQ(form->selectedCustomFieldValues().get("Notes").stringValue(), "since 1.2");

    auto send = findButton(*form->tableView(), "Send");
    ASSERT_TRUE(send);
    // An empty address and a one-character one are both refused with the same alert.
    for (const char* refused : { "", "a" }) {
        form->emailField()->setText(refused);
        tap(*send);
        ASSERT_TRUE(client.alert()) << refused;
        EXPECT_EQ(client.alert()->message(), "Please enter your email address before submitting your ticket.");
        client.alert()->dismissWithClickedButtonIndex(0, false);
    }
    // Neither refusal sent a ticket.
    EXPECT_TRUE(sentTo(client, "/api/v1/tickets.json").empty());

    // Two characters pass the address rule.
    form->emailField()->setText("ab");
    tap(*send);
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() == welcome; }));
    client.drain();
    // The ticket carries the text the form was built with, the address, and both custom values
    // under ticket[custom_field_values].
    EXPECT_EQ(sentTo(client, "/api/v1/tickets.json").back().parameters,
        (Parameters { { "ticket[message]", "The clip will not share" }, { "email", "ab" }, { "ticket[custom_field_values][Device]", "Tablet" },
            { "ticket[custom_field_values][Notes]", "since 1.2" } }));
    // The success alert is showing once the form has popped back to the welcome screen.
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "Your ticket was successfully submitted.");
    EXPECT_EQ(client.alert()->title(), "Success");
}

TEST(FdNewTicket, SignedInSendsWithoutAnAddressAndTheIdeaButtonSwapsTheForm)
{
    Client client;
    openOnWelcome(client);
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com"})");
    auto form = push(client, std::make_shared<FdNewTicketViewController>(std::string("Zebra look")));
    // No search has run, so there are no answer rows. Without an Email row, all four rows fit on
    // screen.
    EXPECT_EQ(rowKinds(*form), (std::vector<std::string> { "Text", "CustomField", "CustomField", "Submit" }));
    const std::size_t before = trackedCount();
    tap(*findButton(*form->tableView(), "Send"));
    // "pt" is recorded by the tap itself, before any reply arrives.
    EXPECT_EQ(FdSession::currentSession().interactionSequence().back(), "pt");
    ASSERT_TRUE(client.waitFor([&] { return !sentTo(client, "/api/v1/tickets.json").empty(); }));
    client.drain();
    EXPECT_EQ(sentTo(client, "/api/v1/tickets.json").back().parameters,
        (Parameters { { "ticket[message]", "Zebra look" }, { "email", "" } }));
    EXPECT_EQ(trackedSince(before), std::vector<std::string> {});

    // The depth is measured with this second form on top, so the check after the swap shows
    // replacement rather than a push.
    auto again = push(client, std::make_shared<FdNewTicketViewController>(std::string("Zebra look")));
    const std::size_t depth = client.depth();
    auto suggest = findButton(*again->tableView()->tableFooterView(), "I suggest you...");
    ASSERT_TRUE(suggest);
    tap(*suggest);
    client.settle();
    auto idea = client.top<FdNewSuggestionViewController>();
    ASSERT_TRUE(idea);
    // The idea form took the contact form's place: the depth is unchanged, the idea's title is the
    // contact text, and its forum is 12.
    EXPECT_EQ(client.depth(), depth);
    EXPECT_EQ(idea->title(), "Zebra look");
    EXPECT_EQ(idea->forum()->forumId(), 12);
}

// Signed in, a new idea goes out with the category and vote count chosen. Afterwards both the form
// and the suggestion list below it are popped, the topic is marked to reload, and the idea is
// added to the user's created list.
TEST(FdNewSuggestion, SignedInPostsTheVotesAndCategoryChosenThenTrimsTheStack)
{
    Client client;
    openOnWelcome(client);
    auto user = signIn(R"({"id":8,"name":"Ann","email":"someone@example.com"})");
    auto forum = FdSession::currentSession().clientConfig()->forum();
    // The list is pushed below the form so that trimming both can be observed as a depth two
    // smaller.
    auto list = push(client, std::make_shared<FdSuggestionListViewController>(forum));
    client.drain();
    auto form = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Zebra look")));
    EXPECT_EQ(form->navigationItem()->title(), "New Suggestion");
    EXPECT_FALSE(form->navigationItem()->rightBarButtonItem());
    // Signed in with an address: no e-mail and name rows.
    EXPECT_EQ(rowKinds(*form), (std::vector<std::string> { "Title", "Text", "Category", "Vote", "Submit" }));
    auto votes = std::dynamic_pointer_cast<plat::SegmentedControl>(form->view()->viewWithTag(FdNewSuggestionViewController::VoteControlTag));
    ASSERT_TRUE(votes);
    for (std::size_t segment = 0; segment < 3; ++segment)
        EXPECT_TRUE(votes->isEnabledForSegmentAtIndex(segment)) << segment;
    client.screenshot("feedback-new-idea.png");

    // Row 0 of section 2 is the Category row, and selecting it pushes the category picker.
    form->didSelectRowAtIndexPath(*form->tableView(), plat::IndexPath::forRow(0, 2));
    client.settle();
    auto picker = client.top<FdCategorySelectViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->navigationItem()->title(), "Category");
    ASSERT_EQ(picker->categories().size(), 2u);
    client.screenshot("feedback-category-picker.png");
    // Row 0 is chosen. Its name appears on the form, and it is sent below as category id 3.
    picker->didSelectRowAtIndexPath(*picker->tableView(), plat::IndexPath::forRow(0, 0));
    client.settle();
    ASSERT_EQ(client.top<FdNewSuggestionViewController>(), form);
    ASSERT_TRUE(form->category());
    // Choosing a category updates the form without marking it to reload.
    EXPECT_FALSE(form->needsReload());
    EXPECT_EQ(form->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 2))->detailTextLabel()->text(), "Video & Audio");

    // Setting the index alone does not reach the form, so the value-changed action is sent
    // explicitly. Index 2 is the third segment and means 3 votes.
    votes->setSelectedSegmentIndex(2);
    votes->sendActionsForControlEvents(plat::Control::ValueChanged);
    EXPECT_EQ(form->numVotes(), 3);
    const auto depth = client.depth();
    tap(*findButton(*form->tableView(), "Create idea"));
    // "pi" is recorded by the tap, before the reply.
    EXPECT_EQ(FdSession::currentSession().interactionSequence().back(), "pi");
    // Creation ends by popping two screens, the form and the list.
    ASSERT_TRUE(client.waitFor([&] { return client.depth() == depth - 2; }));
    client.drain();
    EXPECT_EQ(sentTo(client, "/api/v1/forums/12/suggestions.json").back().parameters,
        (Parameters { { "suggestion[votes]", "3" }, { "suggestion[title]", "Zebra look" }, { "suggestion[text]", "" },
            { "suggestion[category_id]", "3" } }));
    // Root, welcome, list, form: the form and the list go.
    EXPECT_TRUE(client.top<FdWelcomeViewController>());
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "Your idea \"Zebra look\" was successfully created.");
    // The topic's suggestions are marked to reload, and the new idea, with the id the service
    // returns, is the user's only created idea.
    EXPECT_TRUE(topic()->suggestionsNeedReload());
    ASSERT_EQ(user->createdSuggestions().size(), 1u);
    EXPECT_EQ(user->createdSuggestions().front()->suggestionId(), Service::kCreatedIdeaId);
    (void)list;
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// With no votes left, every vote segment is disabled, a notice replaces the Create button, and
// nothing can be sent. With one vote, only the first segment is enabled. A duplicate-title reply
// keeps the form with an alert, and a forum without categories hides and ignores the Category row.
TEST(FdNewSuggestion, OutOfVotesDuplicateTitleAndNoCategories)
{
    Client client;
    openOnWelcome(client);
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com"})");
    auto forum = FdSession::currentSession().clientConfig()->forum();

    // The votes remaining are set before the form is built, and the form reflects them when it
    // appears.
    topic()->setVotesRemaining(0);
    auto spent = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Zebra look")));
    auto votes = std::dynamic_pointer_cast<plat::SegmentedControl>(spent->view()->viewWithTag(FdNewSuggestionViewController::VoteControlTag));
    ASSERT_TRUE(votes);
    for (std::size_t segment = 0; segment < 3; ++segment)
        EXPECT_FALSE(votes->isEnabledForSegmentAtIndex(segment)) << segment;
    auto out = std::dynamic_pointer_cast<plat::Label>(spent->view()->viewWithTag(FdNewSuggestionViewController::OutOfVotesTag));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->text(), "Sorry, you have run out of votes.");
    // Out of votes, the form has no Create idea button at all.
    EXPECT_FALSE(findButton(*spent->tableView(), "Create idea"));
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // One vote left enables only the first segment, so at most 1 vote can be sent.
    topic()->setVotesRemaining(1);
    auto form = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Idea 1")));
    votes = std::dynamic_pointer_cast<plat::SegmentedControl>(form->view()->viewWithTag(FdNewSuggestionViewController::VoteControlTag));
    EXPECT_TRUE(votes->isEnabledForSegmentAtIndex(0));
    EXPECT_FALSE(votes->isEnabledForSegmentAtIndex(1));
    tap(*findButton(*form->tableView(), "Create idea"));
    // The service answers this title with an error, which the form shows as an alert while staying
    // on top.
    ASSERT_TRUE(client.waitFor([&] { return client.alert() != nullptr; }));
    EXPECT_EQ(client.alert()->message(), "A suggestion with this title already exists. Please change the title.");
    EXPECT_EQ(client.top<FdNewSuggestionViewController>(), form);
    // Without a category the parameter goes as empty text.
    EXPECT_EQ(sentTo(client, "/api/v1/forums/12/suggestions.json").back().parameters,
        (Parameters { { "suggestion[votes]", "1" }, { "suggestion[title]", "Idea 1" }, { "suggestion[text]", "" },
            { "suggestion[category_id]", "" } }));
    client.alert()->dismissWithClickedButtonIndex(0, false);

    // This forum's only topic has an empty category list.
    auto bare = std::make_shared<FdForum>(JSONValue(R"({"id":12,"name":"Ideas","topics":[{"prompt":"p","categories":[]}]})").value());
    // Built with std::nullopt, the form starts without a title.
    auto plain = push(client, std::make_shared<FdNewSuggestionViewController>(bare, std::nullopt));
    EXPECT_FALSE(plain->shouldShowCategories());
    // Without categories, section 2 has no rows, and selecting its first row pushes nothing.
    EXPECT_EQ(plain->numberOfRowsInSection(*plain->tableView(), 2), 0);
    const auto depth = client.depth();
    plain->didSelectRowAtIndexPath(*plain->tableView(), plat::IndexPath::forRow(0, 2));
    client.settle();
    EXPECT_EQ(client.depth(), depth);
}

// Signed out, the idea form adds Email and Name rows. A known address pushes the sign-in screen
// for it, while an unknown one shows nothing. A one-character address is refused. Otherwise the
// user is created first, after fetching a request token when none is current, and then the idea is
// posted.
TEST(FdNewSuggestion, SignedOutNeedsAnAddressAKnownOneLeadsToSignInAndANewOneIsCreatedFirst)
{
    Client client;
    openOnWelcome(client);
    auto forum = FdSession::currentSession().clientConfig()->forum();
    auto form = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Zebra look")));
    EXPECT_EQ(rowKinds(*form), (std::vector<std::string> { "Title", "Text", "Category", "Email", "Name", "Vote", "Submit" }));
    auto votes = std::dynamic_pointer_cast<plat::SegmentedControl>(form->view()->viewWithTag(FdNewSuggestionViewController::VoteControlTag));
    for (std::size_t segment = 0; segment < 3; ++segment)
        EXPECT_TRUE(votes->isEnabledForSegmentAtIndex(segment)) << segment;
    ASSERT_TRUE(form->emailField() && form->nameField());

    // A known address: the sign-in screen for that account, the form below it.
    enter(client, *form->emailField(), "ANN@example.com");
    auto signInScreen = client.top<FdSignInViewController>();
    ASSERT_TRUE(signInScreen);
    EXPECT_EQ(signInScreen->userType(), FdSignInViewController::AccountKnown);
    EXPECT_EQ(signInScreen->email(), "ANN@example.com");
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // An unknown one: nothing shows.
    enter(client, *form->emailField(), "newcomer@example.com");
    EXPECT_EQ(client.top<FdNewSuggestionViewController>(), form);
    EXPECT_FALSE(client.alert());

    // A one-character address is refused with the idea form's own message, and no user is created.
    form->emailField()->setText("n");
    tap(*findButton(*form->tableView(), "Create idea"));
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->message(), "Please enter your email address before submitting your suggestion.");
    client.alert()->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(sentTo(client, "/api/v1/users.json").empty());

    // As after a logout: the request token is fetched first.
    FdSession::currentSession().setCurrentToken(nullptr);
    const auto tokens = requestTokenCount(client);
    // Two characters pass. The Name field was never filled in.
    form->emailField()->setText("ne");
    tap(*findButton(*form->tableView(), "Create idea"));
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    // Without a name the parameter goes as empty text.
    EXPECT_EQ(sentTo(client, "/api/v1/users.json").back().parameters,
        (Parameters { { "user[name]", "" }, { "user[email]", "ne" }, { "request_token", Service::kRequestToken } }));
    EXPECT_EQ(requestTokenCount(client), tokens + 1);
    // After the user is created, the idea is posted, and its first parameter is one vote.
    EXPECT_EQ(sentTo(client, "/api/v1/forums/12/suggestions.json").back().parameters.at(0), (std::pair<std::string, std::string>("suggestion[votes]", "1")));
    EXPECT_TRUE(FdSession::currentSession().user());
    EXPECT_TRUE(FdToken::exists());
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

namespace {

// labelText() returns "(none)" when no label has the tag, so a missing label is not mistaken for
// an empty one.
std::string labelText(plat::View& root, int tag)
{
    auto label = std::dynamic_pointer_cast<plat::Label>(root.viewWithTag(tag));
    return label ? label->text().value_or("") : "(none)";
}

// showsText() searches the view and all its descendants for a label whose text matches exactly.
bool showsText(plat::View& view, const std::string& text)
{
    if (auto* label = dynamic_cast<plat::Label*>(&view); label && label->text() == text)
        return true;
    for (const auto& child : view.subviews()) {
        if (showsText(*child, text))
            return true;
    }
    return false;
}

// rowText() reads rows of section 0 only and returns "(none)" for a row that has no cell.
std::string rowText(FdBaseViewController& screen, int row)
{
    auto cell = screen.tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0));
    return cell ? cell->textLabel()->text().value_or("") : "(none)";
}

}

// One's own profile shows the name, address, month of joining, karma score and three rows whose
// counts use "idea" for one and "ideas" otherwise. Another person's profile is fetched by id,
// shows no address and has two rows. A profile without a name reads "Anonymous".
TEST(FdProfile, OwnAndOtherProfilesWithCountsOfZeroAndOne)
{
    Client client;
    openOnWelcome(client);
    auto user = std::make_shared<FdUser>(JSONValue(R"({"id":8,"name":"Ann","email":"someone@example.com",)"
                                                   R"("created_at":"2011/05/04 10:20:30 +0000","karma_score":5})")
                                             .value());
    // One idea supported, by someone else: supporting 1, created 0.
    user->didLoadSuggestions(FdSuggestions { idea(Service::ideaJson(1)) });
    FdSession::currentSession().setUser(user);
    // The profile is built through the shared screen maker and cast back to the profile type, and
    // the test stops if the maker returns something else.
    auto own = std::dynamic_pointer_cast<FdProfileViewController>(FdScreenMakers::shared().profileForUser(user));
    ASSERT_TRUE(own);
    push(client, own);
    EXPECT_TRUE(own->isSelf());
    EXPECT_EQ(own->navigationItem()->title(), "My Profile");
    EXPECT_EQ(own->backButtonTitle(), "My Profile");
    auto& header = *own->tableView()->tableHeaderView();
    EXPECT_EQ(labelText(header, FdProfileViewController::NameTag), "Ann");
    EXPECT_EQ(labelText(header, FdProfileViewController::EmailTag), Service::kEmail);
    // The joining date is shown as month and year only, taken from created_at.
    EXPECT_EQ(labelText(header, FdProfileViewController::MemberSinceTag), "Member since May 2011");
    // With an address shown, the member-since label sits at y 48. Without one, it sits at y 30.
    EXPECT_EQ(header.viewWithTag(FdProfileViewController::MemberSinceTag)->frame().y(), 48);
    auto chicklet = std::dynamic_pointer_cast<FdUserChickletView>(header.viewWithTag(FdProfileViewController::ChickletTag));
    ASSERT_TRUE(chicklet);
    EXPECT_EQ(chicklet->karmaScore(), 5);
    EXPECT_EQ(rowText(*own, 0), "Supporting 1 idea");
    EXPECT_EQ(rowText(*own, 1), "Created 0 ideas");
    EXPECT_EQ(rowText(*own, 2), "Edit my profile");
    // The Created row does not highlight, and selecting it pushes nothing.
    EXPECT_EQ(own->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0))->selectionStyle(), Cell::SelectionStyle::None);
    client.screenshot("feedback-profile.png");

    const auto depth = client.depth();
    own->didSelectRowAtIndexPath(*own->tableView(), plat::IndexPath::forRow(1, 0));
    client.settle();
    EXPECT_EQ(client.depth(), depth);
    own->didSelectRowAtIndexPath(*own->tableView(), plat::IndexPath::forRow(0, 0));
    client.settle();
    auto supported = client.top<FdProfileIdeaListViewController>();
    ASSERT_TRUE(supported);
    EXPECT_EQ(supported->navigationItem()->title(), "Ideas Supported");
    // The idea list of a profile has a header of zero height.
    EXPECT_EQ(supported->tableView()->tableHeaderView()->frame().height(), 0);
    ASSERT_TRUE(supported->suggestions());
    EXPECT_EQ(supported->numberOfRowsInSection(*supported->tableView(), 0), 1);
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // Someone else, known by id and name only: fetched, two rows, no address.
    auto other = std::dynamic_pointer_cast<FdProfileViewController>(FdScreenMakers::shared().profileForUserId(7, "Ann"));
    push(client, other);
    EXPECT_EQ(other->navigationItem()->title(), "User Profile");
    ASSERT_TRUE(client.waitFor([&] { return other->user() != nullptr; }));
    client.drain();
    auto& otherHeader = *other->tableView()->tableHeaderView();
    EXPECT_EQ(labelText(otherHeader, FdProfileViewController::NameTag), other->user()->displayName().value_or("?"));
    EXPECT_EQ(labelText(otherHeader, FdProfileViewController::EmailTag), "(none)");
    EXPECT_EQ(otherHeader.viewWithTag(FdProfileViewController::MemberSinceTag)->frame().y(), 30);
    // Another person's profile lacks the edit row, leaving two rows.
    EXPECT_EQ(other->numberOfRowsInSection(*other->tableView(), 0), 2);
    EXPECT_EQ(rowText(*other, 0), "Supporting 0 ideas");

    // No name at all reads "Anonymous" until the record says otherwise.
    auto nameless = std::make_shared<FdProfileViewController>(7, std::nullopt);
    nameless->view();
    EXPECT_EQ(labelText(*nameless->tableView()->tableHeaderView(), FdProfileViewController::NameTag), "Anonymous");
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// A user whose idea count is known but whose ideas are not loaded opens an empty idea list. The
// list fetches the ideas once and fills in, and a later topic update does not replace them.
TEST(FdProfile, IdeaListOfAUserThatNeedsReloadingOpensEmptyThenFills)
{
    Client client;
    openOnWelcome(client);
    // A count of 3 with no loaded list leaves the user needing a reload.
    auto user = std::make_shared<FdUser>(JSONValue(R"({"id":8,"name":"Ann","supported_suggestions_count":3})").value());
    ASSERT_TRUE(user->suggestionsNeedReload());
    auto list = std::make_shared<FdProfileIdeaListViewController>(user, "Ideas Supported", false);
    // The list is not null even before the fetch; it is empty.
    ASSERT_TRUE(list->suggestions());
    EXPECT_TRUE(list->suggestions()->empty());
    push(client, list);
    ASSERT_TRUE(client.waitFor([&] { return list->suggestions()->size() == 3; }));
    client.drain();
    // One fetch was made, for forum 12 and user 8.
    EXPECT_EQ(sentTo(client, "/api/v1/forums/12/users/8/suggestions.json").size(), 1u);
    EXPECT_FALSE(user->suggestionsNeedReload());
    EXPECT_EQ(list->numberOfRowsInSection(*list->tableView(), 0), 3);
    EXPECT_EQ(list->suggestions()->front()->suggestionId(), 2);
    // An update of the forum's topic leaves the person's ideas on the list.
    plat::NotificationCenter::defaultCenter().post(FdStreamPoller::kTopicSuggestionsUpdated);
    ASSERT_TRUE(list->suggestions());
    EXPECT_EQ(list->suggestions()->size(), 3u);
    EXPECT_EQ(list->suggestions()->front()->suggestionId(), 2);
}

// The profile editor shows an unconfirmed-address notice only while the address is unconfirmed. It
// sends its changes to the user's own path, stays open afterwards, and its Logout revokes the
// token, clears the user and returns to the root with a new request token.
TEST(FdProfileEdit, UpdatesByPutShowsTheUnconfirmedNoticeAndLogsOut)
{
    Client client;
    openOnWelcome(client);
    // Signed in for real: the access token stored and current.
    auto access = std::make_shared<FdToken>(JSONValue(R"({"oauth_token":"fd-access-token","oauth_token_secret":"access&secret"})").value());
    access->persist();
    FdSession::currentSession().setCurrentToken(access);
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com","email_confirmed":false})");
    client.drain();
    auto edit = push(client, std::make_shared<FdProfileEditViewController>());
    auto& table = *edit->tableView();
    EXPECT_EQ(edit->navigationItem()->title(), "Edit Profile");
    // With logout available there are four sections, and the notice is the footer of the last one.
    EXPECT_EQ(edit->numberOfSectionsInTableView(table), 4);
    auto notice = edit->viewForFooterInSection(table, 3);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(showsText(*notice, "Your email has not yet been confirmed"));
    // Confirmed, the notice goes.
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com","email_confirmed":true})");
    client.drain();
    // A second editor is built with the address confirmed and loaded with view(); its last footer
    // is absent.
    auto confirmed = std::make_shared<FdProfileEditViewController>();
    confirmed->view();
    EXPECT_FALSE(confirmed->viewForFooterInSection(*confirmed->tableView(), 3));
    // The unconfirmed user is set back before the first editor's buttons are used, so the update
    // starts from that state.
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com","email_confirmed":false})");
    client.drain();
    EXPECT_TRUE(findButton(table, "Logout from Ideawell"));
    auto update = findButton(table, "Update");
    ASSERT_TRUE(update);
    // On the default 320-point screen, the Update button's centre is at x 150.
    EXPECT_EQ(update->center().x, 150);
    // The button stands alone on the table's grey: its row draws nothing
    // of its own below it.
    auto* updateRow = dynamic_cast<plat::TableViewCell*>(update->superview()->superview());
    ASSERT_TRUE(updateRow);
    const plat::Image row = plat::Compositor::snapshot(*updateRow, 1);
    for (int x : { 2, 150 })
        EXPECT_EQ(row.pixelAt(x, int(updateRow->bounds().height()) - 1).alpha, 0) << x;
    EXPECT_GE(gapAfterLabel(*edit->emailField()), 4);
    EXPECT_GE(gapAfterLabel(*edit->nameField()), 4);
    client.screenshot("feedback-profile-edit.png");

    edit->nameField()->setText("Ann B");
    edit->emailField()->setText("ann@example.com");
    tap(*update);
    ASSERT_TRUE(client.waitFor([&] {
        auto now = std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user());
        return now && now->displayName() == "Ann B";
    }));
    client.drain();
    // The update sends both the name and the address to the user's own path, number 8.
    EXPECT_EQ(sentTo(client, "/api/v1/users/8.json").back().parameters,
        (Parameters { { "user[display_name]", "Ann B" }, { "user[email]", "ann@example.com" } }));
    EXPECT_EQ(client.top<FdProfileEditViewController>(), edit);
    // The changed address comes back unconfirmed.
    EXPECT_TRUE(std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user())->hasUnconfirmedEmail());

    const auto tokens = requestTokenCount(client);
    tap(*findButton(table, "Logout from Ideawell"));
    // Back at the root, which starts again with a new request token.
    ASSERT_TRUE(client.waitFor([&] { return client.depth() == 2 && client.top<FdWelcomeViewController>(); }));
    client.drain();
    EXPECT_FALSE(FdSession::currentSession().user());
    EXPECT_FALSE(FdToken::exists());
    EXPECT_EQ(requestTokenCount(client), tokens + 1);
    ASSERT_TRUE(FdSession::currentSession().currentToken());
    // The new current token is the request token just fetched, not the revoked access token.
    EXPECT_EQ(FdSession::currentSession().currentToken()->oauthToken()->key, Service::kRequestToken);
    bool revoked = false;
    // The revoke request counts only when its log line also shows a 200 answer.
    for (const std::string& line : client.service.requestLog())
        revoked = revoked || (line.find("/oauth/revoke.json") != std::string::npos && line.find("-> 200") != std::string::npos);
    EXPECT_TRUE(revoked);
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}

// With a single-sign-on token in the configuration, the editor has only three sections and no
// Logout button. The primary button's centre sits left of the screen's middle by an amount that
// depends on the width.
TEST(FdProfileEdit, SingleSignOnHasNoLogoutAndButtonsSitLeftOfTheMiddle)
{
    Client client;
    openOnWelcome(client);
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com","email_confirmed":false})");
    // The configuration is replaced after signing in. The editor reads it when it is built.
    FdSession::currentSession().setConfig(FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret, "sso-token"));
    auto edit = push(client, std::make_shared<FdProfileEditViewController>());
    EXPECT_EQ(edit->numberOfSectionsInTableView(*edit->tableView()), 3);
    EXPECT_FALSE(findButton(*edit->tableView(), "Logout from Ideawell"));

    struct Case {
        double width;
        double centre;
    };
    // The middle is 160 at width 320 and 384 at width 768, so the centre sits 10 points and 45
    // points left of it respectively.
    for (const Case& each : { Case { 320, 150 }, Case { 768, 339 } }) {
        plat::Screen::mainScreen().setBounds({ 0, 0, each.width, 1024 });
        EXPECT_EQ(fdPrimaryButtonCentreX(), each.centre) << each.width;
    }
    // The default bounds are restored. EXPECT does not return early, so this line always runs.
    plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
}

// On a phone turned on its side the screen is 320 points high, and the Logout button still lies
// wholly below the 44-point navigation bar and above the bottom edge without scrolling. It is
// drawn red with a white title.
TEST(FdProfileEdit, OnAPhoneOnItsSideLogoutIsWhollyOnTheScreen)
{
    Client client;
    client.turnOnItsSide();
    openOnWelcome(client);
    signIn(R"({"id":8,"name":"Ann","email":"someone@example.com","email_confirmed":true})");
    client.drain();
    auto edit = push(client, std::make_shared<FdProfileEditViewController>());
    ASSERT_EQ(edit->numberOfSectionsInTableView(*edit->tableView()), 4);
    auto logout = findButton(*edit->tableView(), "Logout from Ideawell");
    ASSERT_TRUE(logout);
    // The button's rectangle is converted to window coordinates so it can be compared with the
    // screen and with the screenshot's pixels.
    const plat::Rect shown = logout->convertRectToView(logout->bounds(), nullptr);
    const plat::Image shot = client.screenshot("feedback-profile-edit-on-its-side.png");
    EXPECT_GE(shown.y(), 44) << "below the navigation bar";
    ASSERT_LE(shown.maxY(), 320) << "above the screen's bottom edge, without scrolling";
    // The red button to its last rows, its title in white.
    const auto bottom = shot.pixelAt(int(shown.center().x), int(shown.maxY()) - 4);
    EXPECT_GT(bottom.red, 120);
    EXPECT_LT(bottom.green, 90);
    int white = 0;
    // Near-white pixels inside the button are counted. More than 100 shows that the title is drawn
    // there.
    for (int y = int(shown.y()); y < int(shown.maxY()); ++y)
        for (int x = int(shown.x()); x < int(shown.maxX()); ++x) {
            const auto pixel = shot.pixelAt(x, y);
            white += pixel.red > 230 && pixel.green > 230 && pixel.blue > 230;
        }
    EXPECT_GT(white, 100) << "\"Logout from Ideawell\"";
}

namespace {

// Taps the row holding `field` where a person would: `across` of the way
// along the row, halfway down it, the row scrolled into sight first.
void tapFieldRow(Client& client, plat::TableView& table, const plat::TextField& field, double across)
{
    // The cell is the field's grandparent, and the table gives its index path, so the row can be
    // scrolled to and measured.
    auto* cell = dynamic_cast<plat::TableViewCell*>(field.superview() ? field.superview()->superview() : nullptr);
    ASSERT_TRUE(cell);
    const auto row = table.indexPathForCell(*cell);
    ASSERT_TRUE(row);
    // What the screen scrolls to itself (the keyboard coming up) first.
    client.settle();
    table.scrollToRowAtIndexPath(*row, plat::TableView::ScrollPosition::Middle, false);
    client.settle();
    const plat::Rect shown = table.convertRectToView(table.rectForRowAtIndexPath(*row), nullptr);
    // The row's bottom must lie within the window, or the tap would land off screen.
    ASSERT_LE(shown.maxY(), client.window->bounds().height()) << "the row is in sight";
    // The tap lands at the given fraction of the row's width and at its vertical centre, through
    // the window, as a person's touch would.
    plat::TouchInjector(*client.window).tap({ shown.x() + shown.width() * across, shown.center().y });
    client.settle();
}

}

// On its side, as the application runs, a field's row is far wider than
// the text in it: a tap on its label, on its empty right part or near its
// right edge still puts the caret in that field.
TEST(FdFormRows, ATapAnywhereOnAnEmailOrNameRowPutsTheCaretInItsField)
{
    Client client;
    client.turnOnItsSide();
    openOnWelcome(client);
    // For each position and each field, the field is first made to give up focus and checked, so
    // only the tap can give focus back. The positions cover near the right edge (0.95), the empty
    // right part (0.75) and the label (0.1).
    auto check = [&](FdBaseViewController& screen, const std::vector<std::pair<const char*, std::shared_ptr<plat::TextField>>>& fields) {
        for (double across : { 0.95, 0.75, 0.1 }) {
            for (const auto& [name, field] : fields) {
                SCOPED_TRACE(std::string(name) + " row at " + std::to_string(across));
                ASSERT_TRUE(field);
                field->resignFirstResponder();
                ASSERT_FALSE(field->isFirstResponder());
                tapFieldRow(client, *screen.tableView(), *field, across);
                EXPECT_TRUE(field->isFirstResponder());
            }
        }
    };

    auto contact = push(client, std::make_shared<FdNewTicketViewController>(std::string("The clip will not share")));
    check(*contact, { { "the contact form's Email", contact->emailField() } });
    // Focus is given up before the next screen is pushed, so no field from the contact form still
    // holds the keyboard.
    contact->emailField()->resignFirstResponder();

    auto forum = FdSession::currentSession().clientConfig()->forum();
    auto idea = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Zebra look")));
    check(*idea, { { "the idea's Email", idea->emailField() }, { "the idea's Name", idea->nameField() } });
    // Focus is given up before the sign-in screen is pushed over the idea form.
    idea->nameField()->resignFirstResponder();

    auto signInScreen = push(client, std::make_shared<FdSignInViewController>());
    check(*signInScreen, { { "the sign-in's Name", signInScreen->nameField() }, { "the sign-in's Email", signInScreen->emailField() } });
}

namespace {

// tapCentreOf() converts the view's bounds to window coordinates and taps their centre through the
// window, then settles.
void tapCentreOf(Client& client, const plat::View& view)
{
    const plat::Rect shown = view.convertRectToView(view.bounds(), nullptr);
    plat::TouchInjector(*client.window).tap(shown.center());
    client.settle();
}

}

// Keys go to a field only while its screen is in front: with the category
// picker pushed over the form, typing, Delete and Return edit nothing
// hidden beneath it, and the form comes back with its text as it was.
TEST(FdNewSuggestion, KeysTypedWhileTheCategoryPickerIsInFrontEditNothingOnTheFormBelowIt)
{
    // With the category picker in front, typing, Delete and Return change no field of the idea
    // form below. The Email field is not looked up, and back on the form nothing is being edited
    // until a field is tapped again.
    Client client;
    openOnWelcome(client);
    auto forum = FdSession::currentSession().clientConfig()->forum();
    auto form = push(client, std::make_shared<FdNewSuggestionViewController>(forum, std::string("Zebra look")));
    ASSERT_TRUE(form->shouldShowCategories());
    ASSERT_TRUE(form->nameField() && form->textEditor());
    struct Case {
        const char* name;
        std::function<void()> beginEditing;
        std::function<std::string()> text;
    };
    // The Email field holds a known address: covered, it is not looked up
    // (which would push the sign-in screen over the picker).
    const Case cases[] = {
        { "the Name field", [&] { tapFieldRow(client, *form->tableView(), *form->nameField(), 0.75); },
            [&] { return form->nameField()->text(); } },
        { "the Email field", [&] { tapFieldRow(client, *form->tableView(), *form->emailField(), 0.75); },
            [&] { return form->emailField()->text(); } },
        { "the idea's text", [&] { tapCentreOf(client, *form->textEditor()); }, [&] { return form->textEditor()->text(); } },
    };
    auto& keyboard = plat::Keyboard::sharedInstance();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.beginEditing();
        ASSERT_TRUE(keyboard.firstResponder());
        // The Email field gets an address the service knows, so a lookup, had it happened, would
        // push the sign-in screen. The unchanged lookup count shows that it did not.
        const std::string typed = std::string(test.name) == "the Email field" ? "ANN@example.com" : "Ann";
        keyboard.typeText(typed);
        ASSERT_EQ(test.text(), typed);
        // Counted while the field is still being edited, before the category row is tapped.
        const auto lookups = sentTo(client, "/api/v1/users/discover.json").size();

        // The Category row, tapped with the keyboard up.
        client.settle();
        const auto categoryRow = plat::IndexPath::forRow(0, 2);
        form->tableView()->scrollToRowAtIndexPath(categoryRow, plat::TableView::ScrollPosition::Middle, false);
        client.settle();
        const plat::Rect row = form->tableView()->convertRectToView(form->tableView()->rectForRowAtIndexPath(categoryRow), nullptr);
        plat::TouchInjector(*client.window).tap(row.center());
        client.settle();
        auto picker = client.top<FdCategorySelectViewController>();
        ASSERT_TRUE(picker);
        // With the picker in front, nothing holds first responder.
        EXPECT_FALSE(keyboard.firstResponder());

        // These keys arrive with nothing focused, so the field's text, the top screen and the
        // lookup count must all be unchanged.
        keyboard.typeText("XYZ\n");
        keyboard.pressDelete();
        keyboard.pressReturn();
        EXPECT_EQ(test.text(), typed);
        client.drain();
        EXPECT_EQ(client.top<FdCategorySelectViewController>(), picker);
        EXPECT_EQ(sentTo(client, "/api/v1/users/discover.json").size(), lookups);

        // A category chosen by a tap: back on the form, nothing changed.
        tapCentreOf(client, *picker->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
        ASSERT_TRUE(client.waitFor([&] { return client.top<FdNewSuggestionViewController>() == form; }));
        client.settle();
        EXPECT_EQ(test.text(), typed);
        EXPECT_TRUE(form->category());
        // Coming back from the picker does not return focus, so this key edits nothing.
        keyboard.typeText("!");
        EXPECT_EQ(test.text(), typed) << "nothing is being edited until a field is tapped again";
    }
    // The refusal text is streamed only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(client.service.refusals().empty()) << client.service.refusals().front();
}
