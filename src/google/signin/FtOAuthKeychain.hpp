#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Keychain.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The keychain store of the OAuth 1.0a sign-in: one generic-password item
// per service and account, holding text. Errors are in kErrorDomain: -1001
// for an empty service or account (or an empty password to store), else the
// keychain's own status.
class FtOAuthKeychain {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.FtOAuthKeychain";
    static constexpr int kErrorBadArguments = -1001;
    // The item's generic attribute.
    static constexpr const char* kGenericAttribute = "OAuth";

    // The shared store, made on first use over the application's keychain.
    static std::shared_ptr<FtOAuthKeychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<FtOAuthKeychain> keychain);

    // Null: the platform's default keychain at the time of each call.
    explicit FtOAuthKeychain(std::shared_ptr<plat::Keychain> keychain = nullptr);

    static std::string keyForService(std::string_view service, std::string_view account);
    static plat::KeychainQuery keychainQueryForService(std::string_view service, std::string_view account);

    // The item's text; nullopt when there is none, it is empty or it is not
    // UTF-8, or service or account is empty.
    std::optional<std::string> passwordForService(std::string_view service, std::string_view account,
        plat::Error* error = nullptr);
    bool removePasswordForService(std::string_view service, std::string_view account, plat::Error* error = nullptr);
    // Replaces the item; an empty password leaves none and answers false.
    bool setPassword(std::string_view password, std::string_view service, std::string_view account,
        plat::Error* error = nullptr);

private:
    plat::Keychain& keychain();

    std::shared_ptr<plat::Keychain> m_keychain;
};
