/*
 * Wraps reading and writing one child element of a GdObject, typed by its element class T, so
 * entries and feeds can expose string, date-time and integer properties without repeating the
 * lookup. Getters find the child through objectForExtensionClass<T> and ask it for its value,
 * giving nothing when the child is missing. Setters build a new child with the GdValueConstruct
 * makers and put it in place under T's class with setObject. Two more helpers turn a typed list
 * into a GdObject::ObjectList and collect the person children of a given class.
 */
#pragma once

// Accessors entries and feeds share: a child element's value read and set
// through its class, a nil value removing the child.

#include "src/google/data/GdAtomElements.hpp"
#include "src/google/data/GdValueConstruct.hpp"

template<typename T>
std::optional<std::string> gdChildStringValue(const GdObject& object)
{
    auto child = object.objectForExtensionClass<T>();
    return child ? child->stringValue() : std::nullopt;
}

template<typename T>
void gdSetChildStringValue(GdObject& object, const std::optional<std::string>& value)
{
    // setObject under T::staticClass() puts the new child in place of any earlier child of that
    // class.
    object.setObject(GdValueConstruct::valueWithString<T>(value), T::staticClass());
}

template<typename T>
std::optional<GdDateTime> gdChildDateTimeValue(const GdObject& object)
{
    auto child = object.objectForExtensionClass<T>();
    return child ? child->dateTimeValue() : std::nullopt;
}

template<typename T>
void gdSetChildDateTimeValue(GdObject& object, const std::optional<GdDateTime>& value)
{
    object.setObject(GdValueConstruct::valueWithDateTime<T>(value), T::staticClass());
}

template<typename T>
std::optional<std::int32_t> gdChildIntValue(const GdObject& object)
{
    auto child = object.objectForExtensionClass<T>();
    return child ? child->intNumberValue() : std::nullopt;
}

template<typename T>
void gdSetChildIntValue(GdObject& object, const std::optional<std::int32_t>& value)
{
    // valueWithInt takes a plain int, so the empty case has to pass nullptr here rather than
    // through the maker.
    object.setObject(value ? GdValueConstruct::valueWithInt<T>(*value) : nullptr, T::staticClass());
}

template<typename T>
GdObject::ObjectList gdObjectList(const std::vector<std::shared_ptr<T>>& objects)
{
    // Builds the list from the range; each shared_ptr<T> converts to the list's element type.
    return GdObject::ObjectList(objects.begin(), objects.end());
}

// The authors or contributors (`cls`) of an entry or feed.
inline std::vector<std::shared_ptr<GdPerson>> gdPersonsOf(const GdObject& object, const GdClass& cls)
{
    std::vector<std::shared_ptr<GdPerson>> persons;
    for (const auto& item : object.objectsForExtensionClass(cls)) {
        // Items of the class that are not GdPerson objects are skipped, so the result may be
        // shorter than the children found.
        if (auto person = std::dynamic_pointer_cast<GdPerson>(item))
            persons.push_back(std::move(person));
    }
    return persons;
}
