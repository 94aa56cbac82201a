/*
 * Implements the shared parts of URLConnection: a process-wide count of running loads, creation of
 * the libcurl-backed connection, a check that a request can be sent, and a blocking load.
 * sendSynchronousRequest runs one CurlTransfer per hop and takes its events from an inbox that
 * rings a doorbell. It follows redirects itself until a final reply or a failure. Each hop sends
 * the shared store's cookies and keeps the cookies of its reply. On the main thread the caller
 * turns the transfer's driver while it waits instead of sleeping.
 */
#include "platform/net/URLConnection.hpp"

#include "platform/net/AsciiText.hpp"
#include "platform/net/ConnectionCookieStore.hpp"
#include "platform/net/CurlTransfer.hpp"
#include "platform/net/CurlURLConnection.hpp"
#include "platform/net/HTTPRedirect.hpp"
#include "platform/net/URLError.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace plat {

namespace {

// Shared by every thread. Subclasses raise and lower it through countLoadStarted and
// countLoadEnded, which must pair for the count to return to zero.
std::atomic<std::size_t> runningLoads { 0 };

}

std::size_t URLConnection::runningCount()
{
    return runningLoads.load();
}

void URLConnection::countLoadStarted()
{
    ++runningLoads;
}

void URLConnection::countLoadEnded()
{
    --runningLoads;
}

URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : m_originalRequest(request)
    , m_currentRequest(std::move(request))
    , m_delegate(std::move(delegate))
{
}

std::shared_ptr<URLConnection> URLConnection::create(const URLRequest& request,
    std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately)
{
    if (!request.url())
        return nullptr;
    auto connection = std::make_shared<CurlURLConnection>(request, std::move(delegate));
    if (startImmediately)
        connection->start();
    return connection;
}

URLConnection::Factory URLConnection::defaultFactory()
{
    return [](const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately) {
        return create(request, std::move(delegate), startImmediately);
    };
}

void URLConnection::scheduleInRunLoop(RunLoop& loop, const std::string& mode)
{
    m_schedule.add(loop, mode);
}

void URLConnection::unscheduleFromRunLoop(RunLoop& loop, const std::string& mode)
{
    m_schedule.remove(loop, mode);
}

std::optional<Error> URLConnection::unsendableRequestError(const URLRequest& request)
{
    // The host is checked before the scheme, so a hostless URL of any scheme reports kBadURL, not
    // kUnsupportedURL. The scheme check ignores ASCII case, so "HTTPS" passes.
    if (!request.url() || !request.url()->host() || request.url()->host()->empty())
        return URLError::make(URLError::kBadURL, request.url());
    const std::string& scheme = request.url()->scheme();
    if (!equalsIgnoringAsciiCase(scheme, "http") && !equalsIgnoringAsciiCase(scheme, "https"))
        return URLError::make(URLError::kUnsupportedURL, request.url());
    return std::nullopt;
}

namespace {

// Adds a piece of the body. The first piece becomes the body when no room
// was made; growth never goes past the ceiling, so a body near it is not
// held in room twice its size.
void appendBody(Data& body, Data&& piece, std::int64_t ceiling)
{
    if (body.capacity() == 0) {
        body = std::move(piece);
        return;
    }
    std::size_t needed = body.size() + piece.size();
    if (needed > body.capacity()) {
        // Example: size 100, capacity 128, piece 50. Needed is 150, doubling offers 256, and a
        // ceiling of 200 trims it to 200. A negative ceiling keeps 256.
        std::size_t room = std::max(needed, 2 * body.capacity());
        if (ceiling >= 0)
            room = std::max(needed, std::min(room, std::size_t(ceiling)));
        body.reserve(room);
    }
    body.insert(body.end(), piece.begin(), piece.end());
}

}

double URLConnection::loadDurationLimit(const URLRequest& request, std::optional<double> maximumLoadDuration)
{
    if (maximumLoadDuration)
        return std::max(0.0, *maximumLoadDuration);
    // Otherwise a 60 s time-out gives 30 × 60 = 1800 s. A time-out of zero or less gives 0,
    // meaning no ceiling.
    return request.timeoutInterval() > 0 ? kLoadDurationPerTimeout * request.timeoutInterval() : 0;
}

std::optional<Data> URLConnection::sendSynchronousRequest(const URLRequest& original,
    std::shared_ptr<URLResponse>* responseOut, Error* errorOut, std::int64_t maximumBodyLength,
    std::optional<double> maximumLoadDuration)
{
    // The ringing flag records a ring that came before anyone waited, so it is not lost.
    struct Doorbell {
        std::mutex mutex;
        std::condition_variable rung;
        bool ringing { false };
    };
    std::shared_ptr<HTTPURLResponse> response;
    // Every failure reports the latest reply, if any, alongside the error, so a time-out after the
    // head still hands back the response.
    auto fail = [&](Error error) -> std::optional<Data> {
        if (responseOut)
            *responseOut = response;
        if (errorOut)
            *errorOut = std::move(error);
        return std::nullopt;
    };
    if (auto error = unsendableRequestError(original))
        return fail(*error);

    URLRequest request = original;
    double timeout = request.timeoutInterval();
    auto idleLimit = std::chrono::duration<double>(timeout > 0 ? timeout : 1e9);
    // Each pass sends one hop, and redirects counts the hops already followed. So
    // kMaximumRedirects redirects are followed, and the next proposal fails.
    for (int redirects = 0;; ++redirects) {
        auto doorbell = std::make_shared<Doorbell>();
        // The callback holds its own reference, so the doorbell stays valid for as long as the
        // inbox can ring it.
        auto inbox = std::make_shared<CurlTransfer::Inbox>([doorbell] {
            std::lock_guard lock(doorbell->mutex);
            doorbell->ringing = true;
            doorbell->rung.notify_all();
        });
        // Cookies go on a copy, so request stays free of them. A redirect built from request then
        // gets cookies for its own URL on the next hop.
        URLRequest wire = request;
        ConnectionCookieStore::addCookies(wire);
        CurlTransfer::Options options;
        options.maximumBodyLength = maximumBodyLength;
        options.slowBodyWindow = timeout > 0 ? timeout : 0;
        options.replyDurationLimit = loadDurationLimit(request, maximumLoadDuration);
        // On the main thread the transfer shares the main run loop's driver
        // (and its connections), which this thread turns while it waits.
        const bool drivesHere = RunLoop::isMainThread();
        if (drivesHere)
            options.consumerLoop = &RunLoop::main();
        auto transfer = CurlTransfer::start(wire, inbox, options);
        Data body;
        // Each hop starts with no reply, so a failure before the new head reports none rather than
        // the previous hop's redirect reply.
        response.reset();
        bool redirected = false;
        std::deque<CurlTransfer::Event> events;
        while (!redirected) {
            if (events.empty()) {
                if (drivesHere) {
                    // The deadline restarts each time the queue runs dry, so the time-out measures
                    // quiet time since the last batch, not total time.
                    auto deadline = std::chrono::steady_clock::now() + idleLimit;
                    for (;;) {
                        {
                            std::lock_guard lock(doorbell->mutex);
                            if (doorbell->ringing)
                                break;
                        }
                        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
                        if (left <= 0)
                            break;
                        CurlTransfer::driveMainThread(std::min(left, 0.05));
                    }
                }
                std::unique_lock lock(doorbell->mutex);
                // On the main thread this wait has zero length and only reads the flag the loop
                // above left. Elsewhere it sleeps up to the idle limit. Either way, no ring means
                // a time-out, and the transfer is aborted.
                if (!doorbell->rung.wait_for(lock, drivesHere ? idleLimit.zero() : idleLimit, [&] { return doorbell->ringing; })) {
                    lock.unlock();
                    transfer->abort();
                    return fail(URLError::make(URLError::kTimedOut, request.url()));
                }
                // The flag is cleared under the lock before taking, so a ring that comes during
                // take() stays set and wakes the next wait.
                doorbell->ringing = false;
                lock.unlock();
                auto taken = inbox->take();
                events.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
                continue;
            }
            CurlTransfer::Event event = std::move(events.front());
            events.pop_front();

            switch (event.kind) {
            case CurlTransfer::Event::Kind::Response:
                // Every reply's cookies are stored before deciding whether to follow it, redirect
                // replies included.
                ConnectionCookieStore::keepCookies(request, *event.response);
                if (auto proposed = proposedRedirectRequest(request, *event.response)) {
                    transfer->abort();
                    if (redirects >= kMaximumRedirects)
                        return fail(URLError::make(URLError::kHTTPTooManyRedirects, request.url()));
                    // A stream that was read once cannot be sent again.
                    if (proposed->httpBodyStream() && proposed->httpBodyStream() == request.httpBodyStream())
                        return fail(URLError::make(URLError::kRequestBodyStreamExhausted, request.url()));
                    request = *proposed;
                    redirected = true;
                    break;
                }
                response = event.response;
                body = Data {};
                // The told length, within the ceiling, is room enough: the
                // body then grows without a copy.
                if (std::int64_t told = response->expectedContentLength(); told > 0)
                    body.reserve(std::size_t(maximumBodyLength >= 0 ? std::min(told, maximumBodyLength) : told));
                break;
            case CurlTransfer::Event::Kind::Data:
                appendBody(body, std::move(event.data), maximumBodyLength);
                break;
            case CurlTransfer::Event::Kind::BodySent:
                break;
            case CurlTransfer::Event::Kind::Finished:
                // An error fails the whole call even when a response arrived. Without one, the
                // gathered body is returned, possibly empty.
                if (event.error)
                    return fail(*event.error);
                if (responseOut)
                    *responseOut = response;
                return body;
            }
        }
    }
}

}
