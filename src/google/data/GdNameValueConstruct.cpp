/*
 * Registers GdNameValueConstruct's record under GdValueConstruct's and adds the name attribute to
 * the parse declarations it inherits; subclasses may override what that attribute is called.
 */
#include "src/google/data/GdNameValueConstruct.hpp"

const GdClass& GdNameValueConstruct::staticClass()
{
    static const GdClass record("GdNameValueConstruct", &GdValueConstruct::staticClass(), &GdNameValueConstruct::makeBareObject);
    return record;
}

void GdNameValueConstruct::addParseDeclarations()
{
    GdValueConstruct::addParseDeclarations();
    addLocalAttributeDeclarations(std::vector<std::string> { nameAttributeName() });
}
