/*
 * Runs one URL load as a chain of CurlTransfers and makes every delegate call on the home run
 * loop. start posts begin, which asks the delegate for the first request. send adds cookies and
 * credentials and starts a transfer, whose inbox wakes the home loop so drain can feed each event
 * to receive. handleResponse then follows redirects or raises authentication challenges, and the
 * challenge answer methods resume or finish the load. Work that arrives while the connection is
 * scheduled on another loop waits in m_heldWork and is replayed in order once it is back on the
 * home loop. end is the single teardown, and m_keepAlive holds the object alive from start until
 * then.
 */
#include "platform/net/CurlURLConnection.hpp"

#include "platform/net/AsciiText.hpp"
#include "platform/net/ConnectionCookieStore.hpp"
#include "platform/net/HTTPRedirect.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"

#include <algorithm>

namespace plat {

namespace {

// Uses the URL's own port if it has one; otherwise an https scheme (any case) gives 443 and every
// other scheme gives 80.
int portOf(const URL& url)
{
    return url.port().value_or(equalsIgnoringAsciiCase(url.scheme(), "https") ? 443 : 80);
}

// The space is keyed by host (empty when absent), effective port and lowercased scheme, together
// with the challenge's realm and authentication method.
URLProtectionSpace spaceFor(const URL& url, const HTTPAuthorization& scheme, bool isProxy)
{
    return URLProtectionSpace(url.host().value_or(""), portOf(url), asciiLowercase(url.scheme()), scheme.realm(),
        scheme.authenticationMethod(), isProxy);
}

bool isInSpace(const URL& url, const URLProtectionSpace& space)
{
    return equalsIgnoringAsciiCase(url.host().value_or(""), space.host()) && portOf(url) == space.port()
        && equalsIgnoringAsciiCase(url.scheme(), space.protocol());
}

}

CurlURLConnection::CurlURLConnection(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate)
    : URLConnection(request, std::move(delegate))
{
}

// If end never ran, this balances countLoadStarted and stops the transfer and timer; the delegate
// is not told.
CurlURLConnection::~CurlURLConnection()
{
    if (m_state == State::Running)
        countLoadEnded();
    if (m_transfer)
        m_transfer->abort();
    stopTimer();
}

// Only the first call acts. With no run loop scheduled, it schedules on the current loop in the
// default mode, and that loop becomes the home loop for every later event. m_keepAlive keeps the
// connection alive until end, even if the caller drops its reference.
void CurlURLConnection::start()
{
    if (m_state != State::Idle)
        return;
    if (!schedule().runLoop())
        schedule().add(RunLoop::current(), kDefaultRunLoopMode);
    m_homeLoop = schedule().runLoop();
    m_state = State::Running;
    countLoadStarted();
    m_keepAlive = shared_from_this();
    // Like every other event, the first send is told on the run loop, after
    // the caller has its connection in hand.
    m_homeLoop->post([weakSelf = weak_from_this()] {
        // If the connection is gone before the posted turn runs, nothing happens; runWhenScheduled
        // holds begin if the connection was moved off the home loop meanwhile.
        if (auto self = std::static_pointer_cast<CurlURLConnection>(weakSelf.lock()))
            self->runWhenScheduled([self] { self->begin(); });
    });
}

void CurlURLConnection::cancel()
{
    if (m_state == State::Done)
        return;
    // end releases m_keepAlive, which may be the last reference, so a local copy keeps the object
    // alive through it. Cancelling sends no delegate callback.
    auto keep = shared_from_this();
    end();
}

void CurlURLConnection::scheduleInRunLoop(RunLoop& loop, const std::string& mode)
{
    URLConnection::scheduleInRunLoop(loop, mode);
    // Held work is replayed only once the connection is scheduled back on its home loop, and only
    // in a posted turn, never inside this call.
    if (m_heldWork.empty() || !m_homeLoop || schedule().runLoop() != m_homeLoop)
        return;
    m_homeLoop->post([weakSelf = weak_from_this()] {
        auto self = std::static_pointer_cast<CurlURLConnection>(weakSelf.lock());
        if (!self)
            return;
        // The queue is moved out first so that work held again lands in a fresh queue, and the
        // clear gives a known empty state after the move. Each item passes through
        // runWhenScheduled again, so if the schedule changes during replay, the rest queue up in
        // order.
        auto held = std::move(self->m_heldWork);
        self->m_heldWork.clear();
        for (auto& work : held)
            self->runWhenScheduled(std::move(work));
    });
}

void CurlURLConnection::runWhenScheduled(std::function<void()> work)
{
    // Work is dropped unless the load is running. It queues behind any held work so events keep
    // their order, and otherwise runs at once.
    if (m_state != State::Running)
        return;
    if (schedule().runLoop() != m_homeLoop || !m_heldWork.empty()) {
        m_heldWork.push_back(std::move(work));
        return;
    }
    work();
}

void CurlURLConnection::begin()
{
    auto keep = shared_from_this();
    auto delegate = this->delegate();
    if (!delegate) {
        cancel();
        return;
    }
    // The first willSendRequest carries no redirect response. The delegate may end the load during
    // the call, hence the state check; a null result cancels without a callback.
    auto request = delegate->willSendRequest(*this, currentRequest(), nullptr);
    if (m_state != State::Running)
        return;
    if (!request) {
        cancel();
        return;
    }
    send(std::move(*request));
}

void CurlURLConnection::send(URLRequest request)
{
    // A request must be current before the unsendable check and the URL uses below.
    setCurrentRequest(std::move(request));
    const URLRequest& current = currentRequest();
    if (auto error = unsendableRequestError(current)) {
        failWith(*error);
        return;
    }
    // Compares against the stream from the previous send, so a redirect or credential retry that
    // reuses the same body stream fails instead of sending it empty.
    if (current.httpBodyStream() && current.httpBodyStream() == m_sentBodyStream) {
        // A stream that was read once cannot be sent again.
        failWith(URLError::make(URLError::kRequestBodyStreamExhausted, current.url()));
        return;
    }
    // What goes out is the current request itself unless cookies or
    // credentials are added to it.
    std::optional<URLRequest> amended;
    if (auto cookies = ConnectionCookieStore::cookiesToAdd(current)) {
        amended = current;
        amended->setValue(*cookies, "Cookie");
    }
    if (sendsCredentials(*current.url())) {
        if (!amended)
            amended = current;
        addCredentials(*amended);
    }
    const URLRequest& wire = amended ? *amended : current;
    if (wire.httpBodyStream())
        m_sentBodyStream = wire.httpBodyStream();
    // Body-progress deltas start from zero for each transfer.
    m_lastBytesSent = 0;

    std::weak_ptr<URLConnection> weakSelf = weak_from_this();
    RunLoop* home = m_homeLoop;
    // The slot is filled only after the transfer starts, because the inbox callback is built
    // first. The callback compares it with m_transfer, so wake-ups from an earlier, aborted
    // transfer are ignored.
    auto transfer = std::make_shared<std::weak_ptr<CurlTransfer>>();
    // One wake-up for whatever arrived since the last one was handled. The
    // run loop takes it all in one turn, so little may wait: a long body
    // goes by in many short turns rather than a few long ones.
    auto inbox = std::make_shared<CurlTransfer::Inbox>(
        [weakSelf, home, transfer] {
            // Hops to the home loop; a destroyed connection or a replaced transfer makes the
            // wake-up a no-op.
            home->post([weakSelf, transfer] {
                auto self = std::static_pointer_cast<CurlURLConnection>(weakSelf.lock());
                auto sender = transfer->lock();
                if (self && sender && sender == self->m_transfer) {
                    // Holds the inbox because a delegate call inside drain may end the load and
                    // reset m_inbox.
                    auto inbox = self->m_inbox; // kept: the events may end the load
                    self->drain(inbox, sender.get());
                }
            });
        },
        CurlTransfer::Inbox::kRunLoopBackPressureLimit);
    CurlTransfer::Options options;
    options.maximumBodyLength = maximumBodyLength();
    // A non-positive request time-out becomes 0 here.
    options.slowBodyWindow = wire.timeoutInterval() > 0 ? wire.timeoutInterval() : 0;
    options.replyDurationLimit = loadDurationLimit(wire, maximumLoadDuration());
    options.consumerLoop = home;
    // Folds in the replaced inbox's backlog so largestBacklog covers every transfer of the load.
    if (m_inbox)
        m_largestBacklog = std::max(m_largestBacklog, m_inbox->largestBacklog());
    m_inbox = inbox;
    m_transfer = CurlTransfer::start(wire, inbox, options);
    *transfer = m_transfer;
    resetTimer();
}

void CurlURLConnection::drain(const std::shared_ptr<CurlTransfer::Inbox>& inbox, CurlTransfer* transfer)
{
    // Events are not taken while the connection is off the home loop. They stay in the inbox,
    // whose limit then stops the transfer, and a retry of drain is queued.
    if (m_state != State::Running || transfer != m_transfer.get())
        return;
    if (schedule().runLoop() != m_homeLoop || !m_heldWork.empty()) {
        // Left waiting in the inbox, which stops the transfer when it fills.
        std::weak_ptr<CurlTransfer> weakTransfer = m_transfer;
        m_heldWork.push_back([this, inbox, weakTransfer] {
            if (auto sender = weakTransfer.lock())
                drain(inbox, sender.get());
        });
        return;
    }
    auto keep = shared_from_this();
    m_largestBacklog = std::max(m_largestBacklog, inbox->largestBacklog());
    for (auto& event : inbox->take()) {
        // Rechecked for every event, because a delegate call may end the load or start a new
        // transfer on a redirect; the old transfer's remaining events are then dropped.
        if (m_state != State::Running || transfer != m_transfer.get())
            return;
        receive(transfer, std::move(event));
        // Handed over by reference: the delegate kept what it wanted.
        if (event.kind == CurlTransfer::Event::Kind::Data && event.data.capacity())
            inbox->recycle(std::move(event.data));
    }
}

bool CurlURLConnection::sendsCredentials(const URL& url)
{
    // The server answer goes only to URLs in its space, while a proxy answer goes on every send.
    // The flags record what was sent so raiseChallenge can tell a repeated failure.
    m_sentServerAnswer = m_serverAnswer && isInSpace(url, m_serverAnswer->space);
    m_sentProxyAnswer = m_proxyAnswer.has_value();
    return m_sentServerAnswer || m_sentProxyAnswer;
}

void CurlURLConnection::addCredentials(URLRequest& wire)
{
    const URL& url = *wire.url();
    // Both headers share one client nonce.
    std::string nonce = HTTPAuthorization::makeClientNonce();
    if (m_sentServerAnswer)
        wire.setValue(m_serverAnswer->scheme.authorizationValue(m_serverAnswer->credential, wire.httpMethod(),
                          url.requestTarget(), nonce),
            "Authorization");
    if (m_sentProxyAnswer)
        wire.setValue(m_proxyAnswer->scheme.authorizationValue(m_proxyAnswer->credential, wire.httpMethod(),
                          url.requestTarget(), nonce),
            "Proxy-Authorization");
}

void CurlURLConnection::receive(CurlTransfer* transfer, CurlTransfer::Event&& event)
{
    if (m_state != State::Running || transfer != m_transfer.get())
        return;
    auto keep = shared_from_this();
    // While the connection is away or older work waits, the event moves into a held closure. That
    // closure runs only if its transfer still exists.
    if (schedule().runLoop() != m_homeLoop || !m_heldWork.empty()) {
        std::weak_ptr<CurlTransfer> weakTransfer = m_transfer;
        m_heldWork.push_back([this, weakTransfer, event = std::move(event)]() mutable {
            if (auto sender = weakTransfer.lock())
                receive(sender.get(), std::move(event));
        });
        return;
    }
    auto delegate = this->delegate();
    if (!delegate) {
        // Nobody is listening any more.
        cancel();
        return;
    }

    switch (event.kind) {
    case CurlTransfer::Event::Kind::Response:
        resetTimer();
        handleResponse(event.response, *delegate);
        break;
    case CurlTransfer::Event::Kind::Data:
        // While a challenge is pending, body bytes are buffered for a possible refusal and the
        // timer stays stopped.
        if (m_pending) {
            // Kept for a refused challenge; no time-out while a person may be answering it.
            m_pending->heldData.insert(m_pending->heldData.end(), event.data.begin(), event.data.end());
            break;
        }
        resetTimer();
        delegate->didReceiveOwnedData(*this, std::move(event.data));
        break;
    case CurlTransfer::Event::Kind::BodySent: {
        if (!m_pending)
            resetTimer();
        // Totals of 1000 and then 2500 give deltas of 1000 and 1500.
        std::int64_t bytes = event.totalBytesSent - m_lastBytesSent;
        m_lastBytesSent = event.totalBytesSent;
        delegate->didSendBodyData(*this, bytes, event.totalBytesSent, event.totalBytesExpected);
        break;
    }
    case CurlTransfer::Event::Kind::Finished:
        // A finish that arrives during a challenge is recorded, and releaseHeldReply reports it
        // later.
        if (m_pending) {
            m_pending->transferEnded = true;
            m_pending->transferError = event.error;
        } else if (event.error) {
            failWith(*event.error);
        } else {
            succeed();
        }
        break;
    }
}

void CurlURLConnection::handleResponse(const std::shared_ptr<HTTPURLResponse>& response, URLConnectionDelegate& delegate)
{
    // Cookies are kept from every response, redirects included.
    ConnectionCookieStore::keepCookies(currentRequest(), *response);
    if (auto proposed = proposedRedirectRequest(currentRequest(), *response)) {
        // The count covers the whole load, so the redirect after kMaximumRedirects fails the load.
        if (++m_redirects > kMaximumRedirects) {
            failWith(URLError::make(URLError::kHTTPTooManyRedirects, currentRequest().url()));
            return;
        }
        auto next = delegate.willSendRequest(*this, *proposed, response);
        if (m_state != State::Running)
            return;
        if (next) {
            // The current transfer is aborted, and send replaces m_transfer, so its queued events
            // are dropped.
            m_transfer->abort();
            send(std::move(*next));
            return;
        }
        // Refused: the redirect reply itself is the answer.
    }
    int status = response->statusCode();
    // 401 is a server challenge and 407 a proxy one. A reply with no usable scheme reaches the
    // delegate as an ordinary response.
    if ((status == 401 || status == 407) && raiseChallenge(response, delegate))
        return;
    delegate.didReceiveResponse(*this, response);
}

bool CurlURLConnection::raiseChallenge(const std::shared_ptr<HTTPURLResponse>& response, URLConnectionDelegate& delegate)
{
    bool isProxy = response->statusCode() == 407;
    auto scheme = HTTPAuthorization::fromChallenges(
        response->allHeaderFields().values(isProxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
    if (!scheme)
        return false;
    URLProtectionSpace space = spaceFor(*currentRequest().url(), *scheme, isProxy);
    auto& answer = isProxy ? m_proxyAnswer : m_serverAnswer;
    bool answerWasSent = isProxy ? m_sentProxyAnswer : m_sentServerAnswer;
    int failures = 0;
    std::optional<URLCredential> proposed;
    // The failure count carries on only when the same space was answered and that answer went out
    // on the failing request. For example, a second 401 after sending an answer with 0 failures
    // gives 1 and proposes the same credential.
    if (answer && answerWasSent && answer->space == space) {
        failures = answer->failures + 1;
        proposed = answer->credential;
    }
    auto challenge = std::make_shared<AuthenticationChallenge>(space, proposed, failures, response,
        std::shared_ptr<AuthenticationChallengeSender>(shared_from_this()));
    m_pending.emplace(PendingChallenge { challenge, *scheme, isProxy, response, {}, false, std::nullopt });
    // A person may be typing a password: the reply waits without a time-out.
    stopTimer();
    bool willAnswer = delegate.didReceiveAuthenticationChallenge(*this, challenge);
    // The delegate may have answered synchronously, so the refusal path runs only if this
    // challenge is still the pending one.
    if (!willAnswer && m_state == State::Running && m_pending && m_pending->challenge == challenge)
        continueWithoutCredential(*challenge);
    return true;
}

void CurlURLConnection::useCredential(const URLCredential& credential, const AuthenticationChallenge& challenge)
{
    // Any challenge other than the pending one is ignored, as in the two methods below.
    if (m_state != State::Running || !m_pending || m_pending->challenge.get() != &challenge)
        return;
    auto keep = shared_from_this();
    PendingChallenge pending = std::move(*m_pending);
    m_pending.reset();
    // The failure count stored comes from the challenge; the current request is then sent again,
    // and sendsCredentials adds the answer.
    Answer answer { challenge.protectionSpace(), credential, pending.scheme, challenge.previousFailureCount() };
    (pending.isProxy ? m_proxyAnswer : m_serverAnswer) = std::move(answer);
    if (m_transfer)
        m_transfer->abort();
    send(currentRequest());
}

void CurlURLConnection::continueWithoutCredential(const AuthenticationChallenge& challenge)
{
    if (m_state != State::Running || !m_pending || m_pending->challenge.get() != &challenge)
        return;
    auto keep = shared_from_this();
    // The held 401 or 407 reply is delivered as an ordinary response.
    releaseHeldReply();
}

void CurlURLConnection::cancelAuthenticationChallenge(const AuthenticationChallenge& challenge)
{
    if (m_state != State::Running || !m_pending || m_pending->challenge.get() != &challenge)
        return;
    auto keep = shared_from_this();
    m_pending.reset();
    // The pending challenge is cleared before failing, so any later answer to it is ignored.
    failWith(URLError::make(URLError::kUserCancelledAuthentication, currentRequest().url()));
}

void CurlURLConnection::releaseHeldReply()
{
    // Requires m_pending to be set. The response, the held data and then any recorded finish go
    // out in order, and each step checks state because the delegate may end the load.
    PendingChallenge pending = std::move(*m_pending);
    m_pending.reset();
    auto delegate = this->delegate();
    if (!delegate) {
        cancel();
        return;
    }
    resetTimer();
    delegate->didReceiveResponse(*this, pending.response);
    if (m_state == State::Running && !pending.heldData.empty())
        delegate->didReceiveOwnedData(*this, std::move(pending.heldData));
    if (m_state != State::Running || !pending.transferEnded)
        return;
    if (pending.transferError)
        failWith(*pending.transferError);
    else
        succeed();
}

void CurlURLConnection::succeed()
{
    auto keep = shared_from_this();
    // end runs before the delegate hears, so further events and a repeated finish are dropped.
    end();
    if (auto delegate = this->delegate())
        delegate->didFinishLoading(*this);
}

void CurlURLConnection::failWith(Error error)
{
    auto keep = shared_from_this();
    end();
    if (auto delegate = this->delegate())
        delegate->didFailWithError(*this, error);
}

void CurlURLConnection::end()
{
    // countLoadEnded runs only on the first end, since State leaves Running here.
    if (m_state == State::Running)
        countLoadEnded();
    m_state = State::Done;
    stopTimer();
    if (m_transfer)
        m_transfer->abort();
    // Folds the last inbox's backlog in before the inbox is released.
    if (m_inbox)
        m_largestBacklog = std::max(m_largestBacklog, m_inbox->largestBacklog());
    m_transfer.reset();
    m_inbox.reset();
    m_pending.reset();
    m_heldWork.clear();
    m_keepAlive.reset();
}

void CurlURLConnection::resetTimer()
{
    // The time-out restarts from now on each call. A non-positive interval or no home loop means
    // no timer, and a valid timer is reused by moving its fire time.
    double timeout = currentRequest().timeoutInterval();
    if (timeout <= 0 || !m_homeLoop) {
        stopTimer();
        return;
    }
    if (m_timer && m_timer->isValid()) {
        m_timer->setFireTime(Clock::now() + timeout);
        return;
    }
    m_timer = Timer::create(timeout, false, [weakSelf = weak_from_this()](Timer&) {
        auto self = std::static_pointer_cast<CurlURLConnection>(weakSelf.lock());
        if (!self)
            return;
        // The time-out goes through runWhenScheduled, so it is held while the connection is off
        // its home loop.
        self->runWhenScheduled([self] { self->failWith(URLError::make(URLError::kTimedOut, self->currentRequest().url())); });
    });
    m_homeLoop->addTimer(m_timer);
}

void CurlURLConnection::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

}
