#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// HTTP header fields in the order they were set or received. Names compare
// without regard to case and keep the spelling they were first given.
// A field that came several times (two "Set-Cookie" lines) keeps every value;
// value() joins them with ", " as the platform's dictionaries did.
class HTTPHeaderFields {
public:
    using Entry = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    // Fields as received, in order.
    explicit HTTPHeaderFields(std::vector<Entry> entries)
        : m_entries(std::move(entries))
    {
    }

    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const;
    // Replaces every value of `name` with one, in the place of the first.
    void set(std::string name, std::string value);
    // Adds one more occurrence of `name`.
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Entry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    bool operator==(const HTTPHeaderFields& other) const = default;

private:
    std::vector<Entry> m_entries;
};

}
