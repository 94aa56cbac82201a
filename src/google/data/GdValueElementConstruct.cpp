/*
 * Builds the class record that links GdValueElementConstruct to its parent GdValueConstruct and to
 * its bare-object factory.
 */
#include "src/google/data/GdValueElementConstruct.hpp"

const GdClass& GdValueElementConstruct::staticClass()
{
    static const GdClass record("GdValueElementConstruct", &GdValueConstruct::staticClass(), &GdValueElementConstruct::makeBareObject);
    return record;
}
