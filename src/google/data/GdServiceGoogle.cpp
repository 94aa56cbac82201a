#include "src/google/data/GdServiceGoogle.hpp"

#include "platform/core/Log.hpp"
#include "src/google/data/GdEntryBase.hpp"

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

void GdServiceGoogle::setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password)
{
    if (username != this->username() || password != this->password())
        m_authToken.reset();
    if (username && !username->empty() && authorizer())
        GdServiceBase::setAuthorizer(nullptr);
    GdServiceBase::setUserCredentials(username, password);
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
    auto ticket = makeTicket();
    ticket->setPostedObject(objectToPost);
    return fetchObjectWithURL(url, replyClassForObjectClass(objectClass), objectToPost, ETag, httpMethod, std::move(finishedSelector),
        std::move(completionHandler), ticket);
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
