/*
 * Implements the new-suggestion form and its category picker. The form is a grouped table whose
 * sections follow the Section enum; each section's cell kind creates the text field, text editor,
 * vote control or button it needs and keeps it in a member. Submitting copies the field text into
 * members, then either creates the suggestion at once for a signed-in user or first gets a request
 * token and finds or creates a user by email, with each result arriving through the delegate
 * callbacks below. After creation this screen, and possibly the one beneath it, is removed from
 * the navigation stack. The category picker writes its choice back into the form just beneath it
 * and pops.
 */
#include "src/feedback/screens/FdFormScreens.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

namespace {

using Cell = plat::TableViewCell;
// The section order also indexes the kinds and heights tables in cellForRowAtIndexPath and
// heightForRowAtIndexPath, so those tables must change with it.
enum Section {
    TitleSection = 0,
    TextSection = 1,
    CategorySection = 2,
    ContactSection = 3,
    VoteSection = 4,
    SubmitSection = 5
};

// Replaces only the first "%@" with value; a format without one comes back unchanged. For example,
// "Contact %@" with "Help" gives "Contact Help".
std::string filled(std::string format, const std::string& value)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

}

// The category row is shown only when a forum is given and it offers at least one category; this
// is decided once, at construction.
FdNewSuggestionViewController::FdNewSuggestionViewController(std::shared_ptr<FdForum> forum, std::optional<std::string> title)
    : m_forum(std::move(forum))
    , m_title(std::move(title))
    , m_shouldShowCategories(m_forum && !m_forum->availableCategories().empty())
{
}

// A current topic from the session's client config takes priority; otherwise the forum's own topic
// is used, or null when there is no forum.
std::shared_ptr<FdTopic> FdNewSuggestionViewController::topic() const
{
    const auto& config = FdSession::currentSession().clientConfig();
    if (config && config->forum() && config->forum()->currentTopic())
        return config->forum()->currentTopic();
    return m_forum ? m_forum->currentTopic() : nullptr;
}

std::shared_ptr<FdUser> FdNewSuggestionViewController::signedInUser() const
{
    // Null when no one is signed in or when the session user is not an FdUser.
    return std::dynamic_pointer_cast<FdUser>(FdSession::currentSession().user());
}

void FdNewSuggestionViewController::didReceiveError(const plat::Error& error)
{
    plat::logWarning("Got error: " + plat::describe(plat::Value(error.userInfo)));
    // A not-found error only clears the spinner and logs; a title rejected as not allowed becomes
    // a duplicate-title alert; every other error goes to the base handler.
    if (isNotFoundError(error)) {
        hideActivityIndicator();
        plat::log("No user");
    } else if (isUVRecordInvalidForField(error, "title", "is not allowed.")) {
        hideActivityIndicator();
        alertError(fdLocalized("A suggestion with this title already exists. Please change the title."));
    } else {
        FdBaseViewController::didReceiveError(error);
    }
}

void FdNewSuggestionViewController::createSuggestion()
{
    // Does nothing without a forum. The spinner stays up until didCreateSuggestion or
    // didReceiveError hides it.
    if (!m_forum)
        return;
    showActivityIndicator();
    FdSuggestion::createWithForum(*m_forum, m_category, m_title, m_text, m_numVotes, as<FdSuggestion::Delegate>());
}

void FdNewSuggestionViewController::dismissKeyboard()
{
    if (m_nameField)
        m_nameField->resignFirstResponder();
    if (m_emailField)
        m_emailField->resignFirstResponder();
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
}

void FdNewSuggestionViewController::updateFromTextFields()
{
    if (m_titleField)
        m_title = m_titleField->text();
    if (m_nameField)
        m_name = m_nameField->text();
    if (m_emailField)
        m_email = m_emailField->text();
    dismissKeyboard();
}

void FdNewSuggestionViewController::createButtonTapped()
{
    // Field text must reach the members first, since the create and user calls read m_title,
    // m_name and m_email.
    updateFromTextFields();
    if (signedInUser()) {
        createSuggestion();
        FdSession::currentSession().trackInteraction("pi");
    } else if (m_email && m_email->size() >= 2) {
        showActivityIndicator();
        if (FdSession::currentSession().currentToken())
            FdUser::findOrCreateWithEmail(m_email, m_name, as<FdUser::Delegate>());
        else
            FdToken::getRequestTokenWithDelegate(as<FdToken::Delegate>());
    } else {
        alertError(fdLocalized("Please enter your email address before submitting your suggestion."));
    }
}

void FdNewSuggestionViewController::didRetrieveRequestToken(const std::shared_ptr<FdToken>& token)
{
    FdSession::currentSession().setCurrentToken(token);
    FdUser::findOrCreateWithEmail(m_email, m_name, as<FdUser::Delegate>());
}

void FdNewSuggestionViewController::didCreateUser(const std::shared_ptr<FdUser>& user)
{
    FdSession& session = FdSession::currentSession();
    session.setUser(user);
    if (const auto& token = session.currentToken())
        token->persist();
    createSuggestion();
}

std::vector<std::shared_ptr<plat::ViewController>> FdNewSuggestionViewController::trimmedStack() const
{
    auto* navigation = navigationController();
    if (!navigation)
        return {};
    auto stack = navigation->viewControllers();
    if (!stack.empty())
        stack.pop_back();
    if (stack.size() >= 3)
        stack.pop_back();
    return stack;
}

void FdNewSuggestionViewController::didCreateSuggestion(const std::shared_ptr<FdSuggestion>& suggestion)
{
    hideActivityIndicator();
    alertSuccess(filled(fdLocalized("Your idea \"%@\" was successfully created."), m_title.value_or("")));
    if (auto user = signedInUser())
        user->didCreateSuggestion(suggestion);
    if (auto shared = topic()) {
        shared->setSuggestionsNeedReload(true);
        shared->setVotesRemaining(suggestion->votesRemaining());
    }
    if (auto* navigation = navigationController())
        navigation->setViewControllers(trimmedStack(), true);
}

void FdNewSuggestionViewController::didDiscoverUser(const std::shared_ptr<FdUser>& found)
{
    hideActivityIndicator();
    if (m_emailField)
        found->setEmail(m_emailField->text());
    pushScreen(std::make_shared<FdSignInViewController>(found));
}

void FdNewSuggestionViewController::checkEmail()
{
    // An empty email field is skipped, so no lookup runs for a field that was never filled.
    if (!m_emailField || m_emailField->text().empty())
        return;
    showActivityIndicatorWithText(fdLocalized("Checking..."));
    FdUser::discoverWithEmail(m_emailField->text(), as<FdUser::Delegate>());
}

void FdNewSuggestionViewController::dismissTextView()
{
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
}

void FdNewSuggestionViewController::voteSegmentChanged(plat::SegmentedControl& control)
{
    // Segments 0 to 2 map to 1 to 3 votes.
    m_numVotes = control.selectedSegmentIndex() + 1;
    dismissTextView();
}

void FdNewSuggestionViewController::contactButtonTapped()
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto stack = trimmedStack();
    stack.push_back(std::make_shared<FdNewTicketViewController>(m_titleField ? std::optional(m_titleField->text()) : m_title));
    navigation->setViewControllers(std::move(stack), true);
}

void FdNewSuggestionViewController::textFieldDidBeginEditing(plat::TextField& field)
{
    if (!tableView())
        return;
    // Any field other than the title field is one of the contact fields, so it scrolls the contact
    // section to the top.
    const int section = &field == m_titleField.get() ? TitleSection : ContactSection;
    tableView()->scrollToRowAtIndexPath(plat::IndexPath::forRow(0, section), plat::TableView::ScrollPosition::Top, true);
}

bool FdNewSuggestionViewController::textFieldShouldEndEditing(plat::TextField& field)
{
    if (&field == m_emailField.get()) {
        plat::log("Check email");
        if (m_nameField)
            m_nameField->resignFirstResponder();
        if (m_textEditor)
            m_textEditor->resignFirstResponder();
        checkEmail();
    }
    return true;
}

bool FdNewSuggestionViewController::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void FdNewSuggestionViewController::textEditorDidBeginEditing(FdTextEditor&)
{
    auto weak = weakSelf<FdNewSuggestionViewController>();
    navigationItem()->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done, [weak](auto&) {
        if (auto self = weak.lock())
            self->dismissTextView();
    }),
        false);
    if (tableView())
        tableView()->scrollToRowAtIndexPath(plat::IndexPath::forRow(0, TextSection), plat::TableView::ScrollPosition::Top, true);
}

void FdNewSuggestionViewController::textEditorDidEndEditing(FdTextEditor& editor)
{
    m_text = editor.text();
    navigationItem()->setRightBarButtonItem(nullptr, false);
}

std::shared_ptr<plat::TextField> FdNewSuggestionViewController::customizeTextFieldCell(plat::TableViewCell& cell, const std::string& label,
    const std::string& placeholder)
{
    fdSetFieldRowLabel(cell, label);
    auto field = std::make_shared<plat::TextField>();
    field->setPlaceholder(placeholder);
    field->traits().returnKeyType = plat::ReturnKeyType::Done;
    field->setBorderStyle(plat::TextField::BorderStyle::None);
    field->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
    fdAddFieldToRow(cell, field, 65, 12, 20);
    return field;
}

int FdNewSuggestionViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    switch (section) {
    case CategorySection:
        return m_shouldShowCategories ? 1 : 0;
    case ContactSection: {
        auto user = signedInUser();
        return user && user->hasEmail() ? 0 : 2;
    }
    default:
        return 1;
    }
}

std::shared_ptr<plat::TableViewCell> FdNewSuggestionViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    static const char* const kinds[] = { "Title", "Text", "Category", "Email", "Vote", "Submit" };
    // The section index picks the kind directly; in the contact section, row 0 is the email field
    // and row 1 the name field.
    std::string kind = indexPath.section == ContactSection && indexPath.row == 1 ? "Name" : kinds[indexPath.section];
    const auto style = indexPath.section == CategorySection ? Cell::Style::Value1 : Cell::Style::Default;
    return createCellForIdentifier(kind, table, indexPath, style, false);
}

std::optional<double> FdNewSuggestionViewController::heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    // One height per section in Section order; 102 matches the text editor frame and 42 the submit
    // button.
    static const double heights[] = { 31, 102, 44, 44, 44, 42 };
    return heights[indexPath.section];
}

std::optional<double> FdNewSuggestionViewController::heightForHeaderInSection(plat::TableView&, int section)
{
    // Only the title and contact sections get a 10-point gap; viewForHeaderInSection returns a
    // blank view of that height.
    return section == TitleSection || section == ContactSection ? 10 : 0;
}

std::shared_ptr<plat::View> FdNewSuggestionViewController::viewForHeaderInSection(plat::TableView& table, int section)
{
    return std::make_shared<plat::View>(plat::Rect { 0, 0, 320, heightForHeaderInSection(table, section).value_or(0) });
}

void FdNewSuggestionViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    // Deselects before pushing the picker, which is handed the current choice so it can show a
    // checkmark.
    if (indexPath.section == CategorySection && m_shouldShowCategories) {
        table.deselectRowAtIndexPath(indexPath, true);
        pushScreen(std::make_shared<FdCategorySelectViewController>(m_forum, m_category));
        return;
    }
    if (indexPath.section == ContactSection)
        fdFocusFieldInRow(table, indexPath);
}

void FdNewSuggestionViewController::loadView()
{
    FdBaseViewController::loadView();
    hideExitButton();
    navigationItem()->setTitle(fdLocalized("New Suggestion"));
    const plat::Rect frame = contentFrame();
    auto table = std::make_shared<plat::TableView>(frame, plat::TableView::Style::Grouped);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());

    auto sheet = FdStyleSheet::styleSheet();
    // The footer offers a private ticket form instead; its button title names the client config's
    // subdomain, or fills in an empty name when none is known.
    auto footer = std::make_shared<plat::View>(plat::Rect { 0, 0, frame.width(), 50 });
    footer->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
    auto prompt = std::make_shared<plat::Label>(plat::Rect { 0, 10, frame.width(), 15 });
    prompt->setText(fdLocalized("Want to send a private message instead?"));
    prompt->setTextAlignment(plat::TextAlignment::Center);
    prompt->setTextColor(sheet->linkTextColor());
    prompt->setBackgroundColor(plat::Color::clearColor());
    prompt->setFont(plat::Font::systemFont(13));
    footer->addSubview(prompt);
    const auto& config = FdSession::currentSession().clientConfig();
    const std::string siteName = config && config->subdomain() ? config->subdomain()->name().value_or("") : "";
    auto contact = std::make_shared<plat::Button>(plat::Rect { 0, 25, frame.width(), 15 }, plat::Button::Type::Custom);
    contact->setTitle(filled(fdLocalized("Contact %@"), siteName), plat::Control::Normal);
    contact->setTitleColor(sheet->linkTextColor(), plat::Control::Normal);
    contact->setBackgroundColor(plat::Color::clearColor());
    contact->titleLabel()->setFont(plat::Font::boldSystemFont(13));
    auto weak = weakSelf<FdNewSuggestionViewController>();
    contact->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->contactButtonTapped();
    },
        plat::Control::TouchUpInside);
    footer->addSubview(contact);
    table->setTableFooterView(footer);

    registerCellKind(
        "Title", [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            // Each time this kind builds a cell it replaces m_titleField; the text starts from
            // m_title, so a title passed in or stored earlier carries over into the new field.
            m_titleField = std::make_shared<plat::TextField>(plat::Rect { 0, 0, cell.contentView()->bounds().width(), 31 });
            m_titleField->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
            m_titleField->traits().returnKeyType = plat::ReturnKeyType::Done;
            m_titleField->traits().autocorrectionType = plat::AutocorrectionType::Yes;
            m_titleField->setText(m_title.value_or(""));
            m_titleField->setPlaceholder(fdLocalized("Title"));
            m_titleField->setContentVerticalAlignment(plat::Control::ContentVerticalAlignment::Center);
            m_titleField->setClearButtonMode(plat::TextField::ViewMode::WhileEditing);
            m_titleField->setAutoresizingMask(plat::View::FlexibleWidth);
            m_titleField->setBorderStyle(plat::TextField::BorderStyle::RoundedRect);
            cell.contentView()->addSubview(m_titleField);
        },
        nullptr);
    registerCellKind(
        "Text", [this](Cell& cell, const plat::IndexPath&) {
            m_textEditor = std::make_shared<FdTextEditor>(plat::Rect { 0, 0, 300, 102 });
            m_textEditor->setDelegate(std::weak_ptr<FdTextEditorDelegate>(as<FdTextEditorDelegate>()));
            m_textEditor->traits().autocorrectionType = plat::AutocorrectionType::Yes;
            m_textEditor->traits().autocapitalizationType = plat::AutocapitalizationType::Sentences;
            m_textEditor->setMinNumberOfLines(4);
            m_textEditor->setMaxNumberOfLines(4);
            m_textEditor->setAutoresizesToText(true);
            m_textEditor->setBackgroundColor(plat::Color::clearColor());
            m_textEditor->setPlaceholder(fdLocalized("Description (optional)"));
            cell.contentView()->addSubview(m_textEditor);
        },
        nullptr);
    registerCellKind("Category", nullptr, [this](Cell& cell, const plat::IndexPath&) {
        cell.textLabel()->setText(fdLocalized("Category"));
        if (auto detail = cell.detailTextLabel())
            detail->setText(m_category ? m_category->name() : std::nullopt);
        cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
    });
    registerCellKind(
        "Email", [this](Cell& cell, const plat::IndexPath&) {
            m_emailField = customizeTextFieldCell(cell, fdLocalized("Email"), fdLocalized("Required"));
            m_emailField->traits().keyboardType = plat::KeyboardType::EmailAddress;
            m_emailField->traits().autocorrectionType = plat::AutocorrectionType::No;
            m_emailField->traits().autocapitalizationType = plat::AutocapitalizationType::None;
        },
        nullptr);
    registerCellKind(
        "Name", [this](Cell& cell, const plat::IndexPath&) {
            m_nameField = customizeTextFieldCell(cell, fdLocalized("Name"), fdLocalized("Required"));
        },
        nullptr);
    registerCellKind(
        "Vote", [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            // Building the vote cell resets the count to 1 to match the preselected first segment.
            m_numVotes = 1;
            auto control = std::make_shared<plat::SegmentedControl>(
                std::vector<std::string> { fdLocalized("1 vote"), fdLocalized("2 votes"), fdLocalized("3 votes") });
            control->setFrame({ 10, 0, 300, 44 });
            control->setTag(VoteControlTag);
            control->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
            control->setSelectedSegmentIndex(0);
            auto shared = topic();
            // Users who are not signed in get all three segments, since 10 exceeds every
            // threshold. Signed-in users are limited by the topic's remaining votes, or by 0 with
            // no topic. For example, 2 remaining enables only the 1-vote and 2-vote segments.
            const std::int64_t votes = !signedInUser() ? 10 : shared ? shared->votesRemaining()
                                                                     : 0;
            for (std::size_t segment = 0; segment < 3; ++segment)
                control->setEnabledForSegmentAtIndex(votes >= std::int64_t(segment) + 1, segment);
            // With no votes left, no change handler is attached and an out-of-votes notice is
            // added instead.
            if (votes != 0) {
                auto weak = weakSelf<FdNewSuggestionViewController>();
                control->addTarget([weak](plat::Control& sender, const plat::Event*) {
                    if (auto self = weak.lock())
                        self->voteSegmentChanged(static_cast<plat::SegmentedControl&>(sender));
                },
                    plat::Control::ValueChanged);
            } else {
                auto label = std::make_shared<plat::Label>(plat::Rect { 0, 66, 300, 15 });
                label->setTag(OutOfVotesTag);
                label->setText(fdLocalized("Sorry, you have run out of votes."));
                label->setBackgroundColor(plat::Color::clearColor());
                label->setTextAlignment(plat::TextAlignment::Center);
                label->setFont(plat::Font::systemFont(12));
                label->setTextColor(FdStyleSheet::styleSheet()->alertTextColor());
                cell.contentView()->addSubview(label);
            }
            cell.contentView()->addSubview(control);
        },
        nullptr);
    registerCellKind(
        "Submit", [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            auto shared = topic();
            // A signed-in user with zero remaining votes gets an empty row with no create button.
            if (signedInUser() && shared && shared->votesRemaining() == 0)
                return;
            auto button = fdPrimaryButton({ 10, 0, 300, 42 }, fdLocalized("Create idea"));
            button->setTag(CreateButtonTag);
            button->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
            auto weak = weakSelf<FdNewSuggestionViewController>();
            button->addTarget([weak](plat::Control&, const plat::Event*) {
                if (auto self = weak.lock())
                    self->createButtonTapped();
            },
                plat::Control::TouchUpInside);
            cell.contentView()->addSubview(button);
        },
        nullptr);

    setTableView(table);
    setView(table);
}

void FdNewSuggestionViewController::viewDidAppear(bool animated)
{
    FdBaseViewController::viewDidAppear(animated);
    // Runs on every appearance, for example after the category picker sets a new choice, flags a
    // reload and pops back.
    reloadTableIfNeeded();
}

FdCategorySelectViewController::FdCategorySelectViewController(std::shared_ptr<FdForum> forum, std::shared_ptr<FdCategory> selectedCategory)
    : m_forum(std::move(forum))
    , m_categories(m_forum ? m_forum->availableCategories() : std::vector<std::shared_ptr<FdCategory>> {})
    , m_selectedCategory(std::move(selectedCategory))
{
}

std::shared_ptr<plat::TableViewCell> FdCategorySelectViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    auto cell = createCellForIdentifier("Category", table, indexPath, Cell::Style::Default, true);
    const auto& category = m_categories[indexPath.row];
    cell->textLabel()->setText(category->name());
    // Compares category ids rather than pointers, so an equal category held as a different object
    // still gets the checkmark.
    const bool chosen = m_selectedCategory && m_selectedCategory->categoryId() == category->categoryId();
    cell->setAccessoryType(chosen ? Cell::AccessoryType::Checkmark : Cell::AccessoryType::None);
    return cell;
}

void FdCategorySelectViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // The screen directly beneath is taken as the form that pushed this picker. The choice is
    // written back and a reload flagged only if that screen is a FdNewSuggestionViewController;
    // the picker pops either way.
    const auto& stack = navigation->viewControllers();
    if (stack.size() >= 2) {
        if (auto form = std::dynamic_pointer_cast<FdNewSuggestionViewController>(stack[stack.size() - 2])) {
            form->setCategory(m_categories[indexPath.row]);
            form->setNeedsReload(true);
        }
    }
    navigation->popViewControllerAnimated(true);
}

void FdCategorySelectViewController::loadView()
{
    FdBaseViewController::loadView();
    hideExitButton();
    navigationItem()->setTitle(fdLocalized("Category"));
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Plain);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());
    setTableView(table);
    setView(table);
}
