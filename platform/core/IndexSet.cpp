/*
 * Stores an index set as a vector of ranges kept sorted, disjoint and non-touching. addRange and
 * removeRange rebuild the vector in one pass, so that rule holds after every change. contains and
 * containsRange depend on it for their binary search. Counting, position lookup and iteration walk
 * the ranges in ascending order.
 */
#include "platform/core/IndexSet.hpp"

#include <algorithm>

namespace plat {

// Each index goes through add, so duplicates and neighbours merge: {3, 1, 2, 7} becomes (1-3, 7).
IndexSet::IndexSet(std::initializer_list<std::uint32_t> indices)
{
    for (std::uint32_t index : indices)
        add(index);
}

// Each existing range is either wholly before the new one and copied, wholly after it, with the
// new range emitted once just before the first such range, or overlapping or touching and
// absorbed. Example: adding {5, 2} to (1-3, 7-8) keeps 1-3, whose end 4 is below 5, and absorbs
// 7-8, since 7 is not below end 7, giving (1-3, 5-8).
void IndexSet::addRange(Range range)
{
    if (range.length == 0)
        return;
    // 64-bit ends, so a range that reaches the top of the index space cannot wrap.
    std::uint64_t start = range.location;
    std::uint64_t end = std::uint64_t(range.location) + range.length;
    std::vector<Range> merged;
    merged.reserve(m_ranges.size() + 1);
    bool placed = false;
    for (const Range& existing : m_ranges) {
        const std::uint64_t existingEnd = std::uint64_t(existing.location) + existing.length;
        // The comparison is strict, so a range ending exactly where the new one starts is merged
        // rather than kept beside it.
        if (existingEnd < start) {
            merged.push_back(existing);
        } else if (end < existing.location) {
            if (!placed) {
                merged.push_back({ std::uint32_t(start), std::uint32_t(end - start) });
                placed = true;
            }
            merged.push_back(existing);
        } else {
            // Overlapping or touching: absorb it.
            start = std::min<std::uint64_t>(start, existing.location);
            end = std::max(end, existingEnd);
        }
    }
    // The new range goes last when no existing range lies wholly after it.
    if (!placed)
        merged.push_back({ std::uint32_t(start), std::uint32_t(end - start) });
    m_ranges = std::move(merged);
}

void IndexSet::add(const IndexSet& other)
{
    for (const Range& range : other.m_ranges)
        addRange(range);
}

// A range the removal overlaps leaves at most a left piece and a right piece: removing {4, 2} from
// (1-9) leaves {1, 3} and {6, 4}, that is (1-3, 6-9).
void IndexSet::removeRange(Range range)
{
    if (range.length == 0)
        return;
    const std::uint64_t start = range.location;
    const std::uint64_t end = std::uint64_t(range.location) + range.length;
    std::vector<Range> kept;
    kept.reserve(m_ranges.size() + 1);
    for (const Range& existing : m_ranges) {
        const std::uint64_t existingEnd = std::uint64_t(existing.location) + existing.length;
        if (existingEnd <= start || existing.location >= end) {
            kept.push_back(existing);
            continue;
        }
        if (existing.location < start)
            kept.push_back({ existing.location, std::uint32_t(start - existing.location) });
        if (existingEnd > end)
            kept.push_back({ std::uint32_t(end), std::uint32_t(existingEnd - end) });
    }
    m_ranges = std::move(kept);
}

bool IndexSet::contains(std::uint32_t index) const
{
    // upper_bound finds the first range starting after `index`, so only the range before it can
    // hold it. In (1-3, 7), index 5 lands before 7, and 1-3 does not contain 5.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
        [](std::uint32_t value, const Range& range) { return value < range.location; });
    return it != m_ranges.begin() && std::prev(it)->contains(index);
}

bool IndexSet::containsRange(Range range) const
{
    if (range.length == 0)
        return false;
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), range.location,
        [](std::uint32_t value, const Range& r) { return value < r.location; });
    if (it == m_ranges.begin())
        return false;
    const Range& holder = *std::prev(it);
    // Because ranges never touch, a run that lies inside the set must sit within one stored range,
    // and that range is the one holding its start.
    return holder.contains(range.location)
        && std::uint64_t(range.location) + range.length <= std::uint64_t(holder.location) + holder.length;
}

std::uint32_t IndexSet::count() const
{
    std::uint32_t total = 0;
    for (const Range& range : m_ranges)
        total += range.length;
    return total;
}

// Example: in (1-3, 7) below 3, range 1-3 adds min(3, 3 - 1) = 2, and 7 stops the walk, giving 2.
std::uint32_t IndexSet::countBelow(std::uint32_t index) const
{
    std::uint32_t total = 0;
    for (const Range& range : m_ranges) {
        if (range.location >= index)
            break;
        total += std::min(range.length, index - range.location);
    }
    return total;
}

// Position is used up range by range: in (1-3, 7), position 3 passes 1-3 with 0 left and then
// returns 7.
std::uint32_t IndexSet::indexAtPosition(std::uint32_t position) const
{
    for (const Range& range : m_ranges) {
        if (position < range.length)
            return range.location + position;
        position -= range.length;
    }
    return kNotFound;
}

IndexSet IndexSet::indexesOutside(const IndexSet& other) const
{
    IndexSet result = *this;
    for (const Range& range : other.m_ranges)
        result.removeRange(range);
    return result;
}

std::vector<std::uint32_t> IndexSet::indices() const
{
    std::vector<std::uint32_t> all;
    all.reserve(count());
    forEach([&](std::uint32_t index) { all.push_back(index); });
    return all;
}

void IndexSet::forEach(const std::function<void(std::uint32_t)>& visit) const
{
    // A copy, so a visitor may change the set it walks.
    const std::vector<Range> ranges = m_ranges;
    // The counter is 64 bits wide, so the loop also ends for a range that reaches the top of the
    // 32-bit space.
    for (const Range& range : ranges)
        for (std::uint64_t index = range.location; index < std::uint64_t(range.location) + range.length; ++index)
            visit(std::uint32_t(index));
}

std::string IndexSet::description() const
{
    std::string text = "(";
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        if (i)
            text += ", ";
        const Range& range = m_ranges[i];
        text += std::to_string(range.location);
        // A range of one member prints as a single number; end() - 1 is its last member.
        if (range.length > 1)
            text += "-" + std::to_string(range.end() - 1);
    }
    return text + ")";
}

}
