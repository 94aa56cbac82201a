#include "src/feedback/FdSuggestion.hpp"

#include "src/feedback/FdUser.hpp"
#include "src/feedback/json/FdJson.hpp"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<FdSuggestion> idea(std::string_view json)
{
    return std::make_shared<FdSuggestion>(JSONValue(json).value());
}

TEST(FdSuggestionModel, ReadsNestedObjectsOnlyWhenPresent)
{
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
    EXPECT_EQ(full->categoryString(), "Ideas \u00bb Video");
    ASSERT_TRUE(full->statusColor());
    EXPECT_NE(*full->statusColor(), plat::Color::clearColor());
    EXPECT_EQ(full->description(), "suggestionId: 41\ntitle: Zebras\nvotes: 17");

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

TEST(FdUserBookkeeping, CountsUntilLoadedThenLists)
{
    auto mine = idea(R"({"id":1,"creator":{"id":7}})");
    auto theirs = idea(R"({"id":2,"creator":{"id":8}})");
    auto another = idea(R"({"id":3,"creator":{"id":7}})");

    // Counts in the reply: they are the truth until the ideas are loaded.
    FdUser counted(JSONValue(R"({"id":7,"created_suggestions_count":1,"supported_suggestions_count":2})").value());
    ASSERT_TRUE(counted.suggestionsNeedReload());
    counted.didSupportSuggestion(theirs);
    counted.didCreateSuggestion(another);
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":99})"));
    EXPECT_EQ(counted.supportedSuggestionsCount(), 3);
    EXPECT_EQ(counted.createdSuggestionsCount(), 2);
    EXPECT_TRUE(counted.supportedSuggestions().empty());

    counted.didLoadSuggestions(std::vector { mine, theirs, mine });
    EXPECT_FALSE(counted.suggestionsNeedReload());
    EXPECT_EQ(counted.supportedSuggestionsCount(), 3);
    EXPECT_EQ(counted.createdSuggestionsCount(), 2);
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":1})"));
    EXPECT_EQ(counted.supportedSuggestions(), (std::vector { mine, theirs }));
    counted.didWithdrawSupportForSuggestion(idea(R"({"id":99})"));
    EXPECT_EQ(counted.supportedSuggestionsCount(), 2);
    counted.didCreateSuggestion(another);
    EXPECT_EQ(counted.supportedSuggestions(), (std::vector { mine, theirs, another }));
    EXPECT_EQ(counted.createdSuggestions(), (std::vector { mine, mine, another }));

    // Zero counts: the lists are the truth from the start.
    FdUser fresh(JSONValue(R"({"id":7,"created_suggestions_count":0,"supported_suggestions_count":0})").value());
    EXPECT_FALSE(fresh.suggestionsNeedReload());
    fresh.didCreateSuggestion(mine);
    EXPECT_EQ(fresh.createdSuggestionsCount(), 1);
    EXPECT_EQ(fresh.supportedSuggestionsCount(), 1);

    FdUser unloaded(JSONValue(R"({"id":7,"supported_suggestions_count":4})").value());
    unloaded.didLoadSuggestions(std::nullopt);
    EXPECT_FALSE(unloaded.suggestionsNeedReload());
    EXPECT_EQ(unloaded.supportedSuggestionsCount(), 0);
    unloaded.didLoadSuggestions(std::vector<std::shared_ptr<FdSuggestion>> {});
    EXPECT_EQ(unloaded.createdSuggestionsCount(), 0);
}

}
