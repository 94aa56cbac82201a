// A web page as a hostile server would send it: the first byte picks the
// charset the reply names, the rest is the page. The tree that comes out is
// well formed (parents and children agree, nesting bounded, names in lower
// case), and what it writes back parses again.
#include "FuzzSupport.hpp"

#include "platform/ui/HTMLDocument.hpp"

#include <optional>

namespace {

std::optional<std::string> charsetFor(std::uint8_t choice)
{
    static const char* const charsets[] = { "UTF-8", "ISO-8859-1", "UTF-16LE", "UTF-16BE", "UTF-32", "Shift_JIS",
        "windows-1252", "x-no-such-charset" };
    std::size_t index = choice % (std::size(charsets) + 1);
    if (index == std::size(charsets))
        return std::nullopt;
    return std::string(charsets[index]);
}

void checkTree(const plat::HTMLDocument& document, std::string_view input)
{
    struct Visit {
        const plat::HTMLNode* node;
        int depth;
    };
    std::vector<Visit> pending { { &document.root(), 0 } };
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        fuzz::check(depth <= plat::HTMLDocument::kMaximumDepth + 1, "nesting past the bound", input);
        if (node->isText())
            fuzz::check(node->children().empty(), "a text node with children", input);
        if (node->isElement()) {
            fuzz::check(!node->name().empty(), "an element without a name", input);
            fuzz::check(std::none_of(node->name().begin(), node->name().end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                "an element name with capitals", input);
        }
        for (const auto& child : node->children()) {
            fuzz::check(child->parent() == node, "a child whose parent is another node", input);
            pending.push_back({ child.get(), depth + 1 });
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data + 1, size - 1);
    auto document = plat::HTMLDocument::parse(input, charsetFor(data[0]));
    checkTree(*document, input);

    std::string title = document->title();
    fuzz::check(title.empty() || (title.front() != ' ' && title.back() != ' '), "a title with outer spaces", input);
    fuzz::check(title.find("  ") == std::string::npos, "a title with a run of spaces", input);
    if (auto* body = document->body())
        fuzz::check(body->name() == "body", "a body that is another element", input);
    document->elementById("main");

    // Written back, the page is markup the parser takes again.
    std::string written = document->root().outerHTML();
    auto again = plat::HTMLDocument::parse(written, std::string("UTF-8"));
    checkTree(*again, written);
    return 0;
}
