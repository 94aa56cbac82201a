// Set-Cookie fields from a reply, the Cookie field made from what they set,
// and each cookie made again from its own properties.
#include "FuzzSupport.hpp"

#include "platform/net/HTTPCookie.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    static const auto url = *plat::URL::create("https://www.example.co.uk/account/sign-in");
    plat::HTTPHeaderFields fields;
    // One field per line of the input.
    const auto input = fuzz::text(data, size);
    std::size_t start = 0;
    while (start <= input.size()) {
        auto end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        fields.add("Set-Cookie", std::string(input.substr(start, end - start)));
        start = end + 1;
    }
    const auto cookies = plat::HTTPCookie::cookiesWithResponseHeaderFields(fields, url);
    (void)plat::HTTPCookie::requestHeaderFieldsWithCookies(cookies);
    for (const auto& cookie : cookies) {
        fuzz::check(!cookie.name().empty() && !cookie.domain().empty(), "a cookie without a name or domain", input);
        plat::HTTPCookie::Properties properties { cookie.name(), cookie.value(), cookie.domain(), cookie.path(),
            cookie.expiresDate(), cookie.isSecure() };
        auto again = plat::HTTPCookie::create(properties);
        fuzz::check(again.has_value() && *again == cookie, "a cookie set is not the same cookie made again", input);
        fuzz::check(cookie.domainMatches(*url.host()), "a cookie set for a domain its host cannot serve", input);
    }
    return 0;
}
