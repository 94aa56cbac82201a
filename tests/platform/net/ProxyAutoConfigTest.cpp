#include "platform/net/ProxyAutoConfig.hpp"
#include "platform/net/ScriptSandbox.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using plat::ProxyAutoConfig;
using plat::ProxyEntry;

namespace {

plat::URL url(const char* text)
{
    return *plat::URL::create(text);
}

// The script's answer for `target`, or "<failed: why>".
std::string answer(const std::string& body, const char* target = "http://www.example.test/a?b")
{
    std::string failure;
    auto entries = ProxyAutoConfig::proxiesForURL(body, url(target), &failure, { 2, 4 * 1024 * 1024 });
    if (!entries)
        return "<failed: " + failure + ">";
    std::string text;
    for (auto& entry : *entries)
        text += (text.empty() ? "" : "; ") + entry.type + (entry.host.empty() ? "" : " " + entry.host + ":" + std::to_string(entry.port));
    return text;
}

std::string returning(const std::string& expression)
{
    return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

}

TEST(ProxyAutoConfigTest, StandardFunctionsAnswerAsScriptsExpect)
{
    struct Case {
        std::string expression;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "isPlainHostName(host) ? 'PROXY a:1' : 'PROXY b:2'", "HTTP b:2" },
        { "isPlainHostName('intranet') ? 'PROXY a:1' : 'DIRECT'", "HTTP a:1" },
        { "dnsDomainIs(host, '.example.test') && !dnsDomainIs(host, '.other.test') ? 'PROXY a:1' : 'DIRECT'", "HTTP a:1" },
        { "localHostOrDomainIs('www', 'www.example.test') && localHostOrDomainIs('www.example.test', 'www.example.test')"
          " && !localHostOrDomainIs('www.other.test', 'www.example.test') ? 'PROXY a:1' : 'DIRECT'",
            "HTTP a:1" },
        { "dnsDomainLevels(host) === 2 && dnsDomainLevels('www') === 0 ? 'PROXY a:1' : 'DIRECT'", "HTTP a:1" },
        { "shExpMatch(url, '*.example.test/*') && shExpMatch(host, 'w?w.*') && !shExpMatch(host, '*.org')"
          " && shExpMatch('a.b', 'a.b') && !shExpMatch('axb', 'a.b') ? 'PROXY a:1' : 'DIRECT'",
            "HTTP a:1" },
        { "isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0') && !isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')"
          " && isInNet('192.168.7.9', '192.168.7.0', '255.255.255.0') && !isInNet('junk', '10.0.0.0', '255.0.0.0')"
          " ? 'PROXY a:1' : 'DIRECT'",
            "HTTP a:1" },
        { "/^[0-9]+(\\.[0-9]+){3}$/.test(myIpAddress()) ? 'PROXY a:1' : 'DIRECT'", "HTTP a:1" },
        { "weekdayRange('SUN', 'SAT') && weekdayRange('MON', 'SUN') && timeRange(0, 24)"
          " && dateRange(1, 31) && dateRange('JAN', 'DEC') && !weekdayRange('XYZ') ? 'PROXY a:1' : 'DIRECT'",
            "HTTP a:1" },
        { "'SOCKS s:1080; PROXY p:8080; DIRECT'", "SOCKS s:1080; HTTP p:8080; None" },
    };
    for (auto& c : cases)
        EXPECT_EQ(answer(returning(c.expression)), c.expected) << c.expression;

    // Texts are answered as given: what the script saw, and what resolved.
    auto seen = ProxyAutoConfig::proxiesForURL(returning("'PROXY ' + host + ':' + url.length"),
        url("http://www.example.test/a?b"));
    ASSERT_TRUE(seen && seen->size() == 1);
    EXPECT_EQ(seen->front().host, "www.example.test");
    EXPECT_EQ(seen->front().port, int(std::string("http://www.example.test/a?b").size()));
    // A user name and password in the URL never reach the script.
    auto withCredentials = ProxyAutoConfig::proxiesForURL(
        returning("url.indexOf('secret') < 0 && url === 'http://proxy.example.test:81/p?q' ? 'DIRECT' : 'PROXY leak:1'"),
        url("http://ann:secret@proxy.example.test:81/p?q"));
    ASSERT_TRUE(withCredentials && withCredentials->size() == 1);
    EXPECT_EQ(withCredentials->front().type, "None");
    EXPECT_EQ(answer(returning("'PROXY ' + dnsResolve('localhost') + ':' + (isResolvable('localhost') ? 1 : 2)"
                               " + (isInNet('localhost', '127.0.0.0', '255.0.0.0') ? '1' : '2')")),
        "HTTP 127.0.0.1:11");
    EXPECT_EQ(answer(returning("dnsResolve('no-such-host.invalid') === null ? 'DIRECT' : 'PROXY a:1'")), "None");
}

TEST(ProxyAutoConfigTest, ResultsParseIntoEntriesAndNonsenseIntoNone)
{
    struct Case {
        const char* text;
        std::vector<ProxyEntry> expected;
    };
    const std::vector<Case> cases {
        { "PROXY proxy.test:3128", { { "HTTP", "proxy.test", 3128 } } },
        { " proxy  p:1 ;; socks5 s:2; HTTPS h:3 ; direct ", { { "HTTP", "p", 1 }, { "SOCKS", "s", 2 }, { "HTTPS", "h", 3 }, {} } },
        { "PROXY p; SOCKS s", { { "HTTP", "p", 80 }, { "SOCKS", "s", 1080 } } },
        { "PROXY [::1]:8080", { { "HTTP", "::1", 8080 } } },
        { "nonsense", {} },
        { "", {} },
        { "PROXY :80; PROXY p:port; PROXY p:99999; FTP f:21; DIRECT x; PROXY u@p:1", {} },
        { "PROXY a\nb:80; PROXY a\rb:80; SOCKS a\x01b:1080; PROXY a\x7f:80", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ(ProxyAutoConfig::parseResult(c.text), c.expected) << c.text;
}

TEST(ProxyAutoConfigTest, BadScriptsFailWithinTheirLimitsAndSeeNoHost)
{
    struct Case {
        std::string script;
        const char* failureStart;
    };
    const std::vector<Case> cases {
        { "function FindProxyForURL(url, host) { return 'DIRECT' ", "<failed: the script failed: SyntaxError" },
        { returning("undefinedFunction()"), "<failed: the script failed: ReferenceError" },
        { "var x = 1;", "<failed: the script failed: TypeError" },
        { returning("42"), "<failed: the script answered something other than text" },
        { returning("null"), "<failed: the script answered something other than text" },
        { "function FindProxyForURL() { for (;;) {} }", "<failed: the script ran past its" },
        { "for (;;) {}", "<failed: the script ran past its" },
        { "function FindProxyForURL() { var a = []; for (;;) a.push(new Array(1000).join('x') + a.length); }",
            "<failed: the script ran" },
    };
    for (auto& c : cases)
        EXPECT_EQ(answer(c.script).rfind(c.failureStart, 0), 0u) << c.script << " -> " << answer(c.script);

    // Nothing of the host beyond name look-ups: no modules, files or requests.
    EXPECT_EQ(answer(returning("[typeof require, typeof XMLHttpRequest, typeof fetch, typeof print, typeof load,"
                               " typeof process].every(function (t) { return t === 'undefined'; }) ? 'DIRECT' : 'PROXY a:1'")),
        "None");
}

TEST(ProxyAutoConfigTest, HostileScriptsEndWithinTwiceTheirLimit)
{
    // Scripts from the network that the interpreter alone cannot stop in time.
    const char* scripts[] = {
        // Catches its time-out at every level and starts again, filling the heap as it goes.
        "function FindProxyForURL(url, host) {"
        "  var keep = [];"
        "  function level(n) {"
        "    for (;;) {"
        "      try { if (n < 50) level(n + 1); for (;;) keep.push({ a: n, b: [1, 2, 3] }); }"
        "      catch (e) { keep = []; }"
        "      finally { try { level(n + 1); } catch (e2) {} }"
        "    }"
        "  }"
        "  level(0);"
        "}",
        // A million-object chain handed to JSON.stringify.
        "function FindProxyForURL(url, host) {"
        "  var head = {}, o = head;"
        "  for (var i = 0; i < 1000000; i++) { o.n = {}; o = o.n; }"
        "  return JSON.stringify(head);"
        "}",
    };
    constexpr double kLimit = 1;
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        std::string failure;
        double processorBefore = lctest::endedChildrenProcessorSeconds();
        auto entries = ProxyAutoConfig::proxiesForURL(script, url("http://www.example.test/"), &failure,
            { kLimit, 16 * 1024 * 1024 });
        EXPECT_FALSE(entries);
        EXPECT_EQ(failure.rfind("the script ran", 0), 0u) << failure;
        // The script ran in a child of ours: its work, not the machine's load.
        EXPECT_LT(lctest::endedChildrenProcessorSeconds() - processorBefore, 2 * plat::ScriptSandbox::processorSeconds(kLimit));
    }
    EXPECT_EQ(answer(returning("'PROXY after:8080'")), "HTTP after:8080") << "scripts still run afterwards";
}

TEST(ScriptSandbox, AChildThatNeverGotToRunIsRunAgainButOneThatWorkedIsNot)
{
    // The child's first run leaves a mark and waits without working, as a
    // child stuck on a lock held at the fork would; the second finds the
    // mark its predecessor left and answers. Leaving the mark is one system
    // call: on a busy virtual machine a CPU taken away by the host still
    // counts as the child's processor time, and a stuck child must stay
    // below a tenth of its allowance.
    const auto mark = lctest::testHome() / ("ran-once-" + std::to_string(::getpid()));
    std::filesystem::remove(mark);
    std::vector<std::string> messages;
    auto collect = [&](std::string_view message) { messages.emplace_back(message); };
    auto stuckOnce = [&](const plat::ScriptSandbox::SendToParent& send) {
        int made = ::open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (made >= 0) {
            for (;;)
                ::pause();
        }
        send("answer");
    };
    EXPECT_EQ(plat::ScriptSandbox::runIsolated(0.5, stuckOnce, collect), plat::ScriptSandbox::IsolatedEnding::Finished);
    EXPECT_EQ(messages, std::vector<std::string> { "answer" });

    // Once the child has said something, a second run could repeat it.
    messages.clear();
    std::filesystem::remove(mark);
    auto speaksThenWaits = [&](const plat::ScriptSandbox::SendToParent& send) {
        send(std::filesystem::exists(mark) ? "again" : "first");
        std::ofstream { mark };
        for (;;)
            ::pause();
    };
    EXPECT_EQ(plat::ScriptSandbox::runIsolated(0.2, speaksThenWaits, collect), plat::ScriptSandbox::IsolatedEnding::Killed);
    EXPECT_EQ(messages, std::vector<std::string> { "first" });
    std::filesystem::remove(mark);
}
