/*
 * Defines the class record: name, parent class and bare-object factory.
 */
#include "src/google/data/GdImplicitValueConstruct.hpp"

const GdClass& GdImplicitValueConstruct::staticClass()
{
    static const GdClass record("GdImplicitValueConstruct", &GdValueElementConstruct::staticClass(), &GdImplicitValueConstruct::makeBareObject);
    return record;
}
