#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace plat {

// "No such index" for every index-returning operation. The platform's value
// on 32 bits; callers do unsigned 32-bit arithmetic around it, so it is a
// uint32_t and never a size_t.
inline constexpr std::uint32_t kNotFound = 0x7FFFFFFF;

// A run of unsigned indices: location, location + 1, ... location + length - 1.
struct Range {
    std::uint32_t location { 0 };
    std::uint32_t length { 0 };

    std::uint32_t end() const { return location + length; }
    bool contains(std::uint32_t index) const { return index >= location && index - location < length; }
    bool operator==(const Range&) const = default;
};

// A sorted set of unsigned 32-bit indices kept as disjoint, non-touching
// ranges in ascending order.
class IndexSet {
public:
    IndexSet() = default;
    explicit IndexSet(std::uint32_t index) { add(index); }
    explicit IndexSet(Range range) { addRange(range); }
    IndexSet(std::initializer_list<std::uint32_t> indices);

    void add(std::uint32_t index) { addRange({ index, 1 }); }
    void addRange(Range range);
    void add(const IndexSet& other);
    void remove(std::uint32_t index) { removeRange({ index, 1 }); }
    void removeRange(Range range);
    void removeAll() { m_ranges.clear(); }

    bool contains(std::uint32_t index) const;
    bool containsRange(Range range) const;
    bool isEmpty() const { return m_ranges.empty(); }
    std::uint32_t count() const;
    // kNotFound when empty.
    std::uint32_t firstIndex() const { return m_ranges.empty() ? kNotFound : m_ranges.front().location; }
    std::uint32_t lastIndex() const { return m_ranges.empty() ? kNotFound : m_ranges.back().end() - 1; }
    // How many members lie below `index`.
    std::uint32_t countBelow(std::uint32_t index) const;
    // The member with `position` members below it; kNotFound past the end.
    std::uint32_t indexAtPosition(std::uint32_t position) const;

    // Whether the members form one run without gaps (an empty set does).
    bool isContiguous() const { return count() == (isEmpty() ? 0 : lastIndex() - firstIndex() + 1); }
    // This set without the members of `other`.
    IndexSet indexesOutside(const IndexSet& other) const;

    const std::vector<Range>& ranges() const { return m_ranges; }
    // Every member in ascending order.
    std::vector<std::uint32_t> indices() const;
    void forEach(const std::function<void(std::uint32_t)>& visit) const;

    // "(1-3, 7)"; "()" when empty.
    std::string description() const;

    bool operator==(const IndexSet&) const = default;

private:
    std::vector<Range> m_ranges;
};

}
