/*
 * Drives XMLParser over in-memory documents and checks the exact sequence of delegate callbacks it
 * makes. A Recorder delegate turns each callback into one line of text. It buffers character runs
 * until the next structural event, so a run split across calls reads as one and whitespace-only
 * runs vanish. run() installs a fresh Recorder, parses and hands the recorder back for inspection.
 * The tests cover namespace reporting on and off, malformed input ending in a single error that is
 * the last event, libxml2 diagnostics routed to the log, delegate abort, entities with external
 * ones left unread, CDATA, comments and instructions, and limits on entity expansion.
 */
#include "platform/core/XMLParser.hpp"

#include "platform/core/Log.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace plat;

namespace {

// Writes every event as one line, text runs joined and blank runs dropped.
struct Recorder : XMLParserDelegate {
    // One line per callback, in call order; the tests compare this vector as a whole.
    std::vector<std::string> events;
    // Each error passed to the delegate, so a test can count them; every error also appears as a
    // line in events.
    std::vector<Error> errors;
    // Characters received since the last structural callback. The parser may deliver one text run
    // in several calls, so text is written out only by flushText.
    std::string pendingText;
    // When false, parserFoundCDATA declines the block and the parser passes it on as ordinary
    // characters instead.
    bool handleCDATA { false };
    // Called after the start line is recorded, so a hook that aborts still leaves its element's
    // start as the event just before the error.
    std::function<void(XMLParser&, const std::string&)> onStart;

    // Called before every structural event and at document end. A run containing only spaces,
    // newlines and tabs is discarded, so indentation between tags produces no event; the buffer is
    // cleared either way.
    void flushText()
    {
        if (pendingText.find_first_not_of(" \n\t") != std::string::npos)
            events.push_back("text " + pendingText);
        pendingText.clear();
    }
    // Writes the name, then the namespace URI in braces and the qualified name when present. With
    // namespace processing off both are absent and only the name as written remains, e.g. "yt:id".
    static std::string names(const std::string& name, const std::optional<std::string>& uri,
        const std::optional<std::string>& qualifiedName)
    {
        std::string line = name;
        if (uri)
            line += " {" + *uri + "}";
        if (qualifiedName)
            line += " " + *qualifiedName;
        return line;
    }

    void parserDidStartDocument(XMLParser&) override { events.push_back("start document"); }
    void parserDidEndDocument(XMLParser&) override
    {
        flushText();
        events.push_back("end document");
    }
    void parserDidStartElement(XMLParser& parser, const std::string& name, const std::optional<std::string>& uri,
        const std::optional<std::string>& qualifiedName, const Dictionary& attributes) override
    {
        flushText();
        std::string line = "start " + names(name, uri, qualifiedName);
        // Attributes follow in the dictionary's iteration order, each as key=value.
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value.asString();
        events.push_back(line);
        if (onStart)
            onStart(parser, name);
    }
    void parserDidEndElement(XMLParser&, const std::string& name, const std::optional<std::string>& uri,
        const std::optional<std::string>& qualifiedName) override
    {
        flushText();
        events.push_back("end " + names(name, uri, qualifiedName));
    }
    void parserDidStartMappingPrefix(XMLParser&, const std::string& prefix, const std::string& uri) override
    {
        events.push_back("map " + prefix + "=" + uri);
    }
    void parserDidEndMappingPrefix(XMLParser&, const std::string& prefix) override { events.push_back("unmap " + prefix); }
    void parserFoundCharacters(XMLParser&, const std::string& characters) override { pendingText += characters; }
    // Returning true claims the block, so it is recorded as a cdata event; pending text is flushed
    // first to keep the order of events.
    bool parserFoundCDATA(XMLParser&, const Data& block) override
    {
        if (!handleCDATA)
            return false;
        flushText();
        events.push_back("cdata " + std::string(block.begin(), block.end()));
        return true;
    }
    // No space after "comment", so <!--note--> records as "commentnote".
    void parserFoundComment(XMLParser&, const std::string& comment) override { events.push_back("comment" + comment); }
    void parserFoundProcessingInstruction(XMLParser&, const std::string& target, const std::string& data) override
    {
        events.push_back("pi " + target + " " + data);
    }
    void parserParseErrorOccurred(XMLParser&, const Error& error) override
    {
        events.push_back("error " + std::to_string(error.code));
        errors.push_back(error);
    }
};

const char* kAtomEntry = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/"
      xmlns:gd="http://schemas.google.com/g/2005" gd:etag="W/&quot;C0&quot;">
  <title type="text">Clips &amp; more</title>
  <entry>
    <link rel="alternate" href="http://example.com/1?a=1&amp;b=2"/>
    <media:group><media:title>Sunset &#x263C;</media:title></media:group>
  </entry>
</feed>
)";

// Installs a fresh Recorder as the delegate, parses, and optionally stores parse()'s result; the
// returned pointer keeps the recorder alive for the caller to inspect.
std::shared_ptr<Recorder> run(XMLParser& parser, bool* result = nullptr)
{
    auto recorder = std::make_shared<Recorder>();
    parser.setDelegate(recorder);
    bool parsed = parser.parse();
    if (result)
        *result = parsed;
    return recorder;
}

}

// With both namespace flags on, prefix mappings come before the root's start in declaration order,
// the default namespace as an empty prefix, and are unmapped after its end. The xmlns declarations
// then leave the attribute list while gd:etag keeps its prefixed key, and references are already
// replaced in text and attribute values.
TEST(XMLParserTest, ReportsElementsAttributesNamespacesAndTextOfAnAtomDocument)
{
    XMLParser parser { std::string_view(kAtomEntry) };
    parser.setShouldProcessNamespaces(true);
    parser.setShouldReportNamespacePrefixes(true);
    bool parsed = false;
    auto recorder = run(parser, &parsed);
    EXPECT_TRUE(parsed);
    EXPECT_FALSE(parser.parserError());
    const std::vector<std::string> expected {
        "start document",
        "map =http://www.w3.org/2005/Atom",
        "map media=http://search.yahoo.com/mrss/",
        "map gd=http://schemas.google.com/g/2005",
        "start feed {http://www.w3.org/2005/Atom} feed gd:etag=W/\"C0\"",
        "start title {http://www.w3.org/2005/Atom} title type=text",
        "text Clips & more",
        "end title {http://www.w3.org/2005/Atom} title",
        "start entry {http://www.w3.org/2005/Atom} entry",
        "start link {http://www.w3.org/2005/Atom} link rel=alternate href=http://example.com/1?a=1&b=2",
        "end link {http://www.w3.org/2005/Atom} link",
        "start group {http://search.yahoo.com/mrss/} media:group",
        "start title {http://search.yahoo.com/mrss/} media:title",
        "text Sunset \u263C",
        "end title {http://search.yahoo.com/mrss/} media:title",
        "end group {http://search.yahoo.com/mrss/} media:group",
        "end entry {http://www.w3.org/2005/Atom} entry",
        "end feed {http://www.w3.org/2005/Atom} feed",
        "unmap ",
        "unmap media",
        "unmap gd",
        "end document",
    };
    EXPECT_EQ(recorder->events, expected);
    EXPECT_EQ(parser.lineNumber(), 10);
}

TEST(XMLParserTest, WithoutNamespaceProcessingNamesAreAsWrittenAndDeclarationsAreAttributes)
{
    // Without namespace processing each element reports its name as written with no URI or
    // qualified name, xmlns declarations are ordinary attributes, and the undeclared un: prefix is
    // accepted.
    XMLParser parser { std::string_view(
        "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:yt='urn:yt'><yt:id yt:kind='v'>7</yt:id><un:known/></feed>") };
    auto recorder = run(parser);
    const std::vector<std::string> expected {
        "start document",
        "start feed xmlns=http://www.w3.org/2005/Atom xmlns:yt=urn:yt",
        "start yt:id yt:kind=v",
        "text 7",
        "end yt:id",
        "start un:known",
        "end un:known",
        "end feed",
        "end document",
    };
    EXPECT_EQ(recorder->events, expected);

    // The undeclared prefix is an error only to a parser that processes namespaces.
    XMLParser strict { std::string_view("<feed><un:known/></feed>") };
    strict.setShouldProcessNamespaces(true);
    bool parsed = true;
    run(strict, &parsed);
    EXPECT_FALSE(parsed);
}

TEST(XMLParserTest, AMalformedDocumentGivesOneErrorWithItsLineAndNothingAfterIt)
{
    struct Case {
        std::string document;
        int line;
    };
    const Case cases[] = {
        { "<feed>\n<entry>\n</feed>", 3 },
        { "", 1 },
        { "<feed>\n\n<title>&undefined;</title></feed>", 3 },
        { "<feed>\n<entry attr=unquoted/></feed>", 2 },
        { "<feed>\n<entry>", 2 },
        { "<a/><b/>", 1 },
        { std::string("<a>\0\xff\xfe</a>", 9), 1 },
        { "\xef\xbb\xbf<?xml version='1.0' encoding='nonsense'?><a/>", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        XMLParser parser { std::string_view(c.document) };
        bool parsed = true;
        auto recorder = run(parser, &parsed);
        EXPECT_FALSE(parsed);
        ASSERT_TRUE(parser.parserError());
        EXPECT_EQ(parser.parserError()->domain, XMLParser::kErrorDomain);
        EXPECT_NE(parser.parserError()->code, 0);
        EXPECT_EQ(parser.parserError()->userInfo.get(XMLParser::kErrorLineNumberKey).integerValue(), c.line);
        EXPECT_FALSE(parser.parserError()->localizedDescription().empty());
        ASSERT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(recorder->events.back(), "error " + std::to_string(parser.parserError()->code));
    }
    // Beyond the list, a tag mismatch has a fixed code, and lineNumber() stays at the line where
    // parsing stopped.
    XMLParser mismatch { std::string_view("<a>\n</b>") };
    run(mismatch);
    EXPECT_EQ(mismatch.parserError()->code, 76);
    EXPECT_EQ(mismatch.lineNumber(), 2);
}

TEST(XMLParserTest, BytesTheEncodingCannotConvertFailTheParseAndLibxml2sMessagesGoToTheLog)
{
    // Bytes the declared encoding cannot convert: libxml2 reports those on
    // its own channel, which prints to standard error, and only halts.
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x20\xa0\xff\xfc</a>",
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\x8e\xff\xff</a>",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        // The capture stays in scope for the whole parse, so the libxml2 message forwarded during
        // parse() is recorded.
        LogCapture log;
        ::testing::internal::CaptureStderr();
        XMLParser parser { std::string_view(document) };
        bool parsed = true;
        auto recorder = run(parser, &parsed);
        // Each CaptureStderr is paired with one GetCapturedStderr, read back before any assertion
        // can return early.
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(parsed);
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(log.contains("libxml2: input conversion failed"));
        // The parse fails, and says so, rather than end quietly part-way.
        ASSERT_TRUE(parser.parserError());
        EXPECT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "end document"), 0);
    }
}

TEST(XMLParserTest, TheDelegateCanAbortAndHearsNothingMore)
{
    XMLParser parser { std::string_view(kAtomEntry) };
    auto recorder = std::make_shared<Recorder>();
    recorder->onStart = [](XMLParser& running, const std::string& name) {
        if (name == "entry")
            running.abortParsing();
    };
    parser.setDelegate(recorder);
    EXPECT_FALSE(parser.parse());
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->code, XMLParser::kDelegateAbortedParseError);
    EXPECT_EQ(parser.lineNumber(), 5);
    ASSERT_GE(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[recorder->events.size() - 2], "start entry");
    EXPECT_EQ(recorder->events.back(), "error 512");
}

TEST(XMLParserTest, ReplacesTheDocumentsOwnEntitiesButNeverLoadsExternalOnes)
{
    // The internal subset's entity is replaced in the attribute and in each text use; its
    // character reference is resolved as part of the value, as the expected "Lenscrest" shows.
    XMLParser internal { std::string_view("<!DOCTYPE feed [<!ENTITY app 'Lens&#x63;rest'>]>"
                                          "<feed name='&app;!'>&app; and &app;</feed>") };
    bool parsed = false;
    auto recorder = run(internal, &parsed);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "start document", "start feed name=Lenscrest!", "text Lenscrest and Lenscrest", "end feed", "end document" }));

    // A file the external entities point at; its text must never reach any callback.
    auto secret = std::filesystem::path(std::getenv("TMPDIR")) / "secret.txt";
    std::ofstream(secret) << "<!ENTITY leaked 'SECRET'>SECRET";
    const std::string url = "file://" + secret.string();
    // A reference to an external entity, or to one an unread part of the DTD
    // might declare, is an undeclared entity.
    const std::string documents[] = {
        "<!DOCTYPE feed [<!ENTITY file SYSTEM '" + url + "'>]><feed>&file;</feed>",
        "<!DOCTYPE feed [<!ENTITY % remote SYSTEM '" + url + "'> %remote;]><feed>&leaked;</feed>",
        "<!DOCTYPE feed SYSTEM '" + url + "'><feed>&leaked;</feed>",
        "<!DOCTYPE feed [<!ENTITY file SYSTEM 'http://127.0.0.1:9/x'>]><feed>&file;</feed>",
    };
    // The four cases are an external general entity, a parameter entity that would pull in a
    // declaration, an external DTD subset that would declare one, and an entity on a loopback HTTP
    // address. Each must fail with an undefined-entity message and put no file text into any
    // event.
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        XMLParser external { std::string_view(document) };
        // parsed is reused from the first part; run() overwrites it on every pass.
        auto events = run(external, &parsed)->events;
        for (const auto& event : events)
            EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
        EXPECT_FALSE(parsed);
        ASSERT_TRUE(external.parserError());
        EXPECT_NE(external.parserError()->localizedDescription().find("not defined"), std::string::npos)
            << external.parserError()->localizedDescription();
    }
}

TEST(XMLParserTest, CDataIsTextUnlessTheDelegateTakesItAndCommentsAndInstructionsAreReported)
{
    // Without a CDATA handler the block arrives as characters with its markup and ampersand
    // untouched, and the instruction before the root is reported with its raw data.
    const char* document = "<?xml-stylesheet href='a.css'?><a><!--note--><![CDATA[<b>&raw</b>]]></a>";
    XMLParser asText { std::string_view(document) };
    auto recorder = run(asText);
    EXPECT_EQ(recorder->events,
        (std::vector<std::string> { "start document", "pi xml-stylesheet href='a.css'", "start a", "commentnote",
            "text <b>&raw</b>", "end a", "end document" }));

    XMLParser asBlock { std::string_view(document) };
    auto taker = std::make_shared<Recorder>();
    taker->handleCDATA = true;
    asBlock.setDelegate(taker);
    EXPECT_TRUE(asBlock.parse());
    // Indexes: 0 start document, 1 pi, 2 start a, 3 comment, 4 cdata, 5 end a.
    EXPECT_EQ(taker->events[4], "cdata <b>&raw</b>");
    EXPECT_EQ(taker->events[5], "end a");
}

TEST(XMLParserTest, EntityExpansionBombsEndInAnErrorNotExhaustion)
{
    // Only tallies delivered characters, to show that the parser stops well short of the expansion
    // rather than after it.
    struct Counter : XMLParserDelegate {
        std::size_t characters { 0 };
        void parserFoundCharacters(XMLParser&, const std::string& text) override { characters += text.size(); }
    };
    // Nested entities, each ten of the one below, and one large entity used
    // many times: both would grow a few kilobytes into a billion bytes.
    std::string nested = "<!DOCTYPE bomb [<!ENTITY a0 'lol'>";
    // a0 is 3 characters and each level multiplies by 10, so &a9; would expand to 3 × 10^9
    // characters.
    for (int level = 1; level <= 9; ++level) {
        nested += "<!ENTITY a" + std::to_string(level) + " '";
        for (int copy = 0; copy < 10; ++copy)
            nested += "&a" + std::to_string(level - 1) + ";";
        nested += "'>";
    }
    nested += "]><bomb>&a9;</bomb>";
    // One 100,000-character entity used 10,000 times would give 10^9 characters with no nesting at
    // all.
    std::string wide = "<!DOCTYPE bomb [<!ENTITY big '" + std::string(100 * 1000, 'x') + "'>]><bomb>";
    for (int copy = 0; copy < 10000; ++copy)
        wide += "&big;";
    wide += "</bomb>";

    for (const std::string& document : { nested, wide }) {
        XMLParser parser { std::string_view(document) };
        auto counter = std::make_shared<Counter>();
        parser.setDelegate(counter);
        EXPECT_FALSE(parser.parse());
        ASSERT_TRUE(parser.parserError());
        // Both forms stop with the same error code, and fewer than 20 million characters reach the
        // delegate.
        EXPECT_EQ(parser.parserError()->code, 89);
        EXPECT_LT(counter->characters, 20u * 1000 * 1000);
    }
}
