#pragma once

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plat {

// The system-wide pasteboard: one item whose representations are keyed by
// type. Every change posts the changed notification once, with the types it
// wrote as added and the types it dropped as removed.
class Pasteboard {
public:
    static constexpr const char* kChangedNotification = "UIPasteboardChangedNotification";
    static constexpr const char* kChangedTypesAddedKey = "UIPasteboardChangedTypesAddedKey";
    static constexpr const char* kChangedTypesRemovedKey = "UIPasteboardChangedTypesRemovedKey";
    static constexpr const char* kPlainTextType = "public.utf8-plain-text";

    static Pasteboard& general();

    // The plain-text representation, if any.
    std::optional<std::string> string() const;
    // Replaces every representation with the text.
    void setString(std::string text);
    // Replaces every representation with the one given.
    void setValue(Value value, std::string type);
    std::optional<Value> valueForType(const std::string& type) const;
    std::vector<std::string> types() const;
    // Counts the changes, as the platform's change count does.
    long changeCount() const { return m_changeCount; }

private:
    Pasteboard() = default;
    void replaceItems(std::vector<std::pair<std::string, Value>> items);

    std::vector<std::pair<std::string, Value>> m_items;
    long m_changeCount { 0 };
};

}
