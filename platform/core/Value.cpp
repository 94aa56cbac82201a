#include "platform/core/Value.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/NumberText.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

namespace plat {

// ---- Dictionary ----

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (auto& entry : entries)
        set(entry.first, entry.second);
}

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

std::optional<std::size_t> Dictionary::indexOf(std::string_view key) const
{
    if (m_index) {
        auto it = m_index->find(std::string(key));
        if (it == m_index->end())
            return std::nullopt;
        return it->second;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key)
            return i;
    }
    return std::nullopt;
}

void Dictionary::rebuildIndex()
{
    if (m_entries.size() < kIndexThreshold) {
        m_index.reset();
        return;
    }
    if (!m_index)
        m_index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    m_index->clear();
    m_index->reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_index->emplace(m_entries[i].first, i);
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

void Dictionary::set(std::string key, Value value)
{
    if (auto index = indexOf(key)) {
        m_entries[*index].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    if (m_index)
        m_index->emplace(m_entries.back().first, m_entries.size() - 1);
    else if (m_entries.size() >= kIndexThreshold)
        rebuildIndex();
}

bool Dictionary::remove(std::string_view key)
{
    auto index = indexOf(key);
    if (!index)
        return false;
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

bool Dictionary::operator==(const Dictionary& other) const
{
    if (size() != other.size())
        return false;
    for (auto& [key, value] : m_entries) {
        const Value* theirs = other.find(key);
        if (!theirs || !(*theirs == value))
            return false;
    }
    return true;
}

// ---- Value ----

Value::Value(const Value& other)
{
    struct Pending {
        const Value* source;
        Value* target;
    };
    std::vector<Pending> pending { { &other, this } };
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        if (auto* array = source->arrayIf()) {
            // Sized up front so the element addresses pushed below stay put.
            target->m_storage = plat::Array(array->size());
            auto& copy = std::get<plat::Array>(target->m_storage);
            for (std::size_t i = 0; i < array->size(); ++i)
                pending.push_back({ &(*array)[i], &copy[i] });
        } else if (auto* dictionary = source->dictionaryIf()) {
            plat::Dictionary copy;
            copy.m_entries.reserve(dictionary->m_entries.size());
            for (auto& entry : dictionary->m_entries)
                copy.m_entries.emplace_back(entry.first, Value());
            if (dictionary->m_index)
                copy.rebuildIndex();
            target->m_storage = std::move(copy);
            auto& entries = std::get<plat::Dictionary>(target->m_storage).m_entries;
            for (std::size_t i = 0; i < entries.size(); ++i)
                pending.push_back({ &dictionary->m_entries[i].second, &entries[i].second });
        } else {
            target->m_storage = source->m_storage;
        }
    }
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::detachChildren(std::vector<Value>& out)
{
    if (auto* array = arrayIf()) {
        for (auto& element : *array) {
            if (element.isArray() || element.isDictionary())
                out.push_back(std::move(element));
        }
        array->clear();
    } else if (auto* dictionary = dictionaryIf()) {
        for (auto& entry : dictionary->m_entries) {
            if (entry.second.isArray() || entry.second.isDictionary())
                out.push_back(std::move(entry.second));
        }
        dictionary->clear();
    }
}

Value::~Value()
{
    if (!isArray() && !isDictionary())
        return;
    std::vector<Value> pending;
    detachChildren(pending);
    while (!pending.empty()) {
        Value last = std::move(pending.back());
        pending.pop_back();
        last.detachChildren(pending);
    }
}

const Value& Value::null()
{
    static const Value nullValue;
    return nullValue;
}

namespace {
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
        return dateIf()->timeIntervalSinceReferenceDate();
    default:
        return 0.0;
    }
}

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

const Value& Value::operator[](std::string_view key) const
{
    if (auto* d = dictionaryIf())
        return d->get(key);
    return null();
}

const Value& Value::operator[](std::size_t index) const
{
    if (auto* a = arrayIf(); a && index < a->size())
        return (*a)[index];
    return null();
}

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

namespace {
bool equalScalars(const Value& a, const Value& b)
{
    // Signed and unsigned integers of the same value are the same number.
    if (a.isInteger() && b.isInteger() && a.type() != b.type()) {
        const Value& s = a.type() == Value::Type::Int ? a : b;
        const Value& u = a.type() == Value::Type::Int ? b : a;
        return *s.intIf() >= 0 && std::uint64_t(*s.intIf()) == *u.uintIf();
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Null:
        return true;
    case Value::Type::Bool:
        return *a.boolIf() == *b.boolIf();
    case Value::Type::Int:
        return *a.intIf() == *b.intIf();
    case Value::Type::UInt:
        return *a.uintIf() == *b.uintIf();
    case Value::Type::Real:
        return *a.realIf() == *b.realIf();
    case Value::Type::String:
        return *a.stringIf() == *b.stringIf();
    case Value::Type::Data:
        return *a.dataIf() == *b.dataIf();
    case Value::Type::Date:
        return *a.dateIf() == *b.dateIf();
    default:
        return false;
    }
}
}

bool Value::operator==(const Value& other) const
{
    std::vector<std::pair<const Value*, const Value*>> pending { { this, &other } };
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (auto* left = a->arrayIf()) {
            auto* right = b->arrayIf();
            if (!right || left->size() != right->size())
                return false;
            for (std::size_t i = 0; i < left->size(); ++i)
                pending.emplace_back(&(*left)[i], &(*right)[i]);
        } else if (auto* left = a->dictionaryIf()) {
            auto* right = b->dictionaryIf();
            if (!right || left->size() != right->size())
                return false;
            for (auto& [key, value] : left->m_entries) {
                const Value* theirs = right->find(key);
                if (!theirs)
                    return false;
                pending.emplace_back(&value, theirs);
            }
        } else if (!equalScalars(*a, *b)) {
            return false;
        }
    }
    return true;
}

namespace {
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
