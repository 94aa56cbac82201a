#include "src/google/data/GdServiceGoogle.hpp"

#include "platform/core/Log.hpp"
#include "src/google/data/GdEntryBase.hpp"
#include "src/google/data/GdUtilities.hpp"
#include "src/google/fetcher/GdAuthenticationFetcher.hpp"

#include <atomic>

std::shared_ptr<GdServiceTicket> GdServiceTicket::ticketForService(const std::shared_ptr<GdServiceBase>& service)
{
    return std::shared_ptr<GdServiceTicket>(new GdServiceTicket(service));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::makeTicket()
{
    auto ticket = GdServiceTicket::ticketForService(shared_from_this());
    ticket->setAuthToken(m_authToken);
    return ticket;
}

std::optional<std::string> GdServiceGoogle::serviceID() const
{
    auto value = m_serviceID ? m_serviceID : defaultServiceID();
    if (!value)
        plat::log("GdServiceGoogle should have a serviceID");
    return value;
}

namespace {

// Each change of credentials gets a new stamp; a rejected token is renewed
// only when the credentials did not change while its operation ran.
double nextCredentialDate()
{
    static std::atomic<double> last { 0 };
    return last = last + 1;
}

}

void GdServiceGoogle::setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password)
{
    if (username != this->username() || password != this->password()) {
        m_authToken.reset();
        if (m_pendingAuthFetcher) {
            m_pendingAuthFetcher->stopFetching();
            m_pendingAuthFetcher.reset();
        }
    }
    m_credentialDate = nextCredentialDate();
    if (username && !username->empty() && authorizer())
        GdServiceBase::setAuthorizer(nullptr);
    GdServiceBase::setUserCredentials(username, password);
}

void GdServiceGoogle::setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer)
{
    if (authorizer)
        m_authToken.reset();
    GdServiceBase::setAuthorizer(std::move(authorizer));
}

void GdServiceGoogle::setCaptchaToken(std::optional<std::string> token, std::optional<std::string> answer)
{
    m_captchaToken = std::move(token);
    m_captchaAnswer = std::move(answer);
}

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
    return fetcher;
}

bool GdServiceGoogle::deferUntilAuthentication(const std::shared_ptr<GdServiceTicket>& ticket, GdServiceTicket::StoredCall call)
{
    if (m_pendingAuthFetcher) {
        m_waitingCalls.push_back({ ticket, std::move(call) });
        ticket->setAuthFetcher(m_pendingAuthFetcher);
        ticket->setCurrentFetcher(m_pendingAuthFetcher);
        return true;
    }
    auto fetcher = authenticationFetcher();
    if (!fetcher) {
        plat::Dictionary info;
        info.set("error", "empty username/password");
        finishTicketWithError(*ticket, plat::Error(kGdServiceErrorDomain, -1, info));
        return false;
    }
    m_waitingCalls.push_back({ ticket, std::move(call) });
    ticket->setAuthFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    m_pendingAuthFetcher = fetcher;
    fetcher->setComment(std::string("API authentication"));
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    const bool began = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            if (auto self = std::static_pointer_cast<GdServiceGoogle>(weakSelf.lock()))
                self->authFetcherFinished(finished, data, error);
        });
    return began || ticket->hasCalledCallback();
}

void GdServiceGoogle::authFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    const bool isPending = m_pendingAuthFetcher.get() == &fetcher;
    if (!isPending)
        return; // replaced by new credentials
    std::vector<WaitingCall> waiting = std::move(m_waitingCalls);
    m_waitingCalls.clear();
    m_pendingAuthFetcher.reset();
    std::optional<plat::Error> failure = error;
    std::optional<std::string> token;
    if (!failure) {
        auto reply = GdUtilities::dictionaryWithResponseData(data);
        if (reply && reply->contains("Auth"))
            token = reply->at("Auth");
        m_authToken = token;
        if (!token || token->empty())
            failure = errorForAuthFetcherStatus(403, data);
    } else {
        m_authToken.reset();
        if (failure->domain == FtHTTPFetcher::kStatusDomain)
            failure = errorForAuthFetcherStatus(int(failure->code), data);
    }
    for (auto& waiter : waiting) {
        waiter.ticket->setAuthFetcher(nullptr);
        waiter.ticket->setCurrentFetcher(nullptr);
        if (failure) {
            finishTicketWithError(*waiter.ticket, *failure);
            continue;
        }
        waiter.ticket->setAuthToken(token);
        waiter.call();
    }
    fetcher.setProperties({});
}

plat::Error GdServiceGoogle::errorForAuthFetcherStatus(int status, const std::optional<plat::Data>& data) const
{
    plat::Dictionary info;
    auto reply = GdUtilities::dictionaryWithResponseData(data).value_or(std::map<std::string, std::string> {});
    for (const auto& [key, value] : reply)
        info.set(key, value);
    if (auto captcha = reply.find("CaptchaUrl"); captcha != reply.end()
        && !captcha->second.starts_with("http:") && !captcha->second.starts_with("https:"))
        info.set("CaptchaFullUrl", "https://" + m_signInDomain.value_or("www.google.com") + "/accounts/" + captcha->second);
    if (!info.contains("error") && reply.contains("Error"))
        info.set("error", reply.at("Error"));
    if (reply.contains("Info"))
        info.set(plat::Error::kLocalizedFailureReasonKey, reply.at("Info"));
    return plat::Error(kGdServiceErrorDomain, status, info);
}

void GdServiceGoogle::objectFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    auto ticket = std::dynamic_pointer_cast<GdServiceTicket>(GdServiceTicketForFetcher(fetcher));
    if (error && error->domain == FtHTTPFetcher::kStatusDomain && (error->code == 401 || error->code == 403) && ticket && ticket->m_retryCall) {
        auto call = std::move(ticket->m_retryCall);
        ticket->m_retryCall = nullptr;
        ticket->setAuthToken(std::nullopt);
        if (ticket->credentialDate() == m_credentialDate) {
            // One renewal: the repeated call has no retry call of its own.
            m_authToken.reset();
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
    if (m_shouldUseMethodOverrideHeader && httpMethod && *httpMethod != "POST") {
        request.setValue(*httpMethod, "X-HTTP-Method-Override");
        request.setHTTPMethod("POST");
    }
    std::optional<std::string> token = m_authToken;
    if (auto* googleTicket = dynamic_cast<GdServiceTicket*>(ticket))
        token = googleTicket->authToken();
    if (token && !token->empty())
        request.setValue("GoogleLogin auth=" + *token, "Authorization");
    else if (m_authSubToken && !m_authSubToken->empty())
        request.setValue("AuthSub token=" + *m_authSubToken, "Authorization");
    return request;
}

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
    GdServiceTicket::StoredCall call = [weakSelf, weakTicket, url, replyClass, objectToPost, ETag, httpMethod, finishedSelector, completionHandler]()
        -> std::shared_ptr<GdServiceTicketBase> {
        auto self = weakSelf.lock();
        auto owner = weakTicket.lock();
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
    if (!object.namespaces().empty())
        return;
    if (auto namespaces = standardServiceNamespaces())
        object.setNamespaces(*namespaces);
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    return fetchAuthenticatedObjectWithURL(url, nullptr, nullptr, std::nullopt, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchEntryWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    return fetchAuthenticatedObjectWithURL(url, nullptr, nullptr, std::nullopt, std::nullopt, std::move(finished), std::move(completionHandler));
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
    std::optional<plat::URL> url = entryURL;
    if (!url) {
        auto edit = entry->editLink();
        auto href = edit ? edit->href() : std::nullopt;
        url = href ? plat::URL::create(*href) : std::nullopt;
    }
    if (!url) {
        plat::log("unsafe update of entry without an edit link");
        return nullptr;
    }
    giveStandardNamespaces(*entry);
    const bool isPatch = entry->fieldSelection().has_value();
    return fetchAuthenticatedObjectWithURL(*url, &entry->objectClass(), entry, std::nullopt, std::string(isPatch ? "PATCH" : "PUT"),
        std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::deleteEntry(const std::shared_ptr<GdEntryBase>& entry, GdServiceFinishedCallback finished,
    GdServiceFinishedCallback completionHandler)
{
    auto edit = entry ? entry->editLink() : nullptr;
    auto href = edit ? edit->href() : std::nullopt;
    if (!href) {
        plat::log("deleting uneditable entry");
        return nullptr;
    }
    return deleteResourceURL(plat::URL::create(*href), entry->ETag(), std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::deleteResourceURL(const std::optional<plat::URL>& url, const std::optional<std::string>& ETag,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!url) {
        plat::log("deleting unspecified resource");
        return nullptr;
    }
    return fetchAuthenticatedObjectWithURL(*url, nullptr, nullptr, ETag, std::string("DELETE"), std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceGoogle::fetchFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed, const plat::URL& feedURL,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!batchFeed)
        return nullptr;
    auto namespaces = batchFeed->namespaces();
    if (!namespaces.contains("gd"))
        for (const auto& [prefix, uri] : GdEntryBase::baseGDataNamespaces())
            namespaces.set(prefix, uri);
    if (!namespaces.contains("batch"))
        for (const auto& [prefix, uri] : GdEntryBase::batchNamespaces())
            namespaces.set(prefix, uri);
    batchFeed->setNamespaces(namespaces);
    auto ticket = fetchAuthenticatedObjectWithURL(feedURL, &batchFeed->objectClass(), batchFeed, std::nullopt, std::nullopt, std::move(finished),
        std::move(completionHandler));
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}
