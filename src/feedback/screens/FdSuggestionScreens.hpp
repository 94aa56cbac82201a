/*
 * Declares the idea screens, each an FdBaseViewController that also serves as delegate for the
 * FdSuggestion or FdComment calls it makes. The list, details and comment screens are also their
 * own table data source and delegate. The list screen pages through a topic's ideas and searches
 * them from a header editor. The details screen lays an idea out in four fixed sections and sends
 * votes and flags. The response screen sizes and shows text, and the comment list pages through
 * comments and writes new ones from a text bar.
 */
#pragma once

// The idea screens: the list of a topic's ideas with its search, one idea
// with its votes, the administrators' response, and an idea's comments.

#include "platform/ui/ActionSheetDelegate.hpp"
#include "platform/ui/AlertViewDelegate.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/TextFieldDelegate.hpp"
#include "src/feedback/FdComment.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/screens/FdBaseViewController.hpp"
#include "src/feedback/ui/FdTextEditor.hpp"

namespace plat {
// Only declared here, because this header uses these types solely through pointers and references.
class BarButtonItem;
class Label;
class SegmentedControl;
class TextField;
}
// Used here only through shared_ptr.
class FdTopic;

// Acts as its own table data source and delegate, its editor's delegate, and the delegate of its
// own fetches and searches, so loadView points each of these at this object.
class FdSuggestionListViewController : public FdBaseViewController,
                                       public plat::TableViewDataSource,
                                       public plat::TableViewDelegate,
                                       public FdTextEditorDelegate,
                                       public FdSuggestion::Delegate {
public:
    // Ideas per server page. retrieveMoreSuggestions divides the count held by this number to pick
    // the next page, and a Load row needs the topic to report at least this many.
    static constexpr int kPageSize = 10;
    // Every row is this tall, whether idea, Load or Add, and the Suggestion button is built to the
    // same height.
    static constexpr double kRowHeight = 71;
    // Tag of the header view that dims over the list while the editor is active.
    static constexpr int kSearchHeaderTag = 1;

    // Starts from the topic's ideas already fetched, if any.
    explicit FdSuggestionListViewController(std::shared_ptr<FdForum> forum);
    // Starts from the given list instead of the topic's cache.
    FdSuggestionListViewController(std::shared_ptr<FdForum> forum, const FdSuggestions& suggestions);
    std::string className() const override { return "FdSuggestionListViewController"; }
    std::string backButtonTitle() const override;

    void retrieveMoreSuggestions();
    void populateSuggestions();
    void didRetrieveSuggestions(const FdSuggestions& suggestions) override;
    void didSearchSuggestions(const FdSuggestions& suggestions) override;
    // Errors from fetches and searches are handled only as the base screen handles them.
    void didReceiveError(const plat::Error& error) override { FdBaseViewController::didReceiveError(error); }
    // The profile lists turn the search off.
    virtual bool supportsSearch() const { return true; }

    int numberOfRowsInSection(plat::TableView&, int) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    // Every row has the same fixed height.
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void setLeftBarButtonCancel();
    void setLeftBarButtonClear();
    void resetList();
    void dismissTextEditor();
    bool textEditorShouldBeginEditing(FdTextEditor&) override;
    bool textEditorShouldReturn(FdTextEditor&) override;
    void textEditorDidEndEditing(FdTextEditor&) override;
    bool textEditorShouldEndEditing(FdTextEditor&) override { return true; }

    void loadView() override;
    // What the topic's updates do to the list.
    virtual void reloadTableData();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<FdForum>& forum() const { return m_forum; }
    const std::shared_ptr<FdTextEditor>& textEditor() const { return m_textEditor; }
    // Unset until the first page is asked for.
    const std::optional<FdSuggestions>& suggestions() const { return m_suggestions; }
    // True from a Go with a non-empty query until resetList runs; while set, row 0 is the Add row.
    bool isSearching() const { return m_searching; }

protected:
    // The profile lists show a user's ideas rather than a page of the forum.
    void setSuggestions(FdSuggestions suggestions) { m_suggestions = std::move(suggestions); }

private:
    std::shared_ptr<FdTopic> topic() const;
    // An unset list counts as zero ideas, so paging then asks for page 1.
    int ideaCount() const { return m_suggestions ? int(m_suggestions->size()) : 0; }
    // Null for any row outside the list, including the Add and Load rows.
    std::shared_ptr<FdSuggestion> ideaForRow(int row) const;
    // Returns early when the cell lacks any of its three tagged labels.
    void addRowLayout(plat::TableViewCell& cell, int row);
    void pushNewSuggestion();

    bool m_searching { false };
    std::shared_ptr<FdForum> m_forum;
    std::shared_ptr<FdTextEditor> m_textEditor;
    // Unset means nothing has been asked for yet, which viewWillAppear treats as a cue to
    // populate. An empty list means a fetch found nothing.
    std::optional<FdSuggestions> m_suggestions;
    // Topic-update subscription, held only between viewWillAppear and viewWillDisappear.
    plat::ScopedObserver m_updatesObserver;
};

// Serves as its own table data source and delegate, and as the delegate of its vote and flag
// requests and of its alert.
class FdSuggestionDetailsViewController : public FdBaseViewController,
                                          public plat::TableViewDataSource,
                                          public plat::TableViewDelegate,
                                          public plat::AlertViewDelegate,
                                          public FdSuggestion::Delegate {
public:
    // Tags for the vote and chicklet views of the details screen.
    enum Tag {
        ChickletTag = 1001,
        VoteControlTag = 1002,
        VoteLabelTag = 1003,
        VotingClosedTag = 1004
    };

    explicit FdSuggestionDetailsViewController(std::shared_ptr<FdSuggestion> suggestion = nullptr);
    std::string className() const override { return "FdSuggestionDetailsViewController"; }
    std::string backButtonTitle() const override;

    void voteSegmentChanged(plat::SegmentedControl& control);
    void didVoteForSuggestion(const std::shared_ptr<FdSuggestion>& suggestion) override;
    void promptForFlag();
    void didFlagSuggestion(const std::shared_ptr<FdSuggestion>& suggestion) override;
    void didReceiveError(const plat::Error& error) override;
    plat::Size textSize() const;
    plat::Size titleSize() const;
    void setVoteLabelTextAndColorForLabel(plat::Label& label);
    std::string postDateString() const;
    void alertViewClickedButtonAtIndex(plat::AlertView&, int index) override;

    // Four fixed sections, each with one row except section 2, which has three.
    int numberOfSectionsInTableView(plat::TableView&) override { return 4; }
    int numberOfRowsInSection(plat::TableView&, int section) override { return section == 2 ? 3 : 1; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<FdSuggestion>& suggestion() const { return m_suggestion; }
    // Only swaps the idea; it reloads no view itself.
    void setSuggestion(std::shared_ptr<FdSuggestion> suggestion) { m_suggestion = std::move(suggestion); }

private:
    double margin() const;
    std::shared_ptr<plat::SegmentedControl> voteControl();
    std::shared_ptr<plat::Label> voteLabel();
    void updateChicklet();

    std::shared_ptr<FdSuggestion> m_suggestion;
    // What a vote in flight changed, so a failure can put it back.
    struct PendingVote {
        std::int64_t votesFor;
        bool supported;
        bool withdrew;
    };
    // Empty whenever no vote is in flight.
    std::optional<PendingVote> m_pendingVote;
};

// Shows a single idea's text without any table.
class FdResponseViewController : public FdBaseViewController {
public:
    explicit FdResponseViewController(std::shared_ptr<FdSuggestion> suggestion = nullptr);
    std::string className() const override { return "FdResponseViewController"; }
    plat::Size textSize() const;
    void loadView() override;
    const std::shared_ptr<FdSuggestion>& suggestion() const { return m_suggestion; }

private:
    std::shared_ptr<FdSuggestion> m_suggestion;
};

// Serves as its own table data source and delegate, as delegate of its editor, text field and
// action sheet, and as delegate of its comment requests.
class FdCommentListViewController : public FdBaseViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate,
                                    public FdTextEditorDelegate,
                                    public plat::TextFieldDelegate,
                                    public plat::ActionSheetDelegate,
                                    public FdComment::Delegate {
public:
    // Comments per server page.
    static constexpr int kPageSize = 10;
    // Tags identifying the subviews of a comment cell.
    enum Tag {
        UserButtonTag = 1,
        AgeTag = 2,
        TextTag = 3,
        ChickletTag = 4,
        IndexTag = 5
    };

    explicit FdCommentListViewController(std::shared_ptr<FdSuggestion> suggestion);
    std::string className() const override { return "FdCommentListViewController"; }
    std::string backButtonTitle() const override;
    // "%d days ago" for a comment made at `createdAt`.
    static std::string ageText(const std::optional<plat::Date>& createdAt);
    // "1 Comment" or "%d Comments".
    static std::string titleForCount(std::int64_t count);

    void retrieveMoreComments();
    void didCreateComment(const std::shared_ptr<FdComment>& comment) override;
    void didRetrieveComments(const FdComments& comments) override;
    void didFlagComment(const std::shared_ptr<FdComment>& comment) override;
    void didReceiveError(const plat::Error& error) override;
    plat::Size sizeForComment(const FdComment& comment) const;
    void dismissTextEditor();
    void saveTextEditor();
    void promptForFlagWithIndex(int index);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet&, int index) override;
    void textFieldDidBeginEditing(plat::TextField&) override;
    void textEditorDidEndEditing(FdTextEditor&) override;
    bool textEditorShouldEndEditing(FdTextEditor&) override { return true; }

    int numberOfRowsInSection(plat::TableView&, int) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override;
    std::shared_ptr<plat::View> viewForHeaderInSection(plat::TableView&, int section) override;
    // Only section 0 has a header, 40 points tall.
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override { return section == 0 ? 40 : 0; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<FdSuggestion>& suggestion() const { return m_suggestion; }
    const std::optional<FdComments>& comments() const { return m_comments; }
    bool allCommentsRetrieved() const { return m_allCommentsRetrieved; }
    const std::shared_ptr<FdTextEditor>& textEditor() const { return m_textEditor; }
    const std::shared_ptr<plat::View>& textBar() const { return m_textBar; }

private:
    bool m_allCommentsRetrieved { false };
    std::shared_ptr<FdSuggestion> m_suggestion;
    std::optional<FdComments> m_comments;
    std::shared_ptr<FdComment> m_commentToFlag;
    std::shared_ptr<FdTextEditor> m_textEditor;
    std::shared_ptr<plat::BarButtonItem> m_prevLeftBarButton;
    std::shared_ptr<plat::BarButtonItem> m_prevRightBarButton;
    std::shared_ptr<plat::View> m_textBar;
    std::shared_ptr<plat::View> m_headerView;
    // The text of the comment being sent, put back should it fail.
    std::optional<std::string> m_pendingCommentText;
};

// Fills the screen makers the widgets open screens through.
void fdInstallScreenMakers();
