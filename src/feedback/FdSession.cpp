/*
 * Holds the process's single session, made on first use with a start time and a random interaction
 * id, and it records "o" for the opening. trackInteraction adds each usage code to a set of codes
 * that have happened, to an ordered sequence and, optionally, to a list of detail dictionaries.
 * Once the sequence holds anything, every call also sends a report of all that has been gathered
 * so far to the configured site's track.gif. flushInteractions sends a final report, clears the
 * gathered state and draws a new id.
 */
#include "src/feedback/FdSession.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/net/URLConnection.hpp"
#include "src/feedback/json/FdJson.hpp"

#include <algorithm>
#include <random>

namespace {

std::uint32_t randomInteractionId()
{
    // Seeded once from random_device, and the same generator serves every later draw of an
    // interaction id.
    static std::mt19937 generator { std::random_device {}() };
    return std::uniform_int_distribution<std::uint32_t>()(generator);
}

// These codes are still recorded in the happenings set, but they never enter the ordered sequence.
bool isNeverInSequence(std::string_view code) { return code == "ali" || code == "lf"; }

// Searches and their results: a repeat of either of the last two codes adds nothing.
bool isKeptOnceInARow(std::string_view code)
{
    return code == "sf" || code == "si" || code == "rfz" || code == "rfp" || code == "riz" || code == "rip";
}

// The platform drops a connection nobody listens to, so a report has a
// listener that keeps itself until the reply is over and ignores it.
class IgnoredReply : public plat::URLConnectionDelegate {
public:
    // The listener holds a shared pointer to itself, so it outlives this call. That hold is
    // dropped when the reply finishes or fails, or at once if no connection could be created.
    static void send(const plat::URL& url)
    {
        auto listener = std::make_shared<IgnoredReply>();
        listener->m_self = listener;
        if (!plat::URLConnection::create(plat::URLRequest(url), listener, true))
            listener->m_self.reset();
    }
    void didFinishLoading(plat::URLConnection&) override { m_self.reset(); }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { m_self.reset(); }

private:
    std::shared_ptr<IgnoredReply> m_self;
};

}

FdSession& FdSession::currentSession()
{
    // Made once even when first asked from two threads (static init is serialised).
    static FdSession session;
    // Runs once, after the session is fully built. No configuration can be set before this first
    // call, so the report that "o" triggers returns early and "o" goes out with the next report.
    static const bool opened = [] {
        session.trackInteraction("o");
        return true;
    }();
    (void)opened;
    return session;
}

FdSession::FdSession()
    : m_startTime(plat::Date::now())
    , m_interactionId(randomInteractionId())
{
}

void FdSession::setUser(std::shared_ptr<FdBaseModel> user)
{
    // Only a change away from an existing user fetches again, and signing out counts as one. A
    // first sign-in does not fetch, and nothing is fetched while no client configuration is held.
    bool hadUser = m_user != nullptr;
    m_user = std::move(user);
    if (hadUser && m_clientConfig)
        FdClientConfig::getWithDelegate(std::shared_ptr<FdClientConfig::Delegate>(std::shared_ptr<void>(), this));
}

std::shared_ptr<YOAuthConsumer> FdSession::yOAuthConsumer()
{
    // Built on the first call and reused afterwards, and a later setConfig does not rebuild it.
    // Without a configuration at that point it is built from empty key and secret.
    if (!m_consumer)
        m_consumer = m_config ? YOAuthConsumer::consumerWithKey(m_config->key(), m_config->secret())
                              : YOAuthConsumer::consumerWithKey("", "");
    return m_consumer;
}

void FdSession::trackInteraction(const std::string& code, const std::optional<plat::Dictionary>& details)
{
    // "o" stays out of the happenings set, yet it still enters the sequence below.
    if (code != "o")
        m_interactions.set(code, plat::Value(true));
    std::size_t count = m_interactionSequence.size();
    const std::string* last = count >= 1 ? &m_interactionSequence[count - 1] : nullptr;
    const std::string* beforeLast = count >= 2 ? &m_interactionSequence[count - 2] : nullptr;
    bool append = !isNeverInSequence(code);
    // With fewer than two codes in the sequence the search code is always appended. Example: [sf]
    // plus sf gives [sf, sf]. With [sf, rfz], a new sf matches the code before the last one and is
    // dropped.
    if (isKeptOnceInARow(code))
        append = beforeLast ? (code != *last && code != *beforeLast) : true;
    if (append)
        m_interactionSequence.push_back(code);
    if (details) {
        // The details are copied with "kind" set to the code, which overwrites any "kind" the
        // caller passed.
        plat::Dictionary stored = *details;
        stored.set("kind", plat::Value(code));
        m_interactionDetails.push_back(plat::Value(std::move(stored)));
    }
    // Tracking never empties the sequence, so after the first appended code every call sends a
    // report, including calls whose code was not appended.
    if (!m_interactionSequence.empty())
        sendInteractions(false);
}

plat::Dictionary FdSession::interactionReport(bool final) const
{
    plat::Array sequence;
    for (const std::string& code : m_interactionSequence)
        sequence.push_back(plat::Value(code));
    // The subdomain id is sent as 0 when there is no client configuration or subdomain.
    std::int64_t subdomainId = m_clientConfig && m_clientConfig->subdomain() ? m_clientConfig->subdomain()->subdomainId() : 0;
    // The interaction id is sent as its signed 32-bit value, so an id of 4294967295 goes out as
    // -1.
    return plat::Dictionary {
        { "subdomain_id", plat::Value(subdomainId) },
        { "z", plat::Value(plat::TimeZone::systemTimeZone()->name()) },
        { "channel", plat::Value("iphone") },
        { "client_id", plat::Value(m_clientConfig ? m_clientConfig->clientId() : 0) },
        { "happenings", plat::Value(m_interactions) },
        { "sequence", plat::Value(std::move(sequence)) },
        { "kind", plat::Value("w2i") },
        { "details", plat::Value(m_interactionDetails) },
        { "interaction_id", plat::Value(std::int64_t(std::int32_t(m_interactionId))) },
        { "is_final", plat::Value(final) },
    };
}

void FdSession::sendInteractions(bool final)
{
    // Without a site there is nowhere to send to; the events wait for the
    // next report.
    if (!m_config || m_config->site().empty())
        return;
    auto json = JSONRepresentation(plat::Value(interactionReport(final)));
    if (!json)
        return;
    // The whole query string is the base64 of the JSON, percent-encoded, with no parameter name.
    std::string payload = plat::percentEncodeUnreserved(plat::base64Encode(*json));
    auto url = plat::URL::create("http://" + m_config->site() + "/track.gif?" + payload);
    if (!url)
        return;
    // Best effort: the reply is ignored and nothing retried.
    IgnoredReply::send(*url);
}

void FdSession::flushInteractions()
{
    // The state is cleared and a new id drawn even when no report was sent. Happenings or details
    // with an empty sequence, for example only "ali" tracked, are then dropped unsent.
    if (!m_interactionSequence.empty())
        sendInteractions(true);
    m_interactionSequence.clear();
    m_interactions.clear();
    m_interactionDetails.clear();
    m_interactionId = randomInteractionId();
}
