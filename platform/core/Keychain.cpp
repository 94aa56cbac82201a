/*
 * Stores generic passwords for a keychain. Every public operation takes one shared mutex, loads
 * the whole item list from m_items or from the file, searches or changes it, and saves the whole
 * list back. The file holds a property list array of dictionaries, written atomically with
 * owner-only permissions. A missing file reads as empty. A file that does not parse is moved aside
 * under a new name and also treated as empty. Other read failures give kIOError. The default
 * keychain is made on first request under a separate mutex.
 */
#include "platform/core/Keychain.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/PropertyList.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace plat {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// One lock for every keychain: file keychains on the same path must not
// interleave their read-modify-write.
std::mutex& keychainMutex()
{
    // A function-local static is constructed once, on first use, even when several threads call at
    // the same time.
    static std::mutex mutex;
    return mutex;
}

// Guards only g_defaultKeychain, apart from the keychain mutex, so getting or replacing the
// default never waits for a file operation.
std::mutex g_defaultMutex;
std::shared_ptr<Keychain> g_defaultKeychain;

// A query field left unset matches any value, so an empty query matches every item.
bool matches(const KeychainQuery& query, const KeychainItem& item)
{
    return (!query.service || *query.service == item.service) && (!query.account || *query.account == item.account);
}

// One entry missing any of the four required keys, or holding one of the wrong type, makes the
// whole list unreadable; accessibility alone may be absent.
std::optional<std::vector<KeychainItem>> itemsFromPropertyList(const Value& list)
{
    const Array* entries = list.arrayIf();
    if (!entries)
        return std::nullopt;
    std::vector<KeychainItem> items;
    for (const Value& entry : *entries) {
        const std::string* service = entry["service"].stringIf();
        const std::string* account = entry["account"].stringIf();
        const std::string* generic = entry["generic"].stringIf();
        const Data* password = entry["password"].dataIf();
        if (!service || !account || !generic || !password)
            return std::nullopt;
        KeychainItem item { *service, *account, *generic, *password };
        if (const std::string* accessibility = entry["accessibility"].stringIf())
            item.accessibility = *accessibility;
        items.push_back(std::move(item));
    }
    return items;
}

// Accessibility is written only when set, so an item without it reads back without it.
Value propertyListFromItems(const std::vector<KeychainItem>& items)
{
    Array entries;
    for (const KeychainItem& item : items) {
        Dictionary entry { { "service", item.service }, { "account", item.account }, { "generic", item.generic },
            { "password", item.password } };
        if (item.accessibility)
            entry.set("accessibility", *item.accessibility);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}

std::shared_ptr<Keychain> Keychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
    // Made on the first call; after setDefaultKeychain, callers still holding the old shared_ptr
    // keep using that keychain.
    if (!g_defaultKeychain)
        g_defaultKeychain = atPath(libraryDirectory() / "Keychain");
    return g_defaultKeychain;
}

void Keychain::setDefaultKeychain(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard lock(g_defaultMutex);
    g_defaultKeychain = std::move(keychain);
}

std::shared_ptr<Keychain> Keychain::inMemory()
{
    return std::shared_ptr<Keychain>(new Keychain(std::nullopt));
}

std::shared_ptr<Keychain> Keychain::atPath(std::filesystem::path path)
{
    return std::shared_ptr<Keychain>(new Keychain(std::move(path)));
}

Keychain::Status Keychain::add(const KeychainItem& item)
{
    std::lock_guard lock(keychainMutex());
    std::vector<KeychainItem> items;
    if (Status status = load(items); status != kSuccess)
        return status;
    // Only service and account are compared, so an item with a different generic value or password
    // still counts as a duplicate.
    KeychainQuery sameKey { item.service, item.account };
    if (std::any_of(items.begin(), items.end(), [&](const KeychainItem& stored) { return matches(sameKey, stored); }))
        return kDuplicateItem;
    items.push_back(item);
    return save(items);
}

Keychain::Status Keychain::copyMatching(const KeychainQuery& query, KeychainItem* item)
{
    std::lock_guard lock(keychainMutex());
    std::vector<KeychainItem> items;
    if (Status status = load(items); status != kSuccess)
        return status;
    // Items keep the order they were added, so the first match is the earliest one added.
    auto found = std::find_if(items.begin(), items.end(), [&](const KeychainItem& stored) { return matches(query, stored); });
    if (found == items.end())
        return kItemNotFound;
    if (item)
        *item = *found;
    return kSuccess;
}

Keychain::Status Keychain::remove(const KeychainQuery& query)
{
    std::lock_guard lock(keychainMutex());
    std::vector<KeychainItem> items;
    if (Status status = load(items); status != kSuccess)
        return status;
    // erase_if returns how many items it removed; when none matched, nothing is saved.
    if (std::erase_if(items, [&](const KeychainItem& stored) { return matches(query, stored); }) == 0)
        return kItemNotFound;
    return save(items);
}

Keychain::Status Keychain::load(std::vector<KeychainItem>& items)
{
    if (!m_path) {
        // The in-memory keychain works on a copy, so a failed operation leaves m_items as it was
        // until save.
        items = m_items;
        return kSuccess;
    }
    Error error;
    auto bytes = readFile(*m_path, &error);
    if (!bytes) {
        // No file yet means no items; the first save creates the file.
        if (error.code == ENOENT) {
            items.clear();
            return kSuccess;
        }
        logWarningf("Keychain: cannot read %s: %s", m_path->c_str(), error.localizedDescription().c_str());
        return kIOError;
    }
    auto list = PropertyList::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    auto parsed = list ? itemsFromPropertyList(*list) : std::nullopt;
    if (!parsed) {
        // Keep the damaged file for inspection rather than overwrite it, and
        // start again empty so that signing in still works.
        Error moveError;
        // The file becomes Keychain.unreadable, or Keychain.unreadable-2 and so on when that name
        // is taken.
        auto aside = moveAsideWithoutReplacing(*m_path, ".unreadable", &moveError);
        if (!aside) {
            // Saving over it would lose it: better no keychain this time.
            logWarningf("Keychain: %s is not a keychain and cannot be moved aside: %s", m_path->c_str(),
                moveError.localizedDescription().c_str());
            return kIOError;
        }
        logWarningf("Keychain: %s is not a keychain; moved it to %s", m_path->c_str(), aside->c_str());
        items.clear();
        return kSuccess;
    }
    items = std::move(*parsed);
    return kSuccess;
}

Keychain::Status Keychain::save(const std::vector<KeychainItem>& items)
{
    if (!m_path) {
        m_items = items;
        return kSuccess;
    }
    Error error;
    auto xml = PropertyList::serialize(propertyListFromItems(items), &error);
    // A list that cannot be serialized is reported as kParam, and the file is left as it was.
    if (!xml)
        return kParam;
    // kOwnerOnly gives the written file mode 0600.
    if (!writeFileAtomically(*m_path, *xml, &error, kOwnerOnly)) {
        logErrorf("Keychain: cannot write %s: %s", m_path->c_str(), error.localizedDescription().c_str());
        return kIOError;
    }
    return kSuccess;
}

}
