/*
 * Evaluates a proxy auto-config script for one URL and turns its answer into a list of proxy
 * entries. The script runs in a duktape heap inside ScriptSandbox::runIsolated, under limits on
 * time and memory. That side registers dnsResolve and myIpAddress as native functions, evaluates
 * the prelude and then the script, and calls FindProxyForURL with the URL and host. It sends back
 * one message tagged 'V' with the answer text or 'E' with a reason. The receiving side collects it
 * and, on success, gives the text to parseResult, which splits it into DIRECT, HTTP, HTTPS and
 * SOCKS entries.
 */
#include "platform/net/ProxyAutoConfig.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/ScriptSandbox.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// The standard helpers that need no host access, in the script's own
// language; dnsResolve and myIpAddress are native.
constexpr const char* kPrelude = R"PAC(
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
    host = String(host); domain = String(domain);
    return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
    host = String(host); hostdom = String(hostdom);
    if (host === hostdom) return true;
    return host.indexOf('.') < 0 && hostdom.substring(0, host.length + 1) === host + '.';
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function __pacAddress(text) {
    var parts = String(text).split('.');
    if (parts.length !== 4) return NaN;
    var value = 0;
    for (var i = 0; i < 4; i++) {
        if (!/^[0-9]{1,3}$/.test(parts[i])) return NaN;
        var part = parseInt(parts[i], 10);
        if (part > 255) return NaN;
        value = value * 256 + part;
    }
    return value;
}
function isInNet(host, pattern, mask) {
    var address = isNaN(__pacAddress(host)) ? dnsResolve(host) : String(host);
    if (address === null) return false;
    var a = __pacAddress(address), p = __pacAddress(pattern), m = __pacAddress(mask);
    if (isNaN(a) || isNaN(p) || isNaN(m)) return false;
    return ((a & m) >>> 0) === ((p & m) >>> 0);
}
function shExpMatch(text, pattern) {
    var expression = String(pattern).replace(/[.+^${}()|[\]\\\/]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + expression + '$').test(String(text));
}
function alert(message) {}
var __pacDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __pacMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __pacArguments(list) {
    var values = Array.prototype.slice.call(list);
    var gmt = values.length > 0 && String(values[values.length - 1]).toUpperCase() === 'GMT';
    if (gmt) values.pop();
    return { values: values, now: new Date(), gmt: gmt };
}
function __pacWithin(value, start, end) {
    return start <= end ? value >= start && value <= end : value >= start || value <= end;
}
function weekdayRange() {
    var a = __pacArguments(arguments);
    var today = a.gmt ? a.now.getUTCDay() : a.now.getDay();
    var first = __pacDays.indexOf(String(a.values[0]).toUpperCase());
    if (first < 0) return false;
    if (a.values.length < 2) return today === first;
    var last = __pacDays.indexOf(String(a.values[1]).toUpperCase());
    return last >= 0 && __pacWithin(today, first, last);
}
function timeRange() {
    var a = __pacArguments(arguments), v = a.values.map(Number);
    var h = a.gmt ? a.now.getUTCHours() : a.now.getHours();
    var m = a.gmt ? a.now.getUTCMinutes() : a.now.getMinutes();
    var s = a.gmt ? a.now.getUTCSeconds() : a.now.getSeconds();
    var now = h * 3600 + m * 60 + s;
    // Hours and minutes ranges end before the last hour or minute named.
    if (v.length === 1) return h === v[0];
    if (v.length === 2) return __pacWithin(now, v[0] * 3600, v[1] * 3600 - 1);
    if (v.length === 4) return __pacWithin(now, v[0] * 3600 + v[1] * 60, v[2] * 3600 + v[3] * 60 - 1);
    if (v.length === 6) return __pacWithin(now, v[0] * 3600 + v[1] * 60 + v[2], v[3] * 3600 + v[4] * 60 + v[5]);
    return false;
}
function dateRange() {
    var a = __pacArguments(arguments), v = a.values;
    function part(value, into) {
        var month = __pacMonths.indexOf(String(value).toUpperCase());
        if (month >= 0) { into.m = month; return true; }
        var n = Number(value);
        if (isNaN(n)) return false;
        if (n >= 1 && n <= 31) into.d = n; else if (n > 31) into.y = n; else return false;
        return true;
    }
    function key(point, fields) {
        return (fields.y ? point.y * 10000 : 0) + (fields.m ? point.m * 100 : 0) + (fields.d ? point.d : 0);
    }
    var today = a.gmt ? { d: a.now.getUTCDate(), m: a.now.getUTCMonth(), y: a.now.getUTCFullYear() }
                      : { d: a.now.getDate(), m: a.now.getMonth(), y: a.now.getFullYear() };
    if (v.length === 1) {
        var only = {};
        if (!part(v[0], only)) return false;
        return key(only, only) === key(today, only);
    }
    if (v.length !== 2 && v.length !== 4 && v.length !== 6) return false;
    var half = v.length / 2, start = {}, end = {};
    for (var i = 0; i < half; i++)
        if (!part(v[i], start) || !part(v[half + i], end)) return false;
    var fields = { d: 'd' in start, m: 'm' in start, y: 'y' in start };
    return __pacWithin(key(today, fields), key(start, fields), key(end, fields));
}
)PAC";

// Extends the sandbox with what the native functions need; evaluationOf gets it back from the
// duktape context.
struct Evaluation : ScriptSandbox {
    using ScriptSandbox::ScriptSandbox;
    // A view of the caller's script, valid only while proxiesForURL runs.
    std::string_view script;
    std::string url;
    std::string host;
    // Strings made for the script live here, not on a native function's
    // stack: duktape reports errors with longjmp.
    std::string scratch;
    // Holds dnsResolve's answer in the Evaluation, not on the native function's stack, for the
    // same reason as scratch.
    std::optional<std::string> resolved;
};

Evaluation& evaluationOf(duk_context* context)
{
    // Valid only for heaps made by an Evaluation, since the cast assumes the sandbox behind the
    // context is one.
    return static_cast<Evaluation&>(ScriptSandbox::of(context));
}

// A name look-up that gives up at the deadline: the resolver cannot be
// interrupted, so it runs on a thread of its own that may finish later.
std::optional<std::string> resolveIPv4(const std::string& host, ScriptSandbox::Clock::time_point deadline)
{
    in_addr literal {};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1)
        return host;
    // An empty name gives nullopt without starting a thread.
    if (host.empty())
        return std::nullopt;
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished { false };
        std::optional<std::string> address;
    };
    // Shared with the thread, so a lookup that finishes after the deadline still writes into live
    // state once this function has returned.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        addrinfo hints {};
        // IPv4 only, as the prelude's helpers compare dotted quads; SOCK_STREAM keeps getaddrinfo
        // from repeating each address once per socket type.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::optional<std::string> address;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
            char text[INET_ADDRSTRLEN] = {};
            // Only the first result is used.
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(found->ai_addr);
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
                address = text;
        }
        if (found)
            freeaddrinfo(found);
        // The address and the finished flag are set under the mutex before the waiter is woken, so
        // the predicate never sees a half-written answer.
        std::lock_guard lock(lookup->mutex);
        lookup->address = std::move(address);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // At the deadline the answer is nullopt, the same as a failed lookup, and the thread is left
    // to finish on its own.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; }))
        return std::nullopt;
    return lookup->address;
}

std::string primaryIPv4Address()
{
    // The answer when getifaddrs fails or no interface qualifies.
    std::string address = "127.0.0.1";
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return address;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // Skips entries with no address, non-IPv4, down or loopback ones; the first remaining in
        // list order wins.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)
            || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text)) {
            address = text;
            break;
        }
    }
    freeifaddrs(interfaces);
    return address;
}

duk_ret_t dnsResolve(duk_context* context)
{
    auto& evaluation = evaluationOf(context);
    // Argument 0 is turned into a string whatever its type; the sandbox's deadline bounds the
    // lookup, so a slow resolver counts against the script's time.
    evaluation.scratch = duk_safe_to_string(context, 0);
    evaluation.resolved = resolveIPv4(evaluation.scratch, evaluation.deadline);
    if (evaluation.resolved)
        duk_push_string(context, evaluation.resolved->c_str());
    else
        duk_push_null(context);
    return 1;
}

duk_ret_t myIpAddress(duk_context* context)
{
    auto& evaluation = evaluationOf(context);
    evaluation.scratch = primaryIPv4Address();
    duk_push_string(context, evaluation.scratch.c_str());
    return 1;
}

duk_ret_t defineAndCall(duk_context* context, void*)
{
    auto& evaluation = evaluationOf(context);
    duk_push_global_object(context);
    // Registered with fixed argument counts: one for dnsResolve, none for myIpAddress.
    duk_push_c_function(context, dnsResolve, 1);
    duk_put_prop_string(context, -2, "dnsResolve");
    duk_push_c_function(context, myIpAddress, 0);
    duk_put_prop_string(context, -2, "myIpAddress");
    // Pops the global object pushed above, leaving the stack as it was on entry.
    duk_pop(context);

    // The prelude runs first, so global functions the script declares with the same names replace
    // its helpers.
    duk_eval_string_noresult(context, kPrelude);
    duk_eval_lstring_noresult(context, evaluation.script.data(), evaluation.script.size());
    // duk_get_global_string pushes undefined when the name is missing; duk_type_error throws, and
    // duk_safe_call in the evaluation catches it.
    if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1))
        (void)duk_type_error(context, "the script defines no FindProxyForURL function");
    duk_push_lstring(context, evaluation.url.data(), evaluation.url.size());
    duk_push_lstring(context, evaluation.host.data(), evaluation.host.size());
    // Called with (url, host); the one result left on the stack is this function's return value.
    duk_call(context, 2);
    return 1;
}

// The URL as the script sees it: without a user name or password, which a
// script could otherwise carry off in a name look-up.
std::string urlForScript(const URL& url)
{
    // A URL without credentials goes to the script unchanged.
    if (!url.user() && !url.password())
        return url.absoluteString();
    std::string host = url.host().value_or("");
    // A host holding a colon is an IPv6 literal and gets its brackets back: host ::1 with port
    // 8080 gives "[::1]:8080". Any fragment is not carried over.
    std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (url.port())
        authority += ":" + std::to_string(*url.port());
    std::string text = url.scheme() + "://" + authority + url.escapedPath();
    if (url.query())
        text += "?" + *url.query();
    return text;
}

std::string trimmed(std::string_view text)
{
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    // Empty or whitespace-only text gives an empty string; " DIRECT\r\n" gives "DIRECT".
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start, end - start + 1));
}

std::string uppercased(std::string text)
{
    // The unsigned char parameter keeps bytes above 0x7f from reaching toupper as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

}

std::optional<std::vector<ProxyEntry>> ProxyAutoConfig::proxiesForURL(std::string_view script, const URL& url,
    std::string* failure)
{
    // Uses the default Limits.
    return proxiesForURL(script, url, failure, Limits {});
}

std::optional<std::vector<ProxyEntry>> ProxyAutoConfig::proxiesForURL(std::string_view script, const URL& url,
    std::string* failure, const Limits& limits)
{
    // Records the reason only when the caller asked for one, then gives nullopt.
    auto fail = [&](std::string why) -> std::optional<std::vector<ProxyEntry>> {
        if (failure)
            *failure = std::move(why);
        return std::nullopt;
    };
    // Computed before the evaluation, which captures these by reference.
    std::string evaluatedURL = urlForScript(url);
    std::string evaluatedHost = url.host().value_or("");
    // Child: 'V' and the answer, or 'E' and why there is none.
    auto evaluate = [&](const ScriptSandbox::SendToParent& send) {
        // The sandbox takes the limits and sets timedOut or refusedMemory when it stops the script
        // for them.
        Evaluation evaluation(limits.seconds, limits.bytes);
        evaluation.script = script;
        evaluation.url = evaluatedURL;
        evaluation.host = evaluatedHost;
        duk_context* context = evaluation.createHeap();
        if (!context) {
            send("Eno memory for the script engine");
            return;
        }
        // One result comes back either way: the answer on success, the error value on failure.
        if (duk_safe_call(context, defineAndCall, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
            // The sandbox's own flags tell a timeout or memory refusal apart from an error the
            // script threw.
            if (evaluation.timedOut)
                send("E" + format("the script ran past its %g seconds", limits.seconds));
            else if (evaluation.refusedMemory)
                send("Ethe script ran out of memory");
            else
                send(std::string("Ethe script failed: ") + duk_safe_to_string(context, -1));
        } else if (duk_is_string(context, -1)) {
            duk_size_t length = 0;
            const char* text = duk_get_lstring(context, -1, &length);
            // Copied with its length, so a zero byte inside the answer does not cut it short.
            send("V" + std::string(text, length));
        } else {
            send("Ethe script answered something other than text");
        }
    };
    std::optional<std::string> answer;
    std::string why;
    // Each message is read by its first byte: 'V' sets the answer (a later one replaces an
    // earlier), 'E' the reason; other tags are ignored.
    auto ending = ScriptSandbox::runIsolated(limits.seconds, evaluate, [&](std::string_view message) {
        if (message.starts_with('V'))
            answer.emplace(message.substr(1));
        else if (message.starts_with('E'))
            why = message.substr(1);
    });
    // A killed evaluation is reported as a timeout, whatever it had sent before.
    if (ending == ScriptSandbox::IsolatedEnding::Killed)
        return fail(format("the script ran past its %g seconds", limits.seconds));
    // Neither tag arrived, so the evaluation ended without reporting.
    if (!answer && why.empty())
        why = "the script engine could not be run";
    if (!answer)
        return fail(why);
    // The answer may still parse to an empty list when no entry is usable.
    return parseResult(*answer);
}

std::vector<ProxyEntry> ProxyAutoConfig::parseResult(std::string_view text)
{
    std::vector<ProxyEntry> entries;
    // Entries are separated by semicolons; empty ones, unknown kinds and bad ports are skipped
    // rather than failing the whole answer. "PROXY a:8080; DIRECT" gives an HTTP entry for a at
    // 8080, then a direct one.
    while (!text.empty()) {
        auto semicolon = text.find(';');
        std::string entry = trimmed(text.substr(0, semicolon));
        text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
        if (entry.empty())
            continue;
        auto space = entry.find_first_of(" \t");
        std::string kind = uppercased(entry.substr(0, space));
        std::string where = space == std::string::npos ? std::string() : trimmed(entry.substr(space));
        if (kind == "DIRECT" && where.empty()) {
            // A default ProxyEntry stands for DIRECT; "DIRECT" followed by anything matches no
            // kind below and is dropped.
            entries.push_back(ProxyEntry {});
            continue;
        }
        std::string type;
        int defaultPort = 0;
        // PROXY and HTTP mean the same; each type brings its own default port.
        if (kind == "PROXY" || kind == "HTTP") {
            type = ProxyEntry::kTypeHTTP;
            defaultPort = 80;
        } else if (kind == "HTTPS") {
            type = ProxyEntry::kTypeHTTPS;
            defaultPort = 443;
        } else if (kind == "SOCKS" || kind == "SOCKS4" || kind == "SOCKS5") {
            type = ProxyEntry::kTypeSOCKS;
            defaultPort = 1080;
        } else {
            continue;
        }
        std::string host = where;
        int port = defaultPort;
        // The last colon splits host from port unless a ']' follows it: "[::1]" keeps port 80,
        // "[::1]:3128" splits at the colon after the bracket.
        if (auto colon = where.rfind(':'); colon != std::string::npos && where.find(']', colon) == std::string::npos) {
            host = where.substr(0, colon);
            std::string digits = where.substr(colon + 1);
            // The port must be one to five digits and in 1 to 65535: "host:" or "host:99999" drops
            // the entry.
            if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
                continue;
            port = std::stoi(digits);
            if (port <= 0 || port > 65535)
                continue;
        }
        // Brackets around an IPv6 literal are removed before the host is checked.
        if (host.size() > 1 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // A control character would reach the connection's proxy setting as it is.
        if (host.empty() || host.find_first_of(" \t[]/@") != std::string::npos
            || std::any_of(host.begin(), host.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }))
            continue;
        // Only the type, host and port are filled in; the last field stays empty.
        entries.push_back(ProxyEntry { type, host, port, std::nullopt });
    }
    return entries;
}

}
