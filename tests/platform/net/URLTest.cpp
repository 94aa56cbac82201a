/*
 * Checks URL parsing and reference resolution with table-driven cases. Each components row gives
 * the input text and the expected value of every accessor, and absoluteString must return the
 * input unchanged. Further tests cover percent-decoded user and password, the request target, text
 * the parser must refuse, references resolved against a base, and splitting query or fragment text
 * into parameters.
 */
#include "platform/net/URL.hpp"

#include <gtest/gtest.h>

using plat::URL;

namespace {

// One row per input. Optional fields tell a missing component (nullopt) from an empty one, while
// the const char* fields are compared as plain strings.
struct ComponentsCase {
    const char* text;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    const char* path;
    const char* escapedPath;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    const char* resourceSpecifier;
    const char* lastPathComponent;
};

}

TEST(URL, SplitsIntoComponents)
{
    const ComponentsCase cases[] = {
        { "http://example.com", "http", "example.com", std::nullopt, "", "", std::nullopt, std::nullopt, "//example.com", "" },
        { "https://Example.COM:8443/a%20b/c.mov?x=1&y=%2F#top", "https", "Example.COM", 8443, "/a b/c.mov", "/a%20b/c.mov",
            "x=1&y=%2F", "top", "//Example.COM:8443/a%20b/c.mov?x=1&y=%2F#top", "c.mov" },
        { "http://h/dir/", "http", "h", std::nullopt, "/dir", "/dir/", std::nullopt, std::nullopt, "//h/dir/", "dir" },
        { "http://h/", "http", "h", std::nullopt, "/", "/", std::nullopt, std::nullopt, "//h/", "/" },
        { "http://h:/x", "http", "h", std::nullopt, "/x", "/x", std::nullopt, std::nullopt, "//h:/x", "x" },
        { "http://[::1]:8080/v", "http", "::1", 8080, "/v", "/v", std::nullopt, std::nullopt, "//[::1]:8080/v", "v" },
        { "fb123://authorize#access_token=t&expires_in=0", "fb123", "authorize", std::nullopt, "", "", std::nullopt,
            "access_token=t&expires_in=0", "//authorize#access_token=t&expires_in=0", "" },
        { "mailto:someone@example.com", "mailto", std::nullopt, std::nullopt, "someone@example.com", "someone@example.com",
            std::nullopt, std::nullopt, "someone@example.com", "someone@example.com" },
        { "api/v1/ideas.json?page=2", "", std::nullopt, std::nullopt, "api/v1/ideas.json", "api/v1/ideas.json", "page=2",
            std::nullopt, "api/v1/ideas.json?page=2", "ideas.json" },
        { "http://h/%FF", "http", "h", std::nullopt, "/%FF", "/%FF", std::nullopt, std::nullopt, "//h/%FF", "%FF" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::create(c.text);
        ASSERT_TRUE(url);
        // The round trip must match the input byte for byte, keeping host case and every escape.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->escapedPath(), c.escapedPath);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(url->resourceSpecifier(), c.resourceSpecifier);
        EXPECT_EQ(url->lastPathComponent(), c.lastPathComponent);
    }
}

TEST(URL, UserPasswordAndRequestTarget)
{
    // User and password come back percent-decoded. requestTarget keeps the path's escapes and the
    // query, drops the fragment, and is "/" when the path is empty.
    auto url = URL::create("http://ann%40home:p%3Ass@h:81/a%20b?q=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "ann@home");
    EXPECT_EQ(url->password(), "p:ss");
    EXPECT_EQ(url->host(), "h");
    EXPECT_EQ(url->requestTarget(), "/a%20b?q=1");
    EXPECT_EQ(URL::create("http://h")->requestTarget(), "/");
    EXPECT_EQ(URL::create("http://h")->user(), std::nullopt);
}

TEST(URL, RefusesTextThatCannotBeAURL)
{
    // Each entry breaks one rule: a raw space, quote, angle bracket, backslash, brace or pipe; raw
    // bytes above ASCII; a stray or malformed percent escape; a second '#'; a port out of range or
    // not numeric; an unclosed bracket; a bare tab.
    for (const char* text : { "http://h/a b", "http://h/\"q\"", "http://h/<x>", "http://h/a\\b", "http://h/{x}",
             "http://h/a|b", "http://h/caf\xC3\xA9", "http://h/100%", "http://h/%zz", "http://h/#a#b",
             "http://h:99999/", "http://h:8o/", "http://[::1/", "\t" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(URL::create(text), std::nullopt);
    }
    // Empty text, by contrast, parses.
    EXPECT_TRUE(URL::create(""));
}

TEST(URL, ResolvesReferencesAgainstABase)
{
    auto base = URL::create("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y#s", "http://a/b/c/g?y#s" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "", "http://a/b/c/d;p?q" },
        { "..", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "g/../h", "http://a/b/c/h" },
        { "https://other:444/x/../y", "https://other:444/y" },
    };
    for (auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        auto resolved = URL::create(reference, *base);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), expected);
    }
    // Invalid reference text yields nullopt even with a valid base.
    EXPECT_EQ(URL::create("a b", *base), std::nullopt);
}

TEST(URL, ParametersOfAQueryOrFragment)
{
    // Pairs split on '&', and key from value at '='. "&&" adds nothing, and a key with no '=' maps
    // to "". A repeated key keeps its last value but its first place in keys(). Values are
    // percent-decoded, but an invalid escape such as "100%" is kept as written instead of failing
    // the parse.
    auto parameters = plat::parseURLParameters("access_token=ab%2Fc&expires_in=3600&flag&&name=x%20y&name=z&bad=100%");
    EXPECT_EQ(parameters.keys(), (std::vector<std::string> { "access_token", "expires_in", "flag", "name", "bad" }));
    EXPECT_EQ(parameters.get("access_token"), plat::Value("ab/c"));
    EXPECT_EQ(parameters.get("expires_in"), plat::Value("3600"));
    EXPECT_EQ(parameters.get("flag"), plat::Value(""));
    EXPECT_EQ(parameters.get("name"), plat::Value("z"));
    EXPECT_EQ(parameters.get("bad"), plat::Value("100%"));
    EXPECT_TRUE(plat::parseURLParameters("").empty());
}

TEST(URL, AnAuthorityWithTwoPortsIsInvalid)
{
    // A second port after the host makes the authority invalid, even with userinfo or an empty
    // first port. Colons inside brackets belong to the IPv6 host, so only the number after "]" is
    // the port.
    for (const char* text : { "http://h:80:80/", "http://h:80:/x", "http://user@h:1:2/", "https://h::443/" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(URL::create(text), std::nullopt);
    }
    auto bracketed = URL::create("http://[::1]:80/");
    ASSERT_TRUE(bracketed);
    EXPECT_EQ(bracketed->host(), "::1");
    EXPECT_EQ(bracketed->port(), 80);
}
