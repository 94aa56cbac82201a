#pragma once

#include "src/google/data/GdServiceBase.hpp"

// The ticket of Google services: the login token it was started with, and
// the call that repeats its operation after a renewed login.
class GdServiceTicket : public GdServiceTicketBase {
public:
    using StoredCall = std::function<std::shared_ptr<GdServiceTicketBase>()>;

    static std::shared_ptr<GdServiceTicket> ticketForService(const std::shared_ptr<GdServiceBase>& service);
    // Withdraws from a login it waits for first.
    void cancelTicket() override;
    const std::optional<std::string>& authToken() const { return m_authToken; }
    void setAuthToken(std::optional<std::string> token) { m_authToken = std::move(token); }
    const std::shared_ptr<FtHTTPFetcher>& authFetcher() const { return m_authFetcher; }
    void setAuthFetcher(std::shared_ptr<FtHTTPFetcher> fetcher) { m_authFetcher = std::move(fetcher); }
    double credentialDate() const { return m_credentialDate; }
    void setCredentialDate(double date) { m_credentialDate = date; }

protected:
    using GdServiceTicketBase::GdServiceTicketBase;

private:
    friend class GdServiceGoogle;
    std::optional<std::string> m_authToken;
    std::shared_ptr<FtHTTPFetcher> m_authFetcher;
    double m_credentialDate { 0 };
    StoredCall m_retryCall;
};

// What the stand-alone login hands back: its ticket (none when no login
// could be made) and the error, none when a token arrived.
using GdServiceAuthenticatedCallback = std::function<void(const std::shared_ptr<GdServiceTicket>& ticket, const std::optional<plat::Error>& error)>;

// Readers of the user info of a refused login.
namespace GdServiceGoogleAdditions {
std::optional<std::string> authenticationError(const plat::Dictionary& userInfo);
std::optional<std::string> authenticationInfo(const plat::Dictionary& userInfo);
std::optional<std::string> captchaToken(const plat::Dictionary& userInfo);
// The challenge picture's absolute address.
std::optional<plat::URL> captchaURL(const plat::Dictionary& userInfo);
}

// A GData service of Google: authenticated entry operations, the login
// headers and the method override.
class GdServiceGoogle : public GdServiceBase {
public:
    plat::URLRequest requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const override;

    std::shared_ptr<GdServiceTicketBase> fetchAuthenticatedObjectWithURL(const plat::URL& url, const GdClass* objectClass,
        const std::shared_ptr<GdObject>& objectToPost, const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
        GdServiceFinishedCallback finishedSelector, GdServiceFinishedCallback completionHandler = nullptr);

    // GETs; a class of none lets the reply's kind decide.
    std::shared_ptr<GdServiceTicketBase> fetchFeedWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchFeedWithURL(const plat::URL& url, const GdClass* feedClass, const std::optional<std::string>& ETag,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchEntryWithURL(const plat::URL& url, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchEntryWithURL(const plat::URL& url, const GdClass* entryClass, const std::optional<std::string>& ETag,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);
    std::shared_ptr<GdServiceTicketBase> fetchFeedWithQuery(const GdQuery& query, const GdClass* feedClass, GdServiceFinishedCallback finished,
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
    // The public batch post, authenticated.
    std::shared_ptr<GdServiceTicketBase> fetchFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed, const plat::URL& feedURL,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);

    // Signs in with the user name and password alone, storing the token on
    // the service. None (after calling back with the error) when no login
    // could be made or started.
    std::shared_ptr<GdServiceTicket> authenticate(GdServiceAuthenticatedCallback didAuthenticate);
    // Takes the ticket out of the login it waits for; the login stops when
    // no one waits for it any more.
    void stopAuthenticationForTicket(GdServiceTicket& ticket);
    // The error of credentials no login can be made of.
    static plat::Error cannotCreateAuthFetcherError();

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
    const std::optional<std::string>& signInDomain() const { return m_signInDomain; }
    void setSignInDomain(std::optional<std::string> domain) { m_signInDomain = std::move(domain); }
    const std::optional<std::string>& accountType() const { return m_accountType; }
    void setAccountType(std::optional<std::string> type) { m_accountType = std::move(type); }
    void setCaptchaToken(std::optional<std::string> token, std::optional<std::string> answer);
    const std::shared_ptr<FtHTTPFetcher>& pendingAuthFetcher() const { return m_pendingAuthFetcher; }
    double credentialDate() const { return m_credentialDate; }
    void setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer) override;
    virtual std::map<std::string, std::string> customAuthenticationRequestHeaders() const { return {}; }
    // The error of a refused login: the reply's keys, "error" and the failure reason.
    plat::Error errorForAuthFetcherStatus(int status, const std::optional<plat::Data>& data) const;

protected:
    std::shared_ptr<GdServiceTicketBase> makeTicket() override;
    // The class the reply of an operation is parsed into.
    virtual const GdClass* replyClassForObjectClass(const GdClass* objectClass) const { return objectClass; }

    void objectFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data,
        const std::optional<plat::Error>& error) override;

private:
    struct WaitingCall {
        std::shared_ptr<GdServiceTicket> ticket;
        GdServiceTicket::StoredCall call;
    };
    // The calls waiting for one login, kept on its fetcher.
    using WaitingCalls = std::vector<WaitingCall>;
    static std::shared_ptr<WaitingCalls> waitingCallsOfFetcher(const FtHTTPFetcher& fetcher);

    void giveStandardNamespaces(GdObject& object) const;
    // Queues the call behind the pending password login, starting one when
    // none runs. False when no login could be made (the ticket was called back).
    bool deferUntilAuthentication(const std::shared_ptr<GdServiceTicket>& ticket, GdServiceTicket::StoredCall call);
    std::shared_ptr<FtHTTPFetcher> authenticationFetcher();
    void authFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    // The first waiting operation that has a retry callback decides.
    bool authFetcherWillRetry(FtHTTPFetcher& fetcher, bool suggestion, const plat::Error& error);
    void standaloneAuthFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    // The token of a login reply, or the error that replaces a failure.
    std::optional<std::string> tokenFromLoginReply(const std::optional<plat::Data>& data, std::optional<plat::Error>& error) const;

    std::optional<std::string> m_signInDomain;
    std::optional<std::string> m_accountType;
    std::optional<std::string> m_captchaToken;
    std::optional<std::string> m_captchaAnswer;
    std::shared_ptr<FtHTTPFetcher> m_pendingAuthFetcher;
    double m_credentialDate { 0 };

    std::optional<std::string> m_serviceID;
    std::optional<std::string> m_authToken;
    std::optional<std::string> m_authSubToken;
    bool m_shouldUseMethodOverrideHeader { false };
};
