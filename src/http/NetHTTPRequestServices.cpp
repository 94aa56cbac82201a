// Class services of the request: MIME types, Base64, HTTP dates and cache
// expiry, and the two ways of making a related request.
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/MimeTypes.hpp"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

// Returns nothing for a missing file. The dot is dropped, so "report.pdf" looks up "pdf", and an
// unknown extension gives "application/octet-stream".
std::optional<std::string> NetHTTPRequest::mimeTypeForFileAtPath(const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return std::nullopt;
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return plat::MimeTypes::preferredTypeForExtension(extension).value_or("application/octet-stream");
}

std::string NetHTTPRequest::base64forData(const plat::Data& data)
{
    return plat::base64Encode(data);
}

// The pattern is built to fit the text. A comma adds the weekday and a second colon adds seconds,
// so "Sun, 06 Nov 1994 08:49:37 GMT" uses "EEE, dd MMM yyyy HH:mm:ss z". The POSIX locale keeps
// month and day names in English.
std::optional<plat::Date> NetHTTPRequest::dateFromRFC1123String(const std::string& text)
{
    std::string pattern = text.find(',') != std::string::npos ? "EEE, " : "";
    pattern += "dd MMM yyyy HH:mm";
    if (std::count(text.begin(), text.end(), ':') == 2)
        pattern += ":ss";
    pattern += " z";
    plat::DateFormatter formatter(pattern);
    formatter.setLocale("en_US_POSIX");
    return formatter.dateFromString(text);
}

// A non-zero maxAge passed in wins. Otherwise a Cache-Control max-age is read, and failing that
// the Expires header. For example, "public, Max-Age = 300" is lowercased, its spaces are skipped
// and it gives now plus 300 seconds. A value of 0 or a value with no digits falls through to
// Expires.
std::optional<plat::Date> NetHTTPRequest::expiryDateForRequest(const NetHTTPRequest& request, double maxAge)
{
    auto headers = request.responseHeaders();
    if (maxAge == 0 && headers) {
        if (auto control = headers->value("Cache-Control")) {
            std::string lower = *control;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                [](unsigned char c) { return char(std::tolower(c)); });
            if (auto at = lower.find("max-age"); at != std::string::npos) {
                std::size_t i = at + 7;
                while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i])))
                    ++i;
                if (i < lower.size() && lower[i] == '=') {
                    ++i;
                    while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i])))
                        ++i;
                    std::size_t end = i;
                    while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end])))
                        ++end;
                    if (end > i)
                        maxAge = std::strtod(lower.substr(i, end - i).c_str(), nullptr);
                }
            }
        }
    }
    if (maxAge != 0)
        return plat::Date::now().addingTimeInterval(maxAge);
    if (headers)
        if (auto expires = headers->value("Expires"))
            return dateFromRFC1123String(*expires);
    return std::nullopt;
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::makeRequestOfSameClass(std::optional<plat::URL> url) const
{
    return requestWithURL(std::move(url));
}

// Read under m_propertyMutex, the same lock copy() holds while copying this flag.
bool NetHTTPRequest::haveBuiltPostBody() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_haveBuiltPostBody;
}

// Held weakly, so this returns null once the main request is gone.
std::shared_ptr<NetHTTPRequest> NetHTTPRequest::mainRequest() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_mainRequest.lock();
}

// Makes a HEAD request for the same URL, linked back to this one. It copies headers, cookies,
// credentials, proxy, time-out and connection settings. Neither the body nor the download
// destination is copied.
std::shared_ptr<NetHTTPRequest> NetHTTPRequest::HEADRequest()
{
    auto head = makeRequestOfSameClass(url());
    head->setRequestMethod("HEAD");
    {
        std::lock_guard lock(head->m_cancelledLock);
        head->m_mainRequest = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    }
    head->setRequestHeaders(requestHeaders());
    head->setRequestCookies(requestCookies());
    head->setUseCookiePersistence(useCookiePersistence());
    head->setUseKeychainPersistence(useKeychainPersistence());
    head->setUseSessionPersistence(useSessionPersistence());
    head->setAllowCompressedResponse(allowCompressedResponse());
    head->setUsername(username());
    head->setPassword(password());
    head->setDomain(domain());
    head->setProxyHost(proxyHost());
    head->setProxyPort(proxyPort());
    head->setProxyType(proxyType());
    head->setShouldPresentAuthenticationDialog(shouldPresentAuthenticationDialog());
    head->setShouldPresentProxyAuthenticationDialog(shouldPresentProxyAuthenticationDialog());
    head->setTimeOutSeconds(timeOutSeconds());
    head->setUseHTTPVersionOne(useHTTPVersionOne());
    head->setValidatesSecureCertificate(validatesSecureCertificate());
    head->setClientCertificateIdentity(clientCertificateIdentity());
    head->setPACurl(PACurl());
    head->setShouldPresentCredentialsBeforeChallenge(shouldPresentCredentialsBeforeChallenge());
    head->setNumberOfTimesToRetryOnTimeout(numberOfTimesToRetryOnTimeout());
    head->setShouldUseRFC2616RedirectBehaviour(shouldUseRFC2616RedirectBehaviour());
    head->setShouldAttemptPersistentConnection(shouldAttemptPersistentConnection());
    head->setPersistentConnectionTimeoutSeconds(persistentConnectionTimeoutSeconds());
    return head;
}

// Copies the settings, body and built-body flag, so the twin does not rebuild a body that is
// already built. scoped_lock takes both m_cancelledLock mutexes together without a lock-order
// deadlock.
std::shared_ptr<NetHTTPRequest> NetHTTPRequest::copy() const
{
    auto twin = makeRequestOfSameClass(url());
    {
        std::scoped_lock lock(m_cancelledLock, twin->m_cancelledLock);
        twin->m_delegate = m_delegate;
        twin->m_requestMethod = m_requestMethod;
        twin->m_uploadProgressDelegate = m_uploadProgressDelegate;
        twin->m_downloadProgressDelegate = m_downloadProgressDelegate;
    }
    twin->setPostBody(postBody());
    twin->setShouldStreamPostDataFromDisk(shouldStreamPostDataFromDisk());
    twin->setPostBodyFilePath(postBodyFilePath());
    twin->setRequestHeaders(requestHeaders());
    twin->setRequestCookies(requestCookies());
    twin->setUseCookiePersistence(useCookiePersistence());
    twin->setUseKeychainPersistence(useKeychainPersistence());
    twin->setUseSessionPersistence(useSessionPersistence());
    twin->setAllowCompressedResponse(allowCompressedResponse());
    twin->setDownloadDestinationPath(downloadDestinationPath());
    twin->setTemporaryFileDownloadPath(temporaryFileDownloadPath());
    twin->setUsername(username());
    twin->setPassword(password());
    twin->setDomain(domain());
    twin->setProxyHost(proxyHost());
    twin->setProxyPort(proxyPort());
    twin->setProxyType(proxyType());
    twin->setShouldPresentAuthenticationDialog(shouldPresentAuthenticationDialog());
    twin->setShouldPresentProxyAuthenticationDialog(shouldPresentProxyAuthenticationDialog());
    twin->setPostLength(postLength());
    {
        std::lock_guard lock(m_propertyMutex);
        std::lock_guard twinLock(twin->m_propertyMutex);
        twin->m_haveBuiltPostBody = m_haveBuiltPostBody;
    }
    twin->setTimeOutSeconds(timeOutSeconds());
    twin->setShouldResetDownloadProgress(shouldResetDownloadProgress());
    twin->setShouldResetUploadProgress(shouldResetUploadProgress());
    twin->setShowAccurateProgress(showAccurateProgress());
    twin->setDefaultResponseEncoding(defaultResponseEncoding());
    twin->setAllowResumeForFileDownloads(allowResumeForFileDownloads());
    twin->setUserInfo(userInfo());
    twin->setTag(tag());
    twin->setUseHTTPVersionOne(useHTTPVersionOne());
    twin->setShouldRedirect(shouldRedirect());
    twin->setValidatesSecureCertificate(validatesSecureCertificate());
    twin->setClientCertificateIdentity(clientCertificateIdentity());
    twin->setPACurl(PACurl());
    twin->setShouldPresentCredentialsBeforeChallenge(shouldPresentCredentialsBeforeChallenge());
    twin->setNumberOfTimesToRetryOnTimeout(numberOfTimesToRetryOnTimeout());
    twin->setShouldUseRFC2616RedirectBehaviour(shouldUseRFC2616RedirectBehaviour());
    twin->setShouldAttemptPersistentConnection(shouldAttemptPersistentConnection());
    twin->setPersistentConnectionTimeoutSeconds(persistentConnectionTimeoutSeconds());
    twin->setAuthenticationScheme(authenticationScheme());
    return twin;
}

// Encodes "user:pass" in Base64. For example, user "a" and password "b" give "Authorization: Basic
// YTpi".
void NetHTTPRequest::addBasicAuthenticationHeader(const std::string& user, const std::string& pass)
{
    addRequestHeader("Authorization", "Basic " + plat::base64Encode(user + ":" + pass));
    setAuthenticationScheme("Basic");
}
