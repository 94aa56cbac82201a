#pragma once

#include "src/google/data/GdClass.hpp"

// Defines a model class's record in its source file: name, superclass,
// factory, then any of GdClass's builders (".extensionElement(...)").
#define GD_CLASS_RECORD(ClassName, SuperName, ...)                                                                            \
    const GdClass& ClassName::staticClass()                                                                                   \
    {                                                                                                                         \
        static const GdClass record = GdClass(#ClassName, &SuperName::staticClass(), &ClassName::makeBareObject) __VA_ARGS__; \
        return record;                                                                                                        \
    }
