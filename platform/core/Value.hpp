#pragma once

#include "platform/core/Date.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace plat {

class Value;
class Dictionary;

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

// A dictionary with string keys that remembers the order keys were first
// inserted in. Replacing a value keeps its key's place. Equality ignores order.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using Entries = std::vector<Entry>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept = default;
    ~Dictionary();

    std::size_t size() const;
    bool empty() const;

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value for `key`, or a null value when there is none.
    const Value& get(std::string_view key) const;

    void set(std::string key, Value value);
    bool remove(std::string_view key);
    void clear();
    // Inserts a null value when the key is missing, like std::map.
    Value& operator[](std::string_view key);

    std::vector<std::string> keys() const;
    const Entries& entries() const { return m_entries; }
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

    bool operator==(const Dictionary& other) const;

private:
    friend class Value;
    static constexpr std::size_t kIndexThreshold = 12;
    std::optional<std::size_t> indexOf(std::string_view key) const;
    void rebuildIndex();

    Entries m_entries;
    // Only large dictionaries keep a hash index; small ones scan.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> m_index;
};

// The loosely typed value of the platform: null, booleans, signed and
// unsigned 64-bit integers, reals, strings, byte data, dates, arrays and
// dictionaries. Booleans, integers and reals are distinct kinds.
class Value {
public:
    enum class Type { Null, Bool, Int, UInt, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    // Copying, comparing and destroying never recurse, so values nested
    // arbitrarily deep (from a hostile document, say) cannot exhaust the stack.
    Value(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    Value(std::nullptr_t) { }
    Value(bool b) : m_storage(b) { }
    Value(int i) : m_storage(std::int64_t(i)) { }
    Value(long i) : m_storage(std::int64_t(i)) { }
    Value(long long i) : m_storage(std::int64_t(i)) { }
    Value(unsigned u) : m_storage(std::int64_t(u)) { }
    Value(unsigned long u) : m_storage(std::uint64_t(u)) { }
    Value(unsigned long long u) : m_storage(std::uint64_t(u)) { }
    Value(double d) : m_storage(d) { }
    Value(float f) : m_storage(double(f)) { }
    Value(const char* s) : m_storage(std::string(s)) { }
    Value(std::string_view s) : m_storage(std::string(s)) { }
    Value(std::string s) : m_storage(std::move(s)) { }
    Value(plat::Data d) : m_storage(std::move(d)) { }
    Value(plat::Date d) : m_storage(d) { }
    Value(plat::Array a) : m_storage(std::move(a)) { }
    Value(plat::Dictionary d) : m_storage(std::move(d)) { }

    Type type() const { return Type(m_storage.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Int || type() == Type::UInt; }
    bool isReal() const { return type() == Type::Real; }
    // Integers and reals; booleans are not numbers.
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Exact accessors: nullptr when the value is of another kind.
    const bool* boolIf() const { return std::get_if<bool>(&m_storage); }
    const std::int64_t* intIf() const { return std::get_if<std::int64_t>(&m_storage); }
    const std::uint64_t* uintIf() const { return std::get_if<std::uint64_t>(&m_storage); }
    const double* realIf() const { return std::get_if<double>(&m_storage); }
    const std::string* stringIf() const { return std::get_if<std::string>(&m_storage); }
    const plat::Data* dataIf() const { return std::get_if<plat::Data>(&m_storage); }
    const plat::Date* dateIf() const { return std::get_if<plat::Date>(&m_storage); }
    const plat::Array* arrayIf() const { return std::get_if<plat::Array>(&m_storage); }
    plat::Array* arrayIf() { return std::get_if<plat::Array>(&m_storage); }
    const plat::Dictionary* dictionaryIf() const { return std::get_if<plat::Dictionary>(&m_storage); }
    plat::Dictionary* dictionaryIf() { return std::get_if<plat::Dictionary>(&m_storage); }

    // Checked accessors: throw plat::Exception("NSInvalidArgumentException")
    // when the value is of another kind.
    const std::string& asString() const;
    const plat::Data& asData() const;
    const plat::Array& asArray() const;
    plat::Array& asArray();
    const plat::Dictionary& asDictionary() const;
    plat::Dictionary& asDictionary();
    plat::Date asDate() const;

    // Numeric readings with the platform's number rules: booleans read as 0 or
    // 1, reals truncate toward zero, strings are scanned as numbers (leading
    // spaces, a sign, stopping at junk); everything else reads as 0 / false.
    bool boolValue() const;
    std::int64_t integerValue() const;
    std::uint64_t unsignedValue() const;
    double doubleValue() const;
    // A string, or the text of a number or boolean ("1", "2.5"); nullopt otherwise.
    std::optional<std::string> stringValue() const;

    // Dictionary shorthand: null value when this is not a dictionary or has no such key.
    const Value& operator[](std::string_view key) const;
    // Array shorthand: null value when out of range or not an array.
    const Value& operator[](std::size_t index) const;
    std::size_t count() const;

    bool operator==(const Value& other) const;

    static const Value& null();

private:
    // Moves the children of an array or dictionary into `out`, leaving it empty.
    void detachChildren(std::vector<Value>& out);

    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
        plat::Data, plat::Date, plat::Array, plat::Dictionary>
        m_storage;
};

// Defined once Value is complete: clang instantiates the vector's members here.
inline std::size_t Dictionary::size() const { return m_entries.size(); }
inline bool Dictionary::empty() const { return m_entries.empty(); }

// A short human-readable rendering for logs and test failures.
std::string describe(const Value&);
void PrintTo(const Value&, std::ostream*);

}
