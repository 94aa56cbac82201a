#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/RunLoopSchedule.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plat {

enum class StreamStatus {
    NotOpen,
    Opening,
    Open,
    Reading,
    Writing,
    AtEnd,
    Closed,
    Error
};

enum class StreamEvent : unsigned {
    None = 0,
    OpenCompleted = 1,
    HasBytesAvailable = 2,
    HasSpaceAvailable = 4,
    ErrorOccurred = 8,
    EndEncountered = 16,
};

class Stream;

class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void handleEvent(Stream& stream, StreamEvent event) { }
};

// The base of the platform's streams: status, error, delegate, properties and
// scheduling. A stream scheduled on a run loop tells its delegate about
// events on that loop; an unscheduled stream tells nobody. Status, error and
// scheduling are thread-safe, since a request body is read on the network
// thread.
class Stream : public std::enable_shared_from_this<Stream> {
public:
    virtual ~Stream() = default;

    virtual void open() = 0;
    virtual void close();

    virtual std::shared_ptr<StreamDelegate> delegate() const;
    virtual void setDelegate(std::weak_ptr<StreamDelegate> delegate);

    // No properties are known here: null, and setting one is refused.
    virtual Value property(const std::string& key) const { return {}; }
    virtual bool setProperty(Value value, const std::string& key) { return false; }

    virtual void scheduleInRunLoop(RunLoop& loop, const std::string& mode);
    virtual void removeFromRunLoop(RunLoop& loop, const std::string& mode);

    virtual StreamStatus status() const;
    virtual std::optional<Error> error() const;

protected:
    void setStatus(StreamStatus status);
    // Sets the error and the Error status, and signals ErrorOccurred.
    void fail(Error error);
    // Delivers `event` to the delegate on the scheduled run loop, later.
    void signal(StreamEvent event);
    // What a newly scheduled stream owes its delegate; none by default.
    virtual StreamEvent pendingEventOnSchedule() const { return StreamEvent::None; }

private:
    mutable std::mutex m_mutex;
    StreamStatus m_status { StreamStatus::NotOpen };
    std::optional<Error> m_error;
    std::weak_ptr<StreamDelegate> m_delegate;
    RunLoopSchedule m_schedule;
};

}
