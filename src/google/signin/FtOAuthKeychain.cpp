/*
 * Keeps one shared FtOAuthKeychain for the process, guarded by a mutex, and makes it lazily. Also
 * builds the store with this module's bad-arguments code and offers a password setter that
 * replaces the item.
 */
#include "src/google/signin/FtOAuthKeychain.hpp"

#include <mutex>

namespace {

std::mutex g_defaultMutex;
std::shared_ptr<FtOAuthKeychain> g_defaultKeychain;

}

std::shared_ptr<FtOAuthKeychain> FtOAuthKeychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
    // Setting the default to null makes the next call build a fresh store over the platform
    // keychain.
    if (!g_defaultKeychain)
        g_defaultKeychain = std::make_shared<FtOAuthKeychain>();
    return g_defaultKeychain;
}

void FtOAuthKeychain::setDefaultKeychain(std::shared_ptr<FtOAuthKeychain> keychain)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultKeychain = std::move(keychain);
}

FtOAuthKeychain::FtOAuthKeychain(std::shared_ptr<plat::Keychain> keychain)
    : FtKeychainStore(std::move(keychain), kErrorBadArguments)
{
}

bool FtOAuthKeychain::setPassword(std::string_view password, std::string_view service, std::string_view account,
    plat::Error* error)
{
    // This always passes nullopt for the store's fourth argument.
    return storePassword(password, service, account, std::nullopt, error);
}
