/*
 * Declares three screens: a person's profile, a list of that person's ideas, and the signed-in
 * person's own profile editor. Each screen serves as the data source and delegate of its own
 * table. The profile and the editor also take replies from FdUser requests through
 * FdUser::Delegate, and the editor takes token replies through FdToken::Delegate. The idea list
 * reuses FdSuggestionListViewController but turns off search and counts its rows from the
 * suggestions it holds.
 */
#pragma once

// A person's profile with the ideas they support and created, the list of
// those ideas, and the signed-in person's own profile editor with logout.

#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "src/feedback/FdToken.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/screens/FdBaseViewController.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"

namespace plat {
class TextField;
}

// Serves its own table and receives the reply to its user request in didRetrieveUser. The header
// made by createHeaderView is kept in m_header, so updateHeaderView can change that same view once
// more of the person is known.
class FdProfileViewController : public FdBaseViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate,
                                public FdUser::Delegate {
public:
    // Tag numbers for the header's subviews. Keep each value distinct, since two subviews with the
    // same tag could not be told apart by tag.
    enum Tag {
        NameTag = 1,
        EmailTag = 2,
        ChickletTag = 3,
        MemberSinceTag = 4
    };
    static constexpr double kHeaderHeight = 84;

    // Needs only an id; the name and avatar are optional. The screen can therefore be opened
    // before any FdUser object exists.
    FdProfileViewController(std::int64_t userId, std::optional<std::string> name, std::optional<std::string> avatarUrl = std::nullopt);
    explicit FdProfileViewController(std::shared_ptr<FdUser> user);
    std::string className() const override { return "FdProfileViewController"; }

    // Also sets the row count: viewing one's own profile adds a third row.
    bool isSelf() const;
    std::string backButtonTitle() const override;
    // "Member since" with the month and year joined, in English whatever
    // the user's locale.
    std::string memberSince() const;
    std::shared_ptr<plat::View> createHeaderView();
    void updateHeaderView();
    void didRetrieveUser(const std::shared_ptr<FdUser>& user) override;
    void didReceiveError(const plat::Error& error) override { FdBaseViewController::didReceiveError(error); }
    void editButtonTapped();

    // Own profile gives 3 rows and anyone else's gives 2. cellForRowAtIndexPath and
    // didSelectRowAtIndexPath must handle exactly these rows in both cases.
    int numberOfRowsInSection(plat::TableView&, int) override { return isSelf() ? 3 : 2; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    std::int64_t userId() const { return m_userId; }
    const std::optional<std::string>& userName() const { return m_userName; }
    const std::shared_ptr<FdUser>& user() const { return m_user; }
    const std::optional<std::string>& avatarUrl() const { return m_avatarUrl; }

private:
    std::string nameShown() const;

    // Stays 0 only until a constructor sets it.
    std::int64_t m_userId { 0 };
    std::optional<std::string> m_userName;
    std::shared_ptr<FdUser> m_user;
    std::optional<std::string> m_avatarUrl;
    // Holds the header so later updates change the view already on screen instead of building a
    // new one.
    std::shared_ptr<plat::View> m_header;
};

// Built either from suggestions already at hand or from a user together with the showCreated flag,
// which is kept for later reloads.
class FdProfileIdeaListViewController : public FdSuggestionListViewController {
public:
    FdProfileIdeaListViewController(const FdSuggestions& suggestions, std::string title);
    FdProfileIdeaListViewController(std::shared_ptr<FdUser> user, std::string title, bool showCreated);
    std::string className() const override { return "FdProfileIdeaListViewController"; }

    void didRetrieveUserSuggestions(const FdSuggestions& suggestions) override;
    void reloadUserSuggestions();
    // The forum's updates leave a person's ideas as they are: the list
    // shows the user's lists again rather than the topic's ideas.
    void reloadTableData() override;
    // Search is off because the list holds one person's ideas, not a forum's.
    bool supportsSearch() const override { return false; }
    // One row per suggestion. The count is 0 while suggestions() holds nothing, so the table can
    // be drawn before the reply arrives.
    int numberOfRowsInSection(plat::TableView&, int) override { return suggestions() ? int(suggestions()->size()) : 0; }
    void viewWillAppear(bool animated) override;
    void loadView() override;

    const std::string& title() const { return m_title; }
    bool showCreated() const { return m_showCreated; }

private:
    std::string m_title;
    std::shared_ptr<FdUser> m_user;
    bool m_showCreated { false };
};

// Edits the signed-in person's name and email and can log out. The two text fields are kept so
// their text can be read back. The buttons and the icon are told apart by Tag. Updates are
// answered through didUpdateUser and a revoked token through didRevokeToken.
class FdProfileEditViewController : public FdBaseViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate,
                                    public plat::TextFieldDelegate,
                                    public FdUser::Delegate,
                                    public FdToken::Delegate {
public:
    enum Tag {
        IconTag = 1,
        UpdateButtonTag = 2,
        LogoutButtonTag = 3
    };

    std::string className() const override { return "FdProfileEditViewController"; }

    void updateButtonTapped();
    void logoutButtonTapped();
    void updateProfile();
    void updateFromControls();
    void dismissKeyboard();
    void didUpdateUser(const std::shared_ptr<FdUser>& user) override;
    void didRevokeToken(const std::shared_ptr<FdToken>& token) override;
    void didReceiveError(const plat::Error& error) override { FdBaseViewController::didReceiveError(error); }

    int numberOfSectionsInTableView(plat::TableView&) override;
    // Section 1 has two rows, for example the name and email fields; every other section has one.
    int numberOfRowsInSection(plat::TableView&, int section) override { return section == 1 ? 2 : 1; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    // Section headers take no height.
    std::optional<double> heightForHeaderInSection(plat::TableView&, int) override { return 0; }
    std::optional<double> heightForFooterInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::View> viewForFooterInSection(plat::TableView&, int section) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void textFieldDidBeginEditing(plat::TextField&) override;
    bool textFieldShouldReturn(plat::TextField&) override;

    void loadView() override;

    const std::shared_ptr<FdUser>& user() const { return m_user; }
    const std::shared_ptr<plat::TextField>& nameField() const { return m_nameField; }
    const std::shared_ptr<plat::TextField>& emailField() const { return m_emailField; }

private:
    // Adds a labelled text field to the cell and returns it. The caller stores the result in
    // m_nameField or m_emailField.
    std::shared_ptr<plat::TextField> addField(plat::TableViewCell& cell, const std::string& label, const std::string& placeholder);

    // An empty optional means no value has been taken for that field.
    std::optional<std::string> m_name;
    std::optional<std::string> m_email;
    std::shared_ptr<plat::TextField> m_nameField;
    std::shared_ptr<plat::TextField> m_emailField;
    std::shared_ptr<FdUser> m_user;
};
