/*
 * Shows a user's profile, a list of the ideas that user supports or created, and an edit screen
 * for the signed-in user. The profile screen starts from a full user, or only from an id, name and
 * avatar. It fetches the user when it has none and is not showing the signed-in user, then
 * refreshes its header and three rows. Its rows open the idea lists, which use the user's cached
 * suggestions unless these need reloading, in which case they fetch them for the configured forum.
 * The edit screen reads name and email from its fields and sends an update through a user. Logout
 * revokes the token and clears the session's token and user.
 */
#include "src/feedback/screens/FdProfileScreens.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/screens/FdFormScreens.hpp"
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

namespace {

using Cell = plat::TableViewCell;

// The session user as an FdUser; null when nobody is signed in or the user is of another type.
std::shared_ptr<FdUser> sessionUser() { return std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user()); }

// "Supporting %d %@" with "idea" for exactly one, "ideas" otherwise.
std::string countText(const std::string& format, std::int64_t count)
{
    // Only the first %d and the first %@ are replaced. If localization leaves the format
    // unchanged, a count of 3 gives "Supporting 3 ideas" and a count of 1 gives "Supporting 1
    // idea".
    std::string text = fdLocalized(format);
    if (auto at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, fdLocalized(count == 1 ? "idea" : "ideas"));
    return text;
}

// The tag lets updateHeaderView find the label again after the header is built.
std::shared_ptr<plat::Label> headerLabel(const plat::Rect& frame, int tag, const plat::Font& font, const plat::Color& colour)
{
    auto label = std::make_shared<plat::Label>(frame);
    label->setTag(tag);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(plat::Color::clearColor());
    return label;
}

}

FdProfileViewController::FdProfileViewController(std::int64_t userId, std::optional<std::string> name, std::optional<std::string> avatarUrl)
    : m_userId(userId)
    , m_userName(std::move(name))
    , m_avatarUrl(std::move(avatarUrl))
{
}

FdProfileViewController::FdProfileViewController(std::shared_ptr<FdUser> user)
    : m_user(std::move(user))
{
    // Copying the id, name and avatar up front lets the header and isSelf work before any fetch.
    if (m_user) {
        m_userId = m_user->userId();
        m_userName = m_user->displayName();
        m_avatarUrl = m_user->avatarUrl();
    }
}

bool FdProfileViewController::isSelf() const
{
    // Compares ids with the signed-in user, so it is false when nobody is signed in.
    auto user = sessionUser();
    return user && user->userId() == m_userId;
}

std::string FdProfileViewController::backButtonTitle() const
{
    return isSelf() ? fdLocalized("My Profile") : m_userName.value_or("");
}

std::string FdProfileViewController::nameShown() const { return m_userName ? *m_userName : fdLocalized("Anonymous"); }

std::string FdProfileViewController::memberSince() const
{
    // One formatter for every profile; months in English, as the site says them.
    static plat::DateFormatter* formatter = [] {
        auto* made = new plat::DateFormatter(fdLocalized("'Member since 'MMM yyyy"));
        made->setLocale("en_US_POSIX");
        return made;
    }();
    // Empty until a user with a creation date is held.
    if (!m_user || !m_user->createdAt())
        return "";
    return formatter->stringFromDate(*m_user->createdAt());
}

std::shared_ptr<plat::View> FdProfileViewController::createHeaderView()
{
    const double width = FdClientConfig::getScreenWidth();
    // Screens wider than 480 get a 45-point margin, others 10. Labels start 60 points past the
    // margin, beside the avatar. On a 320 screen they start at x 70.
    const double margin = width > 480 ? 45 : 10;
    const double x = margin + 60;
    auto sheet = FdStyleSheet::styleSheet();
    auto header = std::make_shared<plat::View>(plat::Rect { 0, 0, width, kHeaderHeight });
    header->setBackgroundColor(plat::Color::clearColor());
    auto name = headerLabel({ x, 8, 240, 20 }, NameTag, plat::Font::boldSystemFont(16), sheet->primaryTextColor());
    name->setText(nameShown());
    header->addSubview(name);
    // Only your own profile shows the email. The member-since line then moves down from y 30 to 48
    // to sit beneath it.
    if (isSelf()) {
        auto email = headerLabel({ x, 30, 240, 14 }, EmailTag, plat::Font::systemFont(14), sheet->primaryTextColor());
        email->setText(m_user ? m_user->email() : std::nullopt);
        header->addSubview(email);
    }
    auto since = headerLabel({ x, isSelf() ? 48.0 : 30.0, 240, 11 }, MemberSinceTag, plat::Font::boldSystemFont(11), sheet->secondaryTextColor());
    since->setText(m_user ? memberSince() : "");
    header->addSubview(since);
    auto chicklet = FdUserChickletView::userChickletViewWithOrigin({ margin, 10 }, this, FdUserChickletView::DetailStyle, m_userId, m_userName,
        m_avatarUrl, false, m_user ? m_user->karmaScore() : 0);
    chicklet->setTag(ChickletTag);
    // The avatar is shown with its button disabled.
    chicklet->enableButton(false);
    header->addSubview(chicklet);
    return header;
}

void FdProfileViewController::updateHeaderView()
{
    // Does nothing before loadView has built the header. Views missing by tag are skipped, such as
    // the email label on another user's profile.
    if (!m_header)
        return;
    if (auto name = std::dynamic_pointer_cast<plat::Label>(m_header->viewWithTag(NameTag)))
        name->setText(nameShown());
    if (auto email = std::dynamic_pointer_cast<plat::Label>(m_header->viewWithTag(EmailTag)))
        email->setText(m_user ? m_user->email() : std::nullopt);
    if (auto since = std::dynamic_pointer_cast<plat::Label>(m_header->viewWithTag(MemberSinceTag)))
        since->setText(memberSince());
    if (auto chicklet = std::dynamic_pointer_cast<FdUserChickletView>(m_header->viewWithTag(ChickletTag)))
        chicklet->updateWithAvatarUrl(m_avatarUrl, m_user ? m_user->karmaScore() : 0);
}

void FdProfileViewController::didRetrieveUser(const std::shared_ptr<FdUser>& user)
{
    // The fetched user replaces all of the cached identity fields before the header and rows are
    // refreshed.
    m_user = user;
    m_userName = user->displayName();
    m_userId = user->userId();
    m_avatarUrl = user->avatarUrl();
    updateHeaderView();
    if (tableView())
        tableView()->reloadData();
    hideActivityIndicator();
}

void FdProfileViewController::editButtonTapped() { pushScreen(std::make_shared<FdProfileEditViewController>()); }

std::shared_ptr<plat::TableViewCell> FdProfileViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    return createCellForIdentifier("Profile", table, indexPath, Cell::Style::Default, true);
}

void FdProfileViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // Rows are 0 for supported ideas, 1 for created ideas and 2 for edit. Without a user, rows 0
    // and 1 do nothing.
    if (!m_user && indexPath.row < 2)
        return;
    // A list opens only when its count is at least 1, matching the rows that show no disclosure at
    // zero.
    if (indexPath.row == 0 && m_user->supportedSuggestionsCount() >= 1)
        pushScreen(std::make_shared<FdProfileIdeaListViewController>(m_user, fdLocalized("Ideas Supported"), false));
    else if (indexPath.row == 1 && m_user->createdSuggestionsCount() >= 1)
        pushScreen(std::make_shared<FdProfileIdeaListViewController>(m_user, fdLocalized("Ideas Created"), true));
    else if (indexPath.row == 2)
        editButtonTapped();
}

void FdProfileViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setTitle(fdLocalized(isSelf() ? "My Profile" : "User Profile"));
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Grouped);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    m_header = createHeaderView();
    table->setTableHeaderView(m_header);
    // A count row at zero loses its disclosure and selection. The edit row returns early and keeps
    // both.
    registerCellKind("Profile", nullptr, [this](Cell& cell, const plat::IndexPath& indexPath) {
        cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        cell.setSelectionStyle(Cell::SelectionStyle::Blue);
        std::int64_t count = 0;
        if (indexPath.row == 0) {
            count = m_user ? m_user->supportedSuggestionsCount() : 0;
            cell.textLabel()->setText(countText("Supporting %d %@", count));
        } else if (indexPath.row == 1) {
            count = m_user ? m_user->createdSuggestionsCount() : 0;
            cell.textLabel()->setText(countText("Created %d %@", count));
        } else {
            cell.textLabel()->setText(fdLocalized("Edit my profile"));
            return;
        }
        if (count == 0) {
            cell.setAccessoryType(Cell::AccessoryType::None);
            cell.setSelectionStyle(Cell::SelectionStyle::None);
        }
    });
    setTableView(table);
    setView(table);
}

void FdProfileViewController::viewWillAppear(bool animated)
{
    FdBaseViewController::viewWillAppear(animated);
    // A held user only needs its rows reloaded. An unknown other user is fetched, and the method
    // returns because didRetrieveUser refreshes the header. Your own profile takes the session
    // user, which isSelf has just shown exists.
    if (m_user) {
        if (tableView())
            tableView()->reloadData();
    } else if (!isSelf()) {
        showActivityIndicator();
        FdUser::getWithUserId(m_userId, as<FdUser::Delegate>());
        return;
    } else {
        m_user = sessionUser();
        m_userName = m_user->displayName();
        m_avatarUrl = m_user->avatarUrl();
    }
    updateHeaderView();
}

FdProfileIdeaListViewController::FdProfileIdeaListViewController(const FdSuggestions& suggestions, std::string title)
    : FdSuggestionListViewController(nullptr, suggestions)
    , m_title(std::move(title))
{
}

// The cached list is used unless the user says it needs reloading. In that case the list starts
// empty and viewWillAppear fetches it.
FdProfileIdeaListViewController::FdProfileIdeaListViewController(std::shared_ptr<FdUser> user, std::string title, bool showCreated)
    : FdSuggestionListViewController(nullptr, FdSuggestions {})
    , m_title(std::move(title))
    , m_user(std::move(user))
    , m_showCreated(showCreated)
{
    if (m_user && !m_user->suggestionsNeedReload())
        setSuggestions(m_showCreated ? m_user->createdSuggestions() : m_user->supportedSuggestions());
}

void FdProfileIdeaListViewController::reloadUserSuggestions()
{
    const auto& config = FdSession::currentSession().clientConfig();
    // Needs a user, a config and a forum. Results come back in didRetrieveUserSuggestions.
    if (!m_user || !config || !config->forum())
        return;
    showActivityIndicator();
    FdSuggestion::getWithForumAndUser(*config->forum(), *m_user, as<FdSuggestion::Delegate>());
}

void FdProfileIdeaListViewController::didRetrieveUserSuggestions(const FdSuggestions& suggestions)
{
    hideActivityIndicator();
    // The user stores the fetched suggestions, and the list shown is then read back from the user
    // as either created or supported.
    m_user->didLoadSuggestions(suggestions);
    setSuggestions(m_showCreated ? m_user->createdSuggestions() : m_user->supportedSuggestions());
    if (tableView())
        tableView()->reloadData();
}

void FdProfileIdeaListViewController::reloadTableData()
{
    // Rereads the user's cached list unless a reload is pending, then redraws the table.
    if (m_user && !m_user->suggestionsNeedReload())
        setSuggestions(m_showCreated ? m_user->createdSuggestions() : m_user->supportedSuggestions());
    if (tableView())
        tableView()->reloadData();
}

void FdProfileIdeaListViewController::loadView()
{
    FdSuggestionListViewController::loadView();
    navigationItem()->setTitle(m_title);
}

void FdProfileIdeaListViewController::viewWillAppear(bool animated)
{
    FdSuggestionListViewController::viewWillAppear(animated);
    // A fetch runs each time the screen appears while the user still needs a reload.
    if (m_user && m_user->suggestionsNeedReload()) {
        plat::log("Reloading User Suggestions");
        reloadUserSuggestions();
    }
}

// Copies both fields into m_name and m_email, which the update requests send.
void FdProfileEditViewController::updateFromControls()
{
    if (m_nameField)
        m_name = m_nameField->text();
    if (m_emailField)
        m_email = m_emailField->text();
    dismissKeyboard();
}

void FdProfileEditViewController::dismissKeyboard()
{
    if (m_nameField)
        m_nameField->resignFirstResponder();
    if (m_emailField)
        m_emailField->resignFirstResponder();
}

// Sends the update through the user taken in loadView. The reply comes to didUpdateUser.
void FdProfileEditViewController::updateButtonTapped()
{
    updateFromControls();
    if (!m_user)
        return;
    showActivityIndicator();
    m_user->updateName(m_name, m_email, as<FdUser::Delegate>());
}

// Sends the stored name and email through the current session user, without reading the fields
// first.
void FdProfileEditViewController::updateProfile()
{
    auto user = sessionUser();
    if (!user)
        return;
    showActivityIndicator();
    user->updateName(m_name, m_email, as<FdUser::Delegate>());
}

void FdProfileEditViewController::didUpdateUser(const std::shared_ptr<FdUser>& user)
{
    hideActivityIndicator();
    // The updated user replaces the session's user, so other screens that read the session see the
    // change.
    FdSession::currentSession().setUser(user);
}

void FdProfileEditViewController::logoutButtonTapped()
{
    // Nothing happens when there is no token to revoke.
    const auto& token = FdSession::currentSession().currentToken();
    if (!token)
        return;
    showActivityIndicator();
    token->revoke(as<FdToken::Delegate>());
}

void FdProfileEditViewController::didRevokeToken(const std::shared_ptr<FdToken>&)
{
    hideActivityIndicator();
    FdSession& session = FdSession::currentSession();
    // Removes the stored token and then clears the session's token and user, so the app acts as
    // signed out.
    FdToken::remove();
    // The revoked token signs nothing more; the next sign-in asks for a
    // request token of its own.
    session.setCurrentToken(nullptr);
    session.setUser(nullptr);
    // Returns to the navigation root.
    if (auto* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

int FdProfileEditViewController::numberOfSectionsInTableView(plat::TableView&)
{
    // Sections are 0 for the avatar, 1 for email and name, 2 for update and 3 for logout. A
    // session signed in by the SDK drops the logout section.
    const auto& config = FdSession::currentSession().config();
    return config && config->wasSignedInBySDK() ? 3 : 4;
}

std::optional<double> FdProfileEditViewController::heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    return indexPath.section == 0 ? 60 : 44;
}

std::optional<double> FdProfileEditViewController::heightForFooterInSection(plat::TableView& table, int section)
{
    if (section == 1) {
        // The notice's own 40 points and 10 of air; the air goes where it
        // would push the last button below the screen (a phone on its side).
        const double rows = 60 + 2 * 44 + 44 + (numberOfSectionsInTableView(table) > 3 ? 44 : 0);
        return rows + 50 <= table.bounds().height() ? 50 : 40;
    }
    // The logout section's footer takes 40 points whether or not the warning is shown.
    return section == 3 ? 40 : 0;
}

std::shared_ptr<plat::View> FdProfileEditViewController::viewForFooterInSection(plat::TableView&, int section)
{
    const double width = FdClientConfig::getScreenWidth();
    auto sheet = FdStyleSheet::styleSheet();
    if (section == 1) {
        auto footer = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 40 });
        auto label = std::make_shared<plat::Label>(plat::Rect { 18, 7, 284, 30 });
        label->setText(fdLocalized("Changing your email address will require it to be confirmed again."));
        label->setTextColor(sheet->linkTextColor());
        label->setBackgroundColor(plat::Color::clearColor());
        label->setFont(plat::Font::boldSystemFont(13));
        label->setTextAlignment(plat::TextAlignment::Center);
        label->setNumberOfLines(2);
        label->setCenter({ width / 2, label->center().y });
        footer->addSubview(label);
        return footer;
    }
    // The warning appears only when the user's email is unconfirmed. Otherwise the section has no
    // footer view.
    if (section == 3 && m_user && m_user->hasUnconfirmedEmail()) {
        auto footer = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 30 });
        auto warning = std::make_shared<plat::ImageView>(fdImageNamed("uv_alert.png"));
        warning->setFrame({ 18, 10, 18, 18 });
        footer->addSubview(warning);
        auto label = std::make_shared<plat::Label>(plat::Rect { 38, 0, 300, 40 });
        label->setText(fdLocalized("Your email has not yet been confirmed"));
        label->setTextColor(sheet->alertTextColor());
        label->setBackgroundColor(plat::Color::clearColor());
        label->setFont(plat::Font::boldSystemFont(14));
        label->setTextAlignment(plat::TextAlignment::Left);
        footer->addSubview(label);
        return footer;
    }
    return nullptr;
}

std::shared_ptr<plat::TableViewCell> FdProfileEditViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    static const char* const kinds[] = { "Icon", "Email", "Update", "Logout" };
    // Indexed by section. In section 1, row 0 is the email cell and row 1 the name cell.
    const std::string kind = indexPath.section == 1 && indexPath.row == 1 ? "Name" : kinds[indexPath.section];
    return createCellForIdentifier(kind, table, indexPath, Cell::Style::Default, false);
}

void FdProfileEditViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
}

void FdProfileEditViewController::textFieldDidBeginEditing(plat::TextField&)
{
    // Focusing either field scrolls the email row to the top.
    if (tableView())
        tableView()->scrollToRowAtIndexPath(plat::IndexPath::forRow(0, 1), plat::TableView::ScrollPosition::Top, true);
}

bool FdProfileEditViewController::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

std::shared_ptr<plat::TextField> FdProfileEditViewController::addField(plat::TableViewCell& cell, const std::string& label,
    const std::string& placeholder)
{
    // The label is drawn by fdSetFieldRowLabel, and the field starts at x 65 beside it.
    fdSetFieldRowLabel(cell, label);
    auto field = std::make_shared<plat::TextField>(plat::Rect { 65, 12, 230, 20 });
    field->setPlaceholder(placeholder);
    field->traits().returnKeyType = plat::ReturnKeyType::Done;
    field->setBorderStyle(plat::TextField::BorderStyle::None);
    field->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
    cell.contentView()->addSubview(field);
    return field;
}

void FdProfileEditViewController::loadView()
{
    FdBaseViewController::loadView();
    // m_user is read once here. The email and name cells, the avatar and the unconfirmed-email
    // footer all use it.
    m_user = sessionUser();
    navigationItem()->setTitle(fdLocalized("Edit Profile"));
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Grouped);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());

    registerCellKind(
        "Icon", [this](Cell& cell, const plat::IndexPath&) {
            auto icon = std::make_shared<FdUserAvatarView>(plat::Point { 5, 5 }, m_user ? m_user->avatarUrl() : std::nullopt);
            icon->setTag(IconTag);
            cell.contentView()->addSubview(icon);
        },
        nullptr);
    registerCellKind(
        "Email", [this](Cell& cell, const plat::IndexPath&) {
            m_emailField = addField(cell, fdLocalized("Email"), fdLocalized("Required"));
            m_emailField->traits().keyboardType = plat::KeyboardType::EmailAddress;
            m_emailField->traits().autocorrectionType = plat::AutocorrectionType::No;
            m_emailField->traits().autocapitalizationType = plat::AutocapitalizationType::None;
            m_emailField->setText(m_user ? m_user->email().value_or("") : "");
        },
        nullptr);
    registerCellKind(
        "Name", [this](Cell& cell, const plat::IndexPath&) {
            m_nameField = addField(cell, fdLocalized("Name"), fdLocalized("Anonymous"));
            m_nameField->setText(m_user ? m_user->displayName().value_or("") : "");
        },
        nullptr);
    // Shared by the Update and Logout cells. The button calls the given member function on the
    // controller through a weak pointer.
    auto addButton = [this](Cell& cell, const std::string& title, bool red, int tag, void (FdProfileEditViewController::*action)()) {
        removeBackgroundFromCell(cell);
        auto button = fdPrimaryButton({ 0, 0, 300, 42 }, title, red);
        button->setTag(tag);
        auto weak = weakSelf<FdProfileEditViewController>();
        button->addTarget([weak, action](plat::Control&, const plat::Event*) {
            if (auto self = weak.lock())
                ((*self).*action)();
        },
            plat::Control::TouchUpInside);
        cell.contentView()->addSubview(button);
        button->setCenter({ fdPrimaryButtonCentreX(), button->center().y });
    };
    registerCellKind(
        "Update", [addButton](Cell& cell, const plat::IndexPath&) {
            addButton(cell, fdLocalized("Update"), false, UpdateButtonTag, &FdProfileEditViewController::updateButtonTapped);
        },
        nullptr);
    registerCellKind(
        "Logout", [addButton](Cell& cell, const plat::IndexPath&) {
            // The logout button is drawn red.
            addButton(cell, fdLocalized("Logout from Ideawell"), true, LogoutButtonTag, &FdProfileEditViewController::logoutButtonTapped);
        },
        nullptr);

    setTableView(table);
    setView(table);
}
