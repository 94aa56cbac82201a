#pragma once

#include "src/google/data/GdClass.hpp"

#include <memory>
#include <string>

// What elements (GdObject) and attribute extensions (GdAttribute) have in
// common: a class record, equality, copying and a description.
class GdModelObject : public std::enable_shared_from_this<GdModelObject> {
public:
    virtual ~GdModelObject() = default;
    GdModelObject(const GdModelObject&) = delete;
    GdModelObject& operator=(const GdModelObject&) = delete;

    virtual const GdClass& objectClass() const = 0;
    // Runs once on a new empty object made by its class's record.
    virtual void init() { }
    virtual bool isEqual(const GdModelObject& other) const = 0;
    // A new object of the same class.
    virtual std::shared_ptr<GdModelObject> copy() const = 0;
    virtual std::string description() const = 0;

    bool isKindOfClass(const GdClass& cls) const { return objectClass().isSubclassOfClass(cls); }

    template<typename T>
    std::shared_ptr<T> copyAs() const { return std::static_pointer_cast<T>(copy()); }

protected:
    GdModelObject() = default;
};

// Declares a model class's record and factories inside its class body; the
// record itself is defined in the source file with GdClass's builders.
#define GD_CLASS(ClassName)                                                     \
public:                                                                         \
    static const GdClass& staticClass();                                        \
    const GdClass& objectClass() const override { return staticClass(); }       \
    static std::shared_ptr<ClassName> object()                                  \
    {                                                                           \
        return std::static_pointer_cast<ClassName>(staticClass().makeObject()); \
    }                                                                           \
    static std::shared_ptr<GdModelObject> makeBareObject() { return std::shared_ptr<ClassName>(new ClassName()); }
