#pragma once

#include "platform/core/Value.hpp"
#include "src/http/json/AltJsonBase.hpp"
#include "src/http/json/JsonOutput.hpp"

#include <optional>
#include <string>

// The second JSON writer: compact by default, or human-readable with
// two-space indentation and " : " between key and value; keys optionally
// sorted. Errors go to the trace. Nesting is followed without recursion,
// so the depth limits, not the thread's stack, bound what can be written.
class AltJsonWriter : public AltJsonBase {
public:
    // Any value.
    std::optional<std::string> stringWithFragment(const plat::Value& value);
    // An object or an array only ("Not valid type for JSON" otherwise).
    std::optional<std::string> stringWithObject(const plat::Value& value);

    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }

private:
    bool appendValue(const plat::Value& value, JsonOutput& out);
    void appendString(const std::string& text, JsonOutput& out);
    bool appendNumber(const plat::Value& value, JsonOutput& out);
    void appendIndent(JsonOutput& out);

    bool m_humanReadable { false };
    bool m_sortKeys { false };
};
