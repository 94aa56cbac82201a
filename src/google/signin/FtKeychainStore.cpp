/*
 * Stores, reads and removes text passwords as keychain items, one per service and account. Every
 * public call first rejects an empty service or account, then builds the same two-field query and
 * turns any keychain status other than success into an error through fail. A subclass supplies the
 * code for bad arguments and can also supply the keychain.
 */
#include "src/google/signin/FtKeychainStore.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

FtKeychainStore::FtKeychainStore(std::shared_ptr<plat::Keychain> keychain, int badArgumentsCode)
    : m_keychain(std::move(keychain))
    , m_badArgumentsCode(badArgumentsCode)
{
}

plat::Keychain& FtKeychainStore::keychain()
{
    // With no keychain injected, the default keychain is looked up again on every call rather than
    // cached.
    return m_keychain ? *m_keychain : *plat::Keychain::defaultKeychain();
}

// Always answers false, so callers can write "return fail(...)". The error is written only when
// the caller passed somewhere to put it.
bool FtKeychainStore::fail(plat::Error* error, int code) const
{
    if (error)
        *error = plat::Error(kErrorDomain, code);
    return false;
}

std::string FtKeychainStore::keyForService(std::string_view service, std::string_view account)
{
    // Joins the fixed prefix, the service and the account with no separator between them: service
    // "s" and account "a" give the prefix followed by "sa".
    return "org.lenscrest.FtOAuth." + std::string(service) + std::string(account);
}

plat::KeychainQuery FtKeychainStore::keychainQueryForService(std::string_view service, std::string_view account)
{
    // The query matches on service and account only. The generic attribute and accessibility set
    // by storePassword play no part in lookups.
    return plat::KeychainQuery { std::string(service), std::string(account) };
}

std::optional<std::string> FtKeychainStore::passwordForService(std::string_view service, std::string_view account,
    plat::Error* error)
{
    if (service.empty() || account.empty()) {
        fail(error, m_badArgumentsCode);
        return std::nullopt;
    }
    plat::KeychainItem item;
    plat::Keychain::Status status = keychain().copyMatching(keychainQueryForService(service, account), &item);
    if (status != plat::Keychain::kSuccess) {
        // The keychain status itself becomes the error code, so a missing item is reported with
        // the keychain's not-found status.
        fail(error, status);
        return std::nullopt;
    }
    std::string_view text = plat::bytesOf(item.password);
    // An empty or non-UTF-8 item gives nullopt but leaves the error untouched, so the caller
    // cannot tell it apart from success by the error alone.
    if (text.empty() || !plat::isValidUtf8(text))
        return std::nullopt;
    return std::string(text);
}

bool FtKeychainStore::removePasswordForService(std::string_view service, std::string_view account, plat::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, m_badArgumentsCode);
    plat::Keychain::Status status = keychain().remove(keychainQueryForService(service, account));
    if (status != plat::Keychain::kSuccess)
        return fail(error, status);
    return true;
}

bool FtKeychainStore::storePassword(std::string_view password, std::string_view service, std::string_view account,
    const std::optional<std::string>& accessibility, plat::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, m_badArgumentsCode);
    plat::Keychain& store = keychain();
    // The old item is removed before anything else, and a missing item counts as success. Because
    // the empty-password check comes after this removal, storing "" still deletes what was there.
    plat::Keychain::Status removed = store.remove(keychainQueryForService(service, account));
    if (removed != plat::Keychain::kSuccess && removed != plat::Keychain::kItemNotFound)
        return fail(error, removed);
    if (password.empty())
        return fail(error, m_badArgumentsCode);
    // The item carries the service, account, fixed generic attribute, the password's bytes and the
    // optional accessibility class.
    plat::KeychainItem item { std::string(service), std::string(account), kGenericAttribute,
        plat::Data(password.begin(), password.end()), accessibility };
    plat::Keychain::Status status = store.add(item);
    if (status != plat::Keychain::kSuccess)
        return fail(error, status);
    return true;
}
