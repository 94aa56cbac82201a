#pragma once

// A forum's activity stream, and the poller that keeps the idea list's time
// of last poll and folds public stream events into the current topic's ideas.

#include "platform/core/Date.hpp"
#include "platform/core/RunLoop.hpp"
#include "src/feedback/FdBaseModel.hpp"
#include "src/feedback/FdForum.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FdStreamEvent;
using FdStreamEvents = std::vector<std::shared_ptr<FdStreamEvent>>;

class FdStreamEvent : public FdBaseModel {
public:
    explicit FdStreamEvent(const plat::Value& dictionary);
    static const FdModelClass& modelClass();

    class Delegate : public FdRequestTarget {
    public:
        virtual void didRetrievePublicStream(const FdStreamEvents&) { }
        virtual void didRetrievePrivateStream(const FdStreamEvents&) { }
        // Stream failures are only logged; no delegate hears of them.
        void didReceiveError(const plat::Error&) override { }
    };

    // `since`, when given, goes as the "since" parameter.
    static std::shared_ptr<RsRequestOperation> publicForForum(const FdForum& forum, std::shared_ptr<Delegate> delegate,
        const std::optional<std::string>& since);
    // The private stream takes no "since".
    static std::shared_ptr<RsRequestOperation> privateForForum(const FdForum& forum, std::shared_ptr<Delegate> delegate,
        const std::optional<std::string>& since);

    std::string description() const;

    // "suggestion", "vote", "comment", "suggestion_status" or others.
    const std::optional<std::string>& type() const { return m_type; }
    const std::optional<plat::Dictionary>& object() const { return m_object; }

private:
    std::optional<std::string> m_type;
    std::optional<plat::Dictionary> m_object;
};

// One per process. Its repeating timer only stamps the time of the poll:
// stream requests are sent by whoever wants them, with the poller as delegate.
class FdStreamPoller : public FdStreamEvent::Delegate {
public:
    static constexpr double kPollInterval = 60;
    static constexpr const char* kTopicSuggestionsUpdated = "TopicSuggestionsUpdated";

    static FdStreamPoller& instance();
    // Throws plat::Exception when the process already has a poller.
    FdStreamPoller();
    ~FdStreamPoller() override;
    FdStreamPoller(const FdStreamPoller&) = delete;
    FdStreamPoller& operator=(const FdStreamPoller&) = delete;

    bool timerIsRunning() const { return m_repeatingTimer != nullptr; }
    // First tick a minute from now, then every minute; nothing when running.
    void startTimer();
    void stopTimer();
    // {"StartDate": now}
    plat::Dictionary userInfo() const;
    void pollServer(plat::Timer& timer);

    // Replaces the current topic's ideas that events name; a new idea marks
    // the topic for reloading.
    void didRetrievePublicStream(const FdStreamEvents& events) override;
    void didRetrievePrivateStream(const FdStreamEvents& events) override;

    const std::shared_ptr<plat::Timer>& repeatingTimer() const { return m_repeatingTimer; }
    const std::optional<plat::Date>& lastPollTime() const { return m_lastPollTime; }
    void setLastPollTime(std::optional<plat::Date> time) { m_lastPollTime = std::move(time); }

    // The poller as a request delegate, not owned.
    std::shared_ptr<FdStreamEvent::Delegate> asDelegate() { return std::shared_ptr<FdStreamEvent::Delegate>(std::shared_ptr<void>(), this); }

private:
    std::shared_ptr<plat::Timer> m_repeatingTimer;
    std::optional<plat::Date> m_lastPollTime;
};
