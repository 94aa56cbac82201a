/*
 * Runs feed requests. Each request gets user agent, version and ETag headers, is started on a
 * fetcher, has its XML reply parsed into an object and is reported through a ticket's callbacks. A
 * ticket copies the service's settings when made and is stored on its fetcher as a property, which
 * is how fetcher callbacks find it; clearFetcherProperties drops that link when a fetch ends. A
 * reply goes through completeObjectFetcher, a parse on the operation queue, then
 * handleParsedObjectForFetcher on the calling run loop, which may fetch next pages on the same
 * ticket. Each path that calls the callbacks also sets m_hasCalledCallback, which waitForTicket
 * polls.
 */
#include "src/google/data/GdServiceBase.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/DataInputStream.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdEntryBase.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "src/google/fetcher/FtUserAgentParts.hpp"
#include "src/google/xml/GdXMLDocument.hpp"

#include <chrono>

#include <algorithm>
#include <cctype>

namespace {

// Fetcher property key that holds the owning ticket; GdServiceTicketForFetcher reads it back.
constexpr const char* kTicketProperty = "_ticket";
// Fetcher property key that keeps the XML body when fetchObjectWithURL sends it as a stream.
constexpr const char* kStreamDataProperty = "_streamData";
// Mask XORed over every byte of the stored password.
constexpr std::uint8_t kPasswordMask = 0x95;
// Written into the user agent as "major.minor" by requestUserAgent.
constexpr int kLibraryMajorVersion = 1;
constexpr int kLibraryMinorVersion = 12;

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Both sides are lowercased, so "get", "Get" and "GET" all match "GET".
bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return lowercased(a) == lowercased(b);
}

// XOR is its own inverse, so setUserCredentials and password() use this same function to store the
// text and to recover it.
std::string scrambled(std::string_view text)
{
    std::string result(text);
    for (char& byte : result)
        byte = char(std::uint8_t(byte) ^ kPasswordMask);
    return result;
}

// Same scheme, host and port: a next link elsewhere would carry our
// authorization to a stranger.
bool isSameOrigin(const plat::URL& a, const plat::URL& b)
{
    // The scheme is compared case-insensitively, while host and port must match exactly as
    // returned.
    return lowercased(a.scheme()) == lowercased(b.scheme()) && a.host() == b.host() && a.port() == b.port();
}

}

// Server errors

std::optional<std::string> GdServerError::errorStringForParentElement(const GdXMLElement& parent, const std::string& childName)
{
    // Only children in the GData namespace count. The first match wins, and no match gives an
    // absent field.
    auto children = parent.elementsForLocalName(childName, kGdNamespaceGData);
    if (children.empty())
        return std::nullopt;
    return children.front()->stringValue();
}

std::shared_ptr<GdServerError> GdServerError::errorWithXMLElement(const GdXMLElement& element)
{
    auto error = std::make_shared<GdServerError>();
    error->domain = errorStringForParentElement(element, "domain");
    error->code = errorStringForParentElement(element, "code");
    error->internalReason = errorStringForParentElement(element, "internalReason");
    error->extendedHelpURI = errorStringForParentElement(element, "extendedHelp");
    error->sendReportURI = errorStringForParentElement(element, "sendReport");
    return error;
}

std::string GdServerError::summary() const
{
    // A missing domain or code prints "(null)", and the reason is quoted only when non-empty. For
    // example, domain "GData", code "notFound" and no reason give "GData error notFound".
    std::string text = domain.value_or("(null)") + " error " + code.value_or("(null)");
    if (internalReason && !internalReason->empty())
        text += ": \"" + *internalReason + "\"";
    return text;
}

std::string GdServerError::description() const
{
    std::string fields;
    // Appends label="value" only for present fields, separated by spaces, so absent fields leave
    // no empty label.
    auto add = [&](const char* label, const std::optional<std::string>& value) {
        if (!value)
            return;
        if (!fields.empty())
            fields += " ";
        fields += std::string(label) + "=\"" + *value + "\"";
    };
    add("domain", domain);
    add("code", code);
    add("reason", internalReason);
    add("help", extendedHelpURI);
    add("report", sendReportURI);
    return plat::format("GdServerError %p: {%s}", static_cast<const void*>(this), fields.c_str());
}

plat::Dictionary GdServerError::dictionary() const
{
    plat::Dictionary result;
    // Keys follow the XML element names ("extendedHelp", "sendReport"), not the shorter labels
    // used by description().
    auto add = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            result.set(key, *value);
    };
    add("domain", domain);
    add("code", code);
    add("internalReason", internalReason);
    add("extendedHelp", extendedHelpURI);
    add("sendReport", sendReportURI);
    return result;
}

std::vector<std::shared_ptr<GdServerError>> GdServerErrorGroup::serverErrorsWithData(std::string_view data)
{
    std::vector<std::shared_ptr<GdServerError>> errors;
    // Unparseable data or a missing root yields an empty list, not an error.
    auto document = GdXMLDocument::createWithData(data);
    auto root = document ? document->rootElement() : nullptr;
    if (!root)
        return errors;
    for (const auto& element : root->elementsForLocalName("error", kGdNamespaceGData))
        errors.push_back(GdServerError::errorWithXMLElement(*element));
    return errors;
}

std::shared_ptr<GdServerErrorGroup> GdServerErrorGroup::groupWithData(std::string_view data)
{
    auto errors = serverErrorsWithData(data);
    // Returns null when the body held no GData error elements, so every non-null group has at
    // least one error.
    if (errors.empty())
        return nullptr;
    auto group = std::make_shared<GdServerErrorGroup>();
    group->errors = std::move(errors);
    return group;
}

std::string GdServerErrorGroup::description() const
{
    std::string list;
    for (const auto& error : errors)
        list += (list.empty() ? "" : ", ") + error->description();
    return plat::format("GdServerErrorGroup %p: {errors: (%s)}", static_cast<const void*>(this), list.c_str());
}

// Tickets

GdServiceTicketBase::GdServiceTicketBase(const std::shared_ptr<GdServiceBase>& service)
    : m_service(service)
{
    // The ticket copies the service's settings, including its authorizer, at creation. Changing
    // the service afterwards affects only tickets made later.
    m_userData = service->m_serviceUserData;
    m_properties = service->m_serviceProperties;
    m_surrogates = service->m_serviceSurrogates;
    m_uploadProgressSelector = service->m_serviceUploadProgressSelector;
    m_isRetryEnabled = service->m_isServiceRetryEnabled;
    m_retrySelector = service->m_serviceRetrySelector;
    m_maxRetryInterval = service->m_serviceMaxRetryInterval;
    m_shouldFollowNextLinks = service->m_serviceShouldFollowNextLinks;
    m_shouldFeedsIgnoreUnknowns = service->m_shouldServiceFeedsIgnoreUnknowns;
    m_uploadProgressBlock = service->m_serviceUploadProgressBlock;
    m_authorizer = service->authorizer();
}

GdServiceTicketBase::~GdServiceTicketBase() = default;

std::shared_ptr<GdServiceTicketBase> GdServiceTicketBase::ticketForService(const std::shared_ptr<GdServiceBase>& service)
{
    return std::shared_ptr<GdServiceTicketBase>(new GdServiceTicketBase(service));
}

std::string GdServiceTicketBase::description() const
{
    return plat::format("GdServiceTicketBase %p: {service:%p currentFetcher:%p}", static_cast<const void*>(this),
        static_cast<const void*>(m_service.get()), static_cast<const void*>(m_currentFetcher.get()));
}

void GdServiceTicketBase::pauseUpload()
{
    // Pausing applies only to chunked upload fetchers. For any other fetcher these calls do
    // nothing, and isUploadPaused() is false.
    if (auto upload = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(m_objectFetcher))
        upload->pauseFetching();
}

void GdServiceTicketBase::resumeUpload()
{
    if (auto upload = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(m_objectFetcher))
        upload->resumeFetching();
}

bool GdServiceTicketBase::isUploadPaused() const
{
    auto upload = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(m_objectFetcher);
    return upload && upload->isPaused();
}

void GdServiceTicketBase::cancelTicket()
{
    // Keep this ticket alive while it takes itself apart: a callback of the
    // caller's may hold the only other reference.
    auto keepAlive = shared_from_this();
    // Cancelling the parse first stops a queued or running parse from delivering. Resetting the
    // member also makes the delivery check in parseObjectFromDataOfFetcher fail.
    if (m_parseOperation) {
        m_parseOperation->cancel();
        m_parseOperation.reset();
    }
    if (m_objectFetcher) {
        m_objectFetcher->stopFetching();
        // Clearing the fetcher's properties removes its reference to this ticket. Later fetcher
        // callbacks then find no ticket and return early, and the reference loop between ticket
        // and fetcher is broken.
        GdServiceBase::clearFetcherProperties(*m_objectFetcher);
        m_objectFetcher->setSentDataSelector(nullptr);
        m_objectFetcher->setRetrySelector(nullptr);
    }
    // A current fetcher that differs from the object fetcher is stopped too; when the two are the
    // same, it was already stopped above.
    if (m_currentFetcher && m_currentFetcher != m_objectFetcher)
        m_currentFetcher->stopFetching();
    m_objectFetcher.reset();
    m_currentFetcher.reset();
    m_userData.reset();
    m_properties.clear();
    m_uploadProgressSelector = nullptr;
    m_uploadProgressBlock = nullptr;
    m_finishedSelector = nullptr;
    m_completionHandler = nullptr;
    m_retrySelector = nullptr;
    // The service is reset last. failTicket's posted block and completeObjectFetcher test
    // m_service to detect a cancelled ticket.
    m_service.reset();
}

void GdServiceTicketBase::setProperty(std::any value, const std::string& key)
{
    // An empty std::any removes the key.
    if (value.has_value())
        m_properties[key] = std::move(value);
    else
        m_properties.erase(key);
}

std::any GdServiceTicketBase::propertyForKey(const std::string& key) const
{
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

void GdServiceTicketBase::setUploadProgressSelector(GdServiceProgressCallback selector)
{
    m_uploadProgressSelector = std::move(selector);
    // The hook is installed only when a callback is set. Each time the hook fires,
    // invokeProgressCallbackForTicket reads both callback members.
    if (m_uploadProgressSelector)
        installProgressCallbackOnFetcher();
}

void GdServiceTicketBase::setUploadProgressHandler(GdServiceProgressCallback handler)
{
    m_uploadProgressBlock = std::move(handler);
    if (m_uploadProgressBlock)
        installProgressCallbackOnFetcher();
}

void GdServiceTicketBase::installProgressCallbackOnFetcher()
{
    // With no fetcher yet, nothing is installed here; fetchObjectWithURL installs the hook when it
    // starts one.
    if (!m_objectFetcher || !m_service)
        return;
    std::weak_ptr<GdServiceBase> weakService = m_service;
    // The service is held weakly and the ticket is looked up through the fetcher's property, so
    // the hook keeps neither alive and goes silent after cancelTicket clears that property.
    // Negative byte counts are clamped to 0 before the unsigned cast.
    m_objectFetcher->setSentDataSelector([weakService](FtHTTPFetcher& fetcher, std::int64_t, std::int64_t totalSent, std::int64_t totalExpected) {
        auto service = weakService.lock();
        auto ticket = GdServiceTicketForFetcher(fetcher);
        if (service && ticket)
            service->invokeProgressCallbackForTicket(*ticket, std::uint64_t(std::max<std::int64_t>(0, totalSent)),
                std::uint64_t(std::max<std::int64_t>(0, totalExpected)));
    });
}

void GdServiceTicketBase::accumulateFeed(const std::shared_ptr<GdFeedBase>& page)
{
    // The first page itself becomes the accumulated feed. Later pages contribute copies of their
    // entries, appended in arrival order.
    if (!m_accumulatedFeed) {
        m_accumulatedFeed = page;
        return;
    }
    for (const auto& entry : page->entries()) {
        auto copy = std::static_pointer_cast<GdEntryBase>(entry->copy());
        m_accumulatedFeed->addEntry(copy);
    }
}

std::shared_ptr<GdServiceTicketBase> GdServiceTicketForFetcher(const FtHTTPFetcher& fetcher)
{
    auto value = fetcher.propertyForKey(kTicketProperty);
    // The pointer form of std::any_cast gives null for a missing or differently typed property
    // instead of throwing.
    if (auto* ticket = std::any_cast<std::shared_ptr<GdServiceTicketBase>>(&value))
        return *ticket;
    return nullptr;
}

// Service

GdServiceBase::GdServiceBase() = default;

GdServiceBase::~GdServiceBase() = default;

void GdServiceBase::init()
{
    // While a queue is present, replies are parsed on it rather than on the calling thread; see
    // completeObjectFetcher.
    m_operationQueue = std::make_shared<plat::OperationQueue>();
    m_fetcherService = FtHTTPFetcherService::create();
    m_fetcherService->setShouldRememberETags(true);
    // -1 means no cookie method is chosen, so fetchObjectWithURL leaves each fetcher's own setting
    // in place.
    m_cookieStorageMethod = -1;
    setServiceUploadChunkSize(defaultServiceUploadChunkSize());
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::makeTicket()
{
    // Requires the service to be owned by a std::shared_ptr, since shared_from_this needs one.
    return GdServiceTicketBase::ticketForService(shared_from_this());
}

std::string GdServiceBase::systemVersionString()
{
    return FtDeviceSystemVersionString();
}

std::string GdServiceBase::defaultApplicationIdentifier()
{
    return FtAppIdentifierString();
}

void GdServiceBase::setUserAgent(const std::optional<std::string>& userAgent)
{
    m_userAgent = FtTokenSafeString(userAgent);
}

std::optional<std::string> GdServiceBase::requestUserAgent() const
{
    std::optional<std::string> agent = m_userAgent;
    // An unset or empty agent, or one starting with the prefix tested here, is replaced by the
    // application identifier.
    if (!agent || agent->empty() || agent->starts_with("MyCompany-"))
        agent = defaultApplicationIdentifier();
    if (!agent)
        return std::nullopt;
    // An agent that already contains "gd-client" in any letter case is sent unchanged. Any other
    // agent gets the library version, system version and "(gzip)" appended, so "App/2" becomes
    // "App/2 Gd-Client/<major>.<minor> <system> (gzip)".
    if (lowercased(*agent).find("gd-client") != std::string::npos)
        return agent;
    std::string libraryVersion = plat::format("%d.%d", kLibraryMajorVersion, kLibraryMinorVersion);
    return *agent + " Gd-Client/" + libraryVersion + " " + systemVersionString() + " (gzip)";
}

plat::URLRequest GdServiceBase::requestForURL(const plat::URL& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, GdServiceTicketBase*) const
{
    // Every request bypasses local cached data and uses a timeout of 60.
    plat::URLRequest request(url, plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 60);
    request.setValue(requestUserAgent(), "User-Agent");
    auto version = serviceVersion();
    const std::string query = url.query().value_or("");
    // A version already given in the URL's query wins. "?alt=atom&v=2" or "?v=2" suppress the
    // GData-Version header, while "?xv=2" does not.
    if (version && !version->empty() && query.find("&v=") == std::string::npos && !query.starts_with("v="))
        request.setValue(*version, "GData-Version");
    if (httpMethod)
        request.setHTTPMethod(*httpMethod);
    if (ETag && !ETag->empty()) {
        // With no method or GET, the ETag goes as If-None-Match. PUT, DELETE and PATCH send it as
        // If-Match only when it is strong, so a weak "W/" tag is left out. POST sends neither
        // header.
        if (!httpMethod || equalsIgnoringCase(*httpMethod, "GET"))
            request.setValue(*ETag, "If-None-Match");
        else if ((equalsIgnoringCase(*httpMethod, "PUT") || equalsIgnoringCase(*httpMethod, "DELETE") || equalsIgnoringCase(*httpMethod, "PATCH"))
            && !ETag->starts_with("W/"))
            request.setValue(*ETag, "If-Match");
    }
    return request;
}

plat::URLRequest GdServiceBase::objectRequestForURL(const plat::URL& url, const std::shared_ptr<GdObject>& object,
    std::optional<std::string> ETag, const std::optional<std::string>& httpMethod, GdServiceTicketBase* ticket) const
{
    // Only an absent ETag triggers the lookup on the entry or feed. An explicit empty string
    // suppresses both the lookup and the header.
    if (!ETag) {
        if (auto entry = std::dynamic_pointer_cast<GdEntryBase>(object))
            ETag = entry->ETag();
        else if (auto feed = std::dynamic_pointer_cast<GdFeedBase>(object))
            ETag = feed->ETag();
    }
    plat::URLRequest request = requestForURL(url, ETag, httpMethod, ticket);
    request.setValue("application/atom+xml, text/xml", "Accept");
    // A PATCH that carries an object is sent as plain XML; everything else is sent as Atom.
    const bool isPatch = object && httpMethod && equalsIgnoringCase(*httpMethod, "PATCH");
    request.setValue(isPatch ? "application/xml; charset=utf-8" : "application/atom+xml; charset=utf-8", "Content-Type");
    request.setValue("no-cache", "Cache-Control");
    return request;
}

void GdServiceBase::setServiceUploadChunkSize(std::uint32_t size)
{
    // The sentinel picks 1048576 bytes when the fetcher reports sent-data progress and 262144
    // otherwise. Any other value, including 0, is stored as given, and 0 turns chunking off in
    // fetchObjectWithURL.
    if (size == kStandardUploadChunkSize)
        m_uploadChunkSize = FtHTTPFetcher::doesSupportSentDataCallback() ? 1048576u : 262144u;
    else
        m_uploadChunkSize = size;
}

void GdServiceBase::setUserCredentials(const std::optional<std::string>& username, const std::optional<std::string>& password)
{
    // A different user name clears the fetcher service's history, so history gathered for the old
    // user is not reused.
    if (username != m_username)
        m_fetcherService->clearHistory();
    m_username = username;
    // An absent password is stored as empty text, which password() reports as absent.
    m_scrambledPassword = scrambled(password.value_or(""));
}

std::optional<std::string> GdServiceBase::password() const
{
    if (m_scrambledPassword.empty())
        return std::nullopt;
    return scrambled(m_scrambledPassword);
}

void GdServiceBase::setAuthorizer(std::shared_ptr<FtFetcherAuthorizationProtocol> authorizer)
{
    // An authorizer replaces basic credentials. The qualified call bypasses any override of
    // setUserCredentials.
    if (authorizer)
        GdServiceBase::setUserCredentials(std::nullopt, std::nullopt);
    // Cached response data is cleared whenever the authorizer changes, including a change to null.
    if (authorizer != m_fetcherService->authorizer())
        clearResponseDataCache();
    m_fetcherService->setAuthorizer(std::move(authorizer));
}

void GdServiceBase::setServiceProperty(std::any value, const std::string& key)
{
    if (value.has_value())
        m_serviceProperties[key] = std::move(value);
    else
        m_serviceProperties.erase(key);
}

std::any GdServiceBase::servicePropertyForKey(const std::string& key) const
{
    auto found = m_serviceProperties.find(key);
    return found == m_serviceProperties.end() ? std::any() : found->second;
}

void GdServiceBase::addAuthenticationToFetcher(FtHTTPFetcher& fetcher) const
{
    auto secret = password();
    // Credentials are attached only when both the name and the password are non-empty.
    if (m_username && !m_username->empty() && secret && !secret->empty())
        fetcher.setCredential(plat::URLCredential(*m_username, *secret, plat::URLCredential::Persistence::ForSession));
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::fetchObjectWithURL(const std::optional<plat::URL>& url, const GdClass* objectClass,
    const std::shared_ptr<GdObject>& objectToPost, const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
    GdServiceFinishedCallback finishedSelector, GdServiceFinishedCallback completionHandler, std::shared_ptr<GdServiceTicketBase> ticket)
{
    auto entryToPost = std::dynamic_pointer_cast<GdEntryBase>(objectToPost);
    const std::optional<plat::URL> uploadLocation = entryToPost ? entryToPost->uploadLocationURL() : std::nullopt;
    // Without a URL, the only target is the entry's upload location. With neither, no ticket is
    // made and nothing starts.
    if (!url && !uploadLocation)
        return nullptr;
    // A ticket passed in is reused, as fetchNextFeedWithURL does for later pages, and keeps its
    // accumulated feed and counter.
    if (!ticket)
        ticket = makeTicket();
    ticket->m_finishedSelector = std::move(finishedSelector);
    ticket->m_completionHandler = std::move(completionHandler);
    ticket->m_objectClass = objectClass;

    std::optional<plat::URLRequest> request;
    if (url)
        request = objectRequestForURL(*url, objectToPost, ETag, httpMethod, ticket.get());

    const bool hasUploadMedia = entryToPost && (entryToPost->uploadData() || entryToPost->uploadFileHandle());
    // Chunking needs a non-zero chunk size and media on the entry. isDataOnly means the media is
    // sent without the entry's XML.
    const bool isChunked = m_uploadChunkSize != 0 && hasUploadMedia;
    const bool isDataOnly = entryToPost && (entryToPost->shouldUploadDataOnly() || uploadLocation);
    const bool wantsProgress = ticket->m_uploadProgressSelector || ticket->m_uploadProgressBlock;

    std::optional<plat::Data> postData;
    std::shared_ptr<plat::InputStream> postStream;
    std::optional<plat::Data> streamData;
    if (objectToPost) {
        ticket->m_postedObject = objectToPost;
        GdObject::Headers headers;
        std::uint64_t length = 0;
        bool haveBody = false;
        // A chunked data-only upload sets only the content headers here; the upload fetcher
        // supplies the bytes.
        if (isChunked && isDataOnly) {
            headers = entryToPost->contentHeaders();
            haveBody = true;
        } else if (!isChunked && entryToPost && hasUploadMedia) {
            plat::Error mediaError;
            if (!entryToPost->generateContentInputStream(postStream, length, headers, &mediaError)) {
                // Never send the entry without the media it announces.
                failTicket(ticket, mediaError);
                return ticket;
            }
            haveBody = true;
        }
        // Every other case sends the object's XML. When progress is wanted, chunking is off and
        // the fetcher cannot report sent bytes, the XML goes as a stream and is also kept as a
        // fetcher property.
        if (!haveBody) {
            auto document = objectToPost->XMLDocument();
            plat::Data xml = document ? document->XMLData() : plat::Data();
            length = xml.size();
            if (wantsProgress && !FtHTTPFetcher::doesSupportSentDataCallback() && !isChunked) {
                streamData = xml;
                postStream = std::make_shared<plat::DataInputStream>(xml);
            } else {
                postData = std::move(xml);
            }
            if (entryToPost && entryToPost->uploadSlug() && !entryToPost->uploadSlug()->empty())
                headers["Slug"] = *entryToPost->uploadSlug();
        }
        // For a chunked upload from a file handle, one byte at offset 0 is read first, so an
        // unreadable file fails the ticket. A failure without error details reports
        // kGdServiceErrorNoObject.
        if (isChunked && !entryToPost->uploadData()) {
            // Never announce media that cannot be read.
            std::uint8_t probe = 0;
            plat::Error readError;
            if (!entryToPost->uploadFileHandle() || entryToPost->uploadFileHandle()->readAtOffset(0, &probe, 1, &readError) < 0) {
                failTicket(ticket, readError.domain.empty() ? plat::Error(kGdServiceErrorDomain, kGdServiceErrorNoObject) : readError);
                return ticket;
            }
        }
        if (request) {
            for (const auto& [field, value] : headers)
                request->setValue(value, field);
            // Content-Length is the XML size or the generated stream's length, and 0 for a chunked
            // data-only upload.
            request->setValue(std::to_string(length), "Content-Length");
        }
    }

    std::shared_ptr<FtHTTPFetcher> fetcher;
    if (isChunked) {
        // Chunk sizes below kMinimumUploadChunkSize are raised to it.
        const std::uint32_t chunkSize = std::max(m_uploadChunkSize, kMinimumUploadChunkSize);
        const std::string MIMEType = entryToPost->uploadMIMEType().value_or("");
        // In-memory media needs a request. Otherwise an upload location takes precedence over a
        // request-based file upload.
        if (auto data = entryToPost->uploadData(); data && request)
            fetcher = FtHTTPUploadFetcher::uploadFetcherWithRequest(*request, *data, MIMEType, chunkSize, m_fetcherService);
        else if (uploadLocation)
            fetcher = FtHTTPUploadFetcher::uploadFetcherWithLocation(uploadLocation, entryToPost->uploadFileHandle(), MIMEType, chunkSize, m_fetcherService);
        else if (request)
            fetcher = FtHTTPUploadFetcher::uploadFetcherWithRequest(*request, entryToPost->uploadFileHandle(), MIMEType, chunkSize, m_fetcherService);
    } else if (request) {
        fetcher = m_fetcherService->fetcherWithRequest(*request);
    }
    // When no fetcher could be made, the callbacks stored on the ticket above are never called.
    if (!fetcher)
        return nullptr;

    if (m_cookieStorageMethod >= 0)
        fetcher->setCookieStorageMethod(FtHTTPFetcher::CookieStorageMethod(m_cookieStorageMethod));
    fetcher->setRetryEnabled(ticket->m_isRetryEnabled);
    fetcher->setMaxRetryInterval(ticket->m_maxRetryInterval);
    if (ticket->m_retrySelector) {
        // The hook resolves the ticket through the fetcher on each retry. A ticket cancelled
        // meanwhile falls back to the fetcher's own suggestion.
        fetcher->setRetrySelector([](FtHTTPFetcher& retrying, bool suggestion, const plat::Error& error) {
            auto owner = GdServiceTicketForFetcher(retrying);
            if (!owner || !owner->m_retrySelector)
                return suggestion;
            return owner->m_retrySelector(*owner, suggestion, error);
        });
    }
    ticket->m_objectFetcher = fetcher;
    ticket->m_currentFetcher = fetcher;
    // This property lets every fetcher callback find the ticket, and it keeps the ticket alive
    // until clearFetcherProperties empties it.
    fetcher->setProperty(ticket, kTicketProperty);
    if (postData)
        fetcher->setPostData(std::move(postData));
    if (postStream)
        fetcher->setPostStream(postStream);
    if (streamData)
        fetcher->setProperty(*streamData, kStreamDataProperty);
    // The progress hook is installed only when sent-byte reports are available or the upload is
    // chunked.
    if (wantsProgress && (FtHTTPFetcher::doesSupportSentDataCallback() || isChunked))
        ticket->installProgressCallbackOnFetcher();
    if (ticket->m_authorizer)
        fetcher->setAuthorizer(ticket->m_authorizer);
    addAuthenticationToFetcher(*fetcher);

    // The finished callback holds the service weakly, so a result arriving after the service is
    // gone is dropped.
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    const bool began = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            if (auto self = weakSelf.lock())
                self->objectFetcherFinished(finished, data, error);
        });
    // A fetch that did not start, or that already reported before returning, yields null, so
    // callers never hold a ticket that will not call back.
    if (began && !ticket->m_hasCalledCallback)
        return ticket;
    clearFetcherProperties(*fetcher);
    ticket->m_currentFetcher.reset();
    return nullptr;
}

void GdServiceBase::clearFetcherProperties(FtHTTPFetcher& fetcher)
{
    fetcher.setProperties({});
}

void GdServiceBase::failTicket(const std::shared_ptr<GdServiceTicketBase>& ticket, const plat::Error& error)
{
    // Reported from the run loop, as a fetch failure would be, so the caller
    // holds its ticket before the callback arrives.
    std::weak_ptr<GdServiceBase> weakSelf = shared_from_this();
    // The block does nothing when the ticket was cancelled (no service) or has already reported.
    // The ticket is captured strongly and stays alive until the block runs.
    plat::RunLoop::current().post([ticket, error, weakSelf] {
        if (!ticket->m_service || ticket->m_hasCalledCallback)
            return;
        invokeCallbacks(*ticket, nullptr, error);
        ticket->m_fetchError = error;
        ticket->m_hasCalledCallback = true;
        ticket->m_currentFetcher.reset();
    });
}

void GdServiceBase::objectFetcherFinished(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    completeObjectFetcher(fetcher, data, error);
}

void GdServiceBase::completeObjectFetcher(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    // Transport errors go straight to objectFetcherFailed without parsing.
    if (error) {
        objectFetcherFailed(fetcher, data, *error);
        return;
    }
    auto ticket = GdServiceTicketForFetcher(fetcher);
    // A fetcher whose properties were cleared, for example by cancelTicket, has no ticket, and its
    // result is dropped.
    if (!ticket)
        return;
    // Keeps the fetcher alive for the parse, which may run after this callback returns.
    auto self = fetcher.shared_from_this();
    plat::NotificationCenter::defaultCenter().post(kGdServiceTicketParsingStartedNotification, ticket.get());
    if (!ticket->m_service)
        return; // cancelled by an observer
    // The parsed result is delivered back on this run loop.
    plat::RunLoop* callbackLoop = &plat::RunLoop::current();
    if (m_operationQueue) {
        std::weak_ptr<GdServiceBase> weakService = shared_from_this();
        auto operation = plat::BlockOperation::create([weakService, self, ticket, callbackLoop](plat::Operation& running) {
            if (auto service = weakService.lock())
                service->parseObjectFromDataOfFetcher(self, ticket, running, callbackLoop);
        });
        ticket->m_parseOperation = operation;
        m_operationQueue->addOperation(operation);
    } else {
        // Without a queue, a do-nothing operation is stored so the same cancellation checks apply.
        // The parse then runs inline with no loop and delivers synchronously.
        auto operation = plat::BlockOperation::create([](plat::Operation&) {});
        ticket->m_parseOperation = operation;
        parseObjectFromDataOfFetcher(self, ticket, *operation, nullptr);
    }
}

void GdServiceBase::parseObjectFromDataOfFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::shared_ptr<GdServiceTicketBase>& ticket,
    plat::Operation& operation, plat::RunLoop* callbackLoop)
{
    // The ticket's fields are read only here on the queue, copied before
    // delivery; the ticket itself is touched on the callback thread only.
    const std::optional<plat::Data>& bytes = fetcher->downloadedData();
    std::shared_ptr<GdObject> object;
    std::optional<plat::Error> parseError;
    // An empty body produces neither an object nor an error, which handleParsedObjectForFetcher
    // treats as success.
    if (bytes && !bytes->empty()) {
        plat::Error documentError;
        auto document = GdXMLDocument::createWithData(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &documentError);
        if (operation.isCancelled())
            return;
        auto root = document ? document->rootElement() : nullptr;
        if (root) {
            const GdClass* cls = ticket->m_objectClass;
            // The ticket's class wins; otherwise the registry picks one from the root element.
            if (!cls)
                cls = GdClassRegistry::shared().objectClassForXMLElement(*root);
            if (cls) {
                // Surrogates replace a class with the one actually created. The same map is passed
                // on for nested elements.
                if (auto surrogate = ticket->m_surrogates.find(cls); surrogate != ticket->m_surrogates.end())
                    cls = surrogate->second;
                std::optional<std::string> version;
                if (auto headers = fetcher->responseHeaders())
                    version = headers->value("Gdata-Version");
                // Unknown elements are ignored only for feed classes.
                const bool ignoreUnknowns = ticket->m_shouldFeedsIgnoreUnknowns && cls->isSubclassOfClass(GdFeedBase::staticClass());
                object = GdObject::createWithXMLElement(*cls, root, nullptr, version, ticket->m_surrogates, ignoreUnknowns);
                // The class to parse into must be what the root element is.
                if (object && root->localName() != object->objectClass().extensionElementLocalName().value_or(root->localName()))
                    object.reset();
                if (object) {
                    object->clearExtensionDeclarationsCache();
                    // The parsed document is kept on the object as a property.
                    object->setProperty(kGdXMLDocumentPropertyKey, document);
                }
            }
        } else if (!document) {
            // Only a failed document passes the parser's error on. A document without a root
            // leaves parseError empty, so the ticket later reports kGdServiceErrorNoObject.
            parseError = documentError;
        }
    }
    if (operation.isCancelled())
        return;
    if (!callbackLoop) {
        handleParsedObjectForFetcher(fetcher, ticket, object, parseError);
        return;
    }
    std::weak_ptr<GdServiceBase> weakService = shared_from_this();
    callbackLoop->post([weakService, fetcher, ticket, object, parseError, &operation] {
        auto service = weakService.lock();
        // A ticket cancelled meanwhile forgot its parse (the address is only
        // compared then): nothing more is called.
        if (!service || ticket->m_parseOperation.get() != &operation || operation.isCancelled())
            return;
        service->handleParsedObjectForFetcher(fetcher, ticket, object, parseError);
    });
}

void GdServiceBase::handleParsedObjectForFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::shared_ptr<GdServiceTicketBase>& ticket,
    const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& parseError)
{
    // Resetting first means a later cancelTicket finds no parse to cancel.
    ticket->m_parseOperation.reset();
    plat::NotificationCenter::defaultCenter().post(kGdServiceTicketParsingStoppedNotification, ticket.get());
    const std::optional<plat::Data>& bytes = fetcher->downloadedData();
    const bool emptyReply = !bytes || bytes->empty();
    // An empty reply counts as success with a null object. A non-empty reply that yielded no
    // object is an error.
    if (object || emptyReply) {
        std::shared_ptr<GdObject> delivered = object;
        // When following next links, each page is merged into the accumulated feed. If the next
        // page's fetch starts, this page's fetcher is released and the callbacks wait for the last
        // page.
        if (auto page = std::dynamic_pointer_cast<GdFeedBase>(object); page && ticket->m_shouldFollowNextLinks) {
            ticket->accumulateFeed(page);
            auto next = page->nextLink();
            auto nextHref = next ? next->href() : std::nullopt;
            // A relative href resolves against this page's request URL.
            auto nextURL = nextHref ? plat::URL::create(*nextHref, *fetcher->mutableRequest()->url()) : std::nullopt;
            if (nextURL && fetchNextFeedWithURL(*nextURL, ticket)) {
                clearFetcherProperties(*fetcher);
                return;
            }
            // The callbacks receive the accumulated feed, with its own next link removed because
            // following has stopped.
            delivered = ticket->m_accumulatedFeed;
            if (auto ownNext = ticket->m_accumulatedFeed->nextLink())
                ticket->m_accumulatedFeed->removeLink(*ownNext);
        }
        ticket->m_fetchedObject = delivered;
        invokeCallbacks(*ticket, delivered, std::nullopt);
    } else {
        // Uses kGdServiceErrorNoObject when parsing gave no object and no parser error.
        plat::Error error = parseError.value_or(plat::Error(kGdServiceErrorDomain, kGdServiceErrorNoObject));
        ticket->m_fetchError = error;
        invokeCallbacks(*ticket, nullptr, error);
    }
    clearFetcherProperties(*fetcher);
    ticket->m_hasCalledCallback = true;
    ticket->m_currentFetcher.reset();
}

bool GdServiceBase::fetchNextFeedWithURL(const plat::URL& url, const std::shared_ptr<GdServiceTicketBase>& ticket)
{
    // Checked before the increment: following stops once the counter reaches kMaxNextLinksFollowed
    // + 1, so a counter starting at 0 allows that many followed pages.
    if (ticket->m_nextLinksFollowedCounter >= kMaxNextLinksFollowed + 1)
        return false;
    // Only pages of the same origin: the ticket's authorization goes nowhere else.
    auto current = ticket->m_objectFetcher ? ticket->m_objectFetcher->mutableRequest() : nullptr;
    if (!current || !current->url() || !isSameOrigin(*current->url(), url)) {
        plat::logWarning("GdServiceBase: not following a next link to another origin");
        return false;
    }
    ++ticket->m_nextLinksFollowedCounter;
    // Later pages are parsed as the first page's class, or as the requested class when nothing has
    // accumulated yet.
    const GdClass* feedClass = ticket->m_accumulatedFeed ? &ticket->m_accumulatedFeed->objectClass() : ticket->m_objectClass;
    auto selector = ticket->m_finishedSelector;
    auto handler = ticket->m_completionHandler;
    // Passing the ticket makes fetchObjectWithURL overwrite its fetchers and re-store the same
    // callbacks.
    auto started = fetchObjectWithURL(url, feedClass, nullptr, std::nullopt, std::nullopt, selector, handler, ticket);
    // The reused ticket comes back only when the fetch started and had not already reported.
    return started == ticket;
}

void GdServiceBase::objectFetcherFailed(FtHTTPFetcher& fetcher, const std::optional<plat::Data>& data, const plat::Error& fetchError)
{
    auto ticket = GdServiceTicketForFetcher(fetcher);
    if (!ticket)
        return;
    std::optional<std::string> contentType;
    if (auto headers = fetcher.responseHeaders())
        contentType = headers->value("Content-Type");
    // Keeps the fetcher's domain and code, but its user info is rebuilt with details taken from
    // the reply body.
    plat::Error error(fetchError.domain, fetchError.code, userInfoForErrorResponseData(data, contentType, fetchError.userInfo));
    invokeCallbacks(*ticket, nullptr, error);
    clearFetcherProperties(fetcher);
    ticket->m_fetchError = error;
    ticket->m_hasCalledCallback = true;
    ticket->m_currentFetcher.reset();
}

plat::Dictionary GdServiceBase::userInfoForErrorResponseData(const std::optional<plat::Data>& data,
    const std::optional<std::string>& contentType, const plat::Dictionary& previousUserInfo)
{
    plat::Dictionary userInfo = previousUserInfo;
    std::optional<std::string> text;
    if (data && !data->empty()) {
        std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
        // Only the GData error content type is parsed into server errors. The match is a
        // case-insensitive prefix, so a trailing charset still matches.
        if (contentType && lowercased(*contentType).starts_with("application/vnd.google.gdata.error+xml")) {
            if (auto group = GdServerErrorGroup::groupWithData(bytes)) {
                plat::Array errors;
                for (const auto& serverError : group->errors)
                    errors.push_back(serverError->dictionary());
                userInfo.set("serverErrors", std::move(errors));
                text = group->mainError()->summary();
            }
        }
        // Any other body, or an error-typed body with no error elements, is reported as raw text.
        if (!text)
            text = std::string(bytes);
    }
    if (text) {
        userInfo.set("error", *text);
        // For example, body "Not Found" sets "error" to "Not Found" and the failure reason to
        // "(Not Found)". An empty body adds neither.
        userInfo.set(plat::Error::kLocalizedFailureReasonKey, "(" + *text + ")");
    }
    return userInfo;
}

void GdServiceBase::invokeCallbacks(GdServiceTicketBase& ticket, const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error)
{
    // Either callback may cancel the ticket, which clears them.
    auto keepAlive = ticket.shared_from_this();
    // Copies are taken so that a callback which cancels the ticket, clearing these members, does
    // not destroy the function being run. The handler then runs only if the selector did not
    // cancel.
    auto selector = ticket.m_finishedSelector;
    auto handler = ticket.m_completionHandler;
    if (selector)
        selector(ticket, object, error);
    if (handler && ticket.m_completionHandler)
        handler(ticket, object, error);
}

void GdServiceBase::finishTicketWithError(GdServiceTicketBase& ticket, const plat::Error& error)
{
    invokeCallbacks(ticket, nullptr, error);
    // Same ending as objectFetcherFailed, but no fetcher's properties are touched.
    ticket.m_fetchError = error;
    ticket.m_hasCalledCallback = true;
    ticket.m_currentFetcher.reset();
}

void GdServiceBase::invokeProgressCallbackForTicket(GdServiceTicketBase& ticket, std::uint64_t delivered, std::uint64_t total)
{
    auto keepAlive = ticket.shared_from_this();
    auto selector = ticket.m_uploadProgressSelector;
    if (selector)
        selector(ticket, delivered, total);
    // The selector may have cancelled the ticket.
    auto block = ticket.m_uploadProgressBlock;
    if (block)
        block(ticket, delivered, total);
}

bool GdServiceBase::waitForTicket(const std::shared_ptr<GdServiceTicketBase>& ticket, double timeoutSeconds,
    std::shared_ptr<GdObject>* fetchedObject, std::optional<plat::Error>* error)
{
    plat::RunLoop& loop = plat::RunLoop::current();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Runs the current run loop in slices of 0.001, so fetcher callbacks and posted deliveries on
    // this loop can run while waiting.
    while (!ticket->m_hasCalledCallback && std::chrono::steady_clock::now() < giveUp)
        loop.runOnce(0.001);
    std::optional<plat::Error> result = ticket->m_fetchError;
    // A timeout overrides any stored error. The ticket keeps running and is not cancelled.
    if (!ticket->m_hasCalledCallback)
        result = plat::Error(kGdServiceErrorDomain, kGdServiceErrorWaitTimedOut);
    if (fetchedObject)
        *fetchedObject = ticket->m_fetchedObject;
    if (error)
        *error = result;
    // True only when the ticket finished without error. A successful empty reply returns true with
    // a null object.
    return !result;
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::fetchPublicFeedWithURL(const plat::URL& url, const GdClass* feedClass,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    return fetchObjectWithURL(url, feedClass, nullptr, std::nullopt, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::fetchPublicEntryWithURL(const plat::URL& url, const GdClass* entryClass,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    return fetchObjectWithURL(url, entryClass, nullptr, std::nullopt, std::nullopt, std::move(finished), std::move(completionHandler));
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::fetchPublicFeedWithQuery(const GdQuery& query, const GdClass* feedClass,
    GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    auto url = query.URL();
    // A query whose URL cannot be built starts nothing.
    if (!url)
        return nullptr;
    return fetchPublicFeedWithURL(*url, feedClass, std::move(finished), std::move(completionHandler));
}

void GdServiceBase::giveBatchNamespaces(GdFeedBase& batchFeed)
{
    auto namespaces = batchFeed.namespaces();
    // A whole namespace set is added only when its key prefix is missing, so existing "gd" or
    // "batch" declarations stay as they are.
    if (!namespaces.contains("gd"))
        for (const auto& [prefix, uri] : GdEntryBase::baseGDataNamespaces())
            namespaces.set(prefix, uri);
    if (!namespaces.contains("batch"))
        for (const auto& [prefix, uri] : GdEntryBase::batchNamespaces())
            namespaces.set(prefix, uri);
    batchFeed.setNamespaces(namespaces);
}

std::shared_ptr<GdServiceTicketBase> GdServiceBase::fetchPublicFeedWithBatchFeed(const std::shared_ptr<GdFeedBase>& batchFeed,
    const plat::URL& feedURL, GdServiceFinishedCallback finished, GdServiceFinishedCallback completionHandler)
{
    if (!batchFeed)
        return nullptr;
    giveBatchNamespaces(*batchFeed);
    // No method: a body goes as a POST.
    auto ticket = fetchObjectWithURL(feedURL, &batchFeed->objectClass(), batchFeed, std::nullopt, std::nullopt, std::move(finished),
        std::move(completionHandler));
    // The flag is read only when the reply is parsed, so setting it after the fetch has started
    // still applies: batch replies keep unknown elements.
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}
