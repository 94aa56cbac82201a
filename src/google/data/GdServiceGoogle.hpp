#pragma once

#include "src/google/data/GdServiceBase.hpp"

// The ticket of Google services: the login token it was started with.
class GdServiceTicket : public GdServiceTicketBase {
public:
    static std::shared_ptr<GdServiceTicket> ticketForService(const std::shared_ptr<GdServiceBase>& service);
    const std::optional<std::string>& authToken() const { return m_authToken; }
    void setAuthToken(std::optional<std::string> token) { m_authToken = std::move(token); }

protected:
    using GdServiceTicketBase::GdServiceTicketBase;

private:
    std::optional<std::string> m_authToken;
};

// A GData service of Google: authenticated entry operations, the login
// headers and the method override.
class GdServiceGoogle : public GdServiceBase {
public:
    plat::URLRequest requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const override;

    std::shared_ptr<GdServiceTicketBase> fetchAuthenticatedObjectWithURL(const plat::URL& url, const GdClass* objectClass,
        const std::shared_ptr<GdObject>& objectToPost, const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
        GdServiceFinishedCallback finishedSelector, GdServiceFinishedCallback completionHandler = nullptr);

    std::shared_ptr<GdServiceTicketBase> fetchFeedWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchEntryWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchEntryByInsertingEntry(const std::shared_ptr<GdEntryBase>& entry, const plat::URL& feedURL,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);
    // PATCH when the entry has a field selection, else PUT.
    std::shared_ptr<GdServiceTicketBase> fetchEntryByUpdatingEntry(const std::shared_ptr<GdEntryBase>& entry,
        const std::optional<plat::URL>& entryURL, GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> deleteEntry(const std::shared_ptr<GdEntryBase>& entry, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> deleteResourceURL(const std::optional<plat::URL>& url, const std::optional<std::string>& ETag,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed, const plat::URL& feedURL,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);

    // The namespaces given to posted entries that have none.
    virtual std::optional<GdObject::Namespaces> standardServiceNamespaces() const { return std::nullopt; }
    // The service identity for password logins.
    virtual std::optional<std::string> defaultServiceID() const { return std::nullopt; }
    std::optional<std::string> serviceID() const;
    void setServiceID(std::optional<std::string> serviceID) { m_serviceID = std::move(serviceID); }

    void setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password) override;
    const std::optional<std::string>& authToken() const { return m_authToken; }
    void setAuthToken(std::optional<std::string> token) { m_authToken = std::move(token); }
    const std::optional<std::string>& authSubToken() const { return m_authSubToken; }
    void setAuthSubToken(std::optional<std::string> token) { m_authSubToken = std::move(token); }
    bool shouldUseMethodOverrideHeader() const { return m_shouldUseMethodOverrideHeader; }
    void setShouldUseMethodOverrideHeader(bool flag) { m_shouldUseMethodOverrideHeader = flag; }

protected:
    std::shared_ptr<GdServiceTicketBase> makeTicket() override;
    // The class the reply of an operation is parsed into.
    virtual const GdClass* replyClassForObjectClass(const GdClass* objectClass) const { return objectClass; }

private:
    void giveStandardNamespaces(GdObject& object) const;

    std::optional<std::string> m_serviceID;
    std::optional<std::string> m_authToken;
    std::optional<std::string> m_authSubToken;
    bool m_shouldUseMethodOverrideHeader { false };
};
