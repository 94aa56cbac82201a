#pragma once

#include "src/google/signin/FtKeychainStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The keychain store of the OAuth 1.0a sign-in (-1001 for bad arguments).
class FtOAuthKeychain : public FtKeychainStore {
public:
    static constexpr int kErrorBadArguments = -1001;

    // The shared store, made on first use over the application's keychain.
    static std::shared_ptr<FtOAuthKeychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<FtOAuthKeychain> keychain);

    // Null: the platform's default keychain at the time of each call.
    explicit FtOAuthKeychain(std::shared_ptr<plat::Keychain> keychain = nullptr);

    // Replaces the item; an empty password leaves none and answers false.
    bool setPassword(std::string_view password, std::string_view service, std::string_view account,
        plat::Error* error = nullptr);
};
