/*
 * Puts a password login in front of the base service's fetch, insert, update, delete and batch
 * calls. When the service has a username but no token, each such call is stored as a closure in a
 * list attached to one pending login fetcher, so calls made at the same time share a single login.
 * When that login ends, each waiter either gets the token and replays its call, or is finished
 * with the login error. Each change of credentials stamps a new credential date, and a 401 or 403
 * reply renews the token once, only if the ticket's date still matches. requestForURL turns the
 * ticket's or the service's token into the Authorization header, and authenticate runs the same
 * login for a caller that only wants the token.
 */
#include "src/google/data/GdServiceGoogle.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/google/data/GdEntryBase.hpp"
#include "src/google/data/GdUtilities.hpp"
#include "src/google/fetcher/GdAuthenticationFetcher.hpp"

#include <atomic>

namespace {

// Property keys under which a login fetcher carries its list of waiting calls, its owning ticket
// and, for the stand-alone login, the caller's callback; both finish handlers read them back and
// then clear every property.
constexpr const char* kInvocationsProperty = "_invocations";
constexpr const char* kTicketProperty = "_ticket";
constexpr const char* kStandaloneCallbackProperty = "_sel";
constexpr const char* kAuthenticationComment = "API authentication";
// Where a relative challenge address points when the accounts host is unknown.
constexpr const char* kDefaultSignInHost = "www.google.com";

}

std::shared_ptr<GdServiceTicket> GdServiceTicket::ticketForService(const std::shared_ptr<GdServiceBase>& service)
{
    return std::shared_ptr<GdServiceTicket>(new GdServiceTicket(service));
}

// keepAlive holds the ticket because stopAuthenticationForTicket erases the waiting entry that may
// own the last shared reference to it, which would otherwise destroy the ticket while this method
// still runs.
void GdServiceTicket::cancelTicket()
{
    auto keepAlive = shared_from_this();
    if (auto google = std::dynamic_pointer_cast<GdServiceGoogle>(service()))
        google->stopAuthenticationForTicket(*this);
    GdServiceTicketBase::cancelTicket();
}

// The ticket copies the token and credential date current at creation, so a request uses the token
// known when it was made and can later tell whether the credentials changed under it.
std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::makeTicket()
{
    auto ticket = GdServiceTicket::ticketForService(shared_from_this());
    ticket->setAuthToken(m_authToken);
    ticket->setCredentialDate(m_credentialDate);
    return ticket;
}

std::optional<std::string> GdServiceGoogle::serviceID() const
{
    // An explicitly set ID wins over defaultServiceID; when neither exists the warning is logged
    // but nullopt is still returned, and authenticationFetcher then sends an empty string.
    auto value = m_serviceID ? m_serviceID : defaultServiceID();
    if (!value)
        plat::logWarning("GdServiceGoogle should have a serviceID");
    return value;
}

namespace {

// Each change of credentials gets a new stamp; a rejected token is renewed
// only when the credentials did not change while its operation ran.
double nextCredentialDate()
{
    // Hands out 1, 2, 3 and so on in call order, shared by every service object in the process, so
    // two credential changes never get the same stamp.
    static std::atomic<double> last { 0 };
    return last = last + 1;
}

}

void GdServiceGoogle::setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password)
{
    // Only a real change clears the login and AuthSub tokens, the response cache and the pending
    // login; repeating the same credentials keeps the current token.
    if (username != this->username() || password != this->password()) {
        m_authToken.reset();
        m_authSubToken.reset();
        clearResponseDataCache();
        // A login already under way still serves the operations waiting for
        // it; it just no longer speaks for the service.
        m_pendingAuthFetcher.reset();
        // Tickets made before this point now carry an older date, so objectFetcherFinished reports
        // their 401 or 403 instead of logging in again for them.
        m_credentialDate = nextCredentialDate();
        // A non-empty username drops any authorizer so that the password login is used from now
        // on; an empty username leaves the authorizer in place.
        if (username && !username->empty() && authorizer())
            GdServiceBase::setAuthorizer(nullptr);
    }
    GdServiceBase::setUserCredentials(username, password);
}

void GdServiceGoogle::setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer)
{
    // A non-null authorizer drops the stored login token so requestForURL stops adding it from the
    // service; passing null keeps the token.
    if (authorizer)
        m_authToken.reset();
    GdServiceBase::setAuthorizer(std::move(authorizer));
}

void GdServiceGoogle::setCaptchaToken(std::optional<std::string> token, std::optional<std::string> answer)
{
    // Both values stay stored until set again; authenticationFetcher sends them only when both are
    // non-empty.
    m_captchaToken = std::move(token);
    m_captchaAnswer = std::move(answer);
}

plat::Error GdServiceGoogle::cannotCreateAuthFetcherError()
{
    plat::Dictionary info;
    info.set("error", "empty username/password");
    return plat::Error(kGdServiceErrorDomain, -1, info);
}

// Sends the challenge answer only when both token and answer are present, and falls back to the
// default application identifier when no user agent is set. A null fetcher is returned as it is,
// and callers turn it into cannotCreateAuthFetcherError. Run loop modes, fetch history and retry
// settings are copied from the service so the login behaves like its other fetches.
std::shared_ptr<FtHTTPFetcher> GdServiceGoogle::authenticationFetcher()
{
    plat::Dictionary parameters;
    if (m_captchaToken && !m_captchaToken->empty() && m_captchaAnswer && !m_captchaAnswer->empty()) {
        parameters.set("logintoken", *m_captchaToken);
        parameters.set("logincaptcha", *m_captchaAnswer);
    }
    plat::Dictionary headers;
    for (const auto& [field, value] : customAuthenticationRequestHeaders())
        headers.set(field, value);
    auto source = userAgent();
    if (!source || source->empty())
        source = defaultApplicationIdentifier();
    auto fetcher = GdAuthenticationFetcher::authTokenFetcherWithUsername(username(), password(), serviceID().value_or(""), *source,
        m_signInDomain, m_accountType, parameters, headers);
    if (!fetcher)
        return nullptr;
    fetcher->setRunLoopModes(runLoopModes());
    fetcher->setFetchHistory(fetcherService()->fetchHistory());
    fetcher->setRetryEnabled(isServiceRetryEnabled());
    fetcher->setMaxRetryInterval(serviceMaxRetryInterval());
    fetcher->setComment(std::string(kAuthenticationComment));
    return fetcher;
}

std::shared_ptr<GdServiceGoogle::WaitingCalls> GdServiceGoogle::waitingCallsOfFetcher(const FtHTTPFetcher& fetcher)
{
    // The any_cast to a pointer yields null when the property is absent or holds another type, so
    // the stand-alone login fetcher, which carries no list, returns nullptr here.
    // stopAuthenticationForTicket relies on that to tell the two kinds apart.
    auto value = fetcher.propertyForKey(kInvocationsProperty);
    if (auto* calls = std::any_cast<std::shared_ptr<WaitingCalls>>(&value))
        return *calls;
    return nullptr;
}

bool GdServiceGoogle::deferUntilAuthentication(const std::shared_ptr<GdServiceTicket>& ticket, GdServiceTicket::StoredCall call)
{
    // A pending login is joined only while it still carries its list; once its finish handler has
    // cleared the properties, a new login is started instead.
    if (m_pendingAuthFetcher) {
        if (auto waiting = waitingCallsOfFetcher(*m_pendingAuthFetcher)) {
            waiting->push_back({ ticket, std::move(call) });
            ticket->setAuthFetcher(m_pendingAuthFetcher);
            ticket->setCurrentFetcher(m_pendingAuthFetcher);
            return true;
        }
    }
    auto fetcher = authenticationFetcher();
    if (!fetcher) {
        // The ticket is finished with the error here, and false tells
        // fetchAuthenticatedObjectWithURL to return nullptr.
        finishTicketWithError(*ticket, cannotCreateAuthFetcherError());
        return false;
    }
    auto waiting = std::make_shared<WaitingCalls>();
    waiting->push_back({ ticket, std::move(call) });
    fetcher->setProperty(waiting, kInvocationsProperty);
    fetcher->setProperty(std::static_pointer_cast<GdServiceTicketBase>(ticket), kTicketProperty);
    // The callbacks capture the service weakly, so a running login does not keep the service
    // alive. If the service is gone, a retry just follows the fetcher's suggestion and the finish
    // is ignored.
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    fetcher->setRetrySelector([weakSelf](FtHTTPFetcher& retrying, bool suggestion, const plat::Error& error) {
        auto self = std::static_pointer_cast<GdServiceGoogle>(weakSelf.lock());
        return self ? self->authFetcherWillRetry(retrying, suggestion, error) : suggestion;
    });
    ticket->setAuthFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    // The fetcher becomes pending before it begins, so a login that finishes during
    // beginFetchWithDelegate is still recognised as current and its token is stored.
    m_pendingAuthFetcher = fetcher;
    const bool began = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            if (auto self = std::static_pointer_cast<GdServiceGoogle>(weakSelf.lock()))
                self->authFetcherFinished(finished, data, error);
        });
    // A failed start still counts as success when the ticket's callback already ran, since the
    // caller has then been told the outcome.
    return began || ticket->hasCalledCallback();
}

// The first waiter whose ticket has a retry selector decides for the whole shared login; with
// none, the fetcher's own suggestion stands. keepAlive holds that ticket while its selector runs,
// even if the selector cancels it.
bool GdServiceGoogle::authFetcherWillRetry(FtHTTPFetcher& fetcher, bool suggestion, const plat::Error& error)
{
    auto waiting = waitingCallsOfFetcher(fetcher);
    if (!waiting)
        return suggestion;
    for (const auto& waiter : *waiting) {
        if (waiter.ticket->retrySelector()) {
            auto keepAlive = waiter.ticket;
            return waiter.ticket->retrySelector()(*keepAlive, suggestion, error);
        }
    }
    return suggestion;
}

// A status-domain error is rewritten into a service-domain error that carries the reply's fields,
// while other errors pass unchanged, and no token is returned in either case. Otherwise the token
// is the reply's Auth field. For example, a body parsed to {Auth: x} yields x with no error, and a
// reply without Auth, or with an empty one, yields the same error as a 403 status.
std::optional<std::string> GdServiceGoogle::tokenFromLoginReply(const std::optional<plat::Data>& data, std::optional<plat::Error>& error) const
{
    if (error) {
        if (error->domain == FtHTTPFetcher::kStatusDomain)
            error = errorForAuthFetcherStatus(int(error->code), data);
        return std::nullopt;
    }
    std::optional<std::string> token;
    auto reply = GdUtilities::dictionaryWithResponseData(data);
    if (reply && reply->contains("Auth"))
        token = reply->at("Auth");
    if (!token || token->empty())
        error = errorForAuthFetcherStatus(403, data);
    return token;
}

void GdServiceGoogle::authFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    // keepFetcher holds the fetcher because clearing its properties and resetting the pending
    // pointer can drop its last owners mid-call.
    auto keepFetcher = fetcher.shared_from_this();
    auto waiting = waitingCallsOfFetcher(fetcher);
    // Clearing the properties first removes the shared list from the fetcher, so a call started
    // during the replay below begins a fresh login rather than joining a finished one.
    fetcher.setProperties({});
    std::optional<plat::Error> failure = error;
    const std::optional<std::string> token = tokenFromLoginReply(data, failure);
    if (m_pendingAuthFetcher.get() == &fetcher) {
        // Only the login still pending may set the service token, so a login overtaken by a
        // credential change cannot overwrite the newer state. A transport error stores nullopt.
        m_authToken = error ? std::nullopt : token;
        m_pendingAuthFetcher.reset();
    }
    if (!waiting)
        return;
    // Each waiter's fetcher links are cleared before its outcome. A failure finishes the ticket
    // with the shared error; success gives it the token and replays its stored call, which runs
    // fetchObjectWithURL with that ticket as owner.
    for (auto& waiter : *waiting) {
        waiter.ticket->setAuthFetcher(nullptr);
        waiter.ticket->setCurrentFetcher(nullptr);
        if (!waiter.ticket->service())
            continue; // cancelled meanwhile
        if (failure) {
            finishTicketWithError(*waiter.ticket, *failure);
            continue;
        }
        waiter.ticket->setAuthToken(token);
        waiter.call();
    }
}

// Removes only this ticket from a shared login and stops the fetch only when no other call still
// waits, so one cancel never fails the others. Dropping the pending pointer makes the next request
// start a new login.
void GdServiceGoogle::stopAuthenticationForTicket(GdServiceTicket& ticket)
{
    auto login = ticket.authFetcher();
    if (!login)
        return;
    if (auto waiting = waitingCallsOfFetcher(*login)) {
        std::erase_if(*waiting, [&](const WaitingCall& waiter) { return waiter.ticket.get() == &ticket; });
        if (waiting->empty()) {
            login->stopFetching();
            login->setProperties({});
            if (m_pendingAuthFetcher == login)
                m_pendingAuthFetcher.reset();
        }
    } else {
        // The stand-alone login, which only its own ticket waits for.
        login->stopFetching();
        login->setProperties({});
    }
    if (ticket.currentFetcher() == login)
        ticket.setCurrentFetcher(nullptr);
    ticket.setAuthFetcher(nullptr);
}

// Runs a login outside any fetch and returns its ticket, or nullptr. A fetcher that cannot be
// built reports the error to the callback synchronously before returning nullptr.
std::shared_ptr<GdServiceTicket> GdServiceGoogle::authenticate(GdServiceAuthenticatedCallback didAuthenticate)
{
    auto fetcher = authenticationFetcher();
    if (!fetcher) {
        if (didAuthenticate)
            didAuthenticate(nullptr, cannotCreateAuthFetcherError());
        return nullptr;
    }
    auto ticket = std::static_pointer_cast<GdServiceTicket>(makeTicket());
    ticket->setAuthFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    fetcher->setProperty(std::static_pointer_cast<GdServiceTicketBase>(ticket), kTicketProperty);
    fetcher->setProperty(std::move(didAuthenticate), kStandaloneCallbackProperty);
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    const bool began = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            if (auto self = std::static_pointer_cast<GdServiceGoogle>(weakSelf.lock()))
                self->standaloneAuthFetcherFinished(finished, data, error);
        });
    // hasCalledCallback is set when the login finished inside beginFetchWithDelegate; the caller
    // already has its answer, so nullptr is returned and the links are cleared.
    if (!began || ticket->hasCalledCallback()) {
        fetcher->setProperties({});
        ticket->setAuthFetcher(nullptr);
        ticket->setCurrentFetcher(nullptr);
        return nullptr;
    }
    return ticket;
}

// Ticket and callback are read before the properties are cleared. A cancelled ticket, whose
// service is gone, gets no callback. Only a reply without a transport error updates the service
// and ticket token, so a reply lacking Auth stores nullopt but still reports the failure to the
// callback.
void GdServiceGoogle::standaloneAuthFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data,
    const std::optional<plat::Error>& error)
{
    auto keepFetcher = fetcher.shared_from_this();
    auto ticket = std::dynamic_pointer_cast<GdServiceTicket>(GdServiceTicketForFetcher(fetcher));
    auto callbackValue = fetcher.propertyForKey(kStandaloneCallbackProperty);
    GdServiceAuthenticatedCallback didAuthenticate;
    if (auto* callback = std::any_cast<GdServiceAuthenticatedCallback>(&callbackValue))
        didAuthenticate = *callback;
    fetcher.setProperties({});
    if (!ticket || !ticket->service())
        return;
    std::optional<plat::Error> failure = error;
    const std::optional<std::string> token = tokenFromLoginReply(data, failure);
    if (!error) {
        m_authToken = token;
        ticket->setAuthToken(token);
    }
    ticket->setAuthFetcher(nullptr);
    ticket->setCurrentFetcher(nullptr);
    ticket->setFetchError(failure);
    ticket->setHasCalledCallback(true);
    if (didAuthenticate)
        didAuthenticate(ticket, failure);
}

// Every field of the login reply is copied into the error info, and the status becomes the error
// code.
plat::Error GdServiceGoogle::errorForAuthFetcherStatus(int status, const std::optional<plat::Data>& data) const
{
    plat::Dictionary info;
    auto reply = GdUtilities::dictionaryWithResponseData(data).value_or(std::map<std::string, std::string> {});
    for (const auto& [key, value] : reply)
        info.set(key, value);
    if (auto captcha = reply.find("CaptchaUrl"); captcha != reply.end()) {
        // An absolute address is kept as it is, so the challenge can always
        // be read from the one key.
        std::string fullURL = captcha->second;
        if (!fullURL.starts_with("http:") && !fullURL.starts_with("https:")) {
            std::string domain = m_signInDomain && !m_signInDomain->empty()
                ? *m_signInDomain
                : plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kGoogleAccounts).value_or(kDefaultSignInHost);
            fullURL = "https://" + domain + "/accounts/" + fullURL;
        }
        info.set("CaptchaFullUrl", fullURL);
    }
    // A lowercase error field already copied from the reply wins; otherwise the reply's Error
    // field is copied under error, and Info becomes the localized failure reason.
    if (!info.contains("error") && reply.contains("Error"))
        info.set("error", reply.at("Error"));
    if (reply.contains("Info"))
        info.set(plat::Error::kLocalizedFailureReasonKey, reply.at("Info"));
    return plat::Error(kGdServiceErrorDomain, status, info);
}

namespace GdServiceGoogleAdditions {

namespace {

// Returns nullopt when the key is absent; otherwise whatever stringValue yields for the stored
// value.
std::optional<std::string> stringForKey(const plat::Dictionary& userInfo, std::string_view key)
{
    const plat::Value* value = userInfo.find(key);
    return value ? value->stringValue() : std::nullopt;
}

}

std::optional<std::string> authenticationError(const plat::Dictionary& userInfo) { return stringForKey(userInfo, "Error"); }

std::optional<std::string> authenticationInfo(const plat::Dictionary& userInfo) { return stringForKey(userInfo, "Info"); }

std::optional<std::string> captchaToken(const plat::Dictionary& userInfo) { return stringForKey(userInfo, "CaptchaToken"); }

std::optional<plat::URL> captchaURL(const plat::Dictionary& userInfo)
{
    // Reads the full address composed in errorForAuthFetcherStatus, not the raw relative one, and
    // treats an empty one as absent.
    auto text = stringForKey(userInfo, "CaptchaFullUrl");
    if (!text || text->empty())
        return std::nullopt;
    return plat::URL::create(*text);
}

}

void GdServiceGoogle::objectFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    // A 401 or 403 status leads to a renewal only when the ticket still holds its retry call.
    auto ticket = std::dynamic_pointer_cast<GdServiceTicket>(GdServiceTicketForFetcher(fetcher));
    if (error && error->domain == FtHTTPFetcher::kStatusDomain && (error->code == 401 || error->code == 403) && ticket && ticket->m_retryCall) {
        // The call is taken out and the member reset explicitly, because a moved-from
        // std::function has no guaranteed state. A second rejection therefore goes straight to
        // completeObjectFetcher. If the credentials changed since the ticket was made, the error
        // is reported as it is.
        auto call = std::move(ticket->m_retryCall);
        ticket->m_retryCall = nullptr;
        ticket->setAuthToken(std::nullopt);
        if (ticket->credentialDate() == m_credentialDate) {
            // One renewal: the repeated call has no retry call of its own.
            m_authToken.reset();
            // The failed fetcher's properties are cleared so it no longer maps to this ticket,
            // which now waits on the new login.
            fetcher.setProperties({});
            deferUntilAuthentication(ticket, std::move(call));
            return;
        }
    }
    completeObjectFetcher(fetcher, data, error);
}

plat::URLRequest GdServiceGoogle::requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const
{
    plat::URLRequest request = GdServiceBase::requestForURL(url, ETag, httpMethod, ticket);
    // With the override on, any method other than POST is sent as POST with the real method in a
    // header; for example, PUT becomes POST plus X-HTTP-Method-Override: PUT.
    if (m_shouldUseMethodOverrideHeader && httpMethod && *httpMethod != "POST") {
        request.setValue(*httpMethod, "X-HTTP-Method-Override");
        request.setHTTPMethod("POST");
    }
    std::optional<std::string> token = m_authToken;
    // A ticket of this class always supplies the token, even an empty one, and then the AuthSub
    // token is the fallback. The service token is used only for other tickets or no ticket.
    if (auto* googleTicket = dynamic_cast<GdServiceTicket*>(ticket))
        token = googleTicket->authToken();
    if (token && !token->empty())
        request.setValue("GoogleLogin auth=" + *token, "Authorization");
    else if (m_authSubToken && !m_authSubToken->empty())
        request.setValue("AuthSub token=" + *m_authSubToken, "Authorization");
    return request;
}

// Builds the stored call that performs the actual fetch. With a username and neither token, the
// call waits for a login. With a token, it is kept as the ticket's one renewal call. Without a
// username, it runs once with no renewal.
std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchAuthenticatedObjectWithURL(const plat::URL& url, const GdClass* objectClass,
    const std::shared_ptr<GdObject>& objectToPost, const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
    GdServiceFinishedCallback finishedSelector, GdServiceFinishedCallback completionHandler)
{
    auto ticket = std::static_pointer_cast<GdServiceTicket>(makeTicket());
    ticket->setPostedObject(objectToPost);
    ticket->setCredentialDate(m_credentialDate);
    setTicketCallbacks(*ticket, finishedSelector, completionHandler);
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    std::weak_ptr<GdServiceTicket> weakTicket = ticket;
    const GdClass* replyClass = replyClassForObjectClass(objectClass);
    // The ticket is captured weakly because the ticket keeps this closure in m_retryCall, and a
    // strong capture would make the two own each other.
    GdServiceTicket::StoredCall call = [weakSelf, weakTicket, url, replyClass, objectToPost, ETag, httpMethod, finishedSelector, completionHandler]()
        -> std::shared_ptr<GdServiceTicketBase> {
        auto self = weakSelf.lock();
        auto owner = weakTicket.lock();
        // A service or ticket that is gone, or a ticket that was cancelled, turns the replay into
        // a no-op.
        if (!self || !owner || !owner->service())
            return nullptr;
        return self->fetchObjectWithURL(url, replyClass, objectToPost, ETag, httpMethod, finishedSelector, completionHandler, owner);
    };
    if (username() && !username()->empty()) {
        if ((!ticket->authToken() || ticket->authToken()->empty()) && (!m_authSubToken || m_authSubToken->empty()))
            return deferUntilAuthentication(ticket, std::move(call)) ? ticket : nullptr;
        ticket->m_retryCall = call;
    }
    return call();
}

void GdServiceGoogle::giveStandardNamespaces(GdObject& object) const
{
    // Namespaces the caller already set are kept; standard ones are added only to an object that
    // has none.
    if (!object.namespaces().empty())
        return;
    if (auto namespaces = standardServiceNamespaces())
        object.setNamespaces(*namespaces);
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    return fetchFeedWithURL(url, nullptr, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithURL(const plat::URL& url, const GdClass* feedClass,
    const std::optional<std::string>& ETag, GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    return fetchAuthenticatedObjectWithURL(url, feedClass, nullptr, ETag, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchEntryWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    return fetchEntryWithURL(url, nullptr, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchEntryWithURL(const plat::URL& url, const GdClass* entryClass,
    const std::optional<std::string>& ETag, GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    return fetchAuthenticatedObjectWithURL(url, entryClass, nullptr, ETag, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithQuery(const GdQuery& query, const GdClass* feedClass,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    auto url = query.URL();
    // A query without a URL returns nullptr without calling either callback.
    if (!url)
        return nullptr;
    return fetchFeedWithURL(*url, feedClass, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchEntryByInsertingEntry(const std::shared_ptr<GdEntryBase>& entry, const plat::URL& feedURL,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!entry)
        return nullptr;
    giveStandardNamespaces(*entry);
    return fetchAuthenticatedObjectWithURL(feedURL, &entry->objectClass(), entry, std::nullopt, std::string("POST"), std::move(finished),
        std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchEntryByUpdatingEntry(const std::shared_ptr<GdEntryBase>& entry,
    const std::optional<plat::URL>& entryURL, GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!entry)
        return nullptr;
    // An explicit URL wins over the entry's edit link; with neither, nothing is sent.
    std::optional<plat::URL> url = entryURL;
    if (!url) {
        auto edit = entry->editLink();
        auto href = edit ? edit->href() : std::nullopt;
        url = href ? plat::URL::create(*href) : std::nullopt;
    }
    if (!url) {
        plat::logWarning("updating an entry without an edit link");
        return nullptr;
    }
    // A field selection on the entry makes the request a PATCH; otherwise the whole entry is sent
    // with PUT.
    const bool isPatch = entry->fieldSelection().has_value();
    // What was not kept when the entry was read would be dropped.
    if (entry->shouldIgnoreUnknowns() && !isPatch)
        plat::logWarning(plat::format("unsafe update of %s", entry->objectClass().name().c_str()));
    giveStandardNamespaces(*entry);
    return fetchAuthenticatedObjectWithURL(*url, &entry->objectClass(), entry, std::nullopt, std::string(isPatch ? "PATCH" : "PUT"),
        std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::deleteEntry(const std::shared_ptr<GdEntryBase>& entry, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    // A null entry, an entry without an edit link, or a link without an href all end with a
    // warning and nullptr.
    auto edit = entry ? entry->editLink() : nullptr;
    auto href = edit ? edit->href() : std::nullopt;
    if (!href) {
        plat::logWarning(plat::format("deleting uneditable entry: %s", entry ? entry->objectClass().name().c_str() : "(none)"));
        return nullptr;
    }
    // The entry's ETag makes the delete conditional on the entry being unchanged, and the posted
    // object records which entry was deleted.
    auto ticket = deleteResourceURL(plat::URL::create(*href), entry->ETag(), std::move(finished), std::move(completionHandler));
    if (ticket)
        ticket->setPostedObject(entry);
    return ticket;
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::deleteResourceURL(const std::optional<plat::URL>& url, const std::optional<std::string>& ETag,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!url) {
        plat::logWarning("deleting unspecified resource");
        return nullptr;
    }
    // A missing URL is logged and returns nullptr; otherwise the delete runs through the same
    // login and renewal path as the other calls.
    return fetchAuthenticatedObjectWithURL(*url, nullptr, nullptr, ETag, std::string("DELETE"), std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed, const plat::URL& feedURL,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!batchFeed)
        return nullptr;
    giveBatchNamespaces(*batchFeed);
    auto ticket = fetchAuthenticatedObjectWithURL(feedURL, &batchFeed->objectClass(), batchFeed, std::nullopt, std::nullopt, std::move(finished),
        std::move(completionHandler));
    // The ticket is changed only after the request has started, and it turns off the ignoring of
    // unknown elements when feeds are read on it.
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}
