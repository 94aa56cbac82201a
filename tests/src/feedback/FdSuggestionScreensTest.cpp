// The idea list, the idea details with their votes, the response and the
// comment list, through the UI stand-in against the loopback service; and
// the whole road from the connecting screen to the comments.

#include "tests/src/feedback/FdScreensTestSupport.hpp"

#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "src/feedback/FdStreamPoller.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/ui/FdFooterView.hpp"
#include "src/feedback/ui/FdRowViews.hpp"
#include <fstream>

namespace {

using namespace fdscreens;
using Cell = plat::TableViewCell;

// When the cell has an FdSuggestionButton at tag 104, its title is the row's text. Otherwise the
// text of every label in the cell is joined, depth first and in subview order.
std::string rowText(plat::TableViewCell& cell)
{
    if (auto button = std::dynamic_pointer_cast<FdSuggestionButton>(cell.contentView()->viewWithTag(104)))
        return button->titleLabel()->text().value_or("");
    std::string text;
    std::function<void(plat::View&)> collect = [&](plat::View& view) {
        if (auto* label = dynamic_cast<plat::Label*>(&view); label && label->text())
            text += *label->text();
        for (const auto& child : view.subviews())
            collect(*child);
    };
    collect(cell);
    return text;
}

// Reads section 0 through the screen's own data source. The result therefore holds every row the
// table is given, such as the Load and Add rows, not only the ideas.
std::vector<std::string> rows(FdBaseViewController& screen, plat::TableView& table)
{
    auto* source = dynamic_cast<plat::TableViewDataSource*>(&screen);
    std::vector<std::string> texts;
    for (int row = 0; row < source->numberOfRowsInSection(table, 0); ++row)
        texts.push_back(rowText(*source->cellForRowAtIndexPath(table, plat::IndexPath::forRow(row, 0))));
    return texts;
}

// The service's own client configuration, in the session.
void useServiceConfiguration()
{
    // The anonymous config, plus a client configuration that holds the service's forum and a
    // subdomain with id 77 and default sort "hot".
    FdSession::currentSession().setConfig(Client::anonymous());
    FdSession::currentSession().setClientConfig(clientConfig(R"({"tickets_enabled":true,"feedback_enabled":true,"forum":)"
        + Service::forumJson() + R"(,"subdomain":{"id":77,"default_sort":"hot"}})"));
}

// The current topic of the session's forum. The list, the votes and the poller tests read and
// change its ideas and flags.
std::shared_ptr<FdTopic> topic() { return FdSession::currentSession().clientConfig()->forum()->currentTopic(); }

// The user is given an empty idea list before being made the session's user.
std::shared_ptr<FdUser> signIn(const std::string& json = R"({"id":8,"name":"Ann"})")
{
    auto user = std::make_shared<FdUser>(JSONValue(json).value());
    user->didLoadSuggestions(FdSuggestions {});
    FdSession::currentSession().setUser(user);
    return user;
}

template<typename Screen>
std::shared_ptr<Screen> push(Client& client, std::shared_ptr<Screen> screen)
{
    // Pushed without animation and then settled, so the push has finished before the test looks at
    // the screen.
    client.navigation()->pushViewController(screen, false);
    client.settle();
    return screen;
}

// An empty client: a welcome screen to push onto.
void openOnWelcome(Client& client)
{
    // The client configuration is already in the session when the client opens, and the assert
    // below requires the welcome screen to be on top.
    useServiceConfiguration();
    client.open();
    ASSERT_TRUE(client.top<FdWelcomeViewController>());
}

}

TEST(FdSuggestionScreens, MainRoadFromConnectingToCommentsWithScreenshots)
{
    Client client;
    // Opened without settle so the connecting screen can be shot, after one clock second and a
    // layout pass, with the root controller first on the stack.
    Ideawell::presentIdeawellInterfaceForParentViewController(*client.host, Client::anonymous());
    client.clock.advance(1);
    client.window->layoutIfNeeded();
    ASSERT_TRUE(std::dynamic_pointer_cast<FdRootViewController>(client.navigation()->viewControllers().front()));
    client.screenshot("feedback-connecting.png");

    // Waits until the welcome screen is on top, then drains so no reply is still pending when it
    // is shot.
    ASSERT_TRUE(client.waitFor([&] { return client.top<FdWelcomeViewController>() != nullptr; }));
    client.drain();
    auto welcome = client.top<FdWelcomeViewController>();
    client.screenshot("feedback-welcome.png");

    // Give feedback: the first page, with the Load row below it.
    welcome->didSelectRowAtIndexPath(*welcome->tableView(), plat::IndexPath::forRow(0, 0));
    client.settle();
    auto list = client.top<FdSuggestionListViewController>();
    ASSERT_TRUE(list);
    // The first page holds ten ideas, and the Load row follows them as an eleventh.
    ASSERT_TRUE(client.waitFor([&] { return list->suggestions() && list->suggestions()->size() == 10; }));
    client.drain();
    auto& table = *list->tableView();
    EXPECT_EQ(list->navigationItem()->title(), "I suggest you...");
    auto shown = rows(*list, table);
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown.front(), "Idea 1");
    EXPECT_EQ(shown.back(), "Load more ideas...");
    // The poller's timer is running while the list is shown. Dismissing the client stops it
    // further down.
    EXPECT_TRUE(FdStreamPoller::instance().timerIsRunning());
    client.screenshot("feedback-list.png");

    // Row 10 is the Load row. The second page brings both the list and the topic to 20, and the
    // table to 21 rows with the Load row still there.
    list->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(10, 0));
    ASSERT_TRUE(client.waitFor([&] { return list->suggestions()->size() == 20; }));
    client.drain();
    EXPECT_EQ(rows(*list, table).size(), 21u);
    EXPECT_EQ(topic()->suggestions()->size(), 20u);

    // A search: the cover, Cancel, then the results under the Add row.
    ASSERT_TRUE(list->textEditor()->becomeFirstResponder());
    client.settle();
    ASSERT_TRUE(list->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Cancel);
    EXPECT_FALSE(list->navigationItem()->rightBarButtonItem());
    plat::Keyboard::sharedInstance().typeText("Idea 2");
    // Return sends the search. Five matches show under an Add row that names the query, and Cancel
    // becomes Done.
    plat::Keyboard::sharedInstance().pressReturn();
    ASSERT_TRUE(client.waitFor([&] { return list->suggestions()->size() == 5; }));
    client.drain();
    shown = rows(*list, table);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "Add \"Idea 2\"");
    EXPECT_EQ(shown[1], "Idea 2");
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Done);
    // The search is tracked as a "rip" detail carrying the result count and the ids, the first of
    // which is 2.
    const auto& details = FdSession::currentSession().interactionDetails();
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.back()["kind"].stringValue(), "rip");
    EXPECT_EQ(details.back()["count"].integerValue(), 5);
    EXPECT_EQ(details.back()["ids"][0].integerValue(), 2);
    client.screenshot("feedback-search.png");

    // Done: the topic's list again, the field cleared, Close back.
    list->navigationItem()->leftBarButtonItem()->press();
    client.settle();
    EXPECT_EQ(list->suggestions()->size(), 20u);
    EXPECT_EQ(list->textEditor()->text(), "");
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->exitButton());

    // The first idea, then its comments, ten and then the rest.
    list->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 0));
    client.settle();
    auto idea = client.top<FdSuggestionDetailsViewController>();
    ASSERT_TRUE(idea);
    EXPECT_EQ(idea->navigationItem()->title(), "Idea 1");
    client.screenshot("feedback-details.png");
    // In the details, row 1 of section 2 is the comments row; row 0 is the status and row 2 the
    // flag.
    idea->didSelectRowAtIndexPath(*idea->tableView(), plat::IndexPath::forRow(1, 2));
    client.settle();
    auto comments = client.top<FdCommentListViewController>();
    ASSERT_TRUE(comments);
    // Ten of the idea's 12 comments come first. Row 10 loads the last two, after which the list is
    // complete.
    ASSERT_TRUE(client.waitFor([&] { return comments->comments() && comments->comments()->size() == 10; }));
    client.drain();
    EXPECT_EQ(comments->navigationItem()->title(), "12 Comments");
    EXPECT_FALSE(comments->allCommentsRetrieved());
    client.screenshot("feedback-comments.png");
    comments->didSelectRowAtIndexPath(*comments->tableView(), plat::IndexPath::forRow(10, 0));
    ASSERT_TRUE(client.waitFor([&] { return comments->comments()->size() == 12; }));
    EXPECT_TRUE(comments->allCommentsRetrieved());

    // Dismissing takes the presented client away, stops the poller's timer, and tells the delegate
    // exactly once.
    comments->dismissIdeawell();
    client.settle();
    EXPECT_FALSE(client.host->presentedViewController());
    EXPECT_FALSE(FdStreamPoller::instance().timerIsRunning());
    EXPECT_EQ(client.delegate.dismissals, 1);
    client.drain();
    // Every signed request, in order and by path only: the token, the config, two idea pages, the
    // search and two comment pages, each answered 200.
    EXPECT_EQ(client.requestPaths(), (std::vector<std::string> {
                                         "GET /api/v1/oauth/request_token.json -> 200",
                                         "GET /api/v1/client.json -> 200",
                                         "GET /api/v1/forums/12/suggestions.json -> 200",
                                         "GET /api/v1/forums/12/suggestions.json -> 200",
                                         "GET /api/v1/forums/12/suggestions/search.json -> 200",
                                         "GET /api/v1/forums/12/suggestions/1/comments.json -> 200",
                                         "GET /api/v1/forums/12/suggestions/1/comments.json -> 200",
                                     }));
    EXPECT_TRUE(client.service.refusals().empty());
    // The full request log is written as an artifact beside the screenshots.
    std::ofstream(lctest::artifactsDir() / "feedback-main-road.log") << [&] {
        std::string text;
        for (const auto& line : client.service.requestLog())
            text += line + "\n";
        return text;
    }();
}

TEST(FdSuggestionScreens, LoadRowOnlyWhileTheServerHoldsMoreThanAPage)
{
    struct Case {
        int onServer;
        int loaded;
        bool loadRow;
    };
    // The cases give the Load row only when the server holds more than a page of ten and not all
    // of them are loaded. 25/10 shows 11 rows. 9/5 shows 5 rows because 9 is under a page, and
    // 25/25 and 10/10 have nothing left to load.
    const Case cases[] = { { 9, 5, false }, { 25, 10, true }, { 25, 25, false }, { 10, 10, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.onServer) + "/" + std::to_string(c.loaded));
        std::string forum = Service::forumJson();
        // Replaces the 27 characters of "\"open_suggestions_count\":23" in the forum JSON with
        // this case's server count.
        forum.replace(forum.find("\"open_suggestions_count\":23"), 27, "\"open_suggestions_count\":" + std::to_string(c.onServer));
        FdSession::currentSession().setClientConfig(clientConfig(R"({"feedback_enabled":true,"forum":)" + forum + "}"));
        FdSuggestions loaded;
        for (int id = 1; id <= c.loaded; ++id)
            loaded.push_back(idea(Service::ideaJson(id)));
        auto list = std::make_shared<FdSuggestionListViewController>(FdSession::currentSession().clientConfig()->forum(), loaded);
        // Loading the view builds the table whose row count is then asked for.
        list->view();
        EXPECT_EQ(list->numberOfRowsInSection(*list->tableView(), 0), c.loaded + (c.loadRow ? 1 : 0));
    }
}

TEST(FdSuggestionScreens, ListFollowsTheTopicAndAnEmptySearchSendsNothing)
{
    Client client;
    openOnWelcome(client);
    auto list = push(client, std::make_shared<FdSuggestionListViewController>(FdSession::currentSession().clientConfig()->forum()));
    ASSERT_TRUE(client.waitFor([&] { return list->suggestions() && list->suggestions()->size() == 10; }));
    client.drain();
    // The poller's news reload the list from the topic.
    topic()->suggestions()->resize(3);
    plat::NotificationCenter::defaultCenter().post(FdStreamPoller::kTopicSuggestionsUpdated);
    EXPECT_EQ(list->suggestions()->size(), 3u);
    // Not while the list is away.
    list->viewWillDisappear(false);
    topic()->suggestions()->resize(2);
    plat::NotificationCenter::defaultCenter().post(FdStreamPoller::kTopicSuggestionsUpdated);
    EXPECT_EQ(list->suggestions()->size(), 3u);
    list->viewWillAppear(false);

    // Return in an empty field: nothing goes out and the overlay goes away.
    const std::size_t before = client.service.requestLog().size();
    ASSERT_TRUE(list->textEditor()->becomeFirstResponder());
    client.settle();
    plat::Keyboard::sharedInstance().pressReturn();
    client.drain();
    EXPECT_EQ(client.service.requestLog().size(), before);
    EXPECT_FALSE(list->activityIndicator()->superview());
    // Cancel drops the search.
    ASSERT_TRUE(list->textEditor()->becomeFirstResponder());
    client.settle();
    // While the field has focus the left button is Cancel. Pressing it ends the search and lets
    // rows be selected again.
    list->navigationItem()->leftBarButtonItem()->press();
    client.settle();
    EXPECT_FALSE(list->isSearching());
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(list->tableView()->allowsSelection());
}

TEST(FdSuggestionScreens, VotesFollowTheUsersVotesLeftAndAFailedVoteIsUndone)
{
    Client client;
    openOnWelcome(client);
    auto user = signIn();
    // One vote is left in the topic, and idea 3 arrives with votesFor 1, so segment 1 starts
    // selected.
    topic()->setVotesRemaining(1);
    auto one = idea(Service::ideaJson(3, 1));
    auto details = push(client, std::make_shared<FdSuggestionDetailsViewController>(one));
    auto control = std::dynamic_pointer_cast<plat::SegmentedControl>(details->view()->viewWithTag(FdSuggestionDetailsViewController::VoteControlTag));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    // Segments 0 to 2 are enabled and 3 is not, because 1 vote held plus 1 remaining allows at
    // most 2.
    for (int segment = 0; segment < 4; ++segment)
        EXPECT_EQ(control->isEnabledForSegmentAtIndex(segment), segment != 3) << segment;
    auto label = std::dynamic_pointer_cast<plat::Label>(details->view()->viewWithTag(FdSuggestionDetailsViewController::VoteLabelTag));
    EXPECT_EQ(label->text(), "You have 1 vote remaining in this forum");

    // The same segment sends nothing.
    const std::size_t before = client.service.requestLog().size();
    // Sending the event for the segment already selected adds no request.
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(plat::Control::ValueChanged);
    client.drain();
    EXPECT_EQ(client.service.requestLog().size(), before);

    // 1 → 2 changes no list; 2 → 0 withdraws; 0 → 1 supports and tracks "v".
    struct Step {
        int to;
        std::size_t supported;
    };
    // Each step sets votesFor at once, before the reply, and it still holds after the reply. The
    // user's supported list stays empty through 2 and 0 and holds the idea at 1. Every step marks
    // the topic for reload.
    for (Step step : { Step { 2, 0 }, Step { 0, 0 }, Step { 1, 1 } }) {
        SCOPED_TRACE(step.to);
        control->setSelectedSegmentIndex(step.to);
        control->sendActionsForControlEvents(plat::Control::ValueChanged);
        EXPECT_EQ(details->suggestion()->votesFor(), step.to);
        EXPECT_EQ(user->supportedSuggestions().size(), step.supported);
        ASSERT_TRUE(client.waitFor([&] { return !details->activityIndicator()->superview(); }));
        EXPECT_EQ(details->suggestion()->votesFor(), step.to);
        EXPECT_TRUE(topic()->suggestionsNeedReload());
    }
    EXPECT_EQ(FdSession::currentSession().interactionSequence().back(), "v");
    auto paths = client.requestPaths();
    // One vote POST for each of the three steps.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "POST /api/v1/forums/12/suggestions/3/votes.json -> 200"), 3);
    EXPECT_FALSE(client.alert());

    // An idea the service does not know: the vote fails and is undone.
    auto unknown = idea(Service::ideaJson(50, 0));
    auto failing = push(client, std::make_shared<FdSuggestionDetailsViewController>(unknown));
    // Three votes remaining, which viewWillAppear passes to the control so that segment 2 can be
    // chosen.
    topic()->setVotesRemaining(3);
    failing->viewWillAppear(false);
    auto failingControl = std::dynamic_pointer_cast<plat::SegmentedControl>(failing->view()->viewWithTag(FdSuggestionDetailsViewController::VoteControlTag));
    failingControl->setSelectedSegmentIndex(2);
    failingControl->sendActionsForControlEvents(plat::Control::ValueChanged);
    // The idea joins the supported list at once, making two entries. When the failure comes it is
    // taken out again, its votes go back to 0 and the control returns to segment 0.
    EXPECT_EQ(user->supportedSuggestions().size(), 2u);
    ASSERT_TRUE(client.waitFor([&] { return client.alert() != nullptr; }));
    EXPECT_EQ(unknown->votesFor(), 0);
    EXPECT_EQ(failingControl->selectedSegmentIndex(), 0);
    EXPECT_EQ(user->supportedSuggestions().size(), 1u);
    FdSession::currentSession().setUser(nullptr);
}

TEST(FdSuggestionScreens, DetailsRowsClosedVotingFlagAndResponse)
{
    Client client;
    openOnWelcome(client);
    // Nobody signed in: a vote asks for sign-in.
    std::vector<std::string> opened;
    // The sign-in maker is replaced so the test records each request for sign-in and gets a plain
    // screen back.
    FdScreenMakers::shared().signIn = [&] {
        opened.push_back("sign in");
        return std::make_shared<FdBaseViewController>();
    };
    auto open = push(client, std::make_shared<FdSuggestionDetailsViewController>(idea(Service::ideaJson(3))));
    auto control = std::dynamic_pointer_cast<plat::SegmentedControl>(open->view()->viewWithTag(FdSuggestionDetailsViewController::VoteControlTag));
    // With nobody signed in the vote label is hidden. Choosing a vote clears the selection to -1
    // and asks for sign-in once.
    EXPECT_TRUE(open->view()->viewWithTag(FdSuggestionDetailsViewController::VoteLabelTag)->isHidden());
    control->setSelectedSegmentIndex(2);
    control->sendActionsForControlEvents(plat::Control::ValueChanged);
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    EXPECT_EQ(opened, std::vector<std::string> { "sign in" });
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    // Declined with one vote: the closed text, no control; status leads to the response.
    signIn();
    // A declined idea with one vote and a response written by an admin.
    auto declined = idea(R"({"id":5,"title":"Declined idea","text":"","votes_for":1,"status":{"name":"declined","hex_color":"#aa0000"},)"
                         R"("response":{"text":"Not this year.","creator":{"id":2,"name":"Admin"}},"created_at":"2011/05/04 10:20:30 +0000"})");
    auto details = push(client, std::make_shared<FdSuggestionDetailsViewController>(declined));
    auto& table = *details->tableView();
    // A closed idea has no vote control and shows a label in its place, and section 1 row 0
    // collapses to zero height.
    EXPECT_FALSE(details->view()->viewWithTag(FdSuggestionDetailsViewController::VoteControlTag));
    auto closed = std::dynamic_pointer_cast<plat::Label>(details->view()->viewWithTag(FdSuggestionDetailsViewController::VotingClosedTag));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->text(), "Voting for this suggestion is now closed and your 1 vote has been returned to you");
    EXPECT_EQ(details->heightForRowAtIndexPath(table, plat::IndexPath::forRow(0, 1)), 0);
    // The creation date "2011/05/04 10:20:30 +0000" shows as "May 04, 2011".
    EXPECT_EQ(details->postDateString(), "May 04, 2011");
    EXPECT_EQ(details->cellForRowAtIndexPath(table, plat::IndexPath::forRow(0, 2))->textLabel()->text(), "Status: Declined");
    EXPECT_EQ(details->cellForRowAtIndexPath(table, plat::IndexPath::forRow(1, 2))->textLabel()->text(), "0 Comments");
    ASSERT_TRUE(declined->responseText());
    // Tapping the status row opens the response screen, titled with the status name as stored.
    details->didSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 2));
    client.settle();
    auto response = client.top<FdResponseViewController>();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->navigationItem()->title(), "declined");
    EXPECT_EQ(response->suggestion()->responseText(), "Not this year.");
    client.navigation()->popViewControllerAnimated(false);
    client.settle();
    // No status: "N/A", and a tap does nothing.
    auto plain = push(client, std::make_shared<FdSuggestionDetailsViewController>(idea(R"({"id":6,"title":"Plain"})")));
    // An idea with no status shows "N/A" with no accessory, and tapping the row leaves the details
    // on top.
    auto status = plain->cellForRowAtIndexPath(*plain->tableView(), plat::IndexPath::forRow(0, 2));
    EXPECT_EQ(status->textLabel()->text(), "Status: N/A");
    EXPECT_EQ(status->accessoryType(), Cell::AccessoryType::None);
    plain->didSelectRowAtIndexPath(*plain->tableView(), plat::IndexPath::forRow(0, 2));
    client.settle();
    EXPECT_EQ(client.top<FdSuggestionDetailsViewController>(), plain);

    // Flag: the alert, then the request and the thanks.
    auto flagged = push(client, std::make_shared<FdSuggestionDetailsViewController>(idea(Service::ideaJson(4))));
    // Row 2 of section 2 flags the idea. An alert asks first, and its first other button confirms
    // and sends the flag POST.
    flagged->didSelectRowAtIndexPath(*flagged->tableView(), plat::IndexPath::forRow(2, 2));
    ASSERT_TRUE(client.alert());
    EXPECT_EQ(client.alert()->title(), "Flag Idea?");
    client.alert()->pressButtonAtIndex(client.alert()->firstOtherButtonIndex());
    ASSERT_TRUE(client.waitFor([&] { return client.alert() && client.alert()->title() == "Success"; }));
    EXPECT_EQ(client.alert()->message(), "You have successfully flagged this idea as inappropriate.");
    auto paths = client.requestPaths();
    EXPECT_EQ(paths.back(), "POST /api/v1/forums/12/suggestions/4/flags -> 200");
    FdSession::currentSession().setUser(nullptr);
}

TEST(FdSuggestionScreens, CommentsAgeAddAndFlag)
{
    struct Age {
        double hoursAgo;
        const char* text;
    };
    // Ages count whole days: 36 hours reads 1 day and 3 hours reads 0 days. A date 30 hours ahead
    // also reads "1 days ago".
    for (Age age : { Age { 36, "1 days ago" }, Age { 3, "0 days ago" }, Age { -30, "1 days ago" } })
        EXPECT_EQ(FdCommentListViewController::ageText(plat::Date::now().addingTimeInterval(-age.hoursAgo * 3600)), age.text);
    // Only a count of 1 takes the singular "Comment".
    EXPECT_EQ(FdCommentListViewController::titleForCount(0), "0 Comments");
    EXPECT_EQ(FdCommentListViewController::titleForCount(1), "1 Comment");

    Client client;
    openOnWelcome(client);
    // Not signed in: the header asks for sign-in.
    auto quiet = push(client, std::make_shared<FdCommentListViewController>(idea(Service::ideaJson(2))));
    ASSERT_TRUE(client.waitFor([&] { return quiet->allCommentsRetrieved(); }));
    // Idea 2 has no comments on the service, so section 0 has no rows.
    EXPECT_EQ(quiet->numberOfRowsInSection(*quiet->tableView(), 0), 0);
    auto header = std::dynamic_pointer_cast<plat::Button>(quiet->viewForHeaderInSection(*quiet->tableView(), 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Please sign in here to comment.");
    client.navigation()->popViewControllerAnimated(false);
    client.settle();

    signIn();
    auto first = idea(Service::ideaJson(2));
    auto comments = push(client, std::make_shared<FdCommentListViewController>(first));
    ASSERT_TRUE(client.waitFor([&] { return comments->allCommentsRetrieved(); }));
    EXPECT_EQ(comments->navigationItem()->title(), "0 Comments");
    // The header's first subview is the comment field. Beginning to edit shows the text bar with
    // Save, and an editor of at most 8 lines.
    auto field = std::dynamic_pointer_cast<plat::TextField>(comments->viewForHeaderInSection(*comments->tableView(), 0)->subviews().front());
    ASSERT_TRUE(field);
    comments->textFieldDidBeginEditing(*field);
    client.settle();
    EXPECT_FALSE(comments->textBar()->isHidden());
    EXPECT_EQ(comments->navigationItem()->rightBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Save);
    EXPECT_EQ(comments->textEditor()->maxNumberOfLines(), 8);
    comments->textEditor()->setText("First!");
    // Save posts the comment, which comes back as the list's only comment. The title and the
    // idea's count follow it, and the bar hides as Close returns.
    comments->navigationItem()->rightBarButtonItem()->press();
    ASSERT_TRUE(client.waitFor([&] { return comments->comments()->size() == 1; }));
    client.drain();
    EXPECT_EQ(comments->comments()->front()->text(), "First!");
    EXPECT_EQ(comments->navigationItem()->title(), "1 Comment");
    EXPECT_EQ(first->commentsCount(), 1);
    EXPECT_TRUE(comments->textBar()->isHidden());
    EXPECT_EQ(comments->navigationItem()->rightBarButtonItem(), comments->exitButton());

    // Flag it: the sheet, then the request and the thanks.
    comments->didSelectRowAtIndexPath(*comments->tableView(), plat::IndexPath::forRow(0, 0));
    auto sheet = plat::ActionSheet::topSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "Flag as inappropriate");
    sheet->pressButtonAtIndex(sheet->destructiveButtonIndex());
    ASSERT_TRUE(client.waitFor([&] { return client.alert() && client.alert()->title() == "Success"; }));
    EXPECT_EQ(client.alert()->message(), "You have successfully flagged this comment as inappropriate.");
    // The flag goes to that comment's own path under idea 2.
    EXPECT_EQ(client.requestPaths().back(), "POST /api/v1/forums/12/suggestions/2/comments/500/flags -> 200");
    client.alert()->pressButtonAtIndex(0);
    client.settle();

    // A comment the service refuses goes back into the editor.
    auto unknown = push(client, std::make_shared<FdCommentListViewController>(idea(Service::ideaJson(50))));
    client.drain();
    // An alert may already be up from opening idea 50; it is dismissed first so the refused
    // comment's alert is the one waited for.
    if (client.alert()) {
        client.alert()->pressButtonAtIndex(0);
        client.settle();
    }
    auto unknownField = std::dynamic_pointer_cast<plat::TextField>(unknown->viewForHeaderInSection(*unknown->tableView(), 0)->subviews().front());
    unknown->textFieldDidBeginEditing(*unknownField);
    client.settle();
    unknown->textEditor()->setText("Lost?");
    // The Save action is called directly. When the service refuses, an alert shows and the typed
    // text stays in the editor.
    unknown->saveTextEditor();
    ASSERT_TRUE(client.waitFor([&] { return client.alert() != nullptr; }));
    EXPECT_EQ(unknown->textEditor()->text(), "Lost?");
    FdSession::currentSession().setUser(nullptr);
}

TEST(FdSuggestionScreens, EmptyRepliesAndRepliesToScreensAlreadyGone)
{
    Client client;
    openOnWelcome(client);
    signIn();
    // A successful reply without a model: the overlay goes, nothing breaks.
    auto details = push(client, std::make_shared<FdSuggestionDetailsViewController>(idea(Service::ideaJson(3, 1))));
    details->showActivityIndicator();
    // A vote reply with a null idea only removes the overlay; the screen keeps its idea at 1 vote.
    details->didVoteForSuggestion(nullptr);
    EXPECT_FALSE(details->activityIndicator()->superview());
    EXPECT_EQ(details->suggestion()->votesFor(), 1);
    auto comments = push(client, std::make_shared<FdCommentListViewController>(idea(Service::ideaJson(2))));
    client.drain();
    comments->showActivityIndicator();
    // A comment reply with a null comment likewise only removes the overlay and adds nothing.
    comments->didCreateComment(nullptr);
    EXPECT_FALSE(comments->activityIndicator()->superview());
    EXPECT_TRUE(comments->comments()->empty());
    client.navigation()->popToRootViewControllerAnimated(false);
    client.settle();

    // Screens popped before their first page came back.
    const std::size_t before = client.service.requestLog().size();
    // Both screens are pushed and popped before any reply comes, and the test drops its last
    // handle on the list.
    auto list = std::make_shared<FdSuggestionListViewController>(FdSession::currentSession().clientConfig()->forum());
    client.navigation()->pushViewController(list, false);
    auto gone = std::make_shared<FdCommentListViewController>(idea(Service::ideaJson(1)));
    client.navigation()->pushViewController(gone, false);
    client.navigation()->popToRootViewControllerAnimated(false);
    list.reset();
    client.drain();
    // Both first-page requests still go out and are answered. The comment screen, still held
    // through gone, gets its ten comments, and no alert is raised.
    EXPECT_EQ(client.service.requestLog().size(), before + 2);
    EXPECT_EQ(gone->comments()->size(), 10u);
    EXPECT_FALSE(client.alert());
    EXPECT_TRUE(client.top<FdWelcomeViewController>());
    FdSession::currentSession().setUser(nullptr);
}

TEST(FdSuggestionScreens, OnAPhoneOnItsSideCommentRowsSpanTheWholeWidth)
{
    Client client;
    // Turned before the client opens, so the client is laid out at 480 × 320 from the start.
    client.turnOnItsSide();
    openOnWelcome(client);
    auto comments = push(client, std::make_shared<FdCommentListViewController>(idea(Service::ideaJson(1))));
    ASSERT_TRUE(client.waitFor([&] { return comments->comments() && comments->comments()->size() == 10; }));
    client.drain();
    const plat::Image shot = client.screenshot("feedback-comments-on-its-side.png");
    auto& table = *comments->tableView();
    int rows = 0;
    for (int row = 0; row < 4; ++row) {
        const plat::Rect shown = table.convertRectToView(table.rectForRowAtIndexPath(plat::IndexPath::forRow(row, 0)), nullptr);
        // Only rows lying wholly between y 44 and the bottom edge at 320 are checked.
        if (shown.y() < 44 || shown.maxY() > 320)
            continue;
        ++rows;
        // Left of the picture and all along the right, where the text never
        // reaches, each line of the row is the row's own colour.
        for (double y : { shown.y() + 4, shown.y() + 10, shown.y() + 30, shown.maxY() - 4 }) {
            // The pixel at x 4, left of the picture, gives the row's colour. Every pixel from x
            // 320 to the right edge must match it within 2 per channel, so the row's background
            // spans the whole 480 width.
            const auto own = shot.pixelAt(4, int(y));
            for (int x = 320; x < 480; ++x) {
                const auto pixel = shot.pixelAt(x, int(y));
                EXPECT_TRUE(std::abs(pixel.red - own.red) <= 2 && std::abs(pixel.green - own.green) <= 2
                    && std::abs(pixel.blue - own.blue) <= 2)
                    << "row " << row << " at " << x << ", " << y;
                // Stops at the first mismatching pixel instead of reporting one failure per pixel.
                if (HasFailure())
                    return;
            }
        }
    }
    // At least two rows must have lain fully in view and been checked.
    EXPECT_GE(rows, 2);
}
