/*
 * Builds stream events from the service's dictionaries and requests a forum's public or private
 * stream through FdModelRequests, logging any failure without telling the delegate. The poller is
 * a process-wide singleton guarded by a recursive mutex: instance() creates it on first use, and
 * the constructor records it in a global pointer. The poller's repeating timer only stamps the
 * time of the last poll. The public stream callback matches events to the current topic's ideas by
 * id, replaces each match in place and posts kTopicSuggestionsUpdated, and a new idea marks the
 * topic for reload.
 */
#include "src/feedback/FdStreamPoller.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdSuggestion.hpp"

#include <map>
#include <mutex>

namespace {

// Recursive: instance() holds it while the constructor takes it again.
std::recursive_mutex g_pollerMutex;
// Set by the constructor, and cleared by the destructor only while it still points at the poller
// being destroyed.
FdStreamPoller* g_poller = nullptr;

std::string streamPath(const FdForum& forum, std::string_view which)
{
    // For example, forum 12 and "public" give "/forums/12/stream/public.json".
    return "/forums/" + std::to_string(forum.forumId()) + "/stream/" + std::string(which) + ".json";
}

}

FdStreamEvent::FdStreamEvent(const plat::Value& dictionary)
    : FdBaseModel(dictionary)
    , m_type(textOrNil(dictionary, "type"))
{
    // m_object stays unset when objectIn finds no object under "object".
    if (const plat::Value* object = objectIn(dictionary, "object"))
        m_object = object->asDictionary();
}

const FdModelClass& FdStreamEvent::modelClass()
{
    static const FdModelClass modelClass {
        "FdStreamEvent",
        [](const plat::Value& dictionary) { return std::make_shared<FdStreamEvent>(dictionary); },
        [] { return siteURL(); },
        nullptr,
        nullptr,
        [](const plat::Error& error, const FdInvocation&) {
            // The error's user info is passed through redactedForLog before it is written to the
            // log.
            plat::logWarningf("Error polling: %s %s %s", error.domain.c_str(), std::to_string(error.code).c_str(),
                redactedForLog(plat::describe(plat::Value(error.userInfo))).c_str());
        },
    };
    return modelClass;
}

std::shared_ptr<RsRequestOperation> FdStreamEvent::publicForForum(const FdForum& forum, std::shared_ptr<Delegate> delegate,
    const std::optional<std::string>& since)
{
    plat::Dictionary params;
    // Without a since value the request carries no parameters.
    if (since)
        params.set("since", plat::Value(*since));
    // The reply lambda holds the delegate pointer it was given. When the poller's asDelegate
    // pointer is passed, that pointer does not own the poller.
    return FdModelRequests::getPath(modelClass(), apiPath(streamPath(forum, "public")), params,
        FdInvocation { delegate, [delegate](const FdReply& reply) { delegate->didRetrievePublicStream(reply.modelsAs<FdStreamEvent>()); } });
}

std::shared_ptr<RsRequestOperation> FdStreamEvent::privateForForum(const FdForum& forum, std::shared_ptr<Delegate> delegate,
    const std::optional<std::string>&)
{
    return FdModelRequests::getPath(modelClass(), apiPath(streamPath(forum, "private")), {},
        FdInvocation { delegate, [delegate](const FdReply& reply) { delegate->didRetrievePrivateStream(reply.modelsAs<FdStreamEvent>()); } });
}

std::string FdStreamEvent::description() const
{
    return "[StreamEvent] type: " + m_type.value_or("(null)") + ", object: "
        + (m_object ? plat::describe(plat::Value(*m_object)) : std::string("(null)"));
}

FdStreamPoller& FdStreamPoller::instance()
{
    std::lock_guard lock(g_pollerMutex);
    if (!g_poller) {
        // Recorded by the constructor; lives for the rest of the process.
        new FdStreamPoller;
    }
    return *g_poller;
}

FdStreamPoller::FdStreamPoller()
{
    std::lock_guard lock(g_pollerMutex);
    // A poller built directly while one already exists throws here, so g_poller keeps the first.
    if (g_poller)
        throw plat::Exception("NSInternalInconsistencyException", "Attempted to allocate a second instance of a singleton.");
    g_poller = this;
}

FdStreamPoller::~FdStreamPoller()
{
    // The timer, whose callback captures this, is invalidated before the global pointer is
    // cleared.
    stopTimer();
    std::lock_guard lock(g_pollerMutex);
    if (g_poller == this)
        g_poller = nullptr;
}

void FdStreamPoller::startTimer()
{
    // A second start does nothing, so at most one timer is scheduled.
    if (timerIsRunning())
        return;
    plat::log("Instantiating timer to start in 60 seconds");
    m_repeatingTimer = plat::Timer::scheduled(
        kPollInterval, true, [this](plat::Timer& timer) { pollServer(timer); },
        plat::Value(userInfo()));
}

void FdStreamPoller::stopTimer()
{
    if (m_repeatingTimer)
        m_repeatingTimer->invalidate();
    m_repeatingTimer.reset();
}

plat::Dictionary FdStreamPoller::userInfo() const
{
    return plat::Dictionary { { "StartDate", plat::Value(plat::Date::now()) } };
}

void FdStreamPoller::pollServer(plat::Timer&)
{
    plat::log("Polling the Ideawell server");
    // Each tick only records the time; no stream request is made from here.
    m_lastPollTime = plat::Date::now();
}

void FdStreamPoller::didRetrievePublicStream(const FdStreamEvents& events)
{
    plat::log("Got public stream");
    const auto& clientConfig = FdSession::currentSession().clientConfig();
    // The topic is null without a client configuration, a forum or a current topic. Events are
    // still walked in that case, but nothing can be replaced.
    std::shared_ptr<FdTopic> topic = clientConfig && clientConfig->forum() ? clientConfig->forum()->currentTopic() : nullptr;
    // The topic's ideas by the text of their id, to their position.
    std::map<std::string, std::size_t> positions;
    if (topic && topic->suggestions()) {
        const auto& suggestions = *topic->suggestions();
        for (std::size_t index = 0; index < suggestions.size(); ++index)
            positions[std::to_string(suggestions[index]->suggestionId())] = index;
    }
    for (const auto& event : events) {
        if (event->type() == "suggestion") {
            plat::log("New suggestion");
            if (topic)
                topic->setSuggestionsNeedReload(true);
            // A new-idea event is not matched against the stored ideas; it only marks the topic
            // for reload.
            continue;
        }
        plat::Value eventObject = event->object() ? plat::Value(*event->object()) : plat::Value();
        // Every other event type, unknown ones included, is read as carrying an idea under its
        // object's "suggestion" entry.
        auto suggestion = std::make_shared<FdSuggestion>(eventObject["suggestion"]);
        std::string id = std::to_string(suggestion->suggestionId());
        plat::logf("Looking for suggestionId: %s", id.c_str());
        auto found = positions.find(id);
        plat::logf("Existing index: %s", found == positions.end() ? "(null)" : std::to_string(found->second).c_str());
        if (found != positions.end()) {
            (*topic->suggestions())[found->second] = suggestion;
            plat::NotificationCenter::defaultCenter().post(kTopicSuggestionsUpdated, this);
        }
        // The type has no effect beyond these log lines.
        if (event->type() == "vote")
            plat::log("New vote");
        else if (event->type() == "comment")
            plat::log("New comment");
        else if (event->type() == "suggestion_status")
            plat::log("New status");
    }
}

void FdStreamPoller::didRetrievePrivateStream(const FdStreamEvents&)
{
    plat::log("Got private stream");
}
