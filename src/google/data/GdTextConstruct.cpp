/*
 * Registers the text construct class and its parsed attributes and text. It compares constructs so
 * that a missing type and the plain-text types count as the same.
 */
#include "src/google/data/GdTextConstruct.hpp"

const GdClass& GdTextConstruct::staticClass()
{
    // Built once on first call; it links the class to GdObject as its superclass and uses
    // makeBareObject as its factory.
    static const GdClass record("GdTextConstruct", &GdObject::staticClass(), &GdTextConstruct::makeBareObject);
    return record;
}

void GdTextConstruct::addParseDeclarations()
{
    addLocalAttributeDeclarations({ "type", "xml:lang" });
    addContentValueDeclaration();
}

bool GdTextConstruct::isTypeEqualToText(const std::optional<std::string>& type)
{
    return !type || *type == "text" || *type == "text/plain";
}

bool GdTextConstruct::isEqual(const GdModelObject& other) const
{
    if (!GdObject::isEqual(other))
        return false;
    auto* construct = dynamic_cast<const GdTextConstruct*>(&other);
    if (!construct)
        return false;
    auto ownType = type();
    auto otherType = construct->type();
    // Equal types, including both none, match at once. Otherwise both must be plain-text forms:
    // none and "text/plain" are equal, while "html" and "text" are not.
    if (ownType == otherType)
        return true;
    return isTypeEqualToText(ownType) && isTypeEqualToText(otherType);
}
