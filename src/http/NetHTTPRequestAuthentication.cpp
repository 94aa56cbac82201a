// Answering server challenges: where a request finds credentials, how it
// presents them before a challenge, and how it asks for them.
#include "src/http/NetAuthenticationDialog.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include "platform/core/TextEscaping.hpp"
#include "platform/net/URLCredentialStorage.hpp"

#include <algorithm>

namespace {

// One request at a time looks for credentials and asks, so a second request
// waiting on the same server finds what the first one stored.
std::recursive_mutex& promptLock()
{
    // Allocated once and never deleted, so the mutex stays usable even during static destruction
    // at exit. Being recursive, a thread that already holds it can lock it again without
    // deadlocking.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// The one error used whenever credentials cannot be found, a party declines to answer, or a
// handshake is given up.
plat::Error authenticationNeededError()
{
    return netRequestError(NetAuthenticationErrorType, "Authentication needed");
}

bool sameOrigin(const plat::URL& a, const plat::URL& b)
{
    auto lower = [](std::string text) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    return lower(a.scheme()) == lower(b.scheme()) && a.host() == b.host() && a.port() == b.port();
}

std::string basicHeader(const plat::URLCredential& credential)
{
    // The value is "Basic " followed by the base64 of "user:password". For user "al" and password
    // "pw", the encoded text is that of "al:pw".
    return "Basic " + plat::base64Encode(credential.user() + ":" + credential.password());
}

// A handshake scheme's record from another exchange begins afresh: the
// server's step it holds belonged to another connection.
plat::HTTPAuthorization freshFor(const plat::HTTPAuthorization& authentication)
{
    return authentication.continuesHandshake() ? authentication.handshakeStart() : authentication;
}

// The user and domain for a scheme that names an account domain: the
// request's domain when it has one, else "DOMAIN\\user" split in two. A
// name that does not split in exactly two keeps `fallbackDomain`.
std::pair<std::string, std::string> userAndDomain(const std::string& user, const std::optional<std::string>& domain,
    const std::string& fallbackDomain)
{
    // An empty domain counts as none. For example, ("CORP\\ann", none, "") gives {"ann", "CORP"},
    // and ("a\\b\\c", none, "X") gives {"a\\b\\c", "X"}.
    if (domain && !domain->empty())
        return { user, *domain };
    auto slash = user.find('\\');
    if (slash != std::string::npos && user.find('\\', slash + 1) == std::string::npos)
        return { user.substr(slash + 1), user.substr(0, slash) };
    return { user, fallbackDomain };
}

}

namespace {

// Differs from proxySpace only in taking the protocol from the caller and passing false as the
// final flag, so a server entry and a proxy entry for the same host and port are built as
// different spaces.
plat::URLProtectionSpace serverSpace(const std::string& host, int port, const std::string& protocol,
    const std::optional<std::string>& realm)
{
    return plat::URLProtectionSpace(host, port, protocol, realm, plat::URLProtectionSpace::kAuthenticationMethodDefault,
        false);
}

// The protocol is fixed to "http" whatever scheme the request uses, and the final flag is true.
plat::URLProtectionSpace proxySpace(const std::string& host, int port, const std::optional<std::string>& realm)
{
    return plat::URLProtectionSpace(host, port, "http", realm, plat::URLProtectionSpace::kAuthenticationMethodDefault,
        true);
}

}

void NetHTTPRequest::saveCredentials(const plat::URLCredential& credentials, const std::string& host, int port,
    const std::string& protocol, const std::optional<std::string>& realm)
{
    // Stored as the default credential for the space, which is what savedCredentials reads back.
    plat::URLCredentialStorage::sharedCredentialStorage()->setDefaultCredential(credentials,
        serverSpace(host, port, protocol, realm));
}

void NetHTTPRequest::saveCredentialsForProxy(const plat::URLCredential& credentials, const std::string& host, int port,
    const std::optional<std::string>& realm)
{
    plat::URLCredentialStorage::sharedCredentialStorage()->setDefaultCredential(credentials,
        proxySpace(host, port, realm));
}

std::optional<plat::URLCredential> NetHTTPRequest::savedCredentials(const std::string& host, int port,
    const std::string& protocol, const std::optional<std::string>& realm)
{
    // Returns nothing when no default credential exists for this host, port, protocol and realm.
    // All four must match what was passed when it was saved.
    return plat::URLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(
        serverSpace(host, port, protocol, realm));
}

std::optional<plat::URLCredential> NetHTTPRequest::savedCredentialsForProxy(const std::string& host, int port,
    const std::optional<std::string>& realm)
{
    return plat::URLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(
        proxySpace(host, port, realm));
}

void NetHTTPRequest::removeCredentials(const std::string& host, int port, const std::string& protocol,
    const std::optional<std::string>& realm)
{
    // Removal needs the stored credential itself, so it is looked up first. When nothing is
    // stored, nothing happens.
    auto storage = plat::URLCredentialStorage::sharedCredentialStorage();
    auto space = serverSpace(host, port, protocol, realm);
    if (auto credential = storage->defaultCredentialForProtectionSpace(space))
        storage->removeCredential(*credential, space);
}

void NetHTTPRequest::removeCredentialsForProxy(const std::string& host, int port, const std::optional<std::string>& realm)
{
    // Same lookup-then-remove steps as removeCredentials, on the proxy space.
    auto storage = plat::URLCredentialStorage::sharedCredentialStorage();
    auto space = proxySpace(host, port, realm);
    if (auto credential = storage->defaultCredentialForProtectionSpace(space))
        storage->removeCredential(*credential, space);
}

// Runs before a request is sent, and only when credentials may be offered without a challenge. The
// proxy header is set first and is not affected by the early return for an existing Authorization
// header.
void NetHTTPRequest::applyAuthorizationHeader()
{
    if (!shouldPresentCredentialsBeforeChallenge() || !m_message || !m_url)
        return;
    // The proxy answer is computed over the absolute URL, whereas the server answer below uses the
    // request target.
    if (useSessionPersistence() && proxyHost()) {
        auto record = findSessionProxyAuthenticationCredentials();
        if (record && record->credentials && record->authentication)
            m_message->setValue(freshFor(*record->authentication).authorizationValue(*record->credentials, m_message->httpMethod(), m_url->absoluteString(), plat::HTTPAuthorization::makeClientNonce()),
                "Proxy-Authorization");
    }
    // An Authorization header already on the message wins, and nothing below replaces it.
    if (m_message->valueForHTTPHeaderField("Authorization"))
        return;
    auto user = username();
    auto pass = password();
    // The request's own pair goes only to the origin it was made for, not
    // to wherever a redirect leads.
    bool atOwnOrigin = !m_originalURL || sameOrigin(*m_originalURL, *m_url);
    // The request's own pair is sent only when its scheme is already Basic. For any other scheme,
    // it falls through to the session store.
    if (user && pass && authenticationScheme() == "Basic" && atOwnOrigin) {
        m_message->setValue(basicHeader(plat::URLCredential(*user, *pass)), "Authorization");
        return;
    }
    // Without session persistence there is nothing more to offer before a challenge.
    if (!useSessionPersistence())
        return;
    auto record = findSessionAuthenticationCredentials();
    if (!record || !record->credentials)
        return;
    // Records without an authentication object are the ones stored by
    // storeCredentialsPresentedUnchallenged, and they are sent as Basic.
    if (!record->authentication) {
        m_message->setValue(basicHeader(*record->credentials), "Authorization");
        return;
    }
    std::string value = freshFor(*record->authentication)
                            .authorizationValue(*record->credentials, m_message->httpMethod(), m_url->requestTarget(),
                                plat::HTTPAuthorization::makeClientNonce());
    // An empty value means the stored object could not answer with these credentials, so the
    // record is dropped and later requests do not offer it again.
    if (value.empty()) {
        removeAuthenticationCredentialsFromSessionStore(record->credentials);
        return;
    }
    m_message->setValue(value, "Authorization");
    // Keeps the request's scheme in step with the header that was actually sent.
    setAuthenticationScheme(record->authenticationScheme);
}

void NetHTTPRequest::storeCredentialsPresentedUnchallenged()
{
    // Skipped once a challenge object exists, because applyCredentials then stores a richer
    // record. Only Basic pairs set on the request itself are kept.
    if (m_requestAuthentication || !useSessionPersistence() || authenticationScheme() != "Basic" || !m_url)
        return;
    auto user = username();
    auto pass = password();
    if (!user || !pass)
        return;
    // The record has a URL and scheme but no authentication object, which is exactly the case
    // applyAuthorizationHeader answers with a Basic header.
    NetSessionCredentials record;
    record.credentials = std::make_shared<plat::URLCredential>(*user, *pass);
    record.url = m_url;
    record.authenticationScheme = "Basic";
    storeAuthenticationCredentialsInSessionStore(std::move(record));
}

std::shared_ptr<const plat::URLCredential> NetHTTPRequest::findCredentials() const
{
    // User and password are taken as a pair from one source. A URL with a user but no password
    // falls through to the next source.
    std::optional<std::string> user, pass;
    auto requestURL = url();
    if (requestURL && requestURL->user() && requestURL->password()) {
        user = requestURL->user();
        pass = requestURL->password();
    } else if (auto main = mainRequest(); main && main->username() && main->password()) {
        user = main->username();
        pass = main->password();
    } else if (username() && password()) {
        user = username();
        pass = password();
    }
    // The saved store is consulted only when no pair was found above. A URL without a port is
    // looked up under port 0, the same port applyCredentials saves under.
    if ((!user || !pass) && useKeychainPersistence() && requestURL && requestURL->host()) {
        if (auto saved = savedCredentials(*requestURL->host(), requestURL->port().value_or(0), requestURL->scheme(),
                authenticationRealm())) {
            user = saved->user();
            pass = saved->password();
        }
    }
    if (!user || !pass)
        return nullptr;
    if (m_requestAuthentication && m_requestAuthentication->needsAccountDomain()) {
        auto [account, accountDomain] = userAndDomain(*user, domain(), "");
        return std::make_shared<plat::URLCredential>(account, *pass, plat::URLCredential::Persistence::ForSession,
            accountDomain);
    }
    return std::make_shared<plat::URLCredential>(*user, *pass);
}

bool NetHTTPRequest::applyCredentials(std::shared_ptr<const plat::URLCredential> credentials)
{
    // Counted before any check, so failed attempts also count toward the retry limit in
    // attemptToApplyCredentialsAndResume.
    ++m_authenticationRetryCount;
    if (!credentials || !m_requestAuthentication || !m_message || !m_url)
        return false;
    // Built from the current challenge object over the request target, with a new client nonce
    // each time.
    std::string value = m_requestAuthentication->authorizationValue(*credentials, m_message->httpMethod(),
        m_url->requestTarget(), plat::HTTPAuthorization::makeClientNonce());
    if (value.empty()) {
        // Credentials the object cannot answer with are removed from the session store so they are
        // not picked again.
        removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    m_message->setValue(value, "Authorization");
    // Marks that an answer went out from this object, so the next challenge is judged as a reply
    // to it.
    m_requestAuthenticationSent = true;
    // Saved permanently under the same host, port, scheme and realm that findCredentials looks up.
    if (useKeychainPersistence() && m_url->host())
        saveCredentials(plat::URLCredential(credentials->user(), credentials->password(),
                            plat::URLCredential::Persistence::Permanent),
            *m_url->host(), m_url->port().value_or(0), m_url->scheme(), authenticationRealm());
    // The record keeps the authentication object, so applyAuthorizationHeader can answer this URL
    // before any challenge next time.
    if (useSessionPersistence()) {
        NetSessionCredentials record;
        record.authentication = m_requestAuthentication;
        record.credentials = credentials;
        record.url = m_url;
        record.authenticationScheme = m_requestAuthentication->scheme();
        record.authenticationRealm = authenticationRealm();
        storeAuthenticationCredentialsInSessionStore(std::move(record));
    }
    // Kept so that a stale nonce or the server's next handshake step can be answered again without
    // a new lookup.
    m_requestCredentials = std::move(credentials);
    return true;
}

bool NetHTTPRequest::applySessionCredentials()
{
    if (!useSessionPersistence())
        return false;
    auto record = findSessionAuthenticationCredentials();
    // False when no record exists. A record with null credentials also fails, but still counts as
    // an attempt.
    return record && applyCredentials(record->credentials);
}

bool NetHTTPRequest::willAskDelegateForCredentials()
{
    // Synchronous requests never ask, so the caller falls back to the dialog or fails.
    if (isSynchronous())
        return false;
    Block block;
    {
        // The block is copied under the property mutex and then used outside it.
        std::lock_guard lock(m_propertyMutex);
        block = m_blocks.authenticationNeeded;
    }
    // Returning false tells the caller that nobody will be asked.
    if (!delegate() && !queue() && !block)
        return false;
    // Capturing a shared pointer keeps the request alive until the posted question runs on the
    // main run loop.
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop::main().post([self, block] {
        // The queue is consulted only when there is no delegate. The block runs only if neither
        // answered, and is counted as having answered.
        bool answered = false;
        if (auto delegate = self->delegate())
            answered = delegate->authenticationNeededForRequest(*self);
        else if (auto queue = self->queue())
            answered = queue->authenticationNeededForRequest(*self);
        if (!answered && block) {
            block();
            answered = true;
        }
        // A party that turned out not to handle the question must not
        // leave the request waiting for ever: the dialog, else give up.
        if (!answered && !netShowAuthenticationDialog(*self, false))
            self->cancelAuthentication();
    });
    return true;
}

bool NetHTTPRequest::willAskDelegateForProxyCredentials()
{
    // Same steps as willAskDelegateForCredentials, with the proxy block, proxy questions and proxy
    // dialog.
    if (isSynchronous())
        return false;
    Block block;
    {
        std::lock_guard lock(m_propertyMutex);
        block = m_blocks.proxyAuthenticationNeeded;
    }
    if (!delegate() && !queue() && !block)
        return false;
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop::main().post([self, block] {
        bool answered = false;
        if (auto delegate = self->delegate())
            answered = delegate->proxyAuthenticationNeededForRequest(*self);
        else if (auto queue = self->queue())
            answered = queue->proxyAuthenticationNeededForRequest(*self);
        if (!answered && block) {
            block();
            answered = true;
        }
        if (!answered && !netShowAuthenticationDialog(*self, true))
            self->cancelAuthentication();
    });
    return true;
}

std::shared_ptr<const plat::URLCredential> NetHTTPRequest::findProxyCredentials() const
{
    // Order: the main request's proxy pair, then this request's proxy pair, then the server pair
    // for an NTLM proxy, and finally the saved store for the proxy host. The saved store is
    // consulted here whether or not keychain persistence is on.
    std::optional<std::string> user, pass;
    if (auto main = mainRequest(); main && main->proxyUsername() && main->proxyPassword()) {
        user = main->proxyUsername();
        pass = main->proxyPassword();
    } else if (proxyUsername() && proxyPassword()) {
        user = proxyUsername();
        pass = proxyPassword();
    } else if (proxyAuthenticationScheme() == "NTLM" && username() && password()) {
        user = username();
        pass = password();
    } else if (auto host = proxyHost()) {
        if (auto saved = savedCredentialsForProxy(*host, proxyPort(), proxyAuthenticationRealm())) {
            user = saved->user();
            pass = saved->password();
        }
    }
    if (!user || !pass)
        return nullptr;
    if (m_proxyAuthentication && m_proxyAuthentication->needsAccountDomain()) {
        // The domain is the proxy domain, else split from the name, else the request's domain. For
        // example, "ann" with no proxy domain and domain "CORP" gives {"ann", "CORP"}.
        auto [account, accountDomain] = userAndDomain(*user, proxyDomain(), domain().value_or(""));
        return std::make_shared<plat::URLCredential>(account, *pass, plat::URLCredential::Persistence::ForSession,
            accountDomain);
    }
    return std::make_shared<plat::URLCredential>(*user, *pass);
}

bool NetHTTPRequest::applyProxyCredentials(std::shared_ptr<const plat::URLCredential> credentials)
{
    // Counted before any check, like m_authenticationRetryCount.
    ++m_proxyAuthenticationRetryCount;
    if (!credentials || !m_proxyAuthentication || !m_message || !m_url)
        return false;
    // The proxy answer is computed over the absolute URL rather than the request target.
    std::string value = m_proxyAuthentication->authorizationValue(*credentials, m_message->httpMethod(),
        m_url->absoluteString(), plat::HTTPAuthorization::makeClientNonce());
    if (value.empty()) {
        removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    m_message->setValue(value, "Proxy-Authorization");
    m_proxyAuthenticationSent = true;
    // With no proxy host, the empty string is used as the host for both stores.
    auto host = proxyHost().value_or("");
    if (useKeychainPersistence())
        saveCredentialsForProxy(plat::URLCredential(credentials->user(), credentials->password(),
                                    plat::URLCredential::Persistence::Permanent),
            host, proxyPort(), proxyAuthenticationRealm());
    if (useSessionPersistence()) {
        NetSessionCredentials record;
        record.authentication = m_proxyAuthentication;
        record.credentials = credentials;
        // Proxy records are keyed on proxy host and port rather than on the request URL.
        record.host = host;
        record.port = proxyPort();
        record.authenticationScheme = m_proxyAuthentication->scheme();
        storeProxyAuthenticationCredentialsInSessionStore(std::move(record));
    }
    m_proxyCredentials = std::move(credentials);
    return true;
}

// The proxy's twin of the server steps below; asked parties answer with
// the proxy pair.
void NetHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    // Evaluated on demand, so each call reads the current response headers.
    auto challenges = [this] {
        auto headers = responseHeaders();
        return headers ? headers->values("Proxy-Authenticate") : std::vector<std::string> {};
    };
    // Treated as a refusal when an answer was already sent from the object held. Unlike the server
    // path, a stale parameter is not considered.
    bool rejected = m_proxyAuthentication && m_proxyAuthenticationSent;
    if (rejected || !m_proxyAuthentication) {
        auto fresh = plat::HTTPAuthorization::fromChallenges(challenges());
        // The server's step of a handshake we began answers it.
        if (rejected && fresh && fresh->continuesHandshake() && !m_proxyAuthentication->continuesHandshake())
            rejected = false;
        m_proxyAuthentication = fresh;
        m_proxyAuthenticationSent = false;
    }
    // Fails when no challenge in the headers could be parsed.
    if (!m_proxyAuthentication) {
        cancelLoad();
        failWithError(netRequestError(NetInternalErrorWhileApplyingCredentialsType,
            "Failed to get authentication object from response headers"));
        return;
    }
    setProxyAuthenticationScheme(m_proxyAuthentication->scheme());
    // Schemes that need an account domain keep no realm, so saved proxy credentials for them are
    // looked up without one.
    setProxyAuthenticationRealm(m_proxyAuthentication->needsAccountDomain() ? std::nullopt
                                                                            : m_proxyAuthentication->realm());
    // The current load is stopped before any retry or question.
    cancelLoad();
    // A handshake refused twice is not tried again.
    if (rejected && m_proxyAuthentication->needsAccountDomain() && m_proxyAuthenticationRetryCount > 2) {
        if (m_proxyCredentials)
            removeProxyAuthenticationCredentialsFromSessionStore(m_proxyCredentials);
        failWithError(authenticationNeededError());
        return;
    }

    // Held through lookup and apply so another request waiting on the same proxy sees what this
    // one stores. It is released before startRequest.
    std::unique_lock prompt(promptLock());
    if (rejected && m_proxyCredentials) {
        removeProxyAuthenticationCredentialsFromSessionStore(m_proxyCredentials);
        m_proxyCredentials.reset();
    }
    // Checked after taking the lock, because the request may have failed or been cancelled while
    // waiting for it.
    if (error() || m_cancelled)
        return;
    // Order: credentials kept from an earlier answer, then the session store, then the full
    // lookup.
    std::shared_ptr<const plat::URLCredential> credentials = m_proxyCredentials;
    if (!credentials && useSessionPersistence())
        if (auto record = findSessionProxyAuthenticationCredentials())
            credentials = record->credentials;
    // Rejected credentials are not looked up again, so they are not reused.
    if (!credentials && !rejected)
        credentials = findProxyCredentials();
    // An apply that produces no value fails the request rather than asking anyone.
    if (credentials) {
        bool applied = applyProxyCredentials(credentials);
        prompt.unlock();
        if (applied)
            startRequest();
        else
            failWithError(netRequestError(NetInternalErrorWhileApplyingCredentialsType,
                "Failed to apply proxy credentials to request"));
        return;
    }
    // The wait for an answer does not count toward the time-out.
    m_lastActivityTime.reset();
    // The question is only posted here, so the prompt lock is released when this method returns,
    // not held while the answer is awaited.
    if (!willAskDelegateForProxyCredentials() && !netShowAuthenticationDialog(*this, true))
        failWithError(authenticationNeededError());
}

void NetHTTPRequest::retryUsingSuppliedCredentials()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    // Runs on the request's own run loop when it has one, else on the shared request thread loop.
    plat::RunLoop* loop = m_runLoop ? m_runLoop : &requestThreadRunLoop();
    loop->post([self] {
        // Held for the whole retry so a cancellation cannot interleave with applying credentials.
        std::unique_lock lock(self->m_cancelledLock);
        // With no message, the request is run from the start instead of resumed.
        if (!self->m_message) {
            lock.unlock();
            self->runMain();
            return;
        }
        self->attemptToApplyCredentialsAndResume();
    });
}

void NetHTTPRequest::cancelAuthentication()
{
    auto self = std::static_pointer_cast<NetHTTPRequest>(shared_from_this());
    plat::RunLoop* loop = m_runLoop ? m_runLoop : &requestThreadRunLoop();
    // Posted to the same loop as retryUsingSuppliedCredentials, so the two run in order and never
    // concurrently.
    loop->post([self] {
        std::unique_lock lock(self->m_cancelledLock);
        self->failAuthentication();
    });
}

void NetHTTPRequest::failAuthentication()
{
    // Already failed or cancelled requests are left alone, so repeated cancels raise only one
    // error.
    if (error() || m_cancelled)
        return;
    failWithError(authenticationNeededError());
    destroyReadStream();
}

void NetHTTPRequest::attemptToApplyCredentialsAndResume()
{
    if (error() || m_cancelled)
        return;
    // When this returns 2, the proxy path handles the challenge instead.
    if (authenticationNeeded() == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    auto challenges = [this] {
        auto headers = responseHeaders();
        return headers ? headers->values("WWW-Authenticate") : std::vector<std::string> {};
    };

    // A challenge to an answer made from the object we hold rejects that
    // answer, unless the server only says its nonce went stale.
    bool rejected = false;
    if (m_requestAuthentication && m_requestAuthenticationSent) {
        auto fresh = plat::HTTPAuthorization::fromChallenges(challenges());
        // Only "true" or "TRUE" count as stale. For example, "True" is not stale, so the answer
        // counts as refused.
        bool stale = fresh && fresh->parameter("stale") && (*fresh->parameter("stale") == "true" || *fresh->parameter("stale") == "TRUE");
        // The server's step of a handshake we began answers it; after our
        // last step any challenge is a refusal.
        bool continued = fresh && fresh->continuesHandshake() && !m_requestAuthentication->continuesHandshake();
        // For example, a Digest challenge with stale=true is not a refusal: the kept credentials
        // are reapplied with the new nonce.
        rejected = !stale && !continued;
        m_requestAuthentication = fresh;
        m_requestAuthenticationSent = false;
    }
    // The first challenge for this request, or a reply that gave no parseable object above.
    if (!m_requestAuthentication) {
        m_requestAuthentication = plat::HTTPAuthorization::fromChallenges(challenges());
        m_requestAuthenticationSent = false;
    }
    if (!m_requestAuthentication) {
        cancelLoad();
        failWithError(netRequestError(NetInternalErrorWhileApplyingCredentialsType,
            "Failed to get authentication object from response headers"));
        return;
    }
    setAuthenticationScheme(m_requestAuthentication->scheme());
    // Schemes that need an account domain keep no realm, so saved credentials for them are looked
    // up without one.
    setAuthenticationRealm(m_requestAuthentication->needsAccountDomain() ? std::nullopt
                                                                         : m_requestAuthentication->realm());

    // Not a refusal: either the first challenge, a stale nonce, or the next step of a handshake.
    if (!rejected) {
        cancelLoad();
        // Credentials already answered with are reused directly, without taking the prompt lock.
        if (m_requestCredentials) {
            if (applyCredentials(m_requestCredentials))
                startRequest();
            else
                failWithError(netRequestError(NetInternalErrorWhileApplyingCredentialsType,
                    "Failed to apply credentials to request"));
            return;
        }
        std::unique_lock prompt(promptLock());
        // Checked after taking the lock, because the request may have ended while waiting for it.
        if (error() || m_cancelled)
            return;
        // Another request may have stored credentials for this server while this one waited for
        // the lock.
        if (applySessionCredentials()) {
            prompt.unlock();
            startRequest();
            return;
        }
        auto credentials = findCredentials();
        if (!credentials) {
            // If nobody can be asked, the request fails. Otherwise the answer arrives later
            // through retryUsingSuppliedCredentials or cancelAuthentication.
            if (!willAskDelegateForCredentials() && !netShowAuthenticationDialog(*this, false))
                failWithError(authenticationNeededError());
            return;
        }
        bool applied = applyCredentials(credentials);
        prompt.unlock();
        if (applied)
            startRequest();
        else
            failWithError(
                netRequestError(NetInternalErrorWhileApplyingCredentialsType, "Failed to apply credentials to request"));
        return;
    }

    // A handshake refused twice is not tried again.
    if (m_requestAuthentication->needsAccountDomain() && m_authenticationRetryCount > 2) {
        if (m_requestCredentials)
            removeAuthenticationCredentialsFromSessionStore(m_requestCredentials);
        cancelLoad();
        failWithError(authenticationNeededError());
        return;
    }
    // The server refused what was sent: forget it everywhere before anyone
    // is asked, so it is not offered again.
    std::unique_lock prompt(promptLock());
    if (m_requestCredentials) {
        removeAuthenticationCredentialsFromSessionStore(m_requestCredentials);
        m_requestCredentials.reset();
    }
    if (error() || m_cancelled)
        return;
    // A fresh session record may have come from another request that was prompted while this one
    // waited for the lock.
    if (applySessionCredentials()) {
        prompt.unlock();
        cancelLoad();
        startRequest();
        return;
    }
    // The wait for an answer does not count toward the time-out.
    m_lastActivityTime.reset();
    // As in the first-challenge branch, the question is only posted, and the prompt lock is
    // released when this method returns.
    if (!willAskDelegateForCredentials() && !netShowAuthenticationDialog(*this, false)) {
        cancelLoad();
        failWithError(authenticationNeededError());
    }
}
