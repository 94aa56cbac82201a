#include "src/google/signin/FtOAuth2Keychain.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

#include <mutex>

namespace {

std::mutex g_defaultMutex;
std::shared_ptr<FtOAuth2Keychain> g_defaultKeychain;

bool fail(plat::Error* error, int code)
{
    if (error)
        *error = plat::Error(FtOAuth2Keychain::kErrorDomain, code);
    return false;
}

}

std::shared_ptr<FtOAuth2Keychain> FtOAuth2Keychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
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
    : m_keychain(std::move(keychain))
{
}

plat::Keychain& FtOAuth2Keychain::keychain()
{
    return m_keychain ? *m_keychain : *plat::Keychain::defaultKeychain();
}

std::string FtOAuth2Keychain::keyForService(std::string_view service, std::string_view account)
{
    return "org.lenscrest.FtOAuth." + std::string(service) + std::string(account);
}

plat::KeychainQuery FtOAuth2Keychain::keychainQueryForService(std::string_view service, std::string_view account)
{
    return plat::KeychainQuery { std::string(service), std::string(account) };
}

std::optional<std::string> FtOAuth2Keychain::passwordForService(std::string_view service, std::string_view account,
    plat::Error* error)
{
    if (service.empty() || account.empty()) {
        fail(error, kErrorBadArguments);
        return std::nullopt;
    }
    plat::KeychainItem item;
    plat::Keychain::Status status = keychain().copyMatching(keychainQueryForService(service, account), &item);
    if (status != plat::Keychain::kSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    std::string_view text = plat::bytesOf(item.password);
    if (text.empty() || !plat::isValidUtf8(text))
        return std::nullopt;
    return std::string(text);
}

bool FtOAuth2Keychain::removePasswordForService(std::string_view service, std::string_view account, plat::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, kErrorBadArguments);
    plat::Keychain::Status status = keychain().remove(keychainQueryForService(service, account));
    if (status != plat::Keychain::kSuccess)
        return fail(error, status);
    return true;
}

bool FtOAuth2Keychain::setPassword(std::string_view password, std::string_view service,
    const std::optional<std::string>& accessibility, std::string_view account, plat::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, kErrorBadArguments);
    plat::Keychain& store = keychain();
    plat::Keychain::Status removed = store.remove(keychainQueryForService(service, account));
    if (removed != plat::Keychain::kSuccess && removed != plat::Keychain::kItemNotFound)
        return fail(error, removed);
    if (password.empty())
        return fail(error, kErrorBadArguments);
    plat::KeychainItem item { std::string(service), std::string(account), kGenericAttribute,
        plat::Data(password.begin(), password.end()), accessibility };
    plat::Keychain::Status status = store.add(item);
    if (status != plat::Keychain::kSuccess)
        return fail(error, status);
    return true;
}
