// The GData XML document: parsing, walking the tree, writing it out, and
// reading what was written.
#include "FuzzSupport.hpp"

#include "src/google/xml/GdXMLDocument.hpp"

namespace {

void walk(const GdXMLElement& element, int depth)
{
    if (depth > 64)
        return;
    (void)element.name();
    (void)element.stringValue();
    for (const auto& child : element.children())
        if (auto childElement = std::dynamic_pointer_cast<GdXMLElement>(child))
            walk(*childElement, depth + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto xml = fuzz::text(data, size);
    auto document = GdXMLDocument::createWithData(xml);
    if (!document)
        return 0;
    if (auto root = document->rootElement())
        walk(*root, 0);
    const plat::Data written = document->XMLData();
    const std::string_view writtenText(reinterpret_cast<const char*>(written.data()), written.size());
    // Written in an encoding that is not ASCII underneath (UTF-7, say, when
    // the document named it), the declaration itself cannot be read again.
    if (writtenText.substr(0, 5) != "<?xml")
        return 0;
    auto reread = GdXMLDocument::createWithData(written);
    fuzz::check(reread != nullptr, "a written document does not read back", writtenText);
    return 0;
}
