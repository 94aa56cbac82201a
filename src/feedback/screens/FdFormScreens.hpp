/*
 * Declares the client's form screens: signing in, creating an idea, picking its category, sending
 * a ticket, and picking a custom field's value. Each form acts as the data source and delegate of
 * its own table, and as the delegate of the model requests it sends, so results come back through
 * its overrides of those delegate methods. The ticket form and the value picker share one
 * dictionary of chosen custom-field values, which the picker changes in place. Sign-in and idea
 * creation fetch a request token first when none exists, then carry on.
 */
#pragma once

// The client's forms: signing in by e-mail address, a new idea with its
// category picker, and the contact form with its instant answers and the
// picker of a custom field's value.

#include "platform/core/RunLoop.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "src/feedback/FdArticle.hpp"
#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/FdTicket.hpp"
#include "src/feedback/FdToken.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/screens/FdBaseViewController.hpp"
#include "src/feedback/ui/FdTextEditor.hpp"

namespace plat {
// Forward declarations are enough here, because these types appear only through shared_ptr or
// references.
class Button;
class SegmentedControl;
class TextField;
}

// A wide green (or red) button of the forms, 300 by 42, bold white title.
std::shared_ptr<plat::Button> fdPrimaryButton(const plat::Rect& frame, const std::string& title, bool red = false);
// Where the forms centre their wide buttons: left of the middle, more so on a pad.
double fdPrimaryButtonCentreX();

// The sign-in form. It implements the user, token, client-configuration and suggestion delegates,
// and the overrides below receive their replies. m_userType records what the e-mail lookup found.
class FdSignInViewController : public FdBaseViewController,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate,
                               public plat::TextFieldDelegate,
                               public FdUser::Delegate,
                               public FdToken::Delegate,
                               public FdClientConfig::Delegate,
                               public FdSuggestion::Delegate {
public:
    // The states of the entered address. m_userType starts at AddressNotLookedUp and is held and
    // returned as a plain int.
    enum UserType {
        AddressNotLookedUp = 0,
        NoAccount = 1,
        AccountKnown = 2
    };

    FdSignInViewController();
    explicit FdSignInViewController(std::shared_ptr<FdUser> user);
    std::string className() const override { return "FdSignInViewController"; }

    void updateFromUser();
    void updateFromControls();
    void dismissKeyboard();
    void checkEmail();
    void checkPassword();
    void saveButtonTapped();
    void forgotPasswordButtonTapped();
    void addForgotPasswordFooter();

    std::string headerTextForSection(int section) const;
    static double heightForViewWithText(const std::string& text);
    static std::shared_ptr<plat::View> viewWithText(const std::string& text);

    void didDiscoverUser(const std::shared_ptr<FdUser>& user) override;
    void didReceiveError(const plat::Error& error) override;
    void didRetrieveRequestToken(const std::shared_ptr<FdToken>& token) override;
    void didRetrieveAccessToken(const std::shared_ptr<FdToken>& token) override;
    void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>& config) override;
    void didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user) override;
    void didRetrieveUserSuggestions(const FdSuggestions& suggestions) override;
    void didCreateUser(const std::shared_ptr<FdUser>& user) override;
    void didSendForgotPassword() override;

    int numberOfSectionsInTableView(plat::TableView&) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    // Every row is 44 points high, whatever its kind.
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override { return 44; }
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::View> viewForHeaderInSection(plat::TableView&, int section) override;
    // A tap on a field's row, its label included, edits the field.
    void didSelectRowAtIndexPath(plat::TableView& table, const plat::IndexPath& indexPath) override { fdFocusFieldInRow(table, indexPath); }
    void textFieldDidBeginEditing(plat::TextField&) override;
    // The return value decides whether the field may give up focus.
    bool textFieldShouldEndEditing(plat::TextField&) override;
    bool textFieldShouldReturn(plat::TextField&) override;

    void loadView() override;
    void viewDidAppear(bool animated) override;

    int userType() const { return m_userType; }
    const std::shared_ptr<FdUser>& user() const { return m_user; }
    const std::optional<std::string>& email() const { return m_email; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::shared_ptr<plat::TextField>& emailField() const { return m_emailField; }
    const std::shared_ptr<plat::TextField>& nameField() const { return m_nameField; }
    const std::shared_ptr<plat::TextField>& passwordField() const { return m_passwordField; }

private:
    // Builds a labelled text field inside the cell and returns it; the offset is optional and
    // absent by default.
    std::shared_ptr<plat::TextField> customizeTextFieldCell(plat::TableViewCell& cell, const std::string& label,
        const std::string& placeholder, std::optional<double> offset = std::nullopt);
    // Names a row's kind as a string derived from its index path.
    std::string rowKind(const plat::IndexPath& indexPath) const;
    void finishSignIn();
    // Sign-in and account creation both name the request token; after a
    // logout there is none, so one is fetched first.
    void withRequestToken(std::function<void()> then);

    // The name and e-mail stay empty until they are read from the fields.
    std::optional<std::string> m_name;
    std::optional<std::string> m_email;
    std::shared_ptr<plat::TextField> m_nameField;
    std::shared_ptr<plat::TextField> m_emailField;
    std::shared_ptr<plat::TextField> m_passwordField;
    std::shared_ptr<FdUser> m_user;
    int m_userType { AddressNotLookedUp };
    bool m_shouldResizeForKeyboard { false };
    bool m_focusEmailWhenMade { false };
    // Holds the step passed to withRequestToken until the request token arrives; it stays empty
    // when a token already exists.
    std::function<void()> m_afterRequestToken;
};

// The new-idea form. It also takes user and token replies, because finding or creating the account
// comes before the idea is created. Its tags mark the out-of-votes view, the vote control and the
// create button so they can be found inside cells.
class FdNewSuggestionViewController : public FdBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate,
                                      public plat::TextFieldDelegate,
                                      public FdTextEditorDelegate,
                                      public FdSuggestion::Delegate,
                                      public FdUser::Delegate,
                                      public FdToken::Delegate {
public:
    enum Tag {
        OutOfVotesTag = 301,
        VoteControlTag = 302,
        CreateButtonTag = 303
    };

    // The optional title is used as the starting text of the title field.
    FdNewSuggestionViewController(std::shared_ptr<FdForum> forum, std::optional<std::string> title);
    std::string className() const override { return "FdNewSuggestionViewController"; }

    void didReceiveError(const plat::Error& error) override;
    void createSuggestion();
    void dismissKeyboard();
    void updateFromTextFields();
    void createButtonTapped();
    void didCreateUser(const std::shared_ptr<FdUser>& user) override;
    // Finding or creating the account names the request token; after a
    // logout there is none, so one is fetched first.
    void didRetrieveRequestToken(const std::shared_ptr<FdToken>& token) override;
    void didCreateSuggestion(const std::shared_ptr<FdSuggestion>& suggestion) override;
    void didDiscoverUser(const std::shared_ptr<FdUser>& user) override;
    void checkEmail();
    void dismissTextView();
    // Reads the control's chosen segment into m_numVotes.
    void voteSegmentChanged(plat::SegmentedControl& control);
    void contactButtonTapped();

    void textFieldDidBeginEditing(plat::TextField&) override;
    bool textFieldShouldEndEditing(plat::TextField&) override;
    bool textFieldShouldReturn(plat::TextField&) override;
    void textEditorDidBeginEditing(FdTextEditor&) override;
    void textEditorDidEndEditing(FdTextEditor&) override;
    // The editor may always give up focus.
    bool textEditorShouldEndEditing(FdTextEditor&) override { return true; }

    // The section count is fixed at six; only the row counts vary.
    int numberOfSectionsInTableView(plat::TableView&) override { return 6; }
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::View> viewForHeaderInSection(plat::TableView&, int section) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void loadView() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<FdForum>& forum() const { return m_forum; }
    const std::optional<std::string>& title() const { return m_title; }
    const std::optional<std::string>& text() const { return m_text; }
    const std::shared_ptr<FdCategory>& category() const { return m_category; }
    void setCategory(std::shared_ptr<FdCategory> category) { m_category = std::move(category); }
    int numVotes() const { return m_numVotes; }
    bool shouldShowCategories() const { return m_shouldShowCategories; }
    const std::shared_ptr<plat::TextField>& titleField() const { return m_titleField; }
    const std::shared_ptr<plat::TextField>& emailField() const { return m_emailField; }
    const std::shared_ptr<plat::TextField>& nameField() const { return m_nameField; }
    const std::shared_ptr<FdTextEditor>& textEditor() const { return m_textEditor; }

private:
    std::shared_ptr<FdTopic> topic() const;
    // The account the idea is posted for, when one is signed in.
    std::shared_ptr<FdUser> signedInUser() const;
    std::shared_ptr<plat::TextField> customizeTextFieldCell(plat::TableViewCell& cell, const std::string& label, const std::string& placeholder);
    // This form goes, and the screen under it too when three or more remain.
    std::vector<std::shared_ptr<plat::ViewController>> trimmedStack() const;

    std::shared_ptr<FdForum> m_forum;
    std::optional<std::string> m_title;
    std::optional<std::string> m_text;
    std::optional<std::string> m_name;
    std::optional<std::string> m_email;
    std::shared_ptr<FdTextEditor> m_textEditor;
    std::shared_ptr<plat::TextField> m_titleField;
    std::shared_ptr<plat::TextField> m_nameField;
    std::shared_ptr<plat::TextField> m_emailField;
    // Votes start at 1.
    int m_numVotes { 1 };
    std::shared_ptr<FdCategory> m_category;
    // Categories stay hidden unless this flag is set.
    bool m_shouldShowCategories { false };
};

// Lists a forum's categories with the current one marked; the choice is returned through the
// new-idea form's setCategory.
class FdCategorySelectViewController : public FdBaseViewController, public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    FdCategorySelectViewController(std::shared_ptr<FdForum> forum, std::shared_ptr<FdCategory> selectedCategory);
    std::string className() const override { return "FdCategorySelectViewController"; }

    // One row for each category.
    int numberOfRowsInSection(plat::TableView&, int) override { return int(m_categories.size()); }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void loadView() override;

    const std::vector<std::shared_ptr<FdCategory>>& categories() const { return m_categories; }
    const std::shared_ptr<FdCategory>& selectedCategory() const { return m_selectedCategory; }

private:
    std::shared_ptr<FdForum> m_forum;
    std::vector<std::shared_ptr<FdCategory>> m_categories;
    std::shared_ptr<FdCategory> m_selectedCategory;
};

// The ticket form. Its five fixed sections hold the message, the e-mail, the custom fields and the
// instant answers that loadInstantAnswers fetches and didRetrieveInstantAnswers delivers, while
// m_loadingInstantAnswers marks a search in progress. The tags mark a custom field's name, text
// and value views inside their cells.
class FdNewTicketViewController : public FdBaseViewController,
                                  public plat::TableViewDataSource,
                                  public plat::TableViewDelegate,
                                  public plat::TextFieldDelegate,
                                  public FdTextEditorDelegate,
                                  public FdTicket::Delegate,
                                  public FdArticle::Delegate {
public:
    enum Tag {
        FieldNameTag = 100,
        FieldTextTag = 101,
        FieldValueTag = 102
    };
    static constexpr double kSearchDelay = 1.0;

    FdNewTicketViewController();
    explicit FdNewTicketViewController(std::optional<std::string> text);
    // Declared so the observers and timer this form holds are released with it.
    ~FdNewTicketViewController() override;
    std::string className() const override { return "FdNewTicketViewController"; }
    std::string backButtonTitle() const override;

    void createButtonTapped();
    void suggestionButtonTapped();
    void dismissTextView();
    void dismissKeyboard();
    void loadInstantAnswers();
    void nonPredefinedValueChanged(plat::TextField& field);
    void didCreateTicket(const std::shared_ptr<FdTicket>& ticket) override;
    void didRetrieveInstantAnswers(const FdModels& answers) override;
    void didReceiveError(const plat::Error& error) override;

    int numberOfSectionsInTableView(plat::TableView&) override { return 5; }
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<std::string> titleForHeaderInSection(plat::TableView&, int section) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void textFieldDidBeginEditing(plat::TextField&) override;
    bool textFieldShouldReturn(plat::TextField&) override;
    bool textEditorShouldBeginEditing(FdTextEditor&) override { return true; }
    bool textEditorShouldEndEditing(FdTextEditor&) override { return true; }
    void textEditorDidBeginEditing(FdTextEditor&) override;
    void textEditorDidEndEditing(FdTextEditor&) override;
    void textEditorDidChange(FdTextEditor&) override;

    void keyboardDidShowOnForm(const plat::Notification& notification);
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::optional<std::string>& text() const { return m_text; }
    // Dereferences the shared dictionary, so it must exist before this is called.
    const plat::Dictionary& selectedCustomFieldValues() const { return *m_selectedCustomFieldValues; }
    const FdModels& instantAnswers() const { return m_instantAnswers; }
    bool loadingInstantAnswers() const { return m_loadingInstantAnswers; }
    const std::shared_ptr<plat::Timer>& timer() const { return m_timer; }
    const std::shared_ptr<FdTextEditor>& textEditor() const { return m_textEditor; }
    const std::shared_ptr<plat::TextField>& emailField() const { return m_emailField; }

private:
    const std::vector<std::shared_ptr<FdCustomField>>& customFields() const;
    // Empty when no row is active.
    std::optional<plat::IndexPath> activeRow() const;

    std::shared_ptr<FdTextEditor> m_textEditor;
    std::shared_ptr<plat::TextField> m_emailField;
    // Weak, so a field removed from its cell is not kept alive.
    std::weak_ptr<plat::View> m_activeField;
    std::optional<std::string> m_text;
    // Shared with the value picker, which changes it in place.
    std::shared_ptr<plat::Dictionary> m_selectedCustomFieldValues;
    std::shared_ptr<plat::Timer> m_timer;
    FdModels m_instantAnswers;
    bool m_loadingInstantAnswers { false };
    // Each custom field's text field, with the row it now shows.
    struct CustomFieldText {
        int row;
        std::weak_ptr<plat::TextField> field;
    };
    // Keyed by the field's address. The weak pointer inside lets an entry detect a field that no
    // longer exists, and the row is updated when the field's cell is reused.
    std::map<const plat::TextField*, CustomFieldText> m_fieldRows;
    // Held for each field so they last as long as the form.
    std::vector<plat::ScopedObserver> m_fieldObservers;
    plat::ScopedObserver m_keyboardObserver;
};

// Lists one custom field's values and records the chosen one in the dictionary it shares with the
// ticket form.
class FdCustomFieldValueSelectViewController : public FdBaseViewController, public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    FdCustomFieldValueSelectViewController(std::shared_ptr<FdCustomField> customField, std::shared_ptr<plat::Dictionary> valueDictionary);
    std::string className() const override { return "FdCustomFieldValueSelectViewController"; }

    // One row for each of the field's values; the field must not be null.
    int numberOfRowsInSection(plat::TableView&, int) override { return int(m_customField->values().size()); }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void loadView() override;
    // Overridden so the screen can act as it leaves.
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<FdCustomField>& customField() const { return m_customField; }

private:
    std::shared_ptr<FdCustomField> m_customField;
    std::shared_ptr<plat::Dictionary> m_valueDictionary;
};
