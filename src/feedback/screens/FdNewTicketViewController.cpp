/*
 * Sends a support ticket from a form, and lets the user pick the value of one predefined custom
 * field on a second screen. The form is a grouped table of five sections: the message editor,
 * instant answers, custom fields, an email row shown only when no session user exists, and the
 * send button. Each pause in typing fires a timer that searches the message for instant answers,
 * refills the answer section and tracks the results by kind. Custom-field values live in one
 * shared dictionary: free-text fields write into it as their text changes, while the picker writes
 * the chosen value and reloads the form below it on the navigation stack. Sending reads the editor
 * and the email field, requires an email unless signed in, and gets its outcome back through the
 * ticket delegate callbacks.
 */
#include "src/feedback/screens/FdFormScreens.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

namespace {

using Cell = plat::TableViewCell;
// The values are the table's section indexes. The row counts, cell kinds, activeRow and every
// reloadSections call index by them, so reordering these reorders the form.
enum Section {
    TextSection = 0,
    AnswerSection = 1,
    CustomFieldSection = 2,
    EmailSection = 3,
    SubmitSection = 4
};

// Signed in means the session holds a user. This decides whether the email row exists and whether
// an email is required on send.
bool signedIn() { return FdSession::currentSession().user() != nullptr; }

// The ids of the answers of one kind, and the code of their tracking event.
void trackAnswers(const FdModels& answers, bool articles)
{
    plat::Array ids;
    for (const auto& answer : answers) {
        if (articles) {
            // The answer list mixes kinds, so each cast keeps only the kind asked for and skips
            // the rest.
            if (auto article = std::dynamic_pointer_cast<FdArticle>(answer))
                ids.push_back(plat::Value(article->articleId()));
        } else if (auto idea = std::dynamic_pointer_cast<FdSuggestion>(answer)) {
            ids.push_back(plat::Value(idea->suggestionId()));
        }
    }
    // The code depends on the kind and on whether any answer of that kind was found, so an empty
    // result is still tracked. For example, with three articles and no ideas, the article call
    // sends count 3 with its non-empty code and the idea call sends count 0 with its empty code.
    const std::string code = articles ? (ids.empty() ? "rfz" : "rfp") : (ids.empty() ? "riz" : "rip");
    // The count is taken here because ids is moved into the dictionary on the next line.
    const auto count = std::int64_t(ids.size());
    FdSession::currentSession().trackInteraction(code,
        plat::Dictionary { { "count", plat::Value(count) }, { "ids", plat::Value(std::move(ids)) } });
}

}

// Opens the form with no prefilled message.
FdNewTicketViewController::FdNewTicketViewController()
    : FdNewTicketViewController(std::nullopt)
{
}

// The values dictionary is made once here and handed by pointer to each picker this form pushes,
// so a choice made there shows up here without being passed back.
FdNewTicketViewController::FdNewTicketViewController(std::optional<std::string> text)
    : m_text(std::move(text))
    , m_selectedCustomFieldValues(std::make_shared<plat::Dictionary>())
{
}

// Stops any pending search so the timer does not fire for a form that is being destroyed.
FdNewTicketViewController::~FdNewTicketViewController()
{
    if (m_timer)
        m_timer->invalidate();
}

std::string FdNewTicketViewController::backButtonTitle() const { return fdLocalized("Contact"); }

// Fields come from the session's client config on every call, so row counts follow the current
// config. With no config, an empty static list is returned so callers can always hold a reference.
const std::vector<std::shared_ptr<FdCustomField>>& FdNewTicketViewController::customFields() const
{
    static const std::vector<std::shared_ptr<FdCustomField>> none;
    const auto& config = FdSession::currentSession().clientConfig();
    return config ? config->customFields() : none;
}

void FdNewTicketViewController::createButtonTapped()
{
    // Resigning both editors first ends any editing in progress, and the editor's text is then
    // copied into m_text before it is sent.
    if (m_emailField)
        m_emailField->resignFirstResponder();
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
    if (m_textEditor)
        m_text = m_textEditor->text();
    const std::string email = m_emailField ? m_emailField->text() : std::string();
    // Only anonymous users must give an email, and fewer than 2 characters counts as none: "a" is
    // rejected and "ab" passes.
    if (!signedIn() && email.size() < 2) {
        alertError(fdLocalized("Please enter your email address before submitting your ticket."));
        return;
    }
    // The request is asynchronous. Success comes back in didCreateTicket, with this controller
    // acting as the ticket delegate.
    showActivityIndicator();
    // A message never typed is sent as an empty string. The custom-field values go as they stand
    // at this moment.
    FdTicket::createWithMessage(m_text.value_or(""), email, *m_selectedCustomFieldValues, as<FdTicket::Delegate>());
    FdSession::currentSession().trackInteraction("pt");
}

// On success the form leaves the navigation stack, and what was typed goes with it.
void FdNewTicketViewController::didCreateTicket(const std::shared_ptr<FdTicket>&)
{
    hideActivityIndicator();
    alertSuccess(fdLocalized("Your ticket was successfully submitted."));
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Failures of any request from this form arrive here. When a search is in flight, the answer
// section is reset before the base class handles the error.
void FdNewTicketViewController::didReceiveError(const plat::Error& error)
{
    // A failed search ends the search: the loading header goes.
    if (m_loadingInstantAnswers) {
        m_loadingInstantAnswers = false;
        if (tableView())
            tableView()->reloadSections({ AnswerSection }, plat::TableView::RowAnimation::Fade);
    }
    FdBaseViewController::didReceiveError(error);
}

// Swaps this form for a new-suggestion form instead of pushing on top of it, so going back from
// the suggestion skips this form. The text typed so far becomes the suggestion's title.
void FdNewTicketViewController::suggestionButtonTapped()
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto stack = navigation->viewControllers();
    // Drops the last controller on the stack; when this form is on top, that controller is the
    // form itself.
    if (!stack.empty())
        stack.pop_back();
    const auto& config = FdSession::currentSession().clientConfig();
    // Uses the live editor text when the editor exists, and otherwise the stored message.
    const std::optional<std::string> title = m_textEditor ? std::optional(m_textEditor->text()) : m_text;
    stack.push_back(std::make_shared<FdNewSuggestionViewController>(config ? config->forum() : nullptr, title));
    navigation->setViewControllers(std::move(stack), true);
}

void FdNewTicketViewController::dismissTextView()
{
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
}

void FdNewTicketViewController::dismissKeyboard()
{
    if (m_emailField)
        m_emailField->resignFirstResponder();
    if (m_textEditor)
        m_textEditor->resignFirstResponder();
    // Also resigns every custom-field text field still alive. Entries whose field has been freed
    // fail the weak lock and are skipped.
    for (auto& [address, entry] : m_fieldRows) {
        if (auto field = entry.field.lock())
            field->resignFirstResponder();
    }
}

void FdNewTicketViewController::textEditorDidChange(FdTextEditor&)
{
    // The message is read from the editor when the pause ends, not copied at
    // every key.
    if (m_timer)
        m_timer->invalidate();
    // Each keystroke cancels the previous timer, so the search runs only after typing pauses for
    // kSearchDelay. The weak capture lets the form be freed while a timer is pending.
    auto weak = weakSelf<FdNewTicketViewController>();
    m_timer = plat::Timer::scheduled(kSearchDelay, false, [weak](plat::Timer&) {
        if (auto self = weak.lock())
            self->loadInstantAnswers();
    });
}

void FdNewTicketViewController::loadInstantAnswers()
{
    // The flag is set and the section reloaded before the request, so the header can show its
    // loading title while the search runs.
    m_loadingInstantAnswers = true;
    if (tableView())
        tableView()->reloadSections({ AnswerSection }, plat::TableView::RowAnimation::Fade);
    FdSession& session = FdSession::currentSession();
    session.trackInteraction("sf");
    session.trackInteraction("si");
    if (m_textEditor)
        m_text = m_textEditor->text();
    // Results arrive in didRetrieveInstantAnswers and failures in didReceiveError, with the same
    // delegate.
    FdArticle::getInstantAnswers(m_text.value_or(""), as<FdArticle::Delegate>());
}

void FdNewTicketViewController::didRetrieveInstantAnswers(const FdModels& answers)
{
    // The new answers replace the old ones wholesale. Articles and ideas are then tracked as two
    // separate events.
    m_instantAnswers = answers;
    m_loadingInstantAnswers = false;
    if (tableView())
        tableView()->reloadSections({ AnswerSection }, plat::TableView::RowAnimation::Fade);
    trackAnswers(answers, true);
    trackAnswers(answers, false);
}

void FdNewTicketViewController::nonPredefinedValueChanged(plat::TextField& field)
{
    // The text field's address is the key into m_fieldRows, which the custom-field fill step keeps
    // up to date with the field's row.
    auto found = m_fieldRows.find(&field);
    if (found == m_fieldRows.end())
        return;
    const int row = found->second.row;
    const auto& fields = customFields();
    // A row past the current field list, or a field with no name, drops the edit, so a list shrunk
    // by a config change is never indexed past its end.
    if (row < 0 || row >= int(fields.size()) || !fields[row]->name())
        return;
    m_selectedCustomFieldValues->set(*fields[row]->name(), plat::Value(field.text()));
}

// Answer and custom-field rows follow their lists, so a reload after either list changes resizes
// that section. The email row disappears once a user is signed in.
int FdNewTicketViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    switch (section) {
    case TextSection:
    case SubmitSection:
        return 1;
    case AnswerSection:
        return int(m_instantAnswers.size());
    case CustomFieldSection:
        return int(customFields().size());
    case EmailSection:
        return signedIn() ? 0 : 1;
    default:
        return 0;
    }
}

std::shared_ptr<plat::TableViewCell> FdNewTicketViewController::cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    switch (indexPath.section) {
    case TextSection:
        return createCellForIdentifier("Text", table, indexPath, Cell::Style::Default, false);
    case AnswerSection:
        return createCellForIdentifier("InstantAnswer", table, indexPath, Cell::Style::Default, true);
    case CustomFieldSection: {
        // The row is checked against the current field list before isPredefined is called. A row
        // out of range is treated as not predefined.
        const bool predefined = indexPath.row < int(customFields().size()) && customFields()[indexPath.row]->isPredefined();
        return createCellForIdentifier("CustomField", table, indexPath, Cell::Style::Value1, predefined);
    }
    case EmailSection:
        return createCellForIdentifier("Email", table, indexPath, Cell::Style::Default, false);
    case SubmitSection:
        return createCellForIdentifier("Submit", table, indexPath, Cell::Style::Default, false);
    default:
        return createCellForIdentifier("", table, indexPath, Cell::Style::Default, false);
    }
}

std::optional<double> FdNewTicketViewController::heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    // The text row is 144, matching the editor's frame height. The submit row is 42, matching the
    // button's height. Every other row is 44.
    return indexPath.section == TextSection ? 144 : indexPath.section == SubmitSection ? 42
                                                                                       : 44;
}

std::optional<std::string> FdNewTicketViewController::titleForHeaderInSection(plat::TableView&, int section)
{
    // The header appears only while answers exist. A search started from an empty list shows no
    // loading title, while a search over old answers shows the loading title until the results
    // replace them.
    if (section != AnswerSection || m_instantAnswers.empty())
        return std::nullopt;
    return fdLocalized(m_loadingInstantAnswers ? "Loading Instant Answers..." : "Instant Answers");
}

void FdNewTicketViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    // The row is lit only while touched: coming back from the screen it
    // opens, the form shows it plain.
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == EmailSection) {
        // Tapping the email row focuses its text field instead of selecting the row.
        fdFocusFieldInRow(table, indexPath);
        return;
    }
    if (indexPath.section == AnswerSection && indexPath.row < int(m_instantAnswers.size())) {
        const auto& answer = m_instantAnswers[indexPath.row];
        // The typed text goes with the tracking event, so each click is recorded together with the
        // query that led to it.
        const std::string typed = m_textEditor ? m_textEditor->text() : m_text.value_or("");
        if (auto article = std::dynamic_pointer_cast<FdArticle>(answer)) {
            FdSession::currentSession().trackInteraction("cf",
                plat::Dictionary { { "id", plat::Value(article->articleId()) }, { "t", plat::Value(typed) } });
            pushScreen(std::make_shared<FdArticleViewController>(article));
        } else if (auto idea = std::dynamic_pointer_cast<FdSuggestion>(answer)) {
            FdSession::currentSession().trackInteraction("ci",
                plat::Dictionary { { "id", plat::Value(idea->suggestionId()) }, { "t", plat::Value(typed) } });
            pushScreen(std::make_shared<FdSuggestionDetailsViewController>(idea));
        }
        return;
    }
    // Free-text field rows focus their text field, which is found by FieldTextTag. Predefined
    // fields push the picker, which shares the values dictionary.
    if (indexPath.section == CustomFieldSection && indexPath.row < int(customFields().size())) {
        const auto& field = customFields()[indexPath.row];
        if (!field->isPredefined()) {
            if (auto cell = table.cellForRowAtIndexPath(indexPath)) {
                if (auto text = std::dynamic_pointer_cast<plat::TextField>(cell->viewWithTag(FieldTextTag)))
                    text->becomeFirstResponder();
            }
            return;
        }
        // The back button is retitled before the push, so the picker's back button reads "Back"
        // rather than the form's own title.
        if (const auto& back = navigationItem()->backBarButtonItem())
            back->setTitle(fdLocalized("Back"));
        pushScreen(std::make_shared<FdCustomFieldValueSelectViewController>(field, m_selectedCustomFieldValues));
    }
}

void FdNewTicketViewController::textFieldDidBeginEditing(plat::TextField& field)
{
    // Kept as a weak pointer so activeRow can find the focused row when the keyboard shows,
    // without keeping the field alive.
    m_activeField = std::static_pointer_cast<plat::View>(field.shared_from_this());
}

bool FdNewTicketViewController::textFieldShouldReturn(plat::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void FdNewTicketViewController::textEditorDidBeginEditing(FdTextEditor& editor)
{
    m_activeField = std::static_pointer_cast<plat::View>(editor.shared_from_this());
    // While the message is being edited, the exit button gives way to a Done button that ends
    // editing. textEditorDidEndEditing puts the exit button back.
    hideExitButton();
    auto weak = weakSelf<FdNewTicketViewController>();
    navigationItem()->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done, [weak](auto&) {
        if (auto self = weak.lock())
            self->dismissTextView();
    }),
        false);
}

void FdNewTicketViewController::textEditorDidEndEditing(FdTextEditor&)
{
    navigationItem()->setRightBarButtonItem(nullptr, false);
    showExitButton();
}

std::optional<plat::IndexPath> FdNewTicketViewController::activeRow() const
{
    // Checks the focused view against the email field, then the editor, then the custom-field text
    // fields. It returns nullopt if nothing is focused or the field is not one of these.
    auto active = m_activeField.lock();
    if (!active)
        return std::nullopt;
    if (active == m_emailField)
        return plat::IndexPath::forRow(0, EmailSection);
    if (active == m_textEditor)
        return plat::IndexPath::forRow(0, TextSection);
    // A custom-field text field maps to the row most recently recorded for it in m_fieldRows.
    if (auto* field = dynamic_cast<const plat::TextField*>(active.get())) {
        if (auto found = m_fieldRows.find(field); found != m_fieldRows.end())
            return plat::IndexPath::forRow(found->second.row, CustomFieldSection);
    }
    return std::nullopt;
}

void FdNewTicketViewController::keyboardDidShowOnForm(const plat::Notification&)
{
    // Scrolls the focused row to the top so the keyboard does not cover it. It runs on the
    // keyboard notification registered in viewDidAppear.
    if (auto row = activeRow(); row && tableView())
        tableView()->scrollToRowAtIndexPath(*row, plat::TableView::ScrollPosition::Top, true);
}

void FdNewTicketViewController::loadView()
{
    FdBaseViewController::loadView();
    navigationItem()->setTitle(fdLocalized("Contact Us"));
    const double width = FdClientConfig::getScreenWidth();
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Grouped);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());

    auto sheet = FdStyleSheet::styleSheet();
    auto footer = std::make_shared<plat::View>(plat::Rect { 0, 0, width, 50 });
    auto prompt = std::make_shared<plat::Label>(plat::Rect { 0, 10, width, 15 });
    prompt->setText(fdLocalized("Want to suggest an idea instead?"));
    prompt->setTextAlignment(plat::TextAlignment::Center);
    prompt->setTextColor(sheet->linkTextColor());
    prompt->setBackgroundColor(plat::Color::clearColor());
    prompt->setFont(plat::Font::systemFont(13));
    footer->addSubview(prompt);
    const auto& config = FdSession::currentSession().clientConfig();
    // The button is made 320 wide and then centred on the screen width two lines below. Its title
    // is the forum's prompt, or none when there is no forum.
    auto suggest = std::make_shared<plat::Button>(plat::Rect { 0, 25, 320, 15 }, plat::Button::Type::Custom);
    suggest->setTitle(config && config->forum() ? config->forum()->prompt() : std::nullopt, plat::Control::Normal);
    suggest->setTitleColor(sheet->linkTextColor(), plat::Control::Normal);
    suggest->setBackgroundColor(plat::Color::clearColor());
    suggest->titleLabel()->setFont(plat::Font::boldSystemFont(13));
    suggest->setCenter({ width / 2, suggest->center().y });
    auto weak = weakSelf<FdNewTicketViewController>();
    // The weak capture keeps the button from holding the form alive.
    suggest->addTarget([weak](plat::Control&, const plat::Event*) {
        if (auto self = weak.lock())
            self->suggestionButtonTapped();
    },
        plat::Control::TouchUpInside);
    footer->addSubview(suggest);
    table->setTableFooterView(footer);

    // This kind builds a fresh editor each time its cell is made and has no per-row step.
    // m_textEditor always points at the latest editor.
    registerCellKind(
        "Text", [this, width](Cell& cell, const plat::IndexPath&) {
            // A cell made again keeps what was typed in the one it replaces.
            if (m_textEditor)
                m_text = m_textEditor->text();
            // 20 points narrower than the screen and 144 tall, the same as the row height.
            m_textEditor = std::make_shared<FdTextEditor>(plat::Rect { 0, 0, width - 20, 144 });
            m_textEditor->setDelegate(std::weak_ptr<FdTextEditorDelegate>(as<FdTextEditorDelegate>()));
            m_textEditor->traits().autocorrectionType = plat::AutocorrectionType::Yes;
            m_textEditor->traits().autocapitalizationType = plat::AutocapitalizationType::Sentences;
            m_textEditor->setMinNumberOfLines(6);
            m_textEditor->setMaxNumberOfLines(6);
            m_textEditor->setAutoresizesToText(true);
            m_textEditor->setBackgroundColor(plat::Color::clearColor());
            m_textEditor->setPlaceholder(fdLocalized("Message"));
            m_textEditor->setText(m_text.value_or(""));
            cell.contentView()->addSubview(m_textEditor);
            // Taking focus here opens the keyboard on the message as soon as its cell is made.
            m_textEditor->becomeFirstResponder();
        },
        nullptr);
    // Rows past the current answer list are left blank. An article shows its question; any other
    // answer shows its idea's title, or nothing if it is not an idea.
    registerCellKind("InstantAnswer", nullptr, [this](Cell& cell, const plat::IndexPath& indexPath) {
        if (indexPath.row >= int(m_instantAnswers.size()))
            return;
        const auto& answer = m_instantAnswers[indexPath.row];
        auto article = std::dynamic_pointer_cast<FdArticle>(answer);
        auto idea = std::dynamic_pointer_cast<FdSuggestion>(answer);
        cell.textLabel()->setText(article ? article->question() : idea ? idea->title()
                                                                       : std::nullopt);
        // The image is picked only by whether the answer is an article, so any non-article answer
        // gets the idea image.
        cell.imageView()->setImage(fdImageNamed(article ? "uv_article.png" : "uv_idea.png"));
        cell.setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        cell.textLabel()->setNumberOfLines(2);
        cell.textLabel()->setFont(plat::Font::boldSystemFont(13));
    });
    // Each custom-field cell gets three tagged subviews: a name label on the left half, and on the
    // right half a text field and a value label in the same place. The fill step then shows only
    // one of the two.
    registerCellKind(
        "CustomField",
        [this](Cell& cell, const plat::IndexPath&) {
            const bool pad = plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad;
            // Wider margins on a tablet.
            const double inset = pad ? 60 : 16;
            const double reserve = pad ? 64 : 20;
            const double cellWidth = cell.frame().width();
            const double cellHeight = cell.frame().height();
            // For a 320-wide phone cell, the name starts at x 16 and is 140 wide. The text field
            // starts at x 170 and is 160 − 20 = 140 wide.
            auto name = std::make_shared<plat::Label>(plat::Rect { inset, 0, cellWidth * 0.5 - 20, cellHeight });
            name->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleRightMargin);
            name->setFont(plat::Font::boldSystemFont(16));
            name->setTag(FieldNameTag);
            name->setTextColor(plat::Color::blackColor());
            name->setBackgroundColor(plat::Color::clearColor());
            name->setAdjustsFontSizeToFitWidth(true);
            cell.addSubview(name);
            auto text = std::make_shared<plat::TextField>(plat::Rect { cellWidth * 0.5 + 10, 10, cellWidth * 0.5 - reserve, cellHeight - 10 });
            text->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleWidth);
            text->setBorderStyle(plat::TextField::BorderStyle::None);
            text->setTag(FieldTextTag);
            text->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
            cell.addSubview(text);
            auto value = std::make_shared<plat::Label>(plat::Rect { cellWidth * 0.5 + 10, 4, cellWidth * 0.5 - reserve, cellHeight - 10 });
            value->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleWidth);
            value->setFont(plat::Font::systemFont(16));
            value->setTag(FieldValueTag);
            value->setTextColor(plat::Color::blackColor());
            value->setBackgroundColor(plat::Color::clearColor());
            value->setAdjustsFontSizeToFitWidth(true);
            cell.addSubview(value);
        },
        [this](Cell& cell, const plat::IndexPath& indexPath) {
            if (indexPath.row >= int(customFields().size()))
                return;
            const auto& field = customFields()[indexPath.row];
            auto name = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(FieldNameTag));
            auto text = std::dynamic_pointer_cast<plat::TextField>(cell.viewWithTag(FieldTextTag));
            auto value = std::dynamic_pointer_cast<plat::Label>(cell.viewWithTag(FieldValueTag));
            // The subviews are found by tag, so a cell missing any of the three is left as it is.
            if (!name || !text || !value)
                return;
            name->setText(field->name());
            const bool predefined = field->isPredefined();
            cell.setAccessoryType(predefined ? Cell::AccessoryType::DisclosureIndicator : Cell::AccessoryType::None);
            cell.setSelectionStyle(predefined ? Cell::SelectionStyle::Blue : Cell::SelectionStyle::None);
            // A predefined field disables typing and shows the chosen value. A free-text field
            // shows its text field and hides the label.
            text->setEnabled(!predefined);
            value->setHidden(!predefined);
            // Reads the stored value by field name. For a free-text field this is the typed text,
            // but its label stays hidden.
            const plat::Value& chosen = field->name() ? m_selectedCustomFieldValues->get(*field->name()) : plat::Value();
            value->setText(chosen.stringValue());
            // A reused cell keeps its text field, so only the row is updated. The text-change
            // observer is added only the first time a field is seen, so reuse never stacks
            // observers, and the observers live as long as m_fieldObservers.
            const bool known = m_fieldRows.count(text.get()) != 0;
            m_fieldRows[text.get()] = { indexPath.row, text };
            if (!known) {
                auto weak = weakSelf<FdNewTicketViewController>();
                // The observer is tied to this one field object and passes it back to
                // nonPredefinedValueChanged.
                plat::TextField* raw = text.get();
                m_fieldObservers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(plat::TextField::kTextDidChangeNotification,
                    raw, [weak, raw](const plat::Notification&) {
                        if (auto self = weak.lock())
                            self->nonPredefinedValueChanged(*raw);
                    }));
            }
        });
    registerCellKind(
        "Email", [this](Cell& cell, const plat::IndexPath&) {
            // As with the text cell, each new email cell replaces m_emailField.
            fdSetFieldRowLabel(cell, fdLocalized("Email"));
            m_emailField = std::make_shared<plat::TextField>();
            m_emailField->setPlaceholder(fdLocalized("Required"));
            m_emailField->traits().returnKeyType = plat::ReturnKeyType::Done;
            m_emailField->setBorderStyle(plat::TextField::BorderStyle::None);
            m_emailField->setBackgroundColor(plat::Color::clearColor());
            m_emailField->setDelegate(std::weak_ptr<plat::TextFieldDelegate>(as<plat::TextFieldDelegate>()));
            m_emailField->traits().keyboardType = plat::KeyboardType::EmailAddress;
            m_emailField->traits().autocorrectionType = plat::AutocorrectionType::No;
            m_emailField->traits().autocapitalizationType = plat::AutocapitalizationType::None;
            fdAddFieldToRow(cell, m_emailField, 65, 11, 22);
        },
        nullptr);
    registerCellKind(
        "Submit", [this](Cell& cell, const plat::IndexPath&) {
            removeBackgroundFromCell(cell);
            // The button is 300 by 42 and is centred horizontally after it is added to the cell.
            auto button = fdPrimaryButton({ 0, 0, 300, 42 }, fdLocalized("Send"));
            auto weak = weakSelf<FdNewTicketViewController>();
            button->addTarget([weak](plat::Control&, const plat::Event*) {
                if (auto self = weak.lock())
                    self->createButtonTapped();
            },
                plat::Control::TouchUpInside);
            cell.contentView()->addSubview(button);
            button->setCenter({ fdPrimaryButtonCentreX(), button->center().y });
        },
        nullptr);

    setTableView(table);
    // The table is the whole view of this controller.
    setView(table);
}

void FdNewTicketViewController::viewDidLoad()
{
    FdBaseViewController::viewDidLoad();
    // Focuses the editor if its cell has already been built.
    if (m_textEditor)
        m_textEditor->becomeFirstResponder();
}

void FdNewTicketViewController::viewDidAppear(bool animated)
{
    FdBaseViewController::viewDidAppear(animated);
    auto weak = weakSelf<FdNewTicketViewController>();
    // Each appearance stores a fresh keyboard observer in the same member. The weak capture lets
    // the form be freed while it is registered.
    m_keyboardObserver = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(plat::Keyboard::kDidShowNotification,
        [weak](const plat::Notification& notification) {
            if (auto self = weak.lock())
                self->keyboardDidShowOnForm(notification);
        }));
}

// valueDictionary is the form's own values dictionary, so a choice made here is written straight
// into the form's state.
FdCustomFieldValueSelectViewController::FdCustomFieldValueSelectViewController(std::shared_ptr<FdCustomField> customField,
    std::shared_ptr<plat::Dictionary> valueDictionary)
    : m_customField(std::move(customField))
    , m_valueDictionary(std::move(valueDictionary))
{
}

std::shared_ptr<plat::TableViewCell> FdCustomFieldValueSelectViewController::cellForRowAtIndexPath(plat::TableView& table,
    const plat::IndexPath& indexPath)
{
    auto cell = createCellForIdentifier("Value", table, indexPath, Cell::Style::Default, true);
    // The row indexes the field's values, one row per value.
    const std::string& value = m_customField->values()[indexPath.row];
    cell->textLabel()->setText(value);
    // An unnamed field or a value never chosen gives nullopt, which equals no value, so no row is
    // checked.
    const auto chosen = m_customField->name() ? m_valueDictionary->get(*m_customField->name()).stringValue() : std::nullopt;
    cell->setAccessoryType(chosen == value ? Cell::AccessoryType::Checkmark : Cell::AccessoryType::None);
    return cell;
}

namespace {

// The form under the picker shows the value chosen.
void refreshForm(plat::NavigationController& navigation, std::size_t index)
{
    // index is the position of the form under the picker. A controller at that index that is not a
    // ticket form is left alone.
    const auto& stack = navigation.viewControllers();
    if (index >= stack.size())
        return;
    if (auto form = std::dynamic_pointer_cast<FdNewTicketViewController>(stack[index])) {
        // Reloading shows the value just written into the shared dictionary.
        if (form->tableView())
            form->tableView()->reloadData();
        form->dismissKeyboard();
    }
}

}

void FdCustomFieldValueSelectViewController::didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (m_customField->name())
        m_valueDictionary->set(*m_customField->name(), plat::Value(m_customField->values()[indexPath.row]));
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // Refreshes the controller just below this one before popping. For example, with a stack of
    // home, form and picker, the size is 3 and index 1 is refreshed.
    if (navigation->viewControllers().size() >= 2)
        refreshForm(*navigation, navigation->viewControllers().size() - 2);
    navigation->popViewControllerAnimated(true);
}

void FdCustomFieldValueSelectViewController::viewWillDisappear(bool animated)
{
    FdBaseViewController::viewWillDisappear(animated);
    auto* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // Once the picker has been popped, it is no longer on the stack, so the new top is refreshed.
    // If it is still on the stack, for example because something was pushed over it, nothing
    // happens.
    if (std::find(stack.begin(), stack.end(), shared_from_this()) == stack.end() && !stack.empty())
        refreshForm(*navigation, stack.size() - 1);
}

void FdCustomFieldValueSelectViewController::loadView()
{
    FdBaseViewController::loadView();
    // The picker has no exit button, only the back button retitled by the form.
    hideExitButton();
    navigationItem()->setTitle(m_customField->name());
    auto table = std::make_shared<plat::TableView>(contentFrame(), plat::TableView::Style::Plain);
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(as<plat::TableViewDataSource>()));
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(as<plat::TableViewDelegate>()));
    setTableView(table);
    setView(table);
}
