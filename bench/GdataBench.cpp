#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/xml/GdXMLDocument.hpp"
#include "tests/src/google/data/GdTestClasses.hpp"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

namespace {

// About 1 MB of Atom: entries with ids, dates, titles, links, categories, a
// media group and an element no class declares.
const std::string& atomFeed()
{
    static const std::string feed = [] {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005" xmlns:media="http://search.yahoo.com/mrss/" xmlns:yt="urn:lenscrest:test:yt" gd:etag="W/&quot;feed&quot;">
<title>Uploads</title><link rel="self" href="http://gdata.example/feeds/uploads"/>
)";
        for (int i = 0; text.size() < 1024 * 1024; ++i) {
            std::string n = std::to_string(i);
            text += "<entry gd:etag=\"W/&quot;" + n + "&quot;\"><id>tag:example,2012:video:" + n + "</id>"
                "<updated>2012-03-04T05:06:07.000Z</updated><title type=\"text\">Clip number " + n + "</title>"
                "<link rel=\"alternate\" type=\"text/html\" href=\"http://example/watch?v=" + n + "\"/>"
                "<link rel=\"self\" href=\"http://gdata.example/feeds/videos/" + n + "\"/>"
                "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"urn:lenscrest:test#video\"/>"
                "<media:group><media:title>Clip " + n + "</media:title>"
                "<media:content url=\"http://example/v/" + n + ".mp4\" type=\"video/mp4\" yt:format=\"18\"/></media:group>"
                "<yt:statistics viewCount=\"" + n + "\" favoriteCount=\"0\"/></entry>\n";
        }
        text += "</feed>\n";
        return text;
    }();
    return feed;
}

constexpr int kOptions = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void BM_ParseFeedIntoLibxml2Tree(benchmark::State& state)
{
    const auto& feed = atomFeed();
    xmlInitParser();
    for (auto _ : state) {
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
        auto document = GdXMLDocument::createWithData(feed);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}
BENCHMARK(BM_ParseFeedIntoXMLDocument)->Unit(benchmark::kMillisecond);

void parseFeedIntoObjectModel(benchmark::State& state, bool ignoreUnknownElements)
{
    const auto& feed = atomFeed();
    registerTestClasses();
    for (auto _ : state) {
        auto document = GdXMLDocument::createWithData(feed);
        auto root = document->rootElement();
        const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*root);
        auto object = GdObject::createWithXMLElement(*cls, root, nullptr, "2.0", {}, ignoreUnknownElements);
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(feed.size()));
}

void BM_ParseFeedIntoObjectModel(benchmark::State& state)
{
    parseFeedIntoObjectModel(state, false);
}
BENCHMARK(BM_ParseFeedIntoObjectModel)->Unit(benchmark::kMillisecond);

void BM_ParseFeedIntoObjectModelIgnoringUnknowns(benchmark::State& state)
{
    parseFeedIntoObjectModel(state, true);
}
BENCHMARK(BM_ParseFeedIntoObjectModelIgnoringUnknowns)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
