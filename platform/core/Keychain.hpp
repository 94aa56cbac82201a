#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A generic-password item: found by service and account, with a free
// "generic" attribute, an optional accessibility and the secret bytes.
struct KeychainItem {
    std::string service {};
    std::string account {};
    std::string generic {};
    Data password {};
    // When the item may be read ("kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly"...);
    // items stored before the attribute existed have none.
    std::optional<std::string> accessibility {};

    bool operator==(const KeychainItem&) const = default;
};

// What to look for: every attribute given must be equal.
struct KeychainQuery {
    std::optional<std::string> service {};
    std::optional<std::string> account {};
};

// The keychain of generic passwords. The application's keychain is a
// property list file readable by its owner only (0600), replaced atomically
// on every change; tests use an in-memory one. Answers are the platform's
// status codes. Thread-safe.
class Keychain {
public:
    using Status = std::int32_t;
    static constexpr const char* kAccessibleAfterFirstUnlockThisDeviceOnly
        = "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly";
    static constexpr Status kSuccess = 0;
    static constexpr Status kItemNotFound = -25300;
    static constexpr Status kDuplicateItem = -25299;
    // An attribute the file cannot hold (text that is not UTF-8).
    static constexpr Status kParam = -50;
    // The file could not be read or written.
    static constexpr Status kIOError = -36;

    // The application's keychain, Library/Keychain, unless replaced.
    static std::shared_ptr<Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<Keychain> keychain);

    static std::shared_ptr<Keychain> inMemory();
    static std::shared_ptr<Keychain> atPath(std::filesystem::path path);

    // kDuplicateItem when an item of the same service and account exists.
    Status add(const KeychainItem& item);
    // The first matching item, in the order they were added.
    Status copyMatching(const KeychainQuery& query, KeychainItem* item);
    // Deletes every matching item; kItemNotFound when there was none.
    Status remove(const KeychainQuery& query);

    const std::optional<std::filesystem::path>& path() const { return m_path; }

private:
    explicit Keychain(std::optional<std::filesystem::path> path)
        : m_path(std::move(path))
    {
    }
    Status load(std::vector<KeychainItem>& items);
    Status save(const std::vector<KeychainItem>& items);

    std::optional<std::filesystem::path> m_path;
    // The in-memory keychain's items; a file keychain reads its file each
    // time, so two keychains on one file agree.
    std::vector<KeychainItem> m_items;
};

}
