/*
 * Feeds reply XML to the two parser families and checks what reaches the delegate. The event
 * parsers built by TandleTwitterXMLParser keep most element text as strings, while the streaming
 * parsers built by TandleTwitterLibXMLParser also give integers and dates. ParseRecorder keeps the
 * latest result and every failure. eventParser and streamParser wrap each family's parserWithXML
 * in one EventParse signature, so case tables can mix them. Results are read right after
 * parserWithXML returns, so these tests need the delegate to be called before that return.
 */
#include "src/social/twitter/TandleTwitterLibXMLParser.hpp"
#include "src/social/twitter/TandleTwitterXMLParser.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "tests/src/social/twitter/TwitterReplies.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using RequestType = TandleTwitterRequestType;
using ResponseType = TandleTwitterResponseType;

class ParseRecorder : public TandleTwitterParserDelegate {
public:
    // successes counts calls. objects, identifier and responseType hold only the latest call's
    // values, while failures keeps every error.
    int successes { 0 };
    std::vector<plat::Error> failures;
    plat::Array objects;
    std::string identifier;
    std::optional<ResponseType> responseType;

    void parsingSucceededForRequest(const std::string& id, ResponseType type, const plat::Array& parsed) override
    {
        ++successes;
        identifier = id;
        responseType = type;
        objects = parsed;
    }
    void parsingFailedForRequest(const std::string& id, ResponseType type, const plat::Error& error) override
    {
        identifier = id;
        responseType = type;
        failures.push_back(error);
    }
};

// Copies the text's bytes into plat::Data with no terminator added.
plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

using EventParse = std::function<void(const plat::Data&, std::shared_ptr<ParseRecorder>, RequestType, ResponseType)>;

// Fixes the connection identifier to conn-1, which the case loops check on the recorder.
template<typename Parser>
EventParse eventParser()
{
    return [](const plat::Data& xml, std::shared_ptr<ParseRecorder> recorder, RequestType request, ResponseType response) {
        TandleTwitterXMLParser::parserWithXML<Parser>(xml, recorder, "conn-1", request, response);
    };
}

// ASSERT_TRUE is allowed here because the lambda returns void. A null parser records a failure and
// ends only this lambda.
template<typename Parser>
EventParse streamParser()
{
    return [](const plat::Data& xml, std::shared_ptr<ParseRecorder> recorder, RequestType request, ResponseType response) {
        ASSERT_TRUE(TandleTwitterLibXMLParser::parserWithXML<Parser>(xml, recorder, "conn-1", request, response,
            plat::URL::create("https://api.example/statuses.xml")));
    };
}

const plat::Dictionary& record(const plat::Array& objects, std::size_t index)
{
    return objects.at(index).asDictionary();
}

}

// Every reply kind through the parser the engine picks for it: the records,
// nested records, booleans, the misc integer and the request type.
TEST(TandleTwitterXMLParser, ReplyKindsGiveTheirRecordShapes)
{
    struct Case {
        const char* name;
        EventParse parse;
        const char* xml;
        RequestType request;
        std::function<void(const plat::Array&)> check;
    };
    const Case cases[] = {
        { "statuses", eventParser<TandleTwitterStatusesParser>(), twittertest::kStatusesReply, RequestType::FollowedTimeline,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 2u);
                const auto& first = record(objects, 0);
                EXPECT_EQ(first.get("id"), plat::Value("1472669360"));
                EXPECT_EQ(first.get("created_at"), plat::Value("Tue Apr 07 22:52:51 +0000 2009")) << "dates stay text";
                EXPECT_EQ(first.get("truncated"), plat::Value(false));
                // An empty element becomes an empty string here, where the streaming parser stores
                // nothing at all.
                EXPECT_EQ(first.get("in_reply_to_status_id"), plat::Value(""));
                // Only the last five characters are compared; the text keeps the entity as &lt;3.
                EXPECT_EQ(first.get("text").asString().substr(first.get("text").asString().size() - 5), "&lt;3");
                // Each top-level record gets source_api_request_type, an integer tied to the
                // request type passed in; the nested user record does not.
                EXPECT_EQ(first.get("source_api_request_type"), plat::Value(1));
                const auto& user = first.get("user").asDictionary();
                EXPECT_EQ(user.get("screen_name"), plat::Value("dougw"));
                EXPECT_EQ(user.get("protected"), plat::Value(true));
                EXPECT_FALSE(user.contains("source_api_request_type"));
                // The expected keys follow the reply's element order, with source_api_request_type
                // last.
                EXPECT_EQ(first.keys(), (std::vector<std::string> { "created_at", "id", "text", "truncated", "in_reply_to_status_id", "user", "source_api_request_type" }))
                    << "element names only: no white space under a record's own name";
                const auto& second = record(objects, 1);
                EXPECT_EQ(second.get("truncated"), plat::Value(true));
                EXPECT_EQ(second.get("user").asDictionary().get("protected"), plat::Value(false));
            } },
        { "users", eventParser<TandleTwitterUsersParser>(), twittertest::kUsersReply, RequestType::Followers,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                const auto& user = record(objects, 0);
                EXPECT_EQ(user.get("following"), plat::Value(true));
                EXPECT_EQ(user.get("protected"), plat::Value(false));
                EXPECT_EQ(user.get("status").asDictionary().get("text"), plat::Value("latest"));
                EXPECT_EQ(user.get("status").asDictionary().get("truncated"), plat::Value(false));
                EXPECT_EQ(user.get("source_api_request_type"), plat::Value(11));
            } },
        { "direct messages", eventParser<TandleTwitterMessagesParser>(), twittertest::kMessagesReply,
            RequestType::DirectMessages,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                const auto& message = record(objects, 0);
                EXPECT_EQ(message.get("text"), plat::Value("all your base"));
                EXPECT_EQ(message.get("sender").asDictionary().get("screen_name"), plat::Value("dougw"));
                EXPECT_EQ(message.get("recipient").asDictionary().get("protected"), plat::Value(true));
                EXPECT_EQ(message.get("source_api_request_type"), plat::Value(13));
            } },
        { "single status", eventParser<TandleTwitterStatusesParser>(), twittertest::kOneStatusReply, RequestType::UpdateSend,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                EXPECT_EQ(record(objects, 0).get("id"), plat::Value("1472669361"));
                EXPECT_EQ(record(objects, 0).get("source_api_request_type"), plat::Value(5));
            } },
        { "misc", eventParser<TandleTwitterMiscParser>(), twittertest::kRateLimitReply, RequestType::RateLimitGet,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u) << "the whole reply in one record";
                const auto& hash = record(objects, 0);
                // In this reply remaining_hits comes out as an integer while hourly_limit stays
                // text, and the test pins both as they are.
                EXPECT_EQ(hash.get("remaining_hits"), plat::Value(19923));
                EXPECT_EQ(hash.get("hourly_limit"), plat::Value("20000"));
                EXPECT_EQ(hash.get("reset_time"), plat::Value("2009-04-08T21:00:00+00:00"));
                EXPECT_TRUE(hash.contains("hash")) << "the root element has its entry too";
            } },
        { "empty list", eventParser<TandleTwitterStatusesParser>(), "<statuses type=\"array\"></statuses>",
            RequestType::PublicTimeline, [](const plat::Array& objects) { EXPECT_TRUE(objects.empty()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<ParseRecorder>();
        // Statuses is passed for every case. The parser class decides the record shapes, and the
        // request type decides source_api_request_type.
        c.parse(bytes(c.xml), recorder, c.request, ResponseType::Statuses);
        EXPECT_EQ(recorder->successes, 1);
        EXPECT_TRUE(recorder->failures.empty());
        // The identifier given to parserWithXML comes back unchanged.
        EXPECT_EQ(recorder->identifier, "conn-1");
        c.check(recorder->objects);
    }
}

TEST(TandleTwitterXMLParser, AMalformedReplyGivesOnlyTheFailure)
{
    auto recorder = std::make_shared<ParseRecorder>();
    // Cutting the reply after 420 bytes leaves elements unclosed, so the document cannot parse.
    std::string truncated = std::string(twittertest::kStatusesReply).substr(0, 420);
    TandleTwitterXMLParser::parserWithXML<TandleTwitterStatusesParser>(bytes(truncated), recorder, "conn-9",
        RequestType::PublicTimeline, ResponseType::Statuses);
    // No success may be reported, not even for records completed before the break.
    EXPECT_EQ(recorder->successes, 0);
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0].domain, plat::XMLParser::kErrorDomain);
    EXPECT_EQ(recorder->identifier, "conn-9");
    // The response type passed in is reported back with the failure.
    EXPECT_EQ(recorder->responseType, ResponseType::Statuses);

    auto empty = std::make_shared<ParseRecorder>();
    // Empty data, a default-built plat::Data, must still give exactly one failure and no success.
    TandleTwitterXMLParser::parserWithXML<TandleTwitterMiscParser>({}, empty, "conn-10", RequestType::RateLimitGet,
        ResponseType::Miscellaneous);
    EXPECT_EQ(empty->successes, 0);
    EXPECT_EQ(empty->failures.size(), 1u) << "no bytes is no document";
}

// A reply naming an external entity never makes the parser read it.
TEST(TandleTwitterXMLParser, AnExternalEntityIsNotFetched)
{
    // A file with known content under the test home; if its text ever appears in a parsed record,
    // the entity was read.
    auto secret = lctest::testHome() / "secret.txt";
    ASSERT_TRUE(plat::writeFileAtomically(secret, plat::Data { 'S', 'E', 'C', 'R', 'E', 'T' }));
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE status [<!ENTITY ext SYSTEM \"file://" + secret.string()
        + "\">]>\n<status><id>1</id><text>before &ext; after</text></status>";
    auto recorder = std::make_shared<ParseRecorder>();
    TandleTwitterXMLParser::parserWithXML<TandleTwitterStatusesParser>(bytes(xml), recorder, "c",
        RequestType::UpdateGet, ResponseType::Status);
    for (const auto& object : recorder->objects)
        EXPECT_EQ(object.asDictionary().get("text").asString().find("SECRET"), std::string::npos);
    // Either success or failure is allowed, but exactly one of them.
    ASSERT_EQ(recorder->successes + recorder->failures.size(), 1u);

    auto streamed = std::make_shared<ParseRecorder>();
    // nullopt as the base URL; the parser must still be created.
    auto parser = TandleTwitterLibXMLParser::parserWithXML<TandleTwitterStatusesLibXMLParser>(bytes(xml), streamed,
        "c", RequestType::UpdateGet, ResponseType::Status, std::nullopt);
    ASSERT_TRUE(parser);
    // For the streaming parser only the absence of the file's text is checked, not whether parsing
    // succeeded.
    for (const auto& object : streamed->objects)
        EXPECT_EQ(object.asDictionary().get("text").asString().find("SECRET"), std::string::npos);
}

// The streaming family on the same replies: typed values and dates.
TEST(TandleTwitterLibXMLParser, ReadsTheRepliesWithTypedValues)
{
    struct Case {
        const char* name;
        EventParse parse;
        const char* xml;
        RequestType request;
        std::function<void(const plat::Array&)> check;
    };
    const Case cases[] = {
        { "statuses", streamParser<TandleTwitterStatusesLibXMLParser>(), twittertest::kStatusesReply, RequestType::FollowedTimeline,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 2u);
                const auto& first = record(objects, 0);
                // Here id is an integer, not the text that the event parser gives.
                EXPECT_EQ(first.get("id"), plat::Value(1472669360));
                EXPECT_EQ(first.get("truncated"), plat::Value(false));
                ASSERT_TRUE(first.get("created_at").isDate());
                // The created_at text Tue Apr 07 22:52:51 +0000 2009 becomes 1239144771 seconds
                // since 1970.
                EXPECT_EQ(first.get("created_at").asDate().timeIntervalSince1970(), 1239144771);
                EXPECT_FALSE(first.contains("in_reply_to_status_id")) << "an empty element stores nothing";
                const std::string& text = first.get("text").asString();
                EXPECT_EQ(text.substr(text.size() - 2), "<3") << "the second escape undone";
                EXPECT_EQ(first.get("source_api_request_type"), plat::Value(1));
                const auto& user = first.get("user").asDictionary();
                EXPECT_EQ(user.get("id"), plat::Value(1401881));
                EXPECT_EQ(user.get("followers_count"), plat::Value(1031));
                EXPECT_EQ(user.get("protected"), plat::Value(true));
                // 4294967297 is 2^32 + 1, so it survives only as a 64-bit integer.
                EXPECT_EQ(record(objects, 1).get("id"), plat::Value(4294967297LL)) << "ids past 32 bits";
            } },
        { "users", streamParser<TandleTwitterUsersLibXMLParser>(), twittertest::kUsersReply, RequestType::Followers,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                EXPECT_EQ(record(objects, 0).get("id"), plat::Value(1401881));
                EXPECT_EQ(record(objects, 0).get("protected"), plat::Value(false));
                EXPECT_EQ(record(objects, 0).get("screen_name"), plat::Value("dougw"));
            } },
        { "direct messages", streamParser<TandleTwitterMessagesLibXMLParser>(), twittertest::kMessagesReply,
            RequestType::DirectMessages,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                const auto& message = record(objects, 0);
                EXPECT_EQ(message.get("sender_id"), plat::Value(1401881));
                EXPECT_EQ(message.get("recipient").asDictionary().get("protected"), plat::Value(true));
                EXPECT_TRUE(message.get("created_at").isDate());
                EXPECT_EQ(message.get("source_api_request_type"), plat::Value(13));
            } },
        { "misc hash", streamParser<TandleTwitterMiscLibXMLParser>(),
            "<hash><hourly-limit>150</hourly-limit><remaining-hits>149</remaining-hits>"
            "<reset-time-in-seconds>1239228000</reset-time-in-seconds><reset-time>2009-04-08T22:00:00+00:00</reset-time></hash>",
            RequestType::RateLimitGet,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                // Keys keep the hyphenated element names as written. The numbers become integers
                // while the timestamp text stays a string.
                EXPECT_EQ(record(objects, 0).get("remaining-hits"), plat::Value(149));
                EXPECT_EQ(record(objects, 0).get("reset-time-in-seconds"), plat::Value(1239228000));
                EXPECT_EQ(record(objects, 0).get("reset-time"), plat::Value("2009-04-08T22:00:00+00:00"));
            } },
        { "misc value", streamParser<TandleTwitterMiscLibXMLParser>(), "<friends>true</friends>", RequestType::UpdatesCheck,
            [](const plat::Array& objects) {
                ASSERT_EQ(objects.size(), 1u);
                // A lone root element gives one record keyed by its name, and true stays the
                // string "true" here rather than a boolean.
                EXPECT_EQ(record(objects, 0).get("friends"), plat::Value("true"));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<ParseRecorder>();
        // As in the event table, the parser class picks the record shapes, not this response type.
        c.parse(bytes(c.xml), recorder, c.request, ResponseType::Statuses);
        EXPECT_EQ(recorder->successes, 1);
        c.check(recorder->objects);
    }
}
