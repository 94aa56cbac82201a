#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Keychain.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What both sign-ins keep in the keychain: one generic-password item per
// service and account, holding text. Errors are in kErrorDomain: the
// store's own code for an empty service or account (or an empty password
// to store), else the keychain's status.
class FtKeychainStore {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.FtOAuthKeychain";
    // The item's generic attribute.
    static constexpr const char* kGenericAttribute = "OAuth";

    static std::string keyForService(std::string_view service, std::string_view account);
    static plat::KeychainQuery keychainQueryForService(std::string_view service, std::string_view account);

    // The item's text; nullopt when there is none, it is empty or it is not
    // UTF-8, or service or account is empty.
    std::optional<std::string> passwordForService(std::string_view service, std::string_view account,
        plat::Error* error = nullptr);
    bool removePasswordForService(std::string_view service, std::string_view account, plat::Error* error = nullptr);

protected:
    // Null `keychain`: the platform's default keychain at the time of each call.
    FtKeychainStore(std::shared_ptr<plat::Keychain> keychain, int badArgumentsCode);
    ~FtKeychainStore() = default;

    // Replaces the item; an empty password leaves none and answers false.
    bool storePassword(std::string_view password, std::string_view service, std::string_view account,
        const std::optional<std::string>& accessibility, plat::Error* error);

private:
    plat::Keychain& keychain();
    bool fail(plat::Error* error, int code) const;

    std::shared_ptr<plat::Keychain> m_keychain;
    int m_badArgumentsCode;
};
