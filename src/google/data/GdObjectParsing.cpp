// The steps of reading a GData object from its XML element: children,
// attributes, values and extensions.
#include "src/google/data/GdObject.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdObjectInternal.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <unordered_set>

namespace {

using GdObjectInternal::dateTimeFromText;
using GdObjectInternal::int32FromText;

// Erases, in one pass, every entry whose underlying libxml node is in the set.
// handleParsedElements uses this for large batches.
void removeNodes(GdObject::NodeList& list, const std::unordered_set<xmlNodePtr>& nodes)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& node) { return nodes.count(node->XMLNode()); }), list.end());
}

// A node is listed once, so the first match is the only one.
void removeNode(GdObject::NodeList& list, xmlNodePtr node)
{
    // Matches on the underlying libxml node pointer, so a different wrapper object for the same
    // node still matches.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& listed) { return listed->XMLNode() == node; });
    if (it != list.end())
        list.erase(it);
}

}

// Parse steps

GdObject::Namespaces GdObject::dictionaryForElementNamespaces(const GdXMLElement& element)
{
    Namespaces namespaces;
    for (const auto& ns : element.namespaces())
        namespaces.set(ns->name(), ns->stringValue().value_or(""));
    return namespaces;
}

const GdClass& GdObject::classOrSurrogateForClass(const GdClass& cls) const
{
    // Looks for a surrogate on this object first, then on each ancestor in turn. The first
    // non-null surrogate registered for cls wins; if none is found, cls itself is returned.
    const GdObject* object = this;
    std::shared_ptr<GdObject> holder;
    while (object) {
        auto it = object->m_surrogates.find(&cls);
        if (it != object->m_surrogates.end() && it->second)
            return *it->second;
        // holder keeps the parent alive while the loop reads it through the raw pointer.
        holder = object->parent();
        object = holder.get();
    }
    return cls;
}

std::shared_ptr<GdObject> GdObject::objectForChildOfElement(const GdXMLElement& element, const std::string& qualifiedName,
    const std::string& namespaceURI, const GdClass* objectClass)
{
    // Null when there is no matching child, and also when more than one matches.
    auto child = childWithQualifiedName(qualifiedName, namespaceURI, element);
    if (!child)
        return nullptr;
    // An explicit class takes precedence. Otherwise the registry chooses a class for the child,
    // given this object's class, and an unknown child yields nullptr.
    const GdClass* cls = objectClass ? objectClass : GdClassRegistry::shared().objectClassForXMLElement(*child, &this->objectClass());
    if (!cls)
        return nullptr;
    // The new object is created with this object as its parent.
    return createWithXMLElement(classOrSurrogateForClass(*cls), child, std::static_pointer_cast<GdObject>(shared_from_this()));
}

GdObject::ElementList GdObject::elementsForName(const std::string& qualifiedName, const std::optional<std::string>& namespaceURI, const GdXMLElement& parentElement)
{
    // With a non-empty namespace, matching by local name in that namespace is tried first. If
    // nothing matches, the qualified name is matched as written. For example, "gd:email" is tried
    // as local name "email" in the namespace, then as "gd:email".
    if (namespaceURI && !namespaceURI->empty()) {
        auto matches = parentElement.elementsForLocalName(GdXMLNode::localNameForName(qualifiedName), *namespaceURI);
        if (!matches.empty())
            return matches;
    }
    return parentElement.elementsForName(qualifiedName);
}

GdObject::ElementList GdObject::childrenOfElement(const GdXMLElement& element, const std::string& prefix)
{
    ElementList matches;
    for (const auto& child : element.children()) {
        // The prefix must match exactly, so an empty prefix collects only unprefixed elements.
        if (child->kind() == GdXMLNodeKind::Element && child->prefix() == prefix)
            matches.push_back(std::static_pointer_cast<GdXMLElement>(child));
    }
    return matches;
}

std::vector<std::shared_ptr<GdObject>> GdObject::objectOrArrayForChildrenOfElement(const GdXMLElement& element,
    const std::string& qualifiedName, const std::optional<std::string>& namespaceURI, const GdClass* objectClass)
{
    ElementList matches;
    // "p:*" takes every element child with prefix p. A bare "*" takes its prefix from the
    // namespace URI as resolved on the element; if no prefix is found, there are no matches and an
    // empty vector is returned.
    if (GdXMLNode::localNameForName(qualifiedName) == "*") {
        auto prefix = GdXMLNode::prefixForName(qualifiedName);
        if (!prefix && namespaceURI)
            prefix = element.resolvePrefixForNamespaceURI(*namespaceURI);
        if (prefix)
            matches = childrenOfElement(element, *prefix);
    } else {
        matches = elementsForName(qualifiedName, namespaceURI, element);
    }

    std::vector<std::shared_ptr<GdObject>> objects;
    auto self = std::static_pointer_cast<GdObject>(shared_from_this());
    const auto& registry = GdClassRegistry::shared();
    for (const auto& match : matches) {
        const GdClass* cls = objectClass;
        if (!cls) {
            cls = registry.objectClassForXMLElement(*match, &this->objectClass());
            // An Atom entry that the registry cannot place falls back to the registry's generic
            // entry class.
            if (!cls && match->localName() == "entry" && match->URI() == kGdNamespaceAtom)
                cls = registry.fallbackClass(GdClass::KindRegistry::Entry);
        }
        // Skipped elements are still marked parsed by handleParsedElements below, as are those
        // whose object creation failed.
        if (!cls)
            continue;
        if (auto object = createWithXMLElement(classOrSurrogateForClass(*cls), match, self))
            objects.push_back(std::move(object));
    }
    handleParsedElements(matches);
    return objects;
}

std::shared_ptr<GdXMLElement> GdObject::childWithQualifiedName(const std::string& qualifiedName, const std::string& namespaceURI, const GdXMLElement& element)
{
    ElementList matches;
    // Only both wildcards together select any element child; then exactly one such child must
    // exist.
    if (qualifiedName == "*" && namespaceURI == "*") {
        for (const auto& child : element.children()) {
            if (child->kind() == GdXMLNodeKind::Element)
                matches.push_back(std::static_pointer_cast<GdXMLElement>(child));
        }
    } else {
        matches = elementsForName(qualifiedName, namespaceURI, element);
    }
    if (matches.empty())
        return nullptr;
    // More than one match is logged with their XML, and nullptr is returned; none of the matches
    // is marked parsed.
    if (matches.size() > 1) {
        std::string found;
        for (const auto& match : matches)
            found += (found.empty() ? "" : ", ") + match->XMLString().value_or("");
        plat::logWarning(plat::format("childWithQualifiedName: could not handle multiple '%s' elements in list, use elementsForName:\nFound elements: (%s)\nURI: %s",
            qualifiedName.c_str(), found.c_str(), namespaceURI.c_str()));
        return nullptr;
    }
    handleParsedElement(*matches.front());
    return matches.front();
}

void GdObject::handleParsedElement(const GdXMLNode& node)
{
    removeNode(m_unknownChildren, node.XMLNode());
}

void GdObject::handleParsedElements(const ElementList& elements)
{
    // Small batches remove nodes one at a time. From 8 elements up, a set is built so
    // m_unknownChildren is scanned once rather than once per element.
    if (m_unknownChildren.empty() || elements.empty())
        return;
    if (elements.size() < 8) {
        for (const auto& element : elements)
            removeNode(m_unknownChildren, element->XMLNode());
        return;
    }
    std::unordered_set<xmlNodePtr> nodes;
    for (const auto& element : elements)
        nodes.insert(element->XMLNode());
    removeNodes(m_unknownChildren, nodes);
}

void GdObject::handleParsedAttribute(const GdXMLNode& node)
{
    removeNode(m_unknownAttributes, node.XMLNode());
}

std::optional<std::string> GdObject::stringValueFromElement(const GdXMLElement* element)
{
    if (!element)
        return std::nullopt;
    // Joins only direct text children: for "a<b/>c" the result is "ac". An element with no text
    // gives "" rather than nullopt.
    std::string text;
    for (const auto& child : element->children()) {
        if (child->kind() != GdXMLNodeKind::Text)
            continue;
        text += child->stringValue().value_or("");
        handleParsedElement(*child);
    }
    return text;
}

std::optional<GdDateTime> GdObject::dateTimeFromElement(const GdXMLElement* element)
{
    return dateTimeFromText(stringValueFromElement(element));
}

std::optional<std::int32_t> GdObject::intNumberValueFromElement(const GdXMLElement* element)
{
    return int32FromText(stringValueFromElement(element));
}

std::optional<double> GdObject::doubleNumberValueFromElement(const GdXMLElement* element)
{
    return GdUtilities::doubleNumberOrInfForString(stringValueFromElement(element));
}

std::shared_ptr<GdXMLNode> GdObject::attributeForName(const std::string& name, const GdXMLElement& element)
{
    auto attribute = element.attributeForName(name);
    // Whatever attribute is returned is also marked parsed, removing it from m_unknownAttributes.
    if (attribute)
        handleParsedAttribute(*attribute);
    return attribute;
}

std::shared_ptr<GdXMLNode> GdObject::attributeForLocalName(const std::string& localName, const std::string& uri, const GdXMLElement& element)
{
    auto attribute = element.attributeForLocalName(localName, uri);
    if (attribute)
        handleParsedAttribute(*attribute);
    return attribute;
}

std::optional<std::string> GdObject::stringForAttributeLocalName(const std::string& localName, const std::string& uri, const GdXMLElement& element)
{
    auto attribute = attributeForLocalName(localName, uri, element);
    return attribute ? attribute->stringValue() : std::nullopt;
}

std::optional<std::string> GdObject::stringForAttributeName(const std::string& name, const GdXMLElement& element)
{
    auto attribute = attributeForName(name, element);
    return attribute ? attribute->stringValue() : std::nullopt;
}

std::optional<GdDateTime> GdObject::dateTimeForAttributeName(const std::string& name, const GdXMLElement& element)
{
    return dateTimeFromText(stringForAttributeName(name, element));
}

bool GdObject::boolForAttributeName(const std::string& name, const GdXMLElement& element)
{
    auto text = stringForAttributeName(name, element);
    // Only a case-insensitive "true" gives true; a missing attribute gives false.
    return text && strcasecmp(text->c_str(), "true") == 0;
}

std::optional<double> GdObject::doubleNumberForAttributeName(const std::string& name, const GdXMLElement& element)
{
    return GdUtilities::doubleNumberOrInfForString(stringForAttributeName(name, element));
}

std::optional<std::int32_t> GdObject::intNumberForAttributeName(const std::string& name, const GdXMLElement& element)
{
    return int32FromText(stringForAttributeName(name, element));
}

// Parsing

void GdObject::addUnknownChildNodesForElement(const GdXMLElement& element)
{
    // Seeds the unknown lists with every child and attribute. The parse steps then remove what
    // they consume, so calling this after them would restore nodes that were already handled.
    // Empty lists leave the current contents as they are.
    if (!element.children().empty())
        m_unknownChildren = element.children();
    if (!element.attributes().empty())
        m_unknownAttributes = element.attributes();
}

void GdObject::parseExtensionsForElement(const GdXMLElement& element)
{
    // Collects the local names of the children so element declarations whose name appears nowhere
    // are skipped without a search. The "*" entry lets wildcard declarations through.
    std::unordered_set<std::string> localNames { "*" };
    for (const auto& child : element.children())
        localNames.insert(child->localName());

    const GdClass& ownClass = objectClass();
    const GdObject* declarer = this;
    std::shared_ptr<GdObject> holder;
    // Walks from this object up through its parents, reading at each level the declarations made
    // for this object's class.
    while (declarer) {
        // Copied: parsing children may add declarations to the shared cache.
        std::vector<GdExtensionDeclaration> declarations;
        if (const auto* list = declarer->extensionDeclarationsForParentClass(ownClass))
            declarations = *list;
        for (const auto& declaration : declarations) {
            const GdClass& childClass = *declaration.childClass;
            // The declaration nearest the element wins; a class is parsed once.
            if (m_extensions.contains(&childClass))
                continue;
            if (!declaration.isAttribute && !localNames.count(childClass.extensionElementLocalName().value_or("")))
                continue;
            const std::string& qualifiedName = childClass.qualifiedName();
            auto uri = childClass.extensionElementURI();
            if (declaration.isAttribute) {
                std::optional<std::string> value;
                // A namespaced attribute is looked up by local name first; failing that, by its
                // qualified name as written.
                if (uri && !uri->empty())
                    value = stringForAttributeLocalName(childClass.extensionElementLocalName().value_or(""), *uri, element);
                if (!value)
                    value = stringForAttributeName(qualifiedName, element);
                if (value) {
                    // If attributeWithValue returns null, nothing is set for this class.
                    if (auto attribute = GdAttribute::attributeWithValue(childClass, value))
                        setObject(attribute, childClass);
                }
                continue;
            }
            auto objects = objectOrArrayForChildrenOfElement(element, qualifiedName, uri, &childClass);
            // A single object is stored alone, several are stored as a list, and none leaves the
            // extension unset.
            if (objects.size() == 1)
                setObject(objects.front(), childClass);
            else if (objects.size() > 1)
                setObjects(ObjectList(objects.begin(), objects.end()), childClass);
        }
        holder = declarer->parent();
        declarer = holder.get();
    }
}
