/*
 * Tests how feedback data is read from JSON: the HTML entity decoder, forums with their topics and
 * categories, subdomains with sort and statuses, subjects, and the client config that holds a
 * forum and a subdomain. Most tests parse a JSON literal through fixture, build a type from the
 * resulting plat::Value, and check its accessors. They cover nulls, missing keys and values of the
 * wrong kind, and they check whether optional results end up set or unset.
 */
#include "src/feedback/FdForum.hpp"

#include "src/feedback/FdClientConfig.hpp"
#include "src/feedback/json/FdJson.hpp"

#include <gtest/gtest.h>

namespace {

// Parses the literal. On failure it records a non-fatal failure showing the text and returns a
// default plat::Value, so the test can go on.
plat::Value fixture(std::string_view json)
{
    std::optional<plat::Value> value = JSONValue(json);
    EXPECT_TRUE(value) << json;
    return value.value_or(plat::Value {});
}

TEST(FdHTMLEntities, DecodesFiveEntitiesInTheirOrderOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a &lt;b&gt; c", "a <b> c" },
        { "&quot;q&quot; &apos;s&apos;", "\"q\" 's'" },
        { "Tom &amp; Jerry", "Tom & Jerry" },
        // "&amp;" is decoded before "&lt;", so an escaped less-than decodes twice.
        { "&amp;lt;", "<" },
        // A quote or apostrophe comes before "&amp;": decoded once.
        { "&amp;quot;", "&quot;" },
        { "&amp;apos;", "&apos;" },
        // Case-sensitive, and no other entity is touched.
        { "&AMP; &LT; &Gt;", "&AMP; &LT; &Gt;" },
        { "&#39; &nbsp; &", "&#39; &nbsp; &" },
        { "", "" },
    };
    // Each input is streamed with a failure, so the failing case can be identified.
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(stringByDecodingHTMLEntities(text), decoded) << text;
}

TEST(FdForum, ReadsTopicsAndTheirCategoriesFromTheCurrentTopic)
{
    // The first topic has every field and two categories: one whose name holds an entity, and one
    // whose id is a string and whose name is null. The second topic has null categories.
    FdForum forum(fixture(R"({"id":12,"name":"Ideas","topics":[
        {"example":"Add zebra stripes","prompt":"I suggest you...","votes_remaining":7,"votes_allowed":10,
         "open_suggestions_count":31,"categories":[{"id":3,"name":"Video &amp; Audio"},{"id":"4","name":null}]},
        {"prompt":"Second","categories":null}]})"));
    EXPECT_EQ(forum.forumId(), 12);
    EXPECT_EQ(forum.name(), "Ideas");
    EXPECT_FALSE(forum.isPrivate());
    ASSERT_EQ(forum.topics().size(), 2u);
    // The current topic is the first one, and forum-level prompt and example are read through it.
    ASSERT_EQ(forum.currentTopic(), forum.topics().front());
    EXPECT_EQ(forum.prompt(), "I suggest you...");
    EXPECT_EQ(forum.example(), "Add zebra stripes");

    const FdTopic& topic = *forum.currentTopic();
    EXPECT_EQ(topic.votesRemaining(), 7);
    EXPECT_EQ(topic.votesAllowed(), 10);
    EXPECT_EQ(topic.suggestionsCount(), 31);
    // No suggestions came in the JSON, so the topic reports that it needs a reload and holds no
    // list.
    EXPECT_TRUE(topic.suggestionsNeedReload());
    EXPECT_FALSE(topic.suggestions());

    // Categories come only from the current topic, so the second topic adds none.
    auto categories = forum.availableCategories();
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->name(), "Video & Audio");
    // The description is a "field: value" line per field, using the decoded name.
    EXPECT_EQ(categories[0]->description(), "categoryId: 3\nname: Video & Audio");
    // A number sent as text still reads; a null name stays unset.
    EXPECT_EQ(categories[1]->categoryId(), 4);
    EXPECT_FALSE(categories[1]->name());
    // An unset name prints as "(null)".
    EXPECT_EQ(categories[1]->description(), "categoryId: 4\nname: (null)");

    EXPECT_TRUE(forum.topics()[1]->categories().empty());
    EXPECT_FALSE(forum.topics()[1]->example());
    EXPECT_EQ(forum.description(), "forumId: 12\nname: Ideas");
}

TEST(FdForum, WithoutTopicsHasNoCurrentTopicAndWrongTypesReadAsNothing)
{
    // Covers an empty array, null, a missing key and a string for topics. In the last case the
    // numeric name also reads as unset.
    for (const char* json : { R"({"id":5,"topics":[]})", R"({"id":5,"topics":null})", R"({"id":5})",
             R"({"id":5,"name":17,"topics":"many"})" }) {
        SCOPED_TRACE(json);
        FdForum forum(fixture(json));
        EXPECT_EQ(forum.forumId(), 5);
        EXPECT_FALSE(forum.name());
        EXPECT_FALSE(forum.currentTopic());
        EXPECT_TRUE(forum.availableCategories().empty());
        EXPECT_FALSE(forum.prompt());
        EXPECT_FALSE(forum.example());
    }
    // Nulls and wrong kinds where numbers belong read as 0; a topic that is not an object reads as empty.
    FdForum forum(fixture(R"({"id":null,"topics":[{"votes_remaining":null,"votes_allowed":true,"prompt":null,
        "open_suggestions_count":[1]}, 7]})"));
    EXPECT_EQ(forum.forumId(), 0);
    ASSERT_EQ(forum.topics().size(), 2u);
    // A null votes_remaining reads as 0.
    EXPECT_EQ(forum.currentTopic()->votesRemaining(), 0);
    // An array in open_suggestions_count reads as 0.
    EXPECT_EQ(forum.currentTopic()->suggestionsCount(), 0);
    EXPECT_FALSE(forum.prompt());
    // The literal 7 still counts as a topic, but it has no categories.
    EXPECT_TRUE(forum.topics()[1]->categories().empty());
}

TEST(FdSubdomain, DefaultSortGivesHeadingAndSortParameter)
{
    struct Case {
        const char* json;
        const char* heading;
        const char* sort;
    };
    // Only lowercase "new" and "hot" pick their own heading, and "new" maps to the sort parameter
    // "newest". The other inputs here, including "HOT", null and a missing key, give "Top Ideas"
    // and "votes".
    const Case cases[] = {
        { R"({"default_sort":"new"})", "New Ideas", "newest" },
        { R"({"default_sort":"hot"})", "Hot Ideas", "hot" },
        { R"({"default_sort":"votes"})", "Top Ideas", "votes" },
        { R"({"default_sort":"HOT"})", "Top Ideas", "votes" },
        { R"({"default_sort":null})", "Top Ideas", "votes" },
        { R"({})", "Top Ideas", "votes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        FdSubdomain subdomain(fixture(c.json));
        EXPECT_EQ(subdomain.ideasHeading(), c.heading);
        EXPECT_EQ(subdomain.suggestionSort(), c.sort);
    }
}

TEST(FdSubdomain, ReadsFieldsAndKeepsStatusesUnsetWhenNoneCame)
{
    FdSubdomain subdomain(fixture(R"({"id":77,"name":"Lenscrest","host":"lenscrest.example.com","default_sort":"hot",
        "statuses":[{"id":1,"name":"planned"},{"id":2,"name":null},{"id":3,"name":"completed"}]})"));
    EXPECT_EQ(subdomain.subdomainId(), 77);
    EXPECT_EQ(subdomain.name(), "Lenscrest");
    EXPECT_EQ(subdomain.host(), "lenscrest.example.com");
    EXPECT_EQ(subdomain.defaultSort(), "hot");
    // No key field was sent, so it stays unset.
    EXPECT_FALSE(subdomain.key());
    // A non-empty array gives a set list that keeps entries whose names are null.
    ASSERT_TRUE(subdomain.statuses());
    ASSERT_EQ(subdomain.statuses()->size(), 3u);
    EXPECT_EQ((*subdomain.statuses())[0]->name(), "planned");
    EXPECT_FALSE((*subdomain.statuses())[1]->name());
    EXPECT_EQ((*subdomain.statuses())[2]->statusId(), 3);

    // An empty array, null, a missing key and an object each leave statuses unset instead of
    // storing an empty list.
    for (const char* json : { R"({"statuses":[]})", R"({"statuses":null})", R"({})", R"({"statuses":{"id":1}})" }) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(FdSubdomain(fixture(json)).statuses());
    }
}

TEST(FdSubject, ReadsIdAndText)
{
    FdSubject subject(fixture(R"({"id":9,"text":"Billing"})"));
    // Uses the same "field: value" line format as forum and category.
    EXPECT_EQ(subject.description(), "subjectId: 9\ntext: Billing");
    EXPECT_FALSE(FdSubject(fixture(R"({"id":9,"text":null})")).text());
}

TEST(FdClientConfig, BuildsForumOnlyWithFeedbackEnabledAndSubdomainWhenSent)
{
    FdClientConfig enabled(fixture(R"({"feedback_enabled":true,"forum":{"id":12,"topics":[{"prompt":"P"}]},
        "subdomain":{"id":77,"default_sort":"new"}})"));
    ASSERT_TRUE(enabled.forum());
    EXPECT_EQ(enabled.forum()->prompt(), "P");
    ASSERT_TRUE(enabled.subdomain());
    EXPECT_EQ(enabled.subdomain()->suggestionSort(), "newest");

    // With feedback disabled, the forum is not built even though an object was sent.
    FdClientConfig disabled(fixture(R"({"feedback_enabled":false,"forum":{"id":12},"subdomain":null})"));
    EXPECT_FALSE(disabled.forum());
    EXPECT_FALSE(disabled.subdomain());

    // A string forum and an array subdomain are both rejected despite feedback being enabled.
    FdClientConfig wrongKinds(fixture(R"({"feedback_enabled":true,"forum":"12","subdomain":[77]})"));
    EXPECT_FALSE(wrongKinds.forum());
    EXPECT_FALSE(wrongKinds.subdomain());
}

}
