/*
 * Implements the attribute base. Its class record has no superclass, and attributeWithValue makes
 * an object of a given class and sets its string value. Equality and copying use only the stored
 * value, and description prints the prefixed attribute name together with the value.
 */
#include "src/google/data/GdAttribute.hpp"

#include "platform/core/Log.hpp"

const GdClass& GdAttribute::staticClass()
{
    static const GdClass record("GdAttribute", nullptr, &GdAttribute::makeBareObject);
    return record;
}

std::shared_ptr<GdAttribute> GdAttribute::attributeWithValue(const GdClass& cls, std::optional<std::string> value)
{
    // Yields nullptr when cls does not make a GdAttribute, and no value is set in that case.
    auto attribute = std::dynamic_pointer_cast<GdAttribute>(cls.makeObject());
    if (attribute)
        attribute->setStringValue(std::move(value));
    return attribute;
}

bool GdAttribute::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* attribute = dynamic_cast<const GdAttribute*>(&other);
    // Objects of different attribute subclasses still compare equal when their values match, since
    // only m_value is compared.
    return attribute && m_value == attribute->m_value;
}

std::shared_ptr<GdModelObject> GdAttribute::copy() const
{
    // The copy is made through this object's own class, so it keeps the subclass. The static cast
    // relies on that class making a GdAttribute.
    auto duplicate = std::static_pointer_cast<GdAttribute>(objectClass().makeObject());
    duplicate->m_value = m_value;
    return duplicate;
}

std::string GdAttribute::description() const
{
    const GdClass& cls = objectClass();
    std::string name = cls.extensionElementLocalName().value_or("");
    auto prefix = cls.extensionElementPrefix();
    // Example: prefix "gd" and local name "kind" give "gd:kind"; an empty or missing prefix leaves
    // the bare local name.
    if (prefix && !prefix->empty())
        name = *prefix + ":" + name;
    // A missing value prints as "(null)".
    return plat::format("%s %p: {%s=%s}", cls.name().c_str(), static_cast<const void*>(this), name.c_str(),
        m_value.value_or("(null)").c_str());
}
