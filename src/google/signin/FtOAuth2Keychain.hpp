#pragma once

#include "src/google/signin/FtKeychainStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The keychain store of the OAuth 2.0 sign-in (-1301 for bad arguments): its
// items may carry an accessibility, and its shared store is its own, apart
// from the OAuth 1.0a one.
class FtOAuth2Keychain : public FtKeychainStore {
public:
    static constexpr int kErrorBadArguments = -1301;

    // The shared store, made on first use over the application's keychain.
    static std::shared_ptr<FtOAuth2Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<FtOAuth2Keychain> keychain);

    // Null: the platform's default keychain at the time of each call.
    explicit FtOAuth2Keychain(std::shared_ptr<plat::Keychain> keychain = nullptr);

    // Replaces the item; an empty password leaves none and answers false.
    bool setPassword(std::string_view password, std::string_view service,
        const std::optional<std::string>& accessibility, std::string_view account, plat::Error* error = nullptr);
};
