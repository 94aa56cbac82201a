/*
 * Dictionary keeps entries in insertion order in a vector. Once the count reaches kIndexThreshold
 * it adds an open-addressing hash index of entry positions, which every change that moves
 * positions rebuilds. Value is a tagged union of scalars, strings, data, arrays and dictionaries.
 * Its copy, equality and destruction go through Walk, which recurses only to a fixed depth and
 * parks deeper containers on an explicit list that the outermost call drains. The accessors and
 * the ...Value conversions read one kind as another, following fixed rules for strings and
 * numbers.
 */
#include "platform/core/Value.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/NumberText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace plat {

// ---- Dictionary ----

namespace {

// Cut to 32 bits; only the low bits under the index mask pick a slot.
std::uint32_t hashKey(std::string_view key)
{
    return std::uint32_t(std::hash<std::string_view> {}(key));
}

}

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (auto& entry : entries)
        set(entry.first, entry.second);
}

// Entries taken as given may repeat keys, so they are collapsed here.
Dictionary::Dictionary(Entries entries)
    : m_entries(std::move(entries))
{
    removeDuplicateKeys();
}

// The index is rebuilt rather than copied. Only a source that had one gets one.
Dictionary::Dictionary(const Dictionary& other)
    : m_entries(other.m_entries)
{
    if (other.m_index)
        rebuildIndex();
}

Dictionary& Dictionary::operator=(const Dictionary& other)
{
    if (this != &other) {
        m_entries = other.m_entries;
        m_index.reset();
        if (other.m_index)
            rebuildIndex();
    }
    return *this;
}

Dictionary::~Dictionary() = default;

// m_index[0] holds the mask (capacity - 1), and slots 1..capacity hold entry positions or
// kNoEntry. Linear probing stops at the first empty slot, and one always exists because the table
// is kept at most half full.
std::optional<std::size_t> Dictionary::indexOf(std::string_view key) const
{
    if (m_index) {
        std::uint32_t mask = m_index[0];
        for (std::uint32_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
            std::uint32_t entry = m_index[1 + slot];
            if (entry == kNoEntry)
                return std::nullopt;
            if (m_entries[entry].first == key)
                return entry;
        }
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key)
            return i;
    }
    return std::nullopt;
}

// Capacity is a power of two, at least 32, and at least 2 * size + 2. Example: 20 entries need 42
// slots, so 64.
void Dictionary::rebuildIndex()
{
    if (m_entries.size() < kIndexThreshold) {
        m_index.reset();
        return;
    }
    // At most half full, so a probe always meets a free slot.
    std::size_t capacity = 32;
    while (capacity < m_entries.size() * 2 + 2)
        capacity *= 2;
    m_index.reset(new std::uint32_t[capacity + 1]);
    m_index[0] = std::uint32_t(capacity - 1);
    std::fill(m_index.get() + 1, m_index.get() + 1 + capacity, kNoEntry);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        indexEntry(std::uint32_t(i));
}

void Dictionary::indexEntry(std::uint32_t entry)
{
    std::uint32_t mask = m_index[0];
    // Grows before the table passes half full. With capacity 32, entry 14 fits (15*2+2 = 32), but
    // entry 15 needs 34 and forces a rebuild to 64.
    if ((std::size_t(entry) + 1) * 2 + 2 > std::size_t(mask) + 1) {
        rebuildIndex();
        return;
    }
    std::uint32_t slot = hashKey(m_entries[entry].first) & mask;
    while (m_index[1 + slot] != kNoEntry)
        slot = (slot + 1) & mask;
    m_index[1 + slot] = entry;
}

// Entries taken as they come may repeat a key: the later value replaces the
// earlier one in its place. Small dictionaries compare keys pairwise; large
// ones find repeats through the index they build on the way.
void Dictionary::removeDuplicateKeys()
{
    std::size_t count = m_entries.size();
    std::size_t kept = 0;
    // Pairwise matching against the kept prefix. A repeat keeps the first key's position and takes
    // the later value.
    if (count < kIndexThreshold) {
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t j = 0;
            while (j < kept && m_entries[j].first != m_entries[i].first)
                ++j;
            if (j < kept)
                m_entries[j].second = std::move(m_entries[i].second);
            else if (kept++ != i)
                m_entries[kept - 1] = std::move(m_entries[i]);
        }
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(kept), m_entries.end());
        m_index.reset();
        return;
    }
    // The index is built while compacting, so each key is probed against entries already kept.
    std::size_t capacity = 32;
    while (capacity < count * 2 + 2)
        capacity *= 2;
    m_index.reset(new std::uint32_t[capacity + 1]);
    std::uint32_t mask = std::uint32_t(capacity - 1);
    m_index[0] = mask;
    std::fill(m_index.get() + 1, m_index.get() + 1 + capacity, kNoEntry);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t slot = hashKey(m_entries[i].first) & mask;
        std::uint32_t found = kNoEntry;
        for (;; slot = (slot + 1) & mask) {
            std::uint32_t entry = m_index[1 + slot];
            if (entry == kNoEntry)
                break;
            if (m_entries[entry].first == m_entries[i].first) {
                found = entry;
                break;
            }
        }
        if (found != kNoEntry) {
            m_entries[found].second = std::move(m_entries[i].second);
            continue;
        }
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        // Records the entry's compacted position, which is where it now sits.
        m_index[1 + slot] = std::uint32_t(kept++);
    }
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(kept), m_entries.end());
    // Removing repeats can take the count back under the threshold.
    if (kept < kIndexThreshold)
        m_index.reset();
}

const Value* Dictionary::find(std::string_view key) const
{
    auto index = indexOf(key);
    return index ? &m_entries[*index].second : nullptr;
}

Value* Dictionary::find(std::string_view key)
{
    auto index = indexOf(key);
    return index ? &m_entries[*index].second : nullptr;
}

const Value& Dictionary::get(std::string_view key) const
{
    const Value* value = find(key);
    return value ? *value : Value::null();
}

// An existing key keeps its position and gets the new value; a new key goes to the end and into
// the index.
void Dictionary::set(std::string key, Value value)
{
    if (auto index = indexOf(key)) {
        m_entries[*index].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    if (m_index)
        indexEntry(std::uint32_t(m_entries.size() - 1));
    else if (m_entries.size() >= kIndexThreshold)
        rebuildIndex();
}

bool Dictionary::remove(std::string_view key)
{
    auto index = indexOf(key);
    if (!index)
        return false;
    // The erase shifts every later position down by one, so the whole index has to be rebuilt.
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(*index));
    if (m_index)
        rebuildIndex();
    return true;
}

void Dictionary::clear()
{
    m_entries.clear();
    m_index.reset();
}

// A missing key is inserted as null at the end, so back() is that entry. The reference is
// invalidated by later inserts.
Value& Dictionary::operator[](std::string_view key)
{
    if (auto index = indexOf(key))
        return m_entries[*index].second;
    set(std::string(key), Value());
    return m_entries.back().second;
}

std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (auto& entry : m_entries)
        result.push_back(entry.first);
    return result;
}

// ---- Value ----

// Scalars, dates among them, are copied as the eight bytes of the union.
static_assert(sizeof(plat::Date) == sizeof(std::uint64_t) && std::is_trivially_copyable_v<plat::Date>);

// Copying, comparing and tearing down follow a tree by recursion only to a
// fixed depth; children below it wait on a list the outermost call works off,
// so any depth costs heap, never stack, and a shallow tree allocates nothing.
struct Value::Walk {
    // Levels of nested non-empty containers handled by plain recursion before work is deferred.
    static constexpr unsigned kRecursionBudget = 32;

    using CopyList = std::vector<std::pair<const Value*, Value*>>;
    using CompareList = std::vector<std::pair<const Value*, const Value*>>;

    // Scalars and empty containers never descend further, so they spend no budget.
    static bool isNonEmptyContainer(const Value& value)
    {
        return (value.m_type == Type::Array && !value.m_array.empty())
            || (value.m_type == Type::Dictionary && !value.m_dictionary.m_entries.empty());
    }

    // `target` is null; afterwards it is a copy of `source`, but for children
    // left on `pending` as null places to fill.
    static void copy(const Value& source, Value& target, unsigned budget, CopyList& pending)
    {
        // Only non-empty containers spend budget. At zero, the pair is deferred and the target
        // child stays null until it is popped.
        auto copyChild = [&](const Value& from, Value& to) {
            if (!isNonEmptyContainer(from))
                copy(from, to, budget, pending);
            else if (budget == 0)
                pending.emplace_back(&from, &to);
            else
                copy(from, to, budget - 1, pending);
        };
        switch (source.m_type) {
        case Type::String:
            new (&target.m_string) std::string(source.m_string);
            target.m_type = Type::String;
            return;
        case Type::Data:
            new (&target.m_data) plat::Data(source.m_data);
            target.m_type = Type::Data;
            return;
        case Type::Array: {
            new (&target.m_array) plat::Array();
            target.m_type = Type::Array;
            // Sized up front so the element addresses left pending stay put.
            target.m_array.reserve(source.m_array.size());
            for (const Value& element : source.m_array)
                copyChild(element, target.m_array.emplace_back());
            return;
        }
        case Type::Dictionary: {
            new (&target.m_dictionary) plat::Dictionary();
            target.m_type = Type::Dictionary;
            const plat::Dictionary& from = source.m_dictionary;
            plat::Dictionary& to = target.m_dictionary;
            to.m_entries.reserve(from.m_entries.size());
            for (const Entry& entry : from.m_entries)
                copyChild(entry.second, to.m_entries.emplace_back(entry.first, Value()).second);
            // Entries are copied in the same order, so the source's index positions stay valid and
            // can be copied word for word.
            if (from.m_index) {
                // The mask word plus capacity slots: mask + 1 + 1.
                std::size_t slots = std::size_t(from.m_index[0]) + 2;
                to.m_index.reset(new std::uint32_t[slots]);
                std::copy(from.m_index.get(), from.m_index.get() + slots, to.m_index.get());
            }
            return;
        }
        default:
            target.copyScalar(source);
            return;
        }
    }
    using Entry = plat::Dictionary::Entry;

    static bool equal(const Value& a, const Value& b, unsigned budget, CompareList& pending)
    {
        // A deferred pair counts as equal for now; finish() decides it later.
        auto equalChild = [&](const Value& left, const Value& right) {
            if (!isNonEmptyContainer(left))
                return equal(left, right, budget, pending);
            if (budget > 0)
                return equal(left, right, budget - 1, pending);
            pending.emplace_back(&left, &right);
            return true;
        };
        if (a.m_type == Type::Array) {
            if (b.m_type != Type::Array || a.m_array.size() != b.m_array.size())
                return false;
            for (std::size_t i = 0; i < a.m_array.size(); ++i) {
                if (!equalChild(a.m_array[i], b.m_array[i]))
                    return false;
            }
            return true;
        }
        if (a.m_type == Type::Dictionary)
            return b.m_type == Type::Dictionary && equalEntries(a.m_dictionary, b.m_dictionary, budget, pending);
        return equalScalars(a, b);
    }

    // Keys are unique, so equal sizes plus every left key matching in the right side mean equal,
    // whatever the key order.
    static bool equalEntries(const plat::Dictionary& a, const plat::Dictionary& b, unsigned budget, CompareList& pending)
    {
        if (a.size() != b.size())
            return false;
        const auto& left = a.m_entries;
        const auto& right = b.m_entries;
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Dictionaries built alike keep their keys in the same order.
            const Value* theirs = right[i].first == left[i].first ? &right[i].second : b.find(left[i].first);
            if (!theirs)
                return false;
            const Value& mine = left[i].second;
            if (!isNonEmptyContainer(mine)) {
                if (!equal(mine, *theirs, budget, pending))
                    return false;
            } else if (budget > 0) {
                if (!equal(mine, *theirs, budget - 1, pending))
                    return false;
            } else {
                pending.emplace_back(&mine, theirs);
            }
        }
        return true;
    }

    // Works off what deeper levels left for later.
    static bool finish(CompareList& pending)
    {
        while (!pending.empty()) {
            auto [a, b] = pending.back();
            pending.pop_back();
            // Each deferred pair starts again with the full budget and may defer more.
            if (!equal(*a, *b, kRecursionBudget, pending))
                return false;
        }
        return true;
    }

    // Types otherwise must match: Real 1.0 never equals Int 1. Int 5 equals UInt 5, while Int -1
    // equals no UInt.
    static bool equalScalars(const Value& a, const Value& b)
    {
        // Signed and unsigned integers of the same value are the same number.
        if (a.isInteger() && b.isInteger() && a.m_type != b.m_type) {
            const Value& s = a.m_type == Type::Int ? a : b;
            const Value& u = a.m_type == Type::Int ? b : a;
            return s.m_int >= 0 && std::uint64_t(s.m_int) == u.m_uint;
        }
        if (a.m_type != b.m_type)
            return false;
        switch (a.m_type) {
        case Type::Null:
            return true;
        case Type::Bool:
            return a.m_bool == b.m_bool;
        case Type::Int:
            return a.m_int == b.m_int;
        case Type::UInt:
            return a.m_uint == b.m_uint;
        case Type::Real:
            return a.m_real == b.m_real;
        case Type::String:
            return a.m_string == b.m_string;
        case Type::Data:
            return a.m_data == b.m_data;
        case Type::Date:
            return a.m_date == b.m_date;
        default:
            return false;
        }
    }

    // Frees everything below `value`, which stays a container of nulls and
    // scalars, so destroying it recurses no further. Each child is let go of
    // in the one pass that meets it.
    static void release(Value& value, unsigned budget, std::vector<Value>& pending)
    {
        auto releaseChild = [&](Value& child) {
            switch (child.m_type) {
            case Type::String:
                child.m_string.~basic_string();
                child.m_type = Type::Null;
                return;
            case Type::Data:
                child.m_data.~vector();
                child.m_type = Type::Null;
                return;
            case Type::Array:
            case Type::Dictionary:
                // Out of budget, the child is moved onto the list as it is. The outer loop
                // releases it with a fresh budget.
                if (budget == 0) {
                    pending.push_back(std::move(child));
                    return;
                }
                release(child, budget - 1, pending);
                // Its children are let go of: free its storage directly.
                if (child.m_type == Type::Array)
                    child.m_array.~vector();
                else
                    child.m_dictionary.~Dictionary();
                // The union is zeroed before the Null tag is set, as reset() does.
                child.m_uint = 0;
                child.m_type = Type::Null;
                return;
            default:
                return;
            }
        };
        if (value.m_type == Type::Array) {
            for (Value& element : value.m_array)
                releaseChild(element);
        } else if (value.m_type == Type::Dictionary) {
            for (Entry& entry : value.m_dictionary.m_entries)
                releaseChild(entry.second);
        }
    }
};

bool Dictionary::operator==(const Dictionary& other) const
{
    Value::Walk::CompareList pending;
    return Value::Walk::equalEntries(*this, other, Value::Walk::kRecursionBudget, pending) && Value::Walk::finish(pending);
}

// Scalars are copied directly. Containers are built level by level, with deferred children filled
// from the list. If anything throws, the partial tree, whose unfilled places are still null, is
// freed and the exception passed on.
Value::Value(const Value& other)
{
    if (isScalar(other.m_type)) {
        copyScalar(other);
        return;
    }
    Walk::CopyList pending;
    try {
        Walk::copy(other, *this, Walk::kRecursionBudget, pending);
        while (!pending.empty()) {
            auto [source, target] = pending.back();
            pending.pop_back();
            Walk::copy(*source, *target, Walk::kRecursionBudget, pending);
        }
    } catch (...) {
        reset();
        throw;
    }
}

// The copy is built first, so a throwing copy leaves this value unchanged, and a source nested
// inside this value is still intact when it is read.
Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::moveAssignHeavy(Value&& other) noexcept
{
    if (this == &other)
        return *this;
    // `other` may live inside this value: take it out before letting go.
    Value taken(std::move(other));
    reset();
    if (isScalar(taken.m_type))
        copyScalar(taken);
    else
        moveHeavy(std::move(taken));
    return *this;
}

// The moved-from dictionary is destroyed in place and the source tagged Null, so its own
// destructor has nothing left to free.
void Value::moveDictionary(Value&& other) noexcept
{
    new (&m_dictionary) plat::Dictionary(std::move(other.m_dictionary));
    other.m_dictionary.~Dictionary();
    m_type = Type::Dictionary;
    other.m_uint = 0;
    other.m_type = Type::Null;
}

// Strings and data are freed directly. Containers are emptied level by level through
// Walk::release, and each value parked on the list is released in its turn.
void Value::destroyHeavy() noexcept
{
    switch (m_type) {
    case Type::String:
        m_string.~basic_string();
        break;
    case Type::Data:
        m_data.~vector();
        break;
    case Type::Array:
    case Type::Dictionary: {
        std::vector<Value> pending;
        Walk::release(*this, Walk::kRecursionBudget, pending);
        while (!pending.empty()) {
            // Moved out of the list, so at the end of this iteration its destructor meets only
            // nulls and scalars.
            Value last = std::move(pending.back());
            pending.pop_back();
            Walk::release(last, Walk::kRecursionBudget, pending);
        }
        if (m_type == Type::Array)
            m_array.~vector();
        else
            m_dictionary.~Dictionary();
        break;
    }
    default:
        break;
    }
}

void Value::reset() noexcept
{
    if (!isScalar(m_type))
        destroyHeavy();
    m_uint = 0;
    m_type = Type::Null;
}

const Value& Value::null()
{
    // A single shared null, returned by reference for missing keys and indices.
    static const Value nullValue;
    return nullValue;
}

namespace {
// The message includes describe() of the offending value.
[[noreturn]] void throwWrongType(const char* wanted, const Value& value)
{
    throw Exception(Exception::kInvalidArgument, std::string("value is not ") + wanted + ": " + describe(value));
}
}

const std::string& Value::asString() const
{
    if (auto* s = stringIf())
        return *s;
    throwWrongType("a string", *this);
}

const plat::Data& Value::asData() const
{
    if (auto* d = dataIf())
        return *d;
    throwWrongType("data", *this);
}

const plat::Array& Value::asArray() const
{
    if (auto* a = arrayIf())
        return *a;
    throwWrongType("an array", *this);
}

plat::Array& Value::asArray()
{
    if (auto* a = arrayIf())
        return *a;
    throwWrongType("an array", *this);
}

const plat::Dictionary& Value::asDictionary() const
{
    if (auto* d = dictionaryIf())
        return *d;
    throwWrongType("a dictionary", *this);
}

plat::Dictionary& Value::asDictionary()
{
    if (auto* d = dictionaryIf())
        return *d;
    throwWrongType("a dictionary", *this);
}

plat::Date Value::asDate() const
{
    if (auto* d = dateIf())
        return *d;
    throwWrongType("a date", *this);
}

bool Value::boolValue() const
{
    switch (type()) {
    case Type::Bool:
        return *boolIf();
    case Type::Int:
        return *intIf() != 0;
    case Type::UInt:
        return *uintIf() != 0;
    case Type::Real:
        return *realIf() != 0.0;
    case Type::String: {
        // The platform's string reading: "YES"/"Y"/"true"/"T" (any case) or a
        // non-zero number after optional spaces and sign.
        const std::string& s = *stringIf();
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i < s.size()) {
            char c = char(std::toupper(static_cast<unsigned char>(s[i])));
            // Only the first non-space character is checked: "Tuesday" reads true, while "no"
            // falls through to the number scan.
            if (c == 'Y' || c == 'T')
                return true;
        }
        if (auto n = scanInteger(s))
            return *n != 0;
        return false;
    }
    default:
        return false;
    }
}

// Strings read through scanInteger, giving 0 when it finds no number. Null, data, dates and
// containers read as 0.
std::int64_t Value::integerValue() const
{
    switch (type()) {
    case Type::Bool:
        return *boolIf() ? 1 : 0;
    case Type::Int:
        return *intIf();
    case Type::UInt:
        return std::int64_t(*uintIf());
    case Type::Real: {
        double d = *realIf();
        if (std::isnan(d))
            return 0;
        // 2^63 is the first double past the int64 range, so it and anything larger clamp to the
        // maximum. Values in range truncate toward zero: -2.9 gives -2.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(d);
    }
    case Type::String:
        return scanInteger(*stringIf()).value_or(0);
    default:
        return 0;
    }
}

// A Real at or below zero, or NaN, gives 0, and one at or above 2^64 clamps to the maximum. Other
// types go through integerValue.
std::uint64_t Value::unsignedValue() const
{
    if (auto* u = uintIf())
        return *u;
    if (auto* d = realIf()) {
        if (*d <= 0 || std::isnan(*d))
            return 0;
        if (*d >= 1.8446744073709552e19)
            return std::numeric_limits<std::uint64_t>::max();
        return std::uint64_t(*d);
    }
    return std::uint64_t(integerValue());
}

double Value::doubleValue() const
{
    switch (type()) {
    case Type::Bool:
        return *boolIf() ? 1.0 : 0.0;
    case Type::Int:
        return double(*intIf());
    case Type::UInt:
        return double(*uintIf());
    case Type::Real:
        return *realIf();
    case Type::String:
        return scanDouble(*stringIf()).value_or(0.0);
    case Type::Date:
        // A date reads as seconds since the reference date.
        return dateIf()->timeIntervalSinceReferenceDate();
    default:
        return 0.0;
    }
}

// Bool becomes "1" or "0". Null, data, dates and containers give nullopt, not an empty string.
std::optional<std::string> Value::stringValue() const
{
    switch (type()) {
    case Type::String:
        return *stringIf();
    case Type::Bool:
        return std::string(*boolIf() ? "1" : "0");
    case Type::Int:
        return std::to_string(*intIf());
    case Type::UInt:
        return std::to_string(*uintIf());
    case Type::Real:
        return formatDouble(*realIf());
    default:
        return std::nullopt;
    }
}

// A non-dictionary or a missing key gives the shared null; this never throws.
const Value& Value::operator[](std::string_view key) const
{
    if (auto* d = dictionaryIf())
        return d->get(key);
    return null();
}

// A non-array or an out-of-range index gives the shared null.
const Value& Value::operator[](std::size_t index) const
{
    if (auto* a = arrayIf(); a && index < a->size())
        return (*a)[index];
    return null();
}

// For strings this counts bytes, not characters or UTF-16 units.
std::size_t Value::count() const
{
    if (auto* a = arrayIf())
        return a->size();
    if (auto* d = dictionaryIf())
        return d->size();
    if (auto* s = stringIf())
        return s->size();
    if (auto* d = dataIf())
        return d->size();
    return 0;
}

bool Value::operator==(const Value& other) const
{
    Walk::CompareList pending;
    return Walk::equal(*this, other, Walk::kRecursionBudget, pending) && Walk::finish(pending);
}

namespace {
// Debug text: strings quoted, unsigned integers suffixed with u, data shown only by its size,
// dates as @ plus seconds since the reference date.
void describeInto(std::ostream& out, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        out << "null";
        break;
    case Value::Type::Bool:
        out << (*value.boolIf() ? "true" : "false");
        break;
    case Value::Type::Int:
        out << *value.intIf();
        break;
    case Value::Type::UInt:
        out << *value.uintIf() << 'u';
        break;
    case Value::Type::Real:
        out << formatDouble(*value.realIf());
        break;
    case Value::Type::String:
        out << '"' << *value.stringIf() << '"';
        break;
    case Value::Type::Data:
        out << "<" << value.dataIf()->size() << " bytes>";
        break;
    case Value::Type::Date:
        out << "@" << formatDouble(value.dateIf()->timeIntervalSinceReferenceDate());
        break;
    case Value::Type::Array: {
        out << '[';
        bool first = true;
        for (auto& element : *value.arrayIf()) {
            if (!first)
                out << ", ";
            first = false;
            describeInto(out, element);
        }
        out << ']';
        break;
    }
    case Value::Type::Dictionary: {
        out << '{';
        bool first = true;
        for (auto& [key, element] : *value.dictionaryIf()) {
            if (!first)
                out << ", ";
            first = false;
            out << '"' << key << "\": ";
            describeInto(out, element);
        }
        out << '}';
        break;
    }
    }
}
}

std::string describe(const Value& value)
{
    std::ostringstream out;
    describeInto(out, value);
    return out.str();
}

void PrintTo(const Value& value, std::ostream* out)
{
    *out << describe(value);
}

}
