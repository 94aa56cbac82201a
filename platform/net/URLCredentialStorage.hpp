#pragma once

#include "platform/core/Keychain.hpp"
#include "platform/net/URLCredential.hpp"
#include "platform/net/URLProtectionSpace.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plat {

// The default credential of each protection space. Session credentials are
// kept in memory for the process; permanent ones are keychain items, so a
// new process (or a new storage on the same keychain) finds them again.
class URLCredentialStorage {
public:
    // On the default keychain.
    static std::shared_ptr<URLCredentialStorage> sharedCredentialStorage();
    explicit URLCredentialStorage(std::shared_ptr<Keychain> keychain);

    std::optional<URLCredential> defaultCredentialForProtectionSpace(const URLProtectionSpace& space);
    // Replaces the space's default credential; a credential without
    // persistence is not kept.
    void setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space);
    void removeCredential(const URLCredential& credential, const URLProtectionSpace& space);

private:
    static std::string serviceFor(const URLProtectionSpace& space);
    std::shared_ptr<Keychain> keychain() const;

    std::mutex m_mutex;
    std::shared_ptr<Keychain> m_keychain; // null: the default keychain of the moment
    std::map<std::string, URLCredential> m_session;
};

}
