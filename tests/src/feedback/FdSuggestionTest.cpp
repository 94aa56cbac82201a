/*
 * Tests for the feedback models that are built from parsed JSON: suggestions, comments, articles,
 * info sections and per-user suggestion bookkeeping. Each test parses a JSON literal with
 * JSONValue, builds the model from the parsed value, and checks its accessors. It checks both
 * fully populated input and input whose fields are missing, null or of the wrong type. The
 * expected values show the rule that such fields read as an empty optional, or as zero for ids and
 * counts.
 */
#include "src/feedback/FdSuggestion.hpp"

#include "src/feedback/FdArticle.hpp"
#include "src/feedback/FdComment.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/json/FdJson.hpp"

#include <gtest/gtest.h>

namespace {

// Wraps the model in a shared_ptr because FdUser's bookkeeping and the list comparisons work on
// shared suggestion pointers; calling value() assumes every literal passed in parses.
std::shared_ptr<FdSuggestion> idea(std::string_view json)
{
    return std::make_shared<FdSuggestion>(JSONValue(json).value());
}

TEST(FdSuggestionModel, ReadsNestedObjectsOnlyWhenPresent)
{
    // The string "17" for vote_count still yields 17. The text expectation shows the doubly
    // escaped &lt; decoded to "<" while the doubly escaped &quot; stays as "&quot;". The response
    // text's single &amp; becomes "&".
    auto full = idea(R"({"id":41,"comments_count":2,"vote_count":"17","votes_for":3,"title":"Zebras","abstract":null,
        "text":"a &amp;lt; b &amp;quot;","created_at":"2011/05/04 10:20:30 +0000",
        "status":{"name":"planned","hex_color":"#ff0000"},"creator":{"id":7,"name":"Ann"},
        "response":{"text":"On it &amp; soon","creator":{"id":2,"name":"Admin","avatar_url":null}},
        "topic":{"votes_remaining":4,"forum":{"id":12,"name":"Ideas"}},"category":{"id":3,"name":"Video"}})");
    EXPECT_EQ(full->suggestionId(), 41);
    EXPECT_EQ(full->voteCount(), 17);
    EXPECT_FALSE(full->abstract());
    EXPECT_EQ(full->text(), "a < b &quot;");
    EXPECT_TRUE(full->createdAt());
    EXPECT_EQ(full->status(), "planned");
    EXPECT_EQ(full->creatorId(), 7);
    EXPECT_EQ(full->responseText(), "On it & soon");
    EXPECT_EQ(full->responseUserId(), 2);
    EXPECT_FALSE(full->responseUserAvatarUrl());
    EXPECT_EQ(full->forumId(), 12);
    EXPECT_EQ(full->votesRemaining(), 4);
    // The forum name from topic and the category name are joined with " » ".
    EXPECT_EQ(full->categoryString(), "Ideas \u00bb Video");
    ASSERT_TRUE(full->statusColor());
    // A hex_color inside status yields a colour other than the clear fallback.
    EXPECT_NE(*full->statusColor(), plat::Color::clearColor());
    // The description lists the id, title and vote count on separate lines.
    EXPECT_EQ(full->description(), "suggestionId: 41\ntitle: Zebras\nvotes: 17");

    // Each literal is checked separately: fields that are missing, null, or of the wrong type (a
    // string status, an array creator, a number text, a forum of null) must all read as absent,
    // with zero ids and a clear status colour.
    for (const char* json : { R"({"id":5})", R"({"id":5,"status":null,"creator":null,"response":null,"topic":null,"category":null})",
             R"({"id":5,"status":"open","creator":[7],"response":3,"topic":{"forum":null},"category":"Video","text":7})" }) {
        SCOPED_TRACE(json);
        auto bare = idea(json);
        EXPECT_FALSE(bare->status());
        EXPECT_FALSE(bare->creatorName());
        EXPECT_EQ(bare->creatorId(), 0);
        EXPECT_FALSE(bare->responseText());
        EXPECT_EQ(bare->forumId(), 0);
        EXPECT_FALSE(bare->category());
        EXPECT_FALSE(bare->categoryString());
        EXPECT_FALSE(bare->text());
        EXPECT_EQ(bare->statusColor(), plat::Color::clearColor());
    }
    // A category without a name still joins with the separator.
    EXPECT_EQ(idea(R"({"topic":{"forum":{"name":"Ideas"}},"category":{"id":1}})")->categoryString(), "Ideas \u00bb (null)");
}

TEST(FdCommentModel, TheDateCountsOnlyWithItsCreator)
{
    // Both escape layers decode here, so "&amp;lt;b&amp;gt;" ends up as "<b>" and &quot; as a
    // plain quote.
    FdComment full(JSONValue(R"({"id":5,"text":"&amp;lt;b&amp;gt; &quot;ok&quot;","created_at":"2011/05/04 10:20:30 +0000",
        "creator":{"id":7,"name":"Ann","avatar_url":"http://x/a.png","karma_score":12}})")
                       .value());
    EXPECT_EQ(full.commentId(), 5);
    EXPECT_EQ(full.text(), "<b> \"ok\"");
    EXPECT_EQ(full.userName(), "Ann");
    EXPECT_EQ(full.userId(), 7);
    EXPECT_EQ(full.avatarUrl(), "http://x/a.png");
    EXPECT_EQ(full.karmaScore(), 12);
    EXPECT_TRUE(full.createdAt());
    EXPECT_EQ(full.description(), "commentId: 5");

    // The string id "6" still parses to 6. created_at is present in all three cases but must read
    // as absent, because the creator is null, missing or not an object.
    for (const char* json : { R"({"id":"6","text":null,"created_at":"2011/05/04 10:20:30 +0000","creator":null})",
             R"({"id":6,"created_at":"2011/05/04 10:20:30 +0000"})", R"({"id":6,"text":3,"creator":"Ann","created_at":"2011/05/04 10:20:30 +0000"})" }) {
        SCOPED_TRACE(json);
        FdComment bare(JSONValue(json).value());
        EXPECT_EQ(bare.commentId(), 6);
        EXPECT_FALSE(bare.text());
        EXPECT_FALSE(bare.userName());
        EXPECT_EQ(bare.userId(), 0);
        EXPECT_FALSE(bare.createdAt());
    }
    // A creator object whose fields are all null gives a zero user id and no avatar; a null
    // created_at also gives no date.
    FdComment nulls(JSONValue(R"({"creator":{"id":null,"name":null,"avatar_url":null,"karma_score":null},"created_at":null})").value());
    EXPECT_EQ(nulls.userId(), 0);
    EXPECT_FALSE(nulls.avatarUrl());
    EXPECT_FALSE(nulls.createdAt());
}

TEST(FdArticleModel, InstantAnswersByTypeAndInfoSections)
{
    // modelForDictionary picks the model from "type": "suggestion" produces an FdSuggestion.
    auto idea = FdArticle::modelForDictionary(JSONValue(R"({"type":"suggestion","id":4,"title":"T"})").value());
    ASSERT_TRUE(std::dynamic_pointer_cast<FdSuggestion>(idea));
    EXPECT_EQ(std::dynamic_pointer_cast<FdSuggestion>(idea)->title(), "T");
    // An "article" type, a missing type and a null type all fall back to FdArticle.
    for (const char* json : { R"({"type":"article","id":9,"question":"Q","answer_html":"<p>A</p>"})", R"({"id":9,"question":"Q","answer_html":"<p>A</p>"})",
             R"({"type":null,"id":9,"question":"Q","answer_html":"<p>A</p>"})" }) {
        SCOPED_TRACE(json);
        auto article = std::dynamic_pointer_cast<FdArticle>(FdArticle::modelForDictionary(JSONValue(json).value()));
        ASSERT_TRUE(article);
        EXPECT_EQ(article->articleId(), 9);
        EXPECT_EQ(article->question(), "Q");
        EXPECT_EQ(article->answerHTML(), "<p>A</p>");
    }
    // A null id reads as 0 and a numeric answer_html reads as absent.
    FdArticle empty(JSONValue(R"({"id":null,"question":null,"answer_html":7})").value());
    EXPECT_EQ(empty.articleId(), 0);
    EXPECT_FALSE(empty.question());
    EXPECT_FALSE(empty.answerHTML());

    FdInfo info(JSONValue(R"({"about":{"title":"About","body":null},"motivation":{"title":"Why","body":"Because"}})").value());
    EXPECT_EQ(info.about_title(), "About");
    EXPECT_FALSE(info.about_body());
    EXPECT_EQ(info.motivation_body(), "Because");
    // About and motivation sections that are missing, null, a string or an array give no titles
    // and an empty management list.
    for (const char* json : { R"({})", R"({"about":null,"motivation":null})", R"({"about":"x","motivation":[1]})" }) {
        SCOPED_TRACE(json);
        FdInfo bare(JSONValue(json).value());
        EXPECT_FALSE(bare.about_title());
        EXPECT_FALSE(bare.motivation_title());
        EXPECT_TRUE(bare.management().empty());
    }
}

TEST(FdUserBookkeeping, CountsUntilLoadedThenLists)
{
    auto mine = idea(R"({"id":1,"creator":{"id":7}})");
    auto theirs = idea(R"({"id":2,"creator":{"id":8}})");
    auto another = idea(R"({"id":3,"creator":{"id":7}})");

    // Counts in the reply: they are the truth until the ideas are loaded.
    FdUser counted(JSONValue(R"({"id":7,"created_suggestions_count":1,"supported_suggestions_count":2})").value());
    // Nonzero counts in the reply mean the suggestion lists must be reloaded.
    ASSERT_TRUE(counted.suggestionsNeedReload());
    // Before loading, only the counts change. Supported goes 2, then 3 after supporting, then 4
    // after creating (creating also supports). Withdrawing the unknown id 99 brings it back to 3.
    // Created goes from 1 to 2.
    counted.didSupportSuggestion(theirs);
    counted.didCreateSuggestion(another);
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":99})"));
    EXPECT_EQ(counted.supportedSuggestionsCount(), 3);
    EXPECT_EQ(counted.createdSuggestionsCount(), 2);
    EXPECT_TRUE(counted.supportedSuggestions().empty());

    // After loading, the counts come from the list: supported is all three entries and created is
    // the two whose creator id 7 matches the user.
    counted.didLoadSuggestions(std::vector { mine, theirs, mine });
    EXPECT_FALSE(counted.suggestionsNeedReload());
    EXPECT_EQ(counted.supportedSuggestionsCount(), 3);
    EXPECT_EQ(counted.createdSuggestionsCount(), 2);
    // Withdrawing id 1 removes one of the two copies of mine from the supported list only; the
    // created list keeps both.
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":1})"));
    EXPECT_EQ(counted.supportedSuggestions(), (std::vector { mine, theirs }));
    // Once loaded, withdrawing an id that is not in the list leaves the count unchanged.
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":99})"));
    EXPECT_EQ(counted.supportedSuggestionsCount(), 2);
    // Creating after load appends to both lists.
    counted.didCreateSuggestion(another);
    EXPECT_EQ(counted.supportedSuggestions(), (std::vector { mine, theirs, another }));
    EXPECT_EQ(counted.createdSuggestions(), (std::vector { mine, mine, another }));

    // Zero counts: the lists are the truth from the start.
    FdUser fresh(JSONValue(R"({"id":7,"created_suggestions_count":0,"supported_suggestions_count":0})").value());
    // Zero counts need no reload, so the lists count from the start.
    EXPECT_FALSE(fresh.suggestionsNeedReload());
    fresh.didCreateSuggestion(mine);
    EXPECT_EQ(fresh.createdSuggestionsCount(), 1);
    EXPECT_EQ(fresh.supportedSuggestionsCount(), 1);

    FdUser unloaded(JSONValue(R"({"id":7,"supported_suggestions_count":4})").value());
    // A failed load, passed as nullopt, still clears the reload flag and drops the reply's
    // supported count of 4 to 0.
    unloaded.didLoadSuggestions(std::nullopt);
    EXPECT_FALSE(unloaded.suggestionsNeedReload());
    EXPECT_EQ(unloaded.supportedSuggestionsCount(), 0);
    unloaded.didLoadSuggestions(std::vector<std::shared_ptr<FdSuggestion>> {});
    EXPECT_EQ(unloaded.createdSuggestionsCount(), 0);
}

}
