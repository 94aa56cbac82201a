/*
 * Defines the boolean value construct's record, with GdValueConstruct as its superclass and no
 * extension name of its own.
 */
#include "src/google/data/GdBoolValueConstruct.hpp"

const GdClass& GdBoolValueConstruct::staticClass()
{
    static const GdClass record("GdBoolValueConstruct", &GdValueConstruct::staticClass(), &GdBoolValueConstruct::makeBareObject);
    return record;
}
