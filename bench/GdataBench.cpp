/*
 * Measures the same Atom data at increasing depths of reading. A roughly 1 MB feed is parsed into
 * a bare libxml2 tree, then into a GdXMLDocument, then into the object model through the class
 * registry, with and without ignoring unknown elements. A second feed of exactly 5,000 richer
 * entries is parsed into a GdFeedBase and written back out to XML. Both feeds are built once and
 * kept in function-local statics. The object-model runs need their test classes registered before
 * any parse. Every figure is feed bytes per second, so rows over the same feed compare directly.
 */
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdFeedBase.hpp"
#include "src/google/xml/GdXMLDocument.hpp"
#include "tests/src/google/data/GdTestClasses.hpp"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

namespace {

// About 1 MB of Atom: entries with ids, dates, titles, links, categories, a
// media group and an element no class declares.
const std::string& atomFeed()
{
    // Built on the first call and kept; each benchmark fetches the feed before its loop, so
    // building the text is never timed.
    static const std::string feed = [] {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005" xmlns:media="http://search.yahoo.com/mrss/" xmlns:yt="urn:lenscrest:test:yt" gd:etag="W/&quot;feed&quot;">
<title>Uploads</title><link rel="self" href="http://gdata.example/feeds/uploads"/>
)";
        // The feed grows by size, not by count: entries are appended while the text is under
        // 1,048,576 bytes. The entry count therefore depends on one entry's length, and the last
        // entry can push the total a little past the limit.
        for (int i = 0; text.size() < 1024 * 1024; ++i) {
            std::string n = std::to_string(i);
            // The entry number goes into the etag, id, title, links, media and statistics, so no
            // two entries are alike. The etag holds &quot; entities that the parser has to decode.
            text += "<entry gd:etag=\"W/&quot;" + n + "&quot;\"><id>tag:example,2012:video:" + n + "</id>"
                                                                                                   "<updated>2012-03-04T05:06:07.000Z</updated><title type=\"text\">Clip number "
                + n + "</title>"
                      "<link rel=\"alternate\" type=\"text/html\" href=\"http://example/watch?v="
                + n + "\"/>"
                      "<link rel=\"self\" href=\"http://gdata.example/feeds/videos/"
                + n + "\"/>"
                      "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"urn:lenscrest:test#video\"/>"
                      "<media:group><media:title>Clip "
                + n + "</media:title>"
                      "<media:content url=\"http://example/v/"
                + n + ".mp4\" type=\"video/mp4\" yt:format=\"18\"/></media:group>"
                      "<yt:statistics viewCount=\""
                + n + "\" favoriteCount=\"0\"/></entry>\n";
        }
        // The root is closed only after the size loop, so the closing tag is outside the 1 MB
        // count.
        text += "</feed>\n";
        return text;
    }();
    return feed;
}

// NOCDATA merges CDATA into plain text and NOBLANKS drops whitespace-only text nodes. NONET
// forbids network fetches while parsing, and NOERROR and NOWARNING keep libxml2's reports out of
// the timed output.
constexpr int kOptions = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void BM_ParseFeedIntoLibxml2Tree(benchmark::State& state)
{
    const auto& feed = atomFeed();
    // libxml2's global state is set up before the first parse, so that set-up is never counted in
    // the first iteration.
    xmlInitParser();
    for (auto _ : state) {
        // xmlReadMemory takes an int length, which the 1 MB feed fits. Freeing the document inside
        // the loop puts teardown in the timing, as it is for the wrapper rows.
        xmlDocPtr document = xmlReadMemory(feed.data(), int(feed.size()), nullptr, nullptr, kOptions);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_ParseFeedIntoLibxml2Tree)->Unit(benchmark::kMillisecond);

void BM_ParseFeedIntoXMLDocument(benchmark::State& state)
{
    const auto& feed = atomFeed();
    for (auto _ : state) {
        // The document leaves scope at the end of each iteration, so its teardown is timed along
        // with the parse.
        auto document = GdXMLDocument::createWithData(feed);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_ParseFeedIntoXMLDocument)->Unit(benchmark::kMillisecond);

// Shared by the two object-model rows; ignoreUnknownElements is the only thing that differs
// between them. The registry must already hold the test classes, because the class looked up for
// the root is used without a check.
void parseFeedIntoObjectModel(benchmark::State& state, bool ignoreUnknownElements)
{
    const auto& feed = atomFeed();
    registerTestClasses();
    for (auto _ : state) {
        auto document = GdXMLDocument::createWithData(feed);
        auto root = document->rootElement();
        const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*root);
        // Building the object from the root element is the step the two rows contrast: with the
        // flag set, elements that no class declares are ignored.
        auto object = GdObject::createWithXMLElement(*cls, root, nullptr, "2.0", {}, ignoreUnknownElements);
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}

void BM_ParseFeedIntoObjectModel(benchmark::State& state)
{
    // Unknown elements are not ignored here.
    parseFeedIntoObjectModel(state, false);
}
BENCHMARK(BM_ParseFeedIntoObjectModel)->Unit(benchmark::kMillisecond);

void BM_ParseFeedIntoObjectModelIgnoringUnknowns(benchmark::State& state)
{
    // Same parse, with unknown elements ignored.
    parseFeedIntoObjectModel(state, true);
}
BENCHMARK(BM_ParseFeedIntoObjectModelIgnoringUnknowns)->Unit(benchmark::kMillisecond);

// 5,000 Atom entries as the entry and feed classes read them: ids, dates,
// titles, links, categories, authors, a media group, a geo point and an
// element no class declares.
const std::string& atomEntriesFeed()
{
    // A fixed 5,000 entries, unlike the size-driven feed above, so the entry check in the parse
    // benchmark has an exact figure to expect.
    static const std::string feed = [] {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005" xmlns:media="http://search.yahoo.com/mrss/" xmlns:georss="http://www.georss.org/georss" xmlns:x="urn:lenscrest:bench" gd:etag="W/&quot;feed&quot;">)"
                           "<id>tag:example,2026:uploads</id><title>Uploads</title><link rel=\"self\" href=\"http://gdata.example/feeds/uploads\"/>"
                           "<generator version=\"2.0\">Bench</generator>";
        for (int i = 0; i < 5000; ++i) {
            std::string n = std::to_string(i);
            // On top of the first feed's fields, each entry carries published, author, two
            // categories, a thumbnail, keywords, a georss point and an x:statistics element.
            // Entries are joined without whitespace between them.
            text += "<entry gd:etag=\"W/&quot;" + n + "&quot;\"><id>tag:example,2026:video:" + n + "</id>"
                                                                                                   "<published>2026-03-04T05:06:07.000Z</published><updated>2026-03-05T05:06:07.000Z</updated>"
                                                                                                   "<title type=\"text\">Clip number "
                + n + "</title>"
                      "<link rel=\"alternate\" type=\"text/html\" href=\"http://example/watch?v="
                + n + "\"/>"
                      "<link rel=\"self\" href=\"http://gdata.example/feeds/videos/"
                + n + "\"/>"
                      "<author><name>Author "
                + n + "</name><uri>http://example/users/" + n + "</uri></author>"
                                                                "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"urn:lenscrest:test#atomvideo\"/>"
                                                                "<category scheme=\"urn:lenscrest:tags\" term=\"sea\"/>"
                                                                "<media:group><media:content url=\"http://example/v/"
                + n + ".mp4\" type=\"video/mp4\" duration=\"61\"/>"
                      "<media:thumbnail url=\"http://example/t/"
                + n + ".jpg\" time=\"0:00:30.500\"/>"
                      "<media:keywords>sea, waves</media:keywords><media:title>Clip "
                + n + "</media:title></media:group>"
                      "<georss:point>37.4 -122.1</georss:point>"
                      "<x:statistics views=\""
                + n + "\"/></entry>";
        }
        // Closes the root after all 5,000 entries.
        text += "</feed>\n";
        return text;
    }();
    return feed;
}

void BM_ParseAtomEntriesIntoLibxml2Tree(benchmark::State& state)
{
    const auto& feed = atomEntriesFeed();
    xmlInitParser();
    for (auto _ : state) {
        // Only NONET here, so whitespace and CDATA are kept as written, unlike the first feed's
        // options.
        xmlDocPtr document = xmlReadMemory(feed.data(), int(feed.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_ParseAtomEntriesIntoLibxml2Tree)->Unit(benchmark::kMillisecond);

void BM_ParseAtomEntriesIntoFeedBase(benchmark::State& state)
{
    const auto& feed = atomEntriesFeed();
    // The Atom test classes must be registered before feedWithXMLData can map entries to classes.
    registerAtomTestClasses();
    for (auto _ : state) {
        auto parsed = GdFeedBase::feedWithXMLData(feed);
        // The entry count is checked on every iteration, so a parse that silently drops entries
        // cannot report a good figure.
        if (!parsed || parsed->entries().size() != 5000)
            state.SkipWithError("the feed did not parse into 5,000 entries");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_ParseAtomEntriesIntoFeedBase)->Unit(benchmark::kMillisecond);

void BM_WriteAtomEntriesFromFeedBase(benchmark::State& state)
{
    const auto& feed = atomEntriesFeed();
    registerAtomTestClasses();
    // Parsed once, outside the loop, so only the write-out is timed.
    auto parsed = GdFeedBase::feedWithXMLData(feed);
    for (auto _ : state) {
        // Each iteration serialises the whole document again from its XML tree.
        plat::Data bytes = parsed->XMLDocument()->XMLData();
        benchmark::DoNotOptimize(bytes);
    }
    // Throughput is counted against the input feed's size, not against the bytes written, so it
    // lines up with the parse row.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_WriteAtomEntriesFromFeedBase)->Unit(benchmark::kMillisecond);

}

// The library's own main runs all the rows registered above.
BENCHMARK_MAIN();
