#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Keychain.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The keychain store of the OAuth 2.0 sign-in: one generic-password item per
// service and account, holding text, stored with an accessibility when one
// is given. Errors are in kErrorDomain: -1301 for an empty service or
// account (or an empty password to store), else the keychain's own status.
// Its shared store is its own, apart from the OAuth 1.0a one.
class FtOAuth2Keychain {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.FtOAuthKeychain";
    static constexpr int kErrorBadArguments = -1301;
    // The item's generic attribute.
    static constexpr const char* kGenericAttribute = "OAuth";

    static std::shared_ptr<FtOAuth2Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<FtOAuth2Keychain> keychain);

    // Null: the platform's default keychain at the time of each call.
    explicit FtOAuth2Keychain(std::shared_ptr<plat::Keychain> keychain = nullptr);

    static std::string keyForService(std::string_view service, std::string_view account);
    static plat::KeychainQuery keychainQueryForService(std::string_view service, std::string_view account);

    // The item's text; nullopt when there is none, it is empty or not UTF-8,
    // or service or account is empty.
    std::optional<std::string> passwordForService(std::string_view service, std::string_view account,
        plat::Error* error = nullptr);
    bool removePasswordForService(std::string_view service, std::string_view account, plat::Error* error = nullptr);
    // Replaces the item; an empty password leaves none and answers false.
    bool setPassword(std::string_view password, std::string_view service,
        const std::optional<std::string>& accessibility, std::string_view account, plat::Error* error = nullptr);

private:
    plat::Keychain& keychain();

    std::shared_ptr<plat::Keychain> m_keychain;
};
