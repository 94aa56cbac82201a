/*
 * Provides one process-wide pasteboard holding a single item as a list of type and value pairs.
 * Each write replaces the whole list through replaceItems, which bumps the change count and then
 * posts the changed notification with the added and removed types.
 */
#include "platform/ui/Pasteboard.hpp"

#include "platform/core/NotificationCenter.hpp"

#include <algorithm>

namespace plat {

Pasteboard& Pasteboard::general()
{
    // Constructed once, on the first call.
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const
{
    if (auto value = valueForType(kPlainTextType))
        return value->stringValue();
    return std::nullopt;
}

void Pasteboard::setString(std::string text)
{
    setValue(Value(std::move(text)), kPlainTextType);
}

void Pasteboard::setValue(Value value, std::string type)
{
    replaceItems({ { std::move(type), std::move(value) } });
}

std::optional<Value> Pasteboard::valueForType(const std::string& type) const
{
    // A linear search; if a type appears twice, the first pair wins.
    for (auto& [key, value] : m_items)
        if (key == type)
            return value;
    return std::nullopt;
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> result;
    for (auto& item : m_items)
        result.push_back(item.first);
    return result;
}

void Pasteboard::replaceItems(std::vector<std::pair<std::string, Value>> items)
{
    Array added;
    // Every written type counts as added, even one that was already there.
    for (auto& item : items)
        added.push_back(item.first);
    Array removed;
    for (auto& old : m_items) {
        // Old types missing from the new items count as removed: replacing [text, image] with text
        // gives added [text] and removed [image].
        bool kept = std::any_of(items.begin(), items.end(), [&](auto& item) { return item.first == old.first; });
        if (!kept)
            removed.push_back(old.first);
    }
    m_items = std::move(items);
    ++m_changeCount;

    Dictionary userInfo;
    // Empty lists are left out of the user info rather than stored empty.
    if (!added.empty())
        userInfo.set(kChangedTypesAddedKey, std::move(added));
    if (!removed.empty())
        userInfo.set(kChangedTypesRemovedKey, std::move(removed));
    // Posted after the items and count change, so observers read the new contents.
    NotificationCenter::defaultCenter().post(kChangedNotification, this, std::move(userInfo));
}

}
