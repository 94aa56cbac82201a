/*
 * Checks how TVResponse turns a host XML reply into a TVReplyDictionary and how TVReplyError reads
 * an error from it. Each test goes through read(), which parses a string, reports any parser
 * error, and returns whatever the reader collected. The cases cover the stat and status
 * attributes, element text including CDATA and entities, record elements that become dictionaries
 * or arrays, records closed out of order, err elements, and input that is not well-formed XML.
 */
#include "src/social/twitvid/TVResponse.hpp"

#include "platform/core/XMLParser.hpp"

#include <gtest/gtest.h>

namespace {

// This also checks that parse()'s result agrees with whether parsingError is set. It returns the
// response even after a failed parse, so partial results can be checked.
TVReplyDictionary read(const std::string& xml, std::optional<plat::Error>* error = nullptr)
{
    auto reader = TVResponse::create(plat::Data(xml.begin(), xml.end()));
    bool parsed = reader->parse();
    if (error)
        *error = reader->parsingError();
    EXPECT_EQ(parsed, !reader->parsingError());
    return reader->response();
}

}

// A status attribute is accepted as stat when there is no stat. When both appear, stat wins.
// Element text is kept as is, including whitespace, CDATA and decoded entities, and an empty
// element gives "".
TEST(TVResponseTest, SimpleElementsAndTheStatusBecomeTexts)
{
    struct Case {
        const char* xml;
        TVReplyDictionary expected;
    } cases[] = {
        { "<rsp stat=\"ok\"><media_id>abc</media_id><media_url>http://t/abc</media_url><message> hi \n</message></rsp>",
            { { "stat", "ok" }, { "media_id", "abc" }, { "media_url", "http://t/abc" }, { "message", " hi \n" } } },
        { "<rsp status=\"ok\"><token>t</token></rsp>", { { "stat", "ok" }, { "token", "t" } } },
        { "<rsp stat=\"fail\" status=\"ok\"/>", { { "stat", "fail" } } },
        { "<rsp stat=\"ok\"><message><![CDATA[a <b> & c]]></message></rsp>", { { "stat", "ok" }, { "message", "a <b> & c" } } },
        { "<rsp stat=\"ok\"><empty/><last_byte>12&amp;3</last_byte></rsp>",
            { { "stat", "ok" }, { "empty", "" }, { "last_byte", "12&3" } } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.xml);
        EXPECT_EQ(read(item.xml), item.expected);
    }
}

// Both video and results elements add to one "media" array in document order. categories also
// collects an array, while user_info becomes a single dictionary. Fields inside a record never
// reach the top level, which is why media_id is absent from the reply.
TEST(TVResponseTest, RecordsCollectTheirElementsInDocumentOrder)
{
    auto reply = read("<rsp stat=\"ok\"><video><media_id>1</media_id><title>One</title></video>"
                      "<results><media_id>2</media_id></results><video><media_id>3</media_id></video>"
                      "<categories><id>7</id><name>Pets</name></categories><categories><id>8</id></categories>"
                      "<user_info><username>ann</username></user_info><page>2</page></rsp>");
    plat::Array media { plat::Dictionary { { "media_id", "1" }, { "title", "One" } }, plat::Dictionary { { "media_id", "2" } },
        plat::Dictionary { { "media_id", "3" } } };
    EXPECT_EQ(reply.get("media"), plat::Value(media));
    plat::Array categories { plat::Dictionary { { "id", "7" }, { "name", "Pets" } }, plat::Dictionary { { "id", "8" } } };
    EXPECT_EQ(reply.get("categories"), plat::Value(categories));
    EXPECT_EQ(reply.get("user_info"), plat::Value(plat::Dictionary { { "username", "ann" } }));
    EXPECT_EQ(reply.get("page"), plat::Value("2"));
    EXPECT_FALSE(reply.contains("media_id"));
}

TEST(TVResponseTest, ClosingARecordThatIsNotOpenDoesNotFail)
{
    std::optional<plat::Error> error;
    auto reply = read("<rsp stat=\"ok\"><results><video><media_id>1</media_id></video><count>1</count></results>"
                      "<categories><user_info/></categories></rsp>",
        &error);
    EXPECT_FALSE(error);
    // The inner record replaced the outer one; what followed it lands on the reply.
    EXPECT_EQ(reply.get("media"), plat::Value(plat::Array { plat::Dictionary { { "media_id", "1" } } }));
    EXPECT_EQ(reply.get("count"), plat::Value("1"));
    EXPECT_EQ(reply.get("user_info"), plat::Value(plat::Dictionary {}));
    // The empty user_info nested in categories takes the place of the categories record, so no
    // categories entry is made.
    EXPECT_FALSE(reply.contains("categories"));
}

TEST(TVResponseTest, AnErrElementBecomesABackendError)
{
    auto reply = read("<rsp stat=\"fail\"><err code=\"1003\" msg=\"Invalid token\"/></rsp>");
    auto error = TVReplyError(reply);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, TVErrorBackendDomain);
    EXPECT_EQ(error->code, 1003);
    EXPECT_EQ(error->localizedDescription(), "Invalid token");
    EXPECT_EQ(reply.get("stat"), plat::Value("fail"));
    // stat="fail" alone is not an error. Only an err element with a code and msg produces one.
    EXPECT_FALSE(TVReplyError(read("<rsp stat=\"fail\"/>")));
}

TEST(TVResponseTest, AReplyThatIsNotXMLKeepsTheParserError)
{
    std::optional<plat::Error> error;
    auto reply = read("<rsp stat=\"ok\"><media_id>5</media_id><oops></rsp>", &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, plat::XMLParser::kErrorDomain);
    // Values read before the broken tag survive in the reply.
    EXPECT_EQ(reply.get("media_id"), plat::Value("5"));
    read("Internal Server Error", &error);
    EXPECT_TRUE(error);
}
