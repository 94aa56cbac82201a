// URLs: parsing, every accessor, and resolving a reference against a base
// (the input's first line is the base, the rest the reference).
#include "FuzzSupport.hpp"

#include "platform/net/URL.hpp"

namespace {

void readEverything(const plat::URL& url)
{
    (void)url.host();
    (void)url.user();
    (void)url.password();
    (void)url.path();
    (void)url.resourceSpecifier();
    (void)url.lastPathComponent();
    (void)url.requestTarget();
    if (url.query())
        (void)plat::parseURLParameters(*url.query());
    // A URL's own text is a URL, and the same one.
    auto again = plat::URL::create(url.absoluteString());
    fuzz::check(again.has_value() && *again == url, "a URL's text does not parse back to it", url.absoluteString());
    if (auto port = url.port())
        fuzz::check(*port >= 0 && *port <= 65535, "a port out of range", url.absoluteString());
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);
    const auto lineEnd = input.find('\n');
    const auto first = input.substr(0, lineEnd);
    auto url = plat::URL::create(first);
    if (url)
        readEverything(*url);
    if (lineEnd == std::string_view::npos)
        return 0;
    static const auto fallbackBase = *plat::URL::create("http://a/b/c/d;p?q");
    const auto reference = input.substr(lineEnd + 1);
    if (auto resolved = plat::URL::create(reference, url ? *url : fallbackBase))
        readEverything(*resolved);
    return 0;
}
