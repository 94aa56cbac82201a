/*
 * Runs a sign-in form that first looks up the typed email, then asks for a password if an account
 * is found, or offers account creation with a name if none is. The table's sections and rows
 * follow m_userType, and the table is reloaded whenever a lookup changes that type. Every server
 * step is asynchronous and answers through a delegate callback. Password sign-in chains request
 * token, access token, client config, current user, optionally that user's suggestions, and then
 * finishSignIn, which pops this screen. withRequestToken holds back work until the session has a
 * request token.
 */
#include "src/feedback/screens/FdFormScreens.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include <cmath>

namespace {
using Cell = plat::TableViewCell;
}

// Only the background images depend on the red flag: for example, red=false uses
// "uv_primary_button_green.png" when normal and "uv_primary_button_green_active.png" when
// highlighted.
std::shared_ptr<plat::Button> fdPrimaryButton(const plat::Rect& frame, const std::string& title, bool red)
{
    auto button = std::make_shared<plat::Button>(frame, plat::Button::Type::Custom);
    button->setTitle(title, plat::Control::Normal);
    button->titleLabel()->setFont(plat::Font::boldSystemFont(18));
    button->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
    const std::string colour = red ? "red" : "green";
    button->setBackgroundImage(fdImageNamed("uv_primary_button_" + colour + ".png"), plat::Control::Normal);
    button->setBackgroundImage(fdImageNamed("uv_primary_button_" + colour + "_active.png"), plat::Control::Highlighted);
    return button;
}

// Screens wider than 480 get a larger offset: at width 320 this gives 150, and at width 768 it
// gives 339.
double fdPrimaryButtonCentreX()
{
    const double width = FdClientConfig::getScreenWidth();
    return width > 480 ? width * 0.5 - 45 : width * 0.5 - 10;
}

FdSignInViewController::FdSignInViewController() = default;

// The account counts as known even when user is null. Email and name are copied only from a user
// that is present.
FdSignInViewController::FdSignInViewController(std::shared_ptr<FdUser> user)
    : m_user(std::move(user))
    , m_userType(AccountKnown)
{
    if (m_user) {
        m_email = m_user->email();
        m_name = m_user->displayName();
    }
}

// Fields not made yet are skipped. A missing email or name shows as empty text.
void FdSignInViewController::updateFromUser()
{
    if (!m_user)
        return;
    if (m_emailField)
        m_emailField->setText(m_user->email().value_or(""));
    if (m_nameField)
        m_nameField->setText(m_user->displayName().value_or(""));
}

// A field that has not been made leaves its stored value alone. The keyboard is dismissed after
// the values are read.
void FdSignInViewController::updateFromControls()
{
    if (m_nameField)
        m_name = m_nameField->text();
    if (m_emailField)
        m_email = m_emailField->text();
    dismissKeyboard();
}

void FdSignInViewController::dismissKeyboard()
{
    if (m_nameField)
        m_nameField->resignFirstResponder();
    if (m_emailField)
        m_emailField->resignFirstResponder();
}

// With a token already in the session, the work runs at once. Otherwise it is stored, replacing
// any earlier pending work, and runs in didRetrieveRequestToken.
void FdSignInViewController::withRequestToken(std::function<void()> then)
{
    if (FdSession::currentSession().currentToken()) {
        then();
        return;
    }
    m_afterRequestToken = std::move(then);
    FdToken::getRequestTokenWithDelegate(as<FdToken::Delegate>());
}

void FdSignInViewController::didRetrieveRequestToken(const std::shared_ptr<FdToken>& token)
{
    FdSession::currentSession().setCurrentToken(token);
    // The slot is cleared before the call, so the work runs only once. If it stores new pending
    // work, that work is not wiped by a later clear.
    if (auto then = std::exchange(m_afterRequestToken, nullptr))
        then();
}

// An empty field skips the lookup. So does text equal to the last looked-up email, so ending
// editing twice on the same address sends one request. m_email is updated before the lookup, so a
// failed lookup is not retried for the same text.
void FdSignInViewController::checkEmail()
{
    if (!m_emailField || m_emailField->text().empty() || m_emailField->text() == m_email)
        return;
    m_email = m_emailField->text();
    showActivityIndicatorWithText(fdLocalized("Checking..."));
    FdUser::discoverWithEmail(*m_email, as<FdUser::Delegate>());
}

// With the account now known, the reload shows the email row alone, plus section 1 with the
// Password row and the welcome-back header. The footer offers a password reset.
void FdSignInViewController::didDiscoverUser(const std::shared_ptr<FdUser>& user)
{
    hideActivityIndicator();
    m_user = user;
    m_userType = AccountKnown;
    addForgotPasswordFooter();
    if (tableView())
        tableView()->reloadData();
}

// Only not-found turns the form into account creation. The reload then adds the Name row and the
// Create row. Auth failures get their own message, and every other error goes to the base class.
void FdSignInViewController::didReceiveError(const plat::Error& error)
{
    hideActivityIndicator();
    plat::logWarning("SignIn Error");
    if (isNotFoundError(error)) {
        m_userType = NoAccount;
        if (tableView())
            tableView()->reloadData();
    } else if (isAuthError(error)) {
        alertError(fdLocalized("There was a problem logging you in, please check your password and try again."));
    } else {
        FdBaseViewController::didReceiveError(error);
    }
}

// The email comes from the field when it exists, else from the stored value. Both strings are
// captured by value. The weak pointer means nothing happens if the screen is gone by the time the
// token arrives.
void FdSignInViewController::checkPassword()
{
    if (!m_passwordField || m_passwordField->text().empty())
        return;
    showActivityIndicatorWithText(fdLocalized("Checking..."));
    const std::string email = m_emailField ? m_emailField->text() : m_email.value_or("");
    const std::string password = m_passwordField->text();
    auto weak = weakSelf<FdSignInViewController>();
    withRequestToken([weak, email, password] {
        if (auto self = weak.lock())
            FdToken::getAccessTokenWithDelegate(self->as<FdToken::Delegate>(), email, password);
    });
}

// The token is stored in the session before the config request, so the calls that follow in the
// chain run with it.
void FdSignInViewController::didRetrieveAccessToken(const std::shared_ptr<FdToken>& token)
{
    token->persist();
    FdSession::currentSession().setCurrentToken(token);
    FdClientConfig::getWithDelegate(as<FdClientConfig::Delegate>());
}

void FdSignInViewController::didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>&)
{
    FdUser::retrieveCurrentUser(as<FdUser::Delegate>());
}

// Suggestions are fetched only when the user needs a reload and the session config has a forum.
// Otherwise sign-in ends here. If they are fetched, didRetrieveUserSuggestions finishes sign-in.
void FdSignInViewController::didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user)
{
    FdSession::currentSession().setUser(user);
    m_user = user;
    plat::log("Found user");
    const auto& config = FdSession::currentSession().clientConfig();
    if (user->suggestionsNeedReload() && config && config->forum()) {
        plat::log("Get suggestions");
        FdSuggestion::getWithForumAndUser(*config->forum(), *user, as<FdSuggestion::Delegate>());
        return;
    }
    finishSignIn();
}

void FdSignInViewController::didRetrieveUserSuggestions(const FdSuggestions& suggestions)
{
    if (m_user)
        m_user->didLoadSuggestions(suggestions);
    finishSignIn();
}

// The controller just below this one is marked for reload before the pop. For example, with a
// stack of [list, signIn], the list gets setNeedsReload(true). With a one-entry stack, nothing is
// marked, but the pop is still requested.
void FdSignInViewController::finishSignIn()
{
    hideActivityIndicator();
    auto* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    if (stack.size() >= 2) {
        if (auto below = std::dynamic_pointer_cast<FdBaseViewController>(stack[stack.size() - 2]))
            below->setNeedsReload(true);
    }
    navigation->popViewControllerAnimated(true);
}

// At least two characters are needed: "a" is rejected with an alert. The lambda reads m_email and
// m_name from the controller when it runs, not when it is created.
void FdSignInViewController::saveButtonTapped()
{
    updateFromControls();
    if (!m_email || m_email->size() < 2) {
        alertError(fdLocalized("Please enter your email address."));
        return;
    }
    showActivityIndicator();
    auto weak = weakSelf<FdSignInViewController>();
    withRequestToken([weak] {
        if (auto self = weak.lock())
            FdUser::findOrCreateWithEmail(self->m_email, self->m_name, self->as<FdUser::Delegate>());
    });
}

// The token is persisted only if the session holds one. After that the screen is popped like any
// other finished sign-in.
void FdSignInViewController::didCreateUser(const std::shared_ptr<FdUser>& user)
{
    FdSession& session = FdSession::currentSession();
    session.setUser(user);
    m_user = user;
    if (const auto& token = session.currentToken())
        token->persist();
    finishSignIn();
}

// This does nothing without a discovered user. An unset email is sent as an empty string.
void FdSignInViewController::forgotPasswordButtonTapped()
{
    if (!m_user)
        return;
    showActivityIndicator();
    m_user->forgotPasswordForEmail(m_email.value_or(""), as<FdUser::Delegate>());
}

void FdSignInViewController::didSendForgotPassword()
{
    hideActivityIndicator();
    alertSuccess(fdLocalized("We've sent an email telling you how to login and change your password."));
}

// Each call builds a new footer and replaces the table's footer. The button sits 10 points down in
// a 25-point-tall strip and spans the full screen width.
void FdSignInViewController::addForgotPasswordFooter()
{
    if (!tableView())
        return;
    const double width = FdClientConfig::getScreenWidth();
    auto footer = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 25 });
    auto button = std::make_shared<plat::Button>(plat::Rect { 0, 10, width, 15 }, plat::Button::Type::Custom);
    button->setTitle(fdLocalized("Forgot your password?"), plat::Control::Normal);
    button->setTitleColor(FdStyleSheet::styleSheet()->linkTextColor(), plat::Control::Normal);
    button->setBackgroundColor(plat::Color::clearColor());
    button->titleLabel()->setFont(plat::Font::boldSystemFont(13));
    auto weak = weakSelf<FdSignInViewController>();
    button->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->forgotPasswordButtonTapped();
    },
        plat::Control::TouchUpInside);
    footer->addSubview(button);
    tableView()->setTableFooterView(footer);
}

// Only section 1 has header text. It is empty while the address has not been looked up.
std::string FdSignInViewController::headerTextForSection(int section) const
{
    if (section != 1)
        return "";
    if (m_userType == NoAccount)
        return fdLocalized("Looks like it's your first time here, welcome to Ideawell!");
    if (m_userType == AccountKnown)
        return fdLocalized("Welcome back! We found your profile, but we need you to sign in to verify you are... you.");
    return "";
}

// The measuring width matches the label made in viewWithText. For example, at screen width 320 the
// text wraps in 280, and at 768 it wraps in 658. The 40 added is the padding around the label.
// Empty text still gets 40.
double FdSignInViewController::heightForViewWithText(const std::string& text)
{
    if (text.empty())
        return 40;
    const double width = FdClientConfig::getScreenWidth();
    const double within = width > 480 ? width - 110 : width - 40;
    // Every wrapped line counts: the text may take several.
    constexpr double kNoHeightLimit = 1e6;
    return plat::sizeWithFontConstrainedToSize(text, plat::Font::systemFont(14), { within, kNoHeightLimit }).height + 40;
}

std::shared_ptr<plat::View> FdSignInViewController::viewWithText(const std::string& text)
{
    const double width = FdClientConfig::getScreenWidth();
    const bool wide = width > 480;
    const double height = heightForViewWithText(text);
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, width, height });
    view->setBackgroundColor(plat::Color::clearColor());
    const double x = wide ? 55 : 20;
    // The label starts 23 points down and is 40 shorter than the view, which uses up the padding
    // added in heightForViewWithText.
    auto label = std::make_shared<plat::Label>(plat::Rect { x, 23, width - 2 * x, height - 40 });
    label->setLineBreakMode(plat::LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setFont(plat::Font::systemFont(14));
    label->setBackgroundColor(plat::Color::clearColor());
    label->setTextColor(FdStyleSheet::styleSheet()->tableViewHeaderColor());
    if (wide)
        label->setTextAlignment(plat::TextAlignment::Center);
    label->setText(text);
    view->addSubview(label);
    return view;
}

// The second section appears only once a lookup has set the user type.
int FdSignInViewController::numberOfSectionsInTableView(plat::TableView&) { return m_userType == AddressNotLookedUp ? 1 : 2; }

// The Name row is shown unless the account is known. That includes the state before the lookup,
// which has two rows and one section.
int FdSignInViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    if (section == 0)
        return m_userType == AccountKnown ? 1 : 2;
    return 1;
}

// Section 1 is either the Password row or the Create button. Which one depends on whether the
// account is known.
std::string FdSignInViewController::rowKind(const plat::IndexPath& indexPath) const
{
    if (indexPath.section == 0)
        return indexPath.row == 0 ? "Email" : "Name";
    return m_userType == AccountKnown ? "Password" : "Create";
}

std::shared_ptr<plat::TableViewCell> FdSignInViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    return createCellForIdentifier(rowKind(indexPath), table, indexPath, Cell::Style::Default, false);
}

// Section 1's header grows with its wrapped text. Every other section gets a fixed 10-point
// spacer.
std::optional<double> FdSignInViewController::heightForHeaderInSection(plat::TableView&, int section)
{
    if (section == 1)
        return heightForViewWithText(headerTextForSection(section));
    return 10;
}

std::shared_ptr<plat::View> FdSignInViewController::viewForHeaderInSection(plat::TableView& table, int section)
{
    if (section == 1)
        return viewWithText(headerTextForSection(section));
    // Other sections get an empty view whose height matches heightForHeaderInSection.
    return std::make_shared<plat::View>(plat::Rect { 0, 0, 320, heightForHeaderInSection(table, section).value_or(0) });
}

std::shared_ptr<plat::TextField> FdSignInViewController::customizeTextFieldCell(plat::TableViewCell& cell, const std::string& label,
    const std::string& placeholder, std::optional<double> offset)
{
    fdSetFieldRowLabel(cell, label);
    // Without an offset, the field starts 10 points past the label's bold-18 width, truncated. For
    // example, a label 71.6 wide puts the field at 81.
    const double x = offset ? *offset : std::trunc(plat::sizeWithFont(label, plat::Font::boldSystemFont(18)).width + 10);
    auto field = std::make_shared<plat::TextField>();
    field->setPlaceholder(placeholder);
    field->traits().returnKeyType = plat::ReturnKeyType::Done;
    field->setBorderStyle(plat::TextField::BorderStyle::None);
    // With this controller as delegate, leaving a field runs textFieldShouldEndEditing, which
    // starts the email lookup or the password check.
    field->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
    fdAddFieldToRow(cell, field, x, 11, 24);
    return field;
}

// Every field scrolls the table back to the email row when editing begins.
void FdSignInViewController::textFieldDidBeginEditing(plat::TextField&)
{
    m_shouldResizeForKeyboard = false;
    if (tableView())
        tableView()->scrollToRowAtIndexPath(plat::IndexPath::forRow(0, 0), plat::TableView::ScrollPosition::Top, true);
}

// Ending editing is always allowed. Leaving the email field starts a lookup, and leaving the
// password field starts sign-in.
bool FdSignInViewController::textFieldShouldEndEditing(plat::TextField& field)
{
    if (&field == m_emailField.get()) {
        plat::log("Check email");
        checkEmail();
    } else if (&field == m_passwordField.get()) {
        plat::log("Check password");
        checkPassword();
    }
    return true;
}

bool FdSignInViewController::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

// Each row kind's lambda stores its new field in a member, so making that row again replaces the
// pointer the rest of the class uses.
void FdSignInViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setTitle(fdLocalized("Sign In"));
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Grouped);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setSectionFooterHeight(0);
    table->setSectionHeaderHeight(10);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());

    registerCellKind(
        "Email", [this](Cell& cell, const plat::IndexPath&) {
            m_emailField = customizeTextFieldCell(cell, fdLocalized("Email"), fdLocalized("Required"), 63);
            m_emailField->traits().keyboardType = plat::KeyboardType::EmailAddress;
            m_emailField->traits().autocorrectionType = plat::AutocorrectionType::No;
            m_emailField->traits().autocapitalizationType = plat::AutocapitalizationType::None;
            if (m_user)
                m_emailField->setText(m_user->email().value_or(""));
            else if (m_email)
                m_emailField->setText(*m_email);
            // The focus request is used up once, and only an empty email field takes the keyboard.
            if (std::exchange(m_focusEmailWhenMade, false) && m_emailField->text().empty())
                m_emailField->becomeFirstResponder();
        },
        nullptr);
    registerCellKind(
        "Name", [this](Cell& cell, const plat::IndexPath&) {
            m_nameField = customizeTextFieldCell(cell, fdLocalized("Name"), fdLocalized("Anonymous"), 63);
            if (m_user)
                m_nameField->setText(m_user->displayName().value_or(""));
        },
        nullptr);
    registerCellKind(
        "Password", [this](Cell& cell, const plat::IndexPath&) {
            m_passwordField = customizeTextFieldCell(cell, fdLocalized("Password"), "");
            m_passwordField->setSecureTextEntry(true);
            // The password row is only made after a lookup finds the account, so the keyboard
            // moves to it as soon as it appears.
            m_passwordField->becomeFirstResponder();
        },
        nullptr);
    registerCellKind(
        "Create", [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            // The button is 300 wide at x 10. The flexible side margins keep it centred when the
            // cell is wider.
            auto button = fdPrimaryButton({ 10, 0, 300, 42 }, fdLocalized("Create Account"));
            button->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
            auto weak = weakSelf<FdSignInViewController>();
            button->addTarget([weak](plat::Control&, const plat::Event*) {
                if (auto self = weak.lock())
                    self->saveButtonTapped();
            },
                plat::Control::TouchUpInside);
            cell.contentView()->addSubview(button);
        },
        nullptr);

    setTableView(table);
    setView(table);
}

void FdSignInViewController::viewDidAppear(bool animated)
{
    FdBaseViewController::viewDidAppear(animated);
    reloadTableIfNeeded();
    // The table may make its rows after this: the e-mail row then takes
    // the keyboard when it is made.
    if (!m_emailField)
        m_focusEmailWhenMade = true;
    else if (m_emailField->text().empty())
        m_emailField->becomeFirstResponder();
}
