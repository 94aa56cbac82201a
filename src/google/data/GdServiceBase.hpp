/*
 * Declares the service layer of the GData object model: a service class that turns fetches, posts
 * and batch posts into HTTP fetcher exchanges, a ticket that carries one such exchange's settings,
 * state and results, and readers of server error documents. A reply is parsed on the service's
 * operation queue, and the ticket's stored finished callbacks are then invoked on the thread that
 * started the exchange. The service holds defaults (retry, progress callbacks, surrogates,
 * ignoring unknowns, following next links) whose per-operation counterparts live on the ticket.
 * Services are built through makeService so that init runs once a shared_ptr owns them. Each
 * ticket keeps its service alive, and GdServiceTicketForFetcher maps a fetcher back to its ticket.
 */
#pragma once

// src/google/data: the GData object model (GdObject.hpp) and the services
// that fetch and send it, YouTube's among them. Start here.

#include "platform/core/Error.hpp"
#include "platform/core/Operation.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/google/data/GdFeedBase.hpp"
#include "src/google/data/GdQuery.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherService.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The callback aliases below and the ticket's service pointer name these classes before their
// definitions, so both are declared ahead.
class GdServiceBase;
class GdServiceTicketBase;

// The error domain of the services' own failures.
inline constexpr const char* kGdServiceErrorDomain = "org.lenscrest.GdServiceDomain";
// Codes within kGdServiceErrorDomain. Both are negative, so they lie outside the range of HTTP
// status codes.
inline constexpr int kGdServiceErrorNoObject = -100;
inline constexpr int kGdServiceErrorWaitTimedOut = -101;
// Each notification name's string equals its constant's identifier.
inline constexpr const char* kGdServiceTicketParsingStartedNotification = "kGdServiceTicketParsingStartedNotification";
inline constexpr const char* kGdServiceTicketParsingStoppedNotification = "kGdServiceTicketParsingStoppedNotification";

// The caller's callbacks. A "selector" is the delegate's method (called
// first), the completion handler the block; either may be empty.
using GdServiceFinishedCallback = std::function<void(GdServiceTicketBase& ticket, const std::shared_ptr<GdObject>& object,
    const std::optional<plat::Error>& error)>;
using GdServiceProgressCallback = std::function<void(GdServiceTicketBase& ticket, std::uint64_t delivered, std::uint64_t total)>;
using GdServiceRetryCallback = std::function<bool(GdServiceTicketBase& ticket, bool willRetry, const plat::Error& error)>;

// One error of a GData error document.
class GdServerError {
public:
    // Builds one error from a single error element of the document. It returns a shared pointer so
    // that groups can hold errors by pointer.
    static std::shared_ptr<GdServerError> errorWithXMLElement(const GdXMLElement& element);
    std::string summary() const;
    std::string description() const;
    // Defaulted comparison: two errors are equal only when all five optional fields match in turn,
    // and an absent field equals only another absent one.
    bool operator==(const GdServerError& other) const = default;
    // The five fields as a dictionary ("domain", "code", "internalReason",
    // "extendedHelp", "sendReport"), as errors carry them in their user info.
    plat::Dictionary dictionary() const;

    // Every field is optional, so an element the document lacks stays empty rather than becoming
    // an empty string.
    std::optional<std::string> domain, code, internalReason, extendedHelpURI, sendReportURI;

    static std::optional<std::string> errorStringForParentElement(const GdXMLElement& parent, const std::string& childName);
};

// The errors parsed from one error document, kept in the order they were read.
class GdServerErrorGroup {
public:
    // None when the data holds no error.
    static std::shared_ptr<GdServerErrorGroup> groupWithData(std::string_view data);
    static std::vector<std::shared_ptr<GdServerError>> serverErrorsWithData(std::string_view data);
    // The first error stands for the whole group. It is nullptr when errors is empty, so callers
    // must check before dereferencing it.
    std::shared_ptr<GdServerError> mainError() const { return errors.empty() ? nullptr : errors.front(); }
    std::string description() const;

    std::vector<std::shared_ptr<GdServerError>> errors;
};

// One operation of a service, from its start until its callback or its
// cancellation.
class GdServiceTicketBase : public std::enable_shared_from_this<GdServiceTicketBase> {
public:
    // The constructor is protected, so tickets come from this factory or from makeTicket. That way
    // a shared_ptr always owns them, which enable_shared_from_this requires.
    static std::shared_ptr<GdServiceTicketBase> ticketForService(const std::shared_ptr<GdServiceBase>& service);
    // The destructor is virtual because services create subclassed tickets through makeTicket and
    // hold them as GdServiceTicketBase.
    virtual ~GdServiceTicketBase();
    std::string description() const;

    void pauseUpload();
    void resumeUpload();
    bool isUploadPaused() const;
    // Stops everything the ticket started; no callback follows.
    virtual void cancelTicket();

    const std::shared_ptr<GdServiceBase>& service() const { return m_service; }
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }
    // Per-ticket key/value store. The values are std::any, so a reader must any_cast them to the
    // stored type.
    const std::map<std::string, std::any>& properties() const { return m_properties; }
    void setProperties(std::map<std::string, std::any> properties) { m_properties = std::move(properties); }
    // The value comes before the key here, as in setServiceProperty.
    void setProperty(std::any value, const std::string& key);
    std::any propertyForKey(const std::string& key) const;
    // The ticket's own surrogates, the counterpart of serviceSurrogates.
    const GdObject::Surrogates& surrogates() const { return m_surrogates; }
    void setSurrogates(GdObject::Surrogates surrogates) { m_surrogates = std::move(surrogates); }
    const GdServiceProgressCallback& uploadProgressSelector() const { return m_uploadProgressSelector; }
    // Unlike most setters here, the two progress-callback setters are defined out of line.
    void setUploadProgressSelector(GdServiceProgressCallback selector);
    const GdServiceProgressCallback& uploadProgressHandler() const { return m_uploadProgressBlock; }
    void setUploadProgressHandler(GdServiceProgressCallback handler);
    // The per-ticket paging and parsing flags, counterparts of serviceShouldFollowNextLinks and
    // shouldServiceFeedsIgnoreUnknowns. Both are false on a new ticket.
    bool shouldFollowNextLinks() const { return m_shouldFollowNextLinks; }
    void setShouldFollowNextLinks(bool flag) { m_shouldFollowNextLinks = flag; }
    bool shouldFeedsIgnoreUnknowns() const { return m_shouldFeedsIgnoreUnknowns; }
    void setShouldFeedsIgnoreUnknowns(bool flag) { m_shouldFeedsIgnoreUnknowns = flag; }
    bool isRetryEnabled() const { return m_isRetryEnabled; }
    void setIsRetryEnabled(bool flag) { m_isRetryEnabled = flag; }
    const GdServiceRetryCallback& retrySelector() const { return m_retrySelector; }
    void setRetrySelector(GdServiceRetryCallback selector) { m_retrySelector = std::move(selector); }
    // In seconds; 0 on a new ticket.
    double maxRetryInterval() const { return m_maxRetryInterval; }
    void setMaxRetryInterval(double seconds) { m_maxRetryInterval = seconds; }
    // There are two fetcher pointers: currentFetcher is set separately from objectFetcher, and
    // statusCode reads only objectFetcher.
    const std::shared_ptr<FtHTTPFetcher>& currentFetcher() const { return m_currentFetcher; }
    void setCurrentFetcher(std::shared_ptr<FtHTTPFetcher> fetcher) { m_currentFetcher = std::move(fetcher); }
    const std::shared_ptr<FtHTTPFetcher>& objectFetcher() const { return m_objectFetcher; }
    void setObjectFetcher(std::shared_ptr<FtHTTPFetcher> fetcher) { m_objectFetcher = std::move(fetcher); }
    // The HTTP status of the object fetcher, or 0 when no object fetcher is set. A 0 therefore
    // means "no exchange yet" rather than a server status.
    int statusCode() const { return m_objectFetcher ? m_objectFetcher->statusCode() : 0; }
    // Records that the finished callbacks have been invoked.
    bool hasCalledCallback() const { return m_hasCalledCallback; }
    void setHasCalledCallback(bool flag) { m_hasCalledCallback = flag; }
    const std::shared_ptr<GdObject>& postedObject() const { return m_postedObject; }
    void setPostedObject(std::shared_ptr<GdObject> object) { m_postedObject = std::move(object); }
    const std::shared_ptr<GdObject>& fetchedObject() const { return m_fetchedObject; }
    void setFetchedObject(std::shared_ptr<GdObject> object) { m_fetchedObject = std::move(object); }
    // Empty while the operation has not failed.
    const std::optional<plat::Error>& fetchError() const { return m_fetchError; }
    void setFetchError(std::optional<plat::Error> error) { m_fetchError = std::move(error); }
    const std::shared_ptr<GdFeedBase>& accumulatedFeed() const { return m_accumulatedFeed; }
    void setAccumulatedFeed(std::shared_ptr<GdFeedBase> feed) { m_accumulatedFeed = std::move(feed); }
    // The first page becomes the accumulated feed; later pages give it their entries.
    void accumulateFeed(const std::shared_ptr<GdFeedBase>& page);
    // How many next links this ticket has followed so far; compare kMaxNextLinksFollowed.
    unsigned nextLinksFollowedCounter() const { return m_nextLinksFollowedCounter; }
    void setNextLinksFollowedCounter(unsigned count) { m_nextLinksFollowedCounter = count; }
    // The queue operation that parses this ticket's reply.
    const std::shared_ptr<plat::Operation>& parseOperation() const { return m_parseOperation; }
    void setParseOperation(std::shared_ptr<plat::Operation> operation) { m_parseOperation = std::move(operation); }
    // A per-ticket authorizer, separate from the service's, which the fetcher service keeps.
    const std::shared_ptr<FtFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer) { m_authorizer = std::move(authorizer); }

protected:
    // Protected so that only the factories and subclasses construct tickets.
    explicit GdServiceTicketBase(const std::shared_ptr<GdServiceBase>& service);
    void installProgressCallbackOnFetcher();

private:
    // Lets the service reach the private callbacks and class, as setTicketCallbacks does with
    // m_finishedSelector and m_completionHandler.
    friend class GdServiceBase;

    // An owning pointer: the service lives at least as long as any of its tickets.
    std::shared_ptr<GdServiceBase> m_service;
    std::any m_userData;
    std::map<std::string, std::any> m_properties;
    GdObject::Surrogates m_surrogates;
    std::shared_ptr<FtHTTPFetcher> m_currentFetcher;
    std::shared_ptr<FtHTTPFetcher> m_objectFetcher;
    GdServiceProgressCallback m_uploadProgressSelector;
    bool m_shouldFollowNextLinks { false };
    bool m_shouldFeedsIgnoreUnknowns { false };
    bool m_isRetryEnabled { false };
    GdServiceRetryCallback m_retrySelector;
    double m_maxRetryInterval { 0 };
    GdServiceProgressCallback m_uploadProgressBlock;
    std::shared_ptr<GdObject> m_postedObject;
    std::shared_ptr<GdObject> m_fetchedObject;
    std::shared_ptr<GdFeedBase> m_accumulatedFeed;
    std::optional<plat::Error> m_fetchError;
    bool m_hasCalledCallback { false };
    unsigned m_nextLinksFollowedCounter { 0 };
    std::shared_ptr<plat::Operation> m_parseOperation;
    std::shared_ptr<FtFetcherAuthorizationProtocol> m_authorizer;
    // The caller's finished callbacks, kept for paging.
    GdServiceFinishedCallback m_finishedSelector;
    GdServiceFinishedCallback m_completionHandler;
    // A non-owning pointer to the class requested for the reply; null by default.
    const GdClass* m_objectClass { nullptr };
};

// The ticket a fetcher of a service works for ("_ticket").
std::shared_ptr<GdServiceTicketBase> GdServiceTicketForFetcher(const FtHTTPFetcher& fetcher);

// Turns GData operations into HTTP exchanges through the fetcher service,
// parses the replies on an operation queue, and calls back on the thread
// that started the exchange.
class GdServiceBase : public std::enable_shared_from_this<GdServiceBase> {
public:
    // The largest 32-bit value, used as a request for the standard chunk size, which
    // setServiceUploadChunkSize replaces with a concrete size.
    static constexpr std::uint32_t kStandardUploadChunkSize = 4294967295u;
    // In bytes.
    static constexpr std::uint32_t kMinimumUploadChunkSize = 50000;
    // A cap on next links, comparable with a ticket's nextLinksFollowedCounter.
    static constexpr unsigned kMaxNextLinksFollowed = 25;

    // The destructor is virtual because subclasses are made by makeService and may be held as
    // GdServiceBase.
    virtual ~GdServiceBase();

    static std::string systemVersionString();
    std::optional<std::string> requestUserAgent() const;
    // Virtual so that subclasses can shape requests. The ticket is a raw, non-owning pointer, and
    // ETag and httpMethod are optional.
    virtual plat::URLRequest requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const;
    // Takes the ETag by value, unlike requestForURL. The object is the one to send with the
    // request.
    plat::URLRequest objectRequestForURL(const plat::URL& url, const std::shared_ptr<GdObject>& object,
        std::optional<std::string> ETag, const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const;

    // The one road of every operation; none when the exchange could not start.
    std::shared_ptr<GdServiceTicketBase> fetchObjectWithURL(const std::optional<plat::URL>& url, const GdClass* objectClass,
        const std::shared_ptr<GdObject>& objectToPost, const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
        GdServiceFinishedCallback finishedSelector, GdServiceFinishedCallback completionHandler,
        std::shared_ptr<GdServiceTicketBase> ticket = nullptr);

    // Runs the current thread's loop until the ticket called back or the time passed.
    bool waitForTicket(const std::shared_ptr<GdServiceTicketBase>& ticket, double timeoutSeconds,
        std::shared_ptr<GdObject>* fetchedObject = nullptr, std::optional<plat::Error>* error = nullptr);

    // Unauthenticated forms. A class of none lets the reply's kind decide.
    std::shared_ptr<GdServiceTicketBase> fetchPublicFeedWithURL(const plat::URL& url, const GdClass* feedClass, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    // The entry counterpart of fetchPublicFeedWithURL. A completion handler left at nullptr is an
    // empty std::function.
    std::shared_ptr<GdServiceTicketBase> fetchPublicEntryWithURL(const plat::URL& url, const GdClass* entryClass, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    // A GET of the query's URL.
    std::shared_ptr<GdServiceTicketBase> fetchPublicFeedWithQuery(const GdQuery& query, const GdClass* feedClass, GdServiceFinishedCallback finished,
        GdServiceFinishedCallback completionHandler = nullptr);
    // Posts a feed of batch entries; the reply, a feed of the same class,
    // keeps every element (each entry's batch status among them).
    std::shared_ptr<GdServiceTicketBase> fetchPublicFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed, const plat::URL& feedURL,
        GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler = nullptr);

    // The fields.
    static std::optional<std::string> defaultServiceVersionForClass() { return std::nullopt; }
    // Subclasses override this to supply their version. The base class has none.
    virtual std::optional<std::string> defaultServiceVersion() const { return std::nullopt; }
    // An explicit setting wins; otherwise the subclass default applies. For example, with none set
    // and defaultServiceVersion returning "2", serviceVersion yields "2", and after
    // setServiceVersion("1") it yields "1".
    std::optional<std::string> serviceVersion() const { return m_serviceVersion ? m_serviceVersion : defaultServiceVersion(); }
    void setServiceVersion(std::optional<std::string> version) { m_serviceVersion = std::move(version); }
    const std::optional<std::string>& userAgent() const { return m_userAgent; }
    // Stores the string unchanged, unlike setUserAgent, which is defined out of line.
    void setExactUserAgent(std::optional<std::string> userAgent) { m_userAgent = std::move(userAgent); }
    void setUserAgent(const std::optional<std::string>& userAgent);
    static std::string defaultApplicationIdentifier();

    // Shared with the fetchers. The forwarding accessors below dereference it without a check, so
    // it must be set before any of them is called.
    const std::shared_ptr<FtHTTPFetcherService>& fetcherService() const { return m_fetcherService; }
    void setFetcherService(std::shared_ptr<FtHTTPFetcherService> service) { m_fetcherService = std::move(service); }
    // The run loop modes and the background flag live on the fetcher service, not on this object.
    const std::vector<std::string>& runLoopModes() const { return m_fetcherService->runLoopModes(); }
    void setRunLoopModes(std::vector<std::string> modes) { m_fetcherService->setRunLoopModes(std::move(modes)); }
    bool shouldFetchInBackground() const { return m_fetcherService->shouldFetchInBackground(); }
    void setShouldFetchInBackground(bool flag) { m_fetcherService->setShouldFetchInBackground(flag); }

    // Virtual so that subclasses can react to new credentials.
    virtual void setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password);
    const std::optional<std::string>& username() const { return m_username; }
    // Unscrambled only while it is read.
    std::optional<std::string> password() const;
    // Reads the fetcher service's authorizer, so it shares the same non-null precondition. The
    // setter is virtual.
    const std::shared_ptr<FtFetcherAuthorizationProtocol>& authorizer() const { return m_fetcherService->authorizer(); }
    virtual void setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer);

    // The response cache is the fetcher service's cache of ETagged data; these calls only forward
    // to it.
    void setShouldCacheResponseData(bool flag) { m_fetcherService->setShouldCacheETaggedData(flag); }
    bool shouldCacheResponseData() const { return m_fetcherService->shouldCacheETaggedData(); }
    void setResponseDataCacheCapacity(std::size_t bytes) { m_fetcherService->setETaggedDataCacheCapacity(bytes); }
    std::size_t responseDataCacheCapacity() const { return m_fetcherService->ETaggedDataCacheCapacity(); }
    void clearResponseDataCache() { m_fetcherService->clearETaggedDataCache(); }

    // A plain int, -1 unless set.
    int cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(int method) { m_cookieStorageMethod = method; }
    bool serviceShouldFollowNextLinks() const { return m_serviceShouldFollowNextLinks; }
    void setServiceShouldFollowNextLinks(bool flag) { m_serviceShouldFollowNextLinks = flag; }
    const std::any& serviceUserData() const { return m_serviceUserData; }
    void setServiceUserData(std::any data) { m_serviceUserData = std::move(data); }
    const std::map<std::string, std::any>& serviceProperties() const { return m_serviceProperties; }
    void setServiceProperties(std::map<std::string, std::any> properties) { m_serviceProperties = std::move(properties); }
    // The value comes before the key. These service-wide properties sit alongside each ticket's
    // own properties map.
    void setServiceProperty(std::any value, const std::string& key);
    std::any servicePropertyForKey(const std::string& key) const;
    const GdObject::Surrogates& serviceSurrogates() const { return m_serviceSurrogates; }
    void setServiceSurrogates(GdObject::Surrogates surrogates) { m_serviceSurrogates = std::move(surrogates); }
    bool shouldServiceFeedsIgnoreUnknowns() const { return m_shouldServiceFeedsIgnoreUnknowns; }
    void setShouldServiceFeedsIgnoreUnknowns(bool flag) { m_shouldServiceFeedsIgnoreUnknowns = flag; }
    const GdServiceProgressCallback& serviceUploadProgressSelector() const { return m_serviceUploadProgressSelector; }
    void setServiceUploadProgressSelector(GdServiceProgressCallback selector) { m_serviceUploadProgressSelector = std::move(selector); }
    const GdServiceProgressCallback& serviceUploadProgressHandler() const { return m_serviceUploadProgressBlock; }
    void setServiceUploadProgressHandler(GdServiceProgressCallback handler) { m_serviceUploadProgressBlock = std::move(handler); }

    // Subclasses override this; the base gives 0.
    virtual std::uint32_t defaultServiceUploadChunkSize() const { return 0; }
    // Returns only the stored size, which starts at 0. Unlike serviceVersion, it does not fall
    // back to defaultServiceUploadChunkSize.
    std::uint32_t serviceUploadChunkSize() const { return m_uploadChunkSize; }
    // The standard size (all ones) becomes 1 MiB where sent-data callbacks
    // exist, 256 KiB otherwise.
    void setServiceUploadChunkSize(std::uint32_t size);

    bool isServiceRetryEnabled() const { return m_isServiceRetryEnabled; }
    void setIsServiceRetryEnabled(bool flag) { m_isServiceRetryEnabled = flag; }
    const GdServiceRetryCallback& serviceRetrySelector() const { return m_serviceRetrySelector; }
    void setServiceRetrySelector(GdServiceRetryCallback selector) { m_serviceRetrySelector = std::move(selector); }
    double serviceMaxRetryInterval() const { return m_serviceMaxRetryInterval; }
    void setServiceMaxRetryInterval(double seconds) { m_serviceMaxRetryInterval = seconds; }
    // The queue on which replies are parsed.
    const std::shared_ptr<plat::OperationQueue>& operationQueue() const { return m_operationQueue; }
    void setOperationQueue(std::shared_ptr<plat::OperationQueue> queue) { m_operationQueue = std::move(queue); }

    // The user info of a failed exchange: the server's explanation added.
    static plat::Dictionary userInfoForErrorResponseData(const std::optional<plat::Data>& data,
        const std::optional<std::string>& contentType, const plat::Dictionary& previousUserInfo);

protected:
    // Protected: construct through makeService so that init runs.
    GdServiceBase();
    // Completes construction; subclasses' makers call it once the object is shared.
    virtual void init();
    // Virtual factory, so that subclasses create their own ticket type.
    virtual std::shared_ptr<GdServiceTicketBase> makeTicket();
    // Const and virtual: subclasses attach their credentials to a fetcher without changing the
    // service.
    virtual void addAuthenticationToFetcher(FtHTTPFetcher& fetcher) const;
    // The fetch finished (success or failure); the Google service renews tokens here.
    virtual void objectFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data,
        const std::optional<plat::Error>& error);
    // Non-virtual, beside the virtual objectFetcherFinished, and takes the same fetcher, data and
    // error.
    void completeObjectFetcher(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);

    // Uses new rather than std::make_shared because constructors are protected and make_shared
    // cannot reach them. init runs only after the shared_ptr owns the object, so shared_from_this
    // is valid inside init.
    template<typename T, typename... Args>
    static std::shared_ptr<T> makeService(Args&&... args)
    {
        std::shared_ptr<T> service(new T(std::forward<Args>(args)...));
        service->init();
        return service;
    }

    // Static: acts on the callbacks the ticket itself stores.
    static void invokeCallbacks(GdServiceTicketBase& ticket, const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error);
    // Replaces any callbacks already on the ticket. Either one may be empty.
    static void setTicketCallbacks(GdServiceTicketBase& ticket, GdServiceFinishedCallback finished, GdServiceFinishedCallback completion)
    {
        ticket.m_finishedSelector = std::move(finished);
        ticket.m_completionHandler = std::move(completion);
    }
    // Calls the ticket back with the error and marks it done.
    static void finishTicketWithError(GdServiceTicketBase& ticket, const plat::Error& error);
    // A batch feed names the GData and batch namespaces it uses.
    static void giveBatchNamespaces(GdFeedBase& batchFeed);

private:
    // Lets the ticket reach the service's private members.
    friend class GdServiceTicketBase;

    // Parses on the queue operation given; callbackLoop is where the result is handed back, so the
    // callbacks run on the starting thread.
    void parseObjectFromDataOfFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::shared_ptr<GdServiceTicketBase>& ticket,
        plat::Operation& operation, plat::RunLoop* callbackLoop);
    // Receives the parse result, either an object or parseError, for the ticket of the fetcher.
    void handleParsedObjectForFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::shared_ptr<GdServiceTicketBase>& ticket,
        const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& parseError);
    // The failure branch: the error is always present here, while the data may be empty.
    void objectFetcherFailed(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const plat::Error& error);
    void failTicket(const std::shared_ptr<GdServiceTicketBase>& ticket, const plat::Error& error);
    // Returns a bool and takes the next page's URL along with the ticket that accumulates the
    // pages.
    bool fetchNextFeedWithURL(const plat::URL& url, const std::shared_ptr<GdServiceTicketBase>& ticket);
    // Receives the byte counts for the ticket's progress callbacks.
    void invokeProgressCallbackForTicket(GdServiceTicketBase& ticket, std::uint64_t delivered, std::uint64_t total);
    // Static: it acts only on the fetcher.
    static void clearFetcherProperties(FtHTTPFetcher& fetcher);

    std::shared_ptr<plat::OperationQueue> m_operationQueue;
    std::optional<std::string> m_serviceVersion;
    std::optional<std::string> m_userAgent;
    std::shared_ptr<FtHTTPFetcherService> m_fetcherService;
    std::optional<std::string> m_username;
    // Held scrambled; only password() unscrambles it.
    std::string m_scrambledPassword;
    std::any m_serviceUserData;
    std::map<std::string, std::any> m_serviceProperties;
    GdObject::Surrogates m_serviceSurrogates;
    bool m_shouldServiceFeedsIgnoreUnknowns { false };
    GdServiceProgressCallback m_serviceUploadProgressSelector;
    GdServiceProgressCallback m_serviceUploadProgressBlock;
    // 0 until setServiceUploadChunkSize is called.
    std::uint32_t m_uploadChunkSize { 0 };
    bool m_isServiceRetryEnabled { false };
    GdServiceRetryCallback m_serviceRetrySelector;
    double m_serviceMaxRetryInterval { 0 };
    // -1 unless set.
    int m_cookieStorageMethod { -1 };
    bool m_serviceShouldFollowNextLinks { false };
};
