/*
 * Keeps one default credential per protection space, keyed by a service string built from the
 * space. Session credentials live in an in-memory map, and permanent ones are keychain items under
 * that service. Each public call holds the mutex for its whole run, keychain calls included, so
 * calls from different threads do not interleave.
 */
#include "platform/net/URLCredentialStorage.hpp"

namespace plat {

std::shared_ptr<URLCredentialStorage> URLCredentialStorage::sharedCredentialStorage()
{
    // Built once, on the first call. Its null keychain makes keychain() pick the default keychain
    // at each use.
    static auto shared = std::make_shared<URLCredentialStorage>(nullptr);
    return shared;
}

URLCredentialStorage::URLCredentialStorage(std::shared_ptr<Keychain> keychain)
    : m_keychain(std::move(keychain))
{
}

std::shared_ptr<Keychain> URLCredentialStorage::keychain() const
{
    return m_keychain ? m_keychain : Keychain::defaultKeychain();
}

std::string URLCredentialStorage::serviceFor(const URLProtectionSpace& space)
{
    // Proxy spaces are told apart by host and port alone.
    std::string service = space.isProxy() ? "URLCredential proxy " : "URLCredential " + space.protocol() + " ";
    // Example: an https space on host h, port 443, realm R gives "URLCredential https h:443
    // realm=R method=" followed by the space's method string.
    service += space.host() + ":" + std::to_string(space.port());
    service += " realm=" + space.realm().value_or("") + " method=" + space.authenticationMethod();
    return service;
}

std::optional<URLCredential> URLCredentialStorage::defaultCredentialForProtectionSpace(const URLProtectionSpace& space)
{
    std::string service = serviceFor(space);
    std::lock_guard lock(m_mutex);
    // The session map is searched first, so a session credential hides a keychain item for the
    // same space. A keychain hit comes back as Permanent.
    if (auto found = m_session.find(service); found != m_session.end())
        return found->second;
    KeychainItem item;
    if (keychain()->copyMatching({ .service = service }, &item) != Keychain::kSuccess)
        return std::nullopt;
    return URLCredential(item.account, std::string(item.password.begin(), item.password.end()),
        URLCredential::Persistence::Permanent);
}

void URLCredentialStorage::setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space)
{
    std::string service = serviceFor(space);
    std::lock_guard lock(m_mutex);
    // Both stores are cleared before storing, so a space never holds a session and a permanent
    // credential at once.
    m_session.erase(service);
    keychain()->remove({ .service = service });
    switch (credential.persistence()) {
    case URLCredential::Persistence::None: break;
    case URLCredential::Persistence::ForSession: m_session.emplace(service, credential); break;
    case URLCredential::Persistence::Permanent: {
        KeychainItem item;
        item.service = service;
        item.account = credential.user();
        item.password = Data(credential.password().begin(), credential.password().end());
        item.accessibility = Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly;
        keychain()->add(item);
        break;
    }
    }
}

void URLCredentialStorage::removeCredential(const URLCredential& credential, const URLProtectionSpace& space)
{
    std::string service = serviceFor(space);
    std::lock_guard lock(m_mutex);
    // Each store drops its entry only when its user matches the credential's. Passwords are not
    // compared.
    if (auto found = m_session.find(service); found != m_session.end() && found->second.user() == credential.user())
        m_session.erase(found);
    KeychainItem item;
    if (keychain()->copyMatching({ .service = service }, &item) == Keychain::kSuccess && item.account == credential.user())
        keychain()->remove({ .service = service });
}

}
