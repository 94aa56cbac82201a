// The event-driven XML parser, with and without namespaces, with a delegate
// that aborts part-way for some inputs.
#include "FuzzSupport.hpp"

#include "platform/core/XMLParser.hpp"

#include <memory>

namespace {

// Every event is counted and must come neither after the document ends nor after an error. Parsing
// is aborted on the abortAfter-th event.
struct Listener : plat::XMLParserDelegate {
    // With 0, parsing is never aborted, because events is already at least 1 when compared.
    std::size_t abortAfter { 0 };
    std::size_t events { 0 };
    bool ended { false };
    bool failed { false };

    void count(plat::XMLParser& parser)
    {
        fuzz::check(!ended && !failed, "an event after the end or an error");
        if (++events == abortAfter)
            parser.abortParsing();
    }
    void parserDidStartDocument(plat::XMLParser& parser) override { count(parser); }
    void parserDidEndDocument(plat::XMLParser& parser) override
    {
        count(parser);
        ended = true;
    }
    void parserDidStartElement(plat::XMLParser& parser, const std::string&, const std::optional<std::string>&,
        const std::optional<std::string>&, const plat::Dictionary&) override
    {
        count(parser);
    }
    void parserDidEndElement(plat::XMLParser& parser, const std::string&, const std::optional<std::string>&,
        const std::optional<std::string>&) override
    {
        count(parser);
    }
    void parserFoundCharacters(plat::XMLParser& parser, const std::string&) override { count(parser); }
    // Errors are not counted as events, but a second report fails the check.
    void parserParseErrorOccurred(plat::XMLParser&, const plat::Error&) override
    {
        fuzz::check(!failed, "a second error");
        failed = true;
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte holds the flags, so an empty input leaves nothing to parse.
    if (size == 0)
        return 0;
    fuzz::QuietLog quiet;
    // Bit 0 turns on namespaces, bit 1 turns on prefix reporting, and the upper six bits give
    // abortAfter (0 to 63). For example, 0x0D (13) gives namespaces on, prefixes off, and an abort
    // after the third event.
    const std::uint8_t flags = data[0];
    plat::XMLParser parser { fuzz::text(data + 1, size - 1) };
    auto listener = std::make_shared<Listener>();
    listener->abortAfter = flags >> 2;
    parser.setDelegate(listener);
    parser.setShouldProcessNamespaces(flags & 1);
    parser.setShouldReportNamespacePrefixes(flags & 2);
    const bool parsed = parser.parse();
    // parse() must return true exactly when no parserError is held.
    fuzz::check(parsed == !parser.parserError().has_value(), "the result and the error disagree");
    return 0;
}
