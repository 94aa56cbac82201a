#pragma once

// platform/core: the stand-in platform's base, which every other folder uses:
// values, errors, logging, the run loop with its clocks and queues, settings,
// files, property lists, dates. Start here, then RunLoop.hpp.

#include "platform/core/Date.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class Value;
class Dictionary;

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

// A dictionary with string keys that remembers the order keys were first
// inserted in. Replacing a value keeps its key's place. Equality ignores order.
// Members that touch entries are defined after Value, which they hold.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using Entries = std::vector<Entry>;

    Dictionary();
    Dictionary(std::initializer_list<Entry> entries);
    // Takes the entries in their order; a later entry with the key of an
    // earlier one replaces that one's value in its place, as set() would.
    explicit Dictionary(Entries entries);
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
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
    Entries::const_iterator begin() const;
    Entries::const_iterator end() const;

    bool operator==(const Dictionary& other) const;

private:
    friend class Value;
    static constexpr std::size_t kIndexThreshold = 12;
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
    std::optional<std::size_t> indexOf(std::string_view key) const;
    void rebuildIndex();
    void indexEntry(std::uint32_t entry);
    void removeDuplicateKeys();

    Entries m_entries;
    // Only large dictionaries keep a hash index: an open-addressed table of
    // entry positions (kNoEntry when free) whose first slot holds the mask.
    // It holds no key of its own, so building one costs no allocation per key.
    std::unique_ptr<std::uint32_t[]> m_index;
};

// The loosely typed value of the platform: null, booleans, signed and
// unsigned 64-bit integers, reals, strings, byte data, dates, arrays and
// dictionaries. Booleans, integers and reals are distinct kinds.
//
// A tagged union: scalars move and die without a call, and a moved-from
// value keeps its kind with emptied contents.
class Value {
public:
    enum class Type {
        Null,
        Bool,
        Int,
        UInt,
        Real,
        String,
        Data,
        Date,
        Array,
        Dictionary
    };

    Value() noexcept { }
    // Copying, comparing and destroying never recurse without bound, so
    // values nested arbitrarily deep (from a hostile document, say) cannot
    // exhaust the stack.
    Value(const Value& other);
    Value(Value&& other) noexcept
    {
        if (isScalar(other.m_type))
            copyScalar(other);
        else
            moveHeavy(std::move(other));
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept
    {
        // A value that holds nothing on the heap cannot hold `other` either.
        if (!isScalar(m_type))
            return moveAssignHeavy(std::move(other));
        if (isScalar(other.m_type))
            copyScalar(other);
        else
            moveHeavy(std::move(other));
        return *this;
    }
    ~Value()
    {
        if (!isScalar(m_type))
            destroyHeavy();
    }

    Value(std::nullptr_t) noexcept { }
    Value(bool b) noexcept
        : m_bool(b), m_type(Type::Bool) { }
    Value(int i) noexcept
        : m_int(i), m_type(Type::Int) { }
    Value(long i) noexcept
        : m_int(i), m_type(Type::Int) { }
    Value(long long i) noexcept
        : m_int(i), m_type(Type::Int) { }
    Value(unsigned u) noexcept
        : m_int(std::int64_t(u)), m_type(Type::Int) { }
    Value(unsigned long u) noexcept
        : m_uint(u), m_type(Type::UInt) { }
    Value(unsigned long long u) noexcept
        : m_uint(u), m_type(Type::UInt) { }
    Value(double d) noexcept
        : m_real(d), m_type(Type::Real) { }
    Value(float f) noexcept
        : m_real(double(f)), m_type(Type::Real) { }
    Value(const char* s)
        : m_string(s), m_type(Type::String) { }
    Value(std::string_view s)
        : m_string(s), m_type(Type::String) { }
    Value(std::string s) noexcept
        : m_string(std::move(s)), m_type(Type::String) { }
    Value(plat::Data d) noexcept
        : m_data(std::move(d)), m_type(Type::Data) { }
    Value(plat::Date d) noexcept
        : m_date(d), m_type(Type::Date) { }
    Value(plat::Array a) noexcept
        : m_array(std::move(a)), m_type(Type::Array) { }
    Value(plat::Dictionary d) noexcept
        : m_dictionary(std::move(d)), m_type(Type::Dictionary) { }

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInteger() const { return m_type == Type::Int || m_type == Type::UInt; }
    bool isReal() const { return m_type == Type::Real; }
    // Integers and reals; booleans are not numbers.
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return m_type == Type::String; }
    bool isData() const { return m_type == Type::Data; }
    bool isDate() const { return m_type == Type::Date; }
    bool isArray() const { return m_type == Type::Array; }
    bool isDictionary() const { return m_type == Type::Dictionary; }

    // Exact accessors: nullptr when the value is of another kind.
    const bool* boolIf() const { return isBool() ? &m_bool : nullptr; }
    const std::int64_t* intIf() const { return m_type == Type::Int ? &m_int : nullptr; }
    const std::uint64_t* uintIf() const { return m_type == Type::UInt ? &m_uint : nullptr; }
    const double* realIf() const { return isReal() ? &m_real : nullptr; }
    const std::string* stringIf() const { return isString() ? &m_string : nullptr; }
    const plat::Data* dataIf() const { return isData() ? &m_data : nullptr; }
    const plat::Date* dateIf() const { return isDate() ? &m_date : nullptr; }
    const plat::Array* arrayIf() const { return isArray() ? &m_array : nullptr; }
    plat::Array* arrayIf() { return isArray() ? &m_array : nullptr; }
    const plat::Dictionary* dictionaryIf() const { return isDictionary() ? &m_dictionary : nullptr; }
    plat::Dictionary* dictionaryIf() { return isDictionary() ? &m_dictionary : nullptr; }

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
    friend class Dictionary;
    struct Walk;

    static constexpr bool isScalar(Type type)
    {
        return type <= Type::Real || type == Type::Date;
    }
    void copyScalar(const Value& other) noexcept
    {
        std::memcpy(static_cast<void*>(&m_uint), &other.m_uint, sizeof m_uint);
        m_type = other.m_type;
    }
    // The moved-from value becomes null, so letting go of it costs nothing.
    void moveHeavy(Value&& other) noexcept
    {
        switch (other.m_type) {
        case Type::String:
            new (&m_string) std::string(std::move(other.m_string));
            other.m_string.~basic_string();
            break;
        case Type::Data:
            new (&m_data) plat::Data(std::move(other.m_data));
            other.m_data.~vector();
            break;
        case Type::Array:
            new (&m_array) plat::Array(std::move(other.m_array));
            other.m_array.~vector();
            break;
        default:
            moveDictionary(std::move(other));
            return;
        }
        m_type = other.m_type;
        other.m_uint = 0;
        other.m_type = Type::Null;
    }
    void moveDictionary(Value&& other) noexcept;
    Value& moveAssignHeavy(Value&& other) noexcept;
    void destroyHeavy() noexcept;
    void reset() noexcept;

    union {
        bool m_bool;
        std::int64_t m_int;
        std::uint64_t m_uint { 0 };
        double m_real;
        plat::Date m_date;
        std::string m_string;
        plat::Data m_data;
        plat::Array m_array;
        plat::Dictionary m_dictionary;
    };
    Type m_type { Type::Null };
};

inline Dictionary::Dictionary() = default;
inline Dictionary::Dictionary(Dictionary&&) noexcept = default;
inline Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
inline std::size_t Dictionary::size() const { return m_entries.size(); }
inline bool Dictionary::empty() const { return m_entries.empty(); }
inline Dictionary::Entries::const_iterator Dictionary::begin() const { return m_entries.begin(); }
inline Dictionary::Entries::const_iterator Dictionary::end() const { return m_entries.end(); }

// A short human-readable rendering for logs and test failures.
std::string describe(const Value&);
void PrintTo(const Value&, std::ostream*);

}
