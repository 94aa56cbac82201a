// A whole visit of the feedback forum, signed with an access token, against
// the loopback service, which checks every signature and parameter set.

#include "src/feedback/FdArticle.hpp"
#include "src/feedback/FdComment.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Service = lctest::FeedbackTestService;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Hears every callback of the forum's models.
struct Visitor : FdClientConfig::Delegate,
                 FdSuggestion::Delegate,
                 FdComment::Delegate,
                 FdUser::Delegate,
                 FdTicket::Delegate,
                 FdArticle::Delegate,
                 FdInfo::Delegate {
    // Names of the success callbacks in arrival order; visit() compares this size plus the error
    // count against a snapshot to spot the one new callback, and returns the last entry here as
    // the label the test checks.
    std::vector<std::string> heard;
    std::vector<plat::Error> errors;
    // Each payload field below holds only the latest reply of its kind and is overwritten by the
    // next one, so a test must read it right after the visit that filled it.
    FdSuggestions ideas;
    std::shared_ptr<FdSuggestion> idea;
    FdComments comments;
    std::shared_ptr<FdComment> comment;
    std::shared_ptr<FdUser> user;
    FdModels answers;
    std::shared_ptr<FdInfo> info;

    // Only the label is kept; the test reads the retrieved configuration back from the session
    // instead of from this callback.
    void didRetrieveClientConfig(const std::shared_ptr<FdClientConfig>&) override { heard.push_back("client"); }
    void didRetrieveSuggestions(const FdSuggestions& list) override { keep("ideas", list); }
    void didRetrieveUserSuggestions(const FdSuggestions& list) override { keep("user ideas", list); }
    void didSearchSuggestions(const FdSuggestions& list) override { keep("search", list); }
    void didCreateSuggestion(const std::shared_ptr<FdSuggestion>& one) override { keep("create", one); }
    void didVoteForSuggestion(const std::shared_ptr<FdSuggestion>& one) override { keep("vote", one); }
    void didFlagSuggestion(const std::shared_ptr<FdSuggestion>& one) override { keep("flag", one); }
    // Comment lists have no keep() overload, so this callback records its label and list directly.
    void didRetrieveComments(const FdComments& list) override
    {
        heard.push_back("comments");
        comments = list;
    }
    void didCreateComment(const std::shared_ptr<FdComment>& one) override { keep("create comment", one); }
    void didFlagComment(const std::shared_ptr<FdComment>& one) override { keep("flag comment", one); }
    void didRetrieveCurrentUser(const std::shared_ptr<FdUser>& one) override { keep("current user", one); }
    void didDiscoverUser(const std::shared_ptr<FdUser>& one) override { keep("discover", one); }
    void didCreateTicket(const std::shared_ptr<FdTicket>&) override { heard.push_back("ticket"); }
    void didRetrieveInstantAnswers(const FdModels& list) override
    {
        heard.push_back("answers");
        answers = list;
    }
    void didRetrieveInfo(const std::shared_ptr<FdInfo>& one) override
    {
        heard.push_back("info");
        info = one;
    }
    // Errors are kept apart from heard, so visit() can fail on any error while events() still
    // counts it as the awaited callback.
    void didReceiveError(const plat::Error& error) override { errors.push_back(error); }

    // The keep() overloads pair a label with the matching latest-payload field; a new list
    // replaces the old one, so the paging loop in the test appends pages itself.
    void keep(const char* what, const FdSuggestions& list)
    {
        heard.push_back(what);
        ideas = list;
    }
    void keep(const char* what, const std::shared_ptr<FdSuggestion>& one)
    {
        heard.push_back(what);
        idea = one;
    }
    void keep(const char* what, const std::shared_ptr<FdComment>& one)
    {
        heard.push_back(what);
        comment = one;
    }
    void keep(const char* what, const std::shared_ptr<FdUser>& one)
    {
        heard.push_back(what);
        user = one;
    }
    // Total of successes and errors; it only grows, which is what visit() waits on.
    std::size_t events() const { return heard.size() + errors.size(); }
};

class FdForumVisit : public testing::Test {
protected:
    void SetUp() override
    {
        // The session is process-wide, so each test reconfigures it with the service's site and
        // consumer key pair, then persists and installs an access token, so requests carry both
        // the consumer and the access credentials.
        FdSession& session = FdSession::currentSession();
        session.setConfig(FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret));
        auto access = std::make_shared<FdToken>(plat::Value(plat::Dictionary {
            { "oauth_token", plat::Value(Service::kAccessToken) }, { "oauth_token_secret", plat::Value(Service::kAccessSecret) } }));
        access->persist();
        session.setCurrentToken(access);
    }

    // Sends one request and waits for its one callback.
    template<typename Send>
    std::string visit(Send send)
    {
        // Taken before sending, so a callback fired synchronously inside send() still counts as
        // new.
        std::size_t before = visitor->events();
        send();
        // EXPECT rather than ASSERT, so a timeout falls through to the check below and is reported
        // with the last error and refusal.
        EXPECT_TRUE(lctest::pumpUntil([&] { return visitor->events() > before; }));
        // Passes only when exactly one event arrived and no error was ever recorded: before 4 and
        // a single "ideas" gives 5. Two callbacks, a timeout or an error fail, and the empty label
        // returned then also fails the caller's ASSERT_EQ on the label.
        if (visitor->errors.size() + visitor->heard.size() != before + 1 || !visitor->errors.empty()) {
            ADD_FAILURE() << "error " << (visitor->errors.empty() ? "none" : userVoiceErrorMessage(visitor->errors.back()))
                          << (service.refusals().empty() ? "" : " refused " + service.refusals().back());
            return {};
        }
        return visitor->heard.back();
    }

    Service service;
    std::shared_ptr<Visitor> visitor { std::make_shared<Visitor>() };
};

// Copies suggestion ids in list order, so a whole list compares against an expected vector in one
// check, order included.
std::vector<std::int64_t> idsOf(const FdSuggestions& ideas)
{
    std::vector<std::int64_t> ids;
    for (const auto& idea : ideas)
        ids.push_back(idea->suggestionId());
    return ids;
}

TEST_F(FdForumVisit, EveryCallOfAVisitSignedWithTheForumsParameters)
{
    FdSession& session = FdSession::currentSession();
    // The client configuration comes first: the forum, categories and subdomain used by every
    // later step are read from it.
    ASSERT_EQ(visit([&] { FdClientConfig::getWithDelegate(visitor); }), "client");
    const auto& config = session.clientConfig();
    ASSERT_TRUE(config && config->forum() && config->subdomain());
    const FdForum& forum = *config->forum();
    EXPECT_EQ(forum.prompt(), "I suggest you...");
    ASSERT_EQ(forum.availableCategories().size(), 2u);
    EXPECT_EQ(forum.availableCategories()[0]->name(), "Video & Audio");
    EXPECT_EQ(config->subdomain()->ideasHeading(), "Hot Ideas");
    ASSERT_TRUE(config->subdomain()->statuses());
    EXPECT_EQ(config->subdomain()->statuses()->size(), 3u);
    ASSERT_EQ(config->customFields().size(), 2u);
    ASSERT_EQ(config->topArticles().size(), 1u);
    EXPECT_EQ(config->topArticles()[0]->question(), "How do I share clip 31?");
    ASSERT_EQ(config->topSuggestions().size(), 1u);
    EXPECT_EQ(config->topSuggestions()[0]->categoryString(), "Ideas \u00bb Video & Audio");

    // Pages of ten: the list asks for (ideas held) / 10 + 1.
    FdSuggestions held;
    for (int round = 0; round < 3; ++round) {
        // Asks for the page after the ideas already held, ten to a page: held 0 gives page 1, 10
        // gives 2, 20 gives 3. A page shorter than ten would make the next round ask for that same
        // page again.
        int page = int(held.size()) / 10 + 1;
        ASSERT_EQ(visit([&] { FdSuggestion::getWithForum(forum, page, visitor); }), "ideas");
        held.insert(held.end(), visitor->ideas.begin(), visitor->ideas.end());
    }
    ASSERT_EQ(held.size(), std::size_t(Service::kIdeaCount));
    EXPECT_EQ(held.back()->suggestionId(), Service::kIdeaCount);
    ASSERT_EQ(visit([&] { FdSuggestion::searchWithForum(forum, "Idea 2", visitor); }), "search");
    // idsOf keeps reply order, so this also checks the order the service sent its matches in.
    EXPECT_EQ(idsOf(visitor->ideas), (std::vector<std::int64_t> { 2, 20, 21, 22, 23 }));

    // A new idea in a category with two votes; vote again and flag it.
    auto category = forum.availableCategories()[0];
    // The title and text hold '&' and '=', which the form check near the end expects back intact
    // as single values; the idea starts with two votes.
    ASSERT_EQ(visit([&] { FdSuggestion::createWithForum(forum, category, "Zebra look", "Stripes & more = fun", 2, visitor); }), "create");
    auto created = visitor->idea;
    ASSERT_TRUE(created);
    EXPECT_EQ(created->suggestionId(), Service::kCreatedIdeaId);
    EXPECT_EQ(created->title(), "Zebra look");
    EXPECT_EQ(created->text(), "Stripes & more = fun");
    EXPECT_EQ(created->votesFor(), 2);
    // The vote reply, not created, carries the new count: visitor->idea now holds the response
    // with 3 votes.
    ASSERT_EQ(visit([&] { created->vote(3, visitor); }), "vote");
    EXPECT_EQ(visitor->idea->votesFor(), 3);
    ASSERT_EQ(visit([&] { created->flag("inappropriate", visitor); }), "flag");

    // Comments on the first idea, two pages; post one and flag one.
    const auto& first = held.front();
    // Page 1 holds ten comments and page 2 the last two; the final one has no user name and no
    // date, so the model must accept absent fields.
    ASSERT_EQ(visit([&] { FdComment::getWithSuggestion(*first, 1, visitor); }), "comments");
    EXPECT_EQ(visitor->comments.size(), 10u);
    ASSERT_EQ(visit([&] { FdComment::getWithSuggestion(*first, 2, visitor); }), "comments");
    ASSERT_EQ(visitor->comments.size(), 2u);
    auto orphan = visitor->comments.back();
    EXPECT_FALSE(orphan->userName());
    EXPECT_FALSE(orphan->createdAt());
    EXPECT_TRUE(visitor->comments.front()->createdAt());
    ASSERT_EQ(visit([&] { FdComment::createWithSuggestion(*first, "Nice & clear = yes", visitor); }), "create comment");
    EXPECT_EQ(visitor->comment->text(), "Nice & clear = yes");
    // Flagging a comment takes its suggestion as well as the reason.
    ASSERT_EQ(visit([&] { orphan->flag("inappropriate", *first, visitor); }), "flag comment");

    // The signed-in user, its ideas loaded and filed.
    ASSERT_EQ(visit([&] { FdUser::retrieveCurrentUser(visitor); }), "current user");
    auto user = visitor->user;
    ASSERT_TRUE(user);
    // The user becomes the session's user, and before any load it reports that its suggestions
    // still need loading.
    session.setUser(user);
    EXPECT_TRUE(user->suggestionsNeedReload());
    // Filing the created idea raises createdSuggestionsCount to the expected 3.
    user->didCreateSuggestion(created);
    EXPECT_EQ(user->createdSuggestionsCount(), 3);
    ASSERT_EQ(visit([&] { FdSuggestion::getWithForumAndUser(forum, *user, visitor); }), "user ideas");
    // Loading files the user's ideas by role: supported ids 2, 4 and 5 and created ids 2 and 4, so
    // the idea filed just above is not in the created list after this load.
    user->didLoadSuggestions(visitor->ideas);
    EXPECT_EQ(idsOf(user->supportedSuggestions()), (std::vector<std::int64_t> { 2, 4, 5 }));
    EXPECT_EQ(idsOf(user->createdSuggestions()), (std::vector<std::int64_t> { 2, 4 }));
    // Without a forum the user's ideas come back as three.
    ASSERT_EQ(visit([&] { FdSuggestion::getWithUser(*user, visitor); }), "user ideas");
    EXPECT_EQ(visitor->ideas.size(), 3u);

    // The address holds '+' and '@', which the form check near the end expects back unchanged.
    ASSERT_EQ(visit([&] { FdUser::discoverWithEmail("ann+feedback@example.com", visitor); }), "discover");
    // A ticket with no second argument and one custom field, Device set to Phone.
    ASSERT_EQ(visit([&] { FdTicket::createWithMessage("It stops", std::nullopt, plat::Dictionary { { "Device", plat::Value("Phone") } }, visitor); }),
        "ticket");

    // Instant answers come mixed, in the reply's order.
    ASSERT_EQ(visit([&] { FdArticle::getInstantAnswers("share", visitor); }), "answers");
    ASSERT_EQ(visitor->answers.size(), 3u);
    auto firstArticle = std::dynamic_pointer_cast<FdArticle>(visitor->answers[0]);
    auto idea = std::dynamic_pointer_cast<FdSuggestion>(visitor->answers[1]);
    auto lastArticle = std::dynamic_pointer_cast<FdArticle>(visitor->answers[2]);
    ASSERT_TRUE(firstArticle && idea && lastArticle);
    EXPECT_EQ(firstArticle->articleId(), 31);
    EXPECT_EQ(idea->suggestionId(), 1);
    EXPECT_EQ(lastArticle->answerHTML(), "<p>Tap SHARE.</p>");

    ASSERT_EQ(visit([&] { FdInfo::getWithDelegate(visitor); }), "info");
    EXPECT_EQ(visitor->info->about_title(), "About");
    // A title absent from the reply comes back unset instead of failing the parse.
    EXPECT_FALSE(visitor->info->motivation_title());

    // gtest builds the streamed message only when the check fails, so front() is never read from
    // an empty list.
    EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
    // Copied once, so sent() searches a fixed list of every form the service received.
    const auto forms = service.forms();
    // Returns the parameters of the first request with this method and path, in sent order; the
    // placeholder pair makes a request that was never sent show up as a readable mismatch.
    auto sent = [&](const std::string& method, const std::string& path) {
        for (const auto& form : forms) {
            if (form.method == method && form.path == path)
                return form.parameters;
        }
        return Parameters { { "not sent", "" } };
    };
    // Category id 3 is the id of the first available category chosen above, and the parameter
    // order is part of the expectation.
    EXPECT_EQ(sent("POST", "/api/v1/forums/12/suggestions.json"),
        (Parameters { { "suggestion[votes]", "2" }, { "suggestion[title]", "Zebra look" }, { "suggestion[text]", "Stripes & more = fun" },
            { "suggestion[category_id]", "3" } }));
    // The first GET of the list is the first paging round, hence page 1 with a public filter and
    // hot sort.
    EXPECT_EQ(sent("GET", "/api/v1/forums/12/suggestions.json"), (Parameters { { "page", "1" }, { "filter", "public" }, { "sort", "hot" } }));
    // The vote path carries the created idea's id, and the count goes as to=3.
    EXPECT_EQ(sent("POST", "/api/v1/forums/12/suggestions/100/votes.json"), (Parameters { { "to", "3" } }));
    // The answers search asks for three results in forum 12, the forum of the client
    // configuration.
    EXPECT_EQ(sent("GET", "/api/v1/instant_answers/search.json"), (Parameters { { "per_page", "3" }, { "forum_id", "12" }, { "query", "share" } }));
    EXPECT_EQ(sent("GET", "/api/v1/users/discover.json"), (Parameters { { "email", "ann+feedback@example.com" } }));

    // The log is saved as a test artifact; every line must show a 200 reply, and there must be one
    // request per success callback, since visit() already allowed no errors.
    const auto log = service.requestLog();
    std::ofstream artifact(lctest::artifactsDir() / "feedback-forum-visit.log");
    for (const std::string& line : log) {
        artifact << line << "\n";
        EXPECT_NE(line.find("-> 200"), std::string::npos) << line;
    }
    EXPECT_EQ(log.size(), visitor->heard.size());
}

TEST_F(FdForumVisit, RequestsWithoutTheirTextFailAtOnceAndSendNothing)
{
    // Models are built straight from the service's JSON, so no request is needed to set up this
    // test.
    FdForum forum(JSONValue(Service::forumJson()).value());
    FdSuggestion idea(JSONValue(Service::ideaJson(1)).value());
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<RsRequestOperation>()>>> calls {
        { "create without title", [&] { return FdSuggestion::createWithForum(forum, nullptr, std::nullopt, "text", 1, visitor); } },
        { "create with empty title", [&] { return FdSuggestion::createWithForum(forum, nullptr, "", "text", 1, visitor); } },
        { "search without query", [&] { return FdSuggestion::searchWithForum(forum, std::nullopt, visitor); } },
        { "comment without text", [&] { return FdComment::createWithSuggestion(idea, std::nullopt, visitor); } },
        { "find or create without guid", [&] { return FdUser::findOrCreateWithGUID(std::nullopt, "e@example.com", "E", visitor); } },
    };
    // Each call must return no operation and report exactly one error before it returns, checked
    // with no run loop turn in between.
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        std::size_t before = visitor->errors.size();
        EXPECT_FALSE(call());
        ASSERT_EQ(visitor->errors.size(), before + 1);
        EXPECT_TRUE(isIdeawellError(visitor->errors.back()));
        EXPECT_FALSE(userVoiceErrorMessage(visitor->errors.back()).empty());
    }
    // The predicate never holds, so this just runs the loop for the 0.2 limit, giving any stray
    // request time to reach a server before the count below.
    lctest::pumpUntil([] { return false; }, 0.2);
    // Neither the plain nor the secure listener may have seen a request.
    EXPECT_EQ(service.plain.requestCount() + service.secure.requestCount(), 0u);
    EXPECT_TRUE(visitor->heard.empty());
}

TEST_F(FdForumVisit, WithoutForumOrSubdomainTheParametersSayNone)
{
    // This forum model comes from the service's JSON, not from the client configuration installed
    // next.
    FdForum forum(JSONValue(Service::forumJson()).value());
    // Feedback off: no forum, and no subdomain to sort by.
    FdSession::currentSession().setClientConfig(
        std::make_shared<FdClientConfig>(JSONValue(R"({"feedback_enabled":false,"forum":{"id":12}})").value()));
    // Although the configuration's JSON names forum 12, the answers request sends forum_id 0.
    ASSERT_EQ(visit([&] { FdArticle::getInstantAnswers("share", visitor); }), "answers");
    EXPECT_EQ(service.forms().back().parameters, (Parameters { { "per_page", "3" }, { "forum_id", "0" }, { "query", "share" } }));
    // The fixture's list wants a sort; the request leaves it out.
    FdSuggestion::getWithForum(forum, 1, visitor);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !visitor->errors.empty(); }));
    EXPECT_EQ(visitor->errors.back().code, 400);
    // The last form shows page and filter but no sort.
    EXPECT_EQ(service.forms().back().parameters, (Parameters { { "page", "1" }, { "filter", "public" } }));
}

}
