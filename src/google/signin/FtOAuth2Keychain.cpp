/*
 * Keeps one shared OAuth 2.0 keychain store behind a mutex, made on first request unless one was
 * set first. Each store is a keychain store with its own bad-argument code, and password setting
 * hands off to the base store.
 */
#include "src/google/signin/FtOAuth2Keychain.hpp"

#include <mutex>

namespace {

std::mutex g_defaultMutex;
std::shared_ptr<FtOAuth2Keychain> g_defaultKeychain;

}

std::shared_ptr<FtOAuth2Keychain> FtOAuth2Keychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
    // Made lazily under the lock, so concurrent first calls share one store; setting null makes
    // the next call build a fresh one.
    if (!g_defaultKeychain)
        g_defaultKeychain = std::make_shared<FtOAuth2Keychain>();
    return g_defaultKeychain;
}

void FtOAuth2Keychain::setDefaultKeychain(std::shared_ptr<FtOAuth2Keychain> keychain)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultKeychain = std::move(keychain);
}

FtOAuth2Keychain::FtOAuth2Keychain(std::shared_ptr<plat::Keychain> keychain)
    : FtKeychainStore(std::move(keychain), kErrorBadArguments)
{
}

bool FtOAuth2Keychain::setPassword(std::string_view password, std::string_view service,
    const std::optional<std::string>& accessibility, std::string_view account, plat::Error* error)
{
    // The base takes the account before the accessibility, so the arguments are passed on in that
    // order.
    return storePassword(password, service, account, accessibility, error);
}
