/*
 * Keeps header fields as an ordered list of name/value pairs and answers every call by a linear
 * scan that matches names without regard to ASCII case, so the cost grows with the number of
 * fields.
 */
#include "platform/net/HTTPHeaderFields.hpp"

#include "platform/net/AsciiText.hpp"

#include <algorithm>

namespace plat {

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    // Values are joined in field order, so "Accept: a" then "accept: b" gives "a, b". The result
    // is nullopt only when no field matches, and a field with an empty value still yields "".
    std::optional<std::string> joined;
    for (auto& [field, value] : m_entries) {
        if (!equalsIgnoringAsciiCase(field, name))
            continue;
        if (joined)
            *joined += ", " + value;
        else
            joined = value;
    }
    return joined;
}

std::vector<std::string> HTTPHeaderFields::values(std::string_view name) const
{
    std::vector<std::string> found;
    for (auto& [field, value] : m_entries) {
        if (equalsIgnoringAsciiCase(field, name))
            found.push_back(value);
    }
    return found;
}

bool HTTPHeaderFields::contains(std::string_view name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return equalsIgnoringAsciiCase(e.first, name); });
}

void HTTPHeaderFields::set(std::string name, std::string value)
{
    auto first = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return equalsIgnoringAsciiCase(e.first, name); });
    if (first == m_entries.end()) {
        m_entries.emplace_back(std::move(name), std::move(value));
        return;
    }
    // The first match keeps its place and its original spelling of the name, and only its value
    // changes. Later duplicates are erased after it, so the fields before it never move.
    first->second = std::move(value);
    auto next = std::next(first);
    m_entries.erase(std::remove_if(next, m_entries.end(), [&](const Entry& e) { return equalsIgnoringAsciiCase(e.first, name); }),
        m_entries.end());
}

void HTTPHeaderFields::add(std::string name, std::string value)
{
    m_entries.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaderFields::remove(std::string_view name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return equalsIgnoringAsciiCase(e.first, name); });
}

}
