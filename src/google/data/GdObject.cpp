/*
 * Implements GdObject, the element base of the data model. It covers building an object from a
 * parsed XML element or from scratch, equality and deep copy, writing XML back out, namespace
 * bookkeeping, service and protocol versions, owner properties, descriptions and the extension
 * store. During a parse each object borrows the extension and attribute declaration caches from
 * the nearest ancestor that still holds them, so each class declares once per tree. Children drop
 * those pointers after parsing, while the root keeps them. Extensions live in m_extensions keyed
 * by class record, each slot holding its objects and a list flag; XMLElement writes them after
 * attributes, content and child elements.
 */
#include "src/google/data/GdObject.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NumberText.hpp"
#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <unordered_set>

namespace {

// Compares only the objects, in order; the isList flag is ignored, so a single slot equals a
// one-item list holding an equal object.
bool slotsAreEqual(const GdObject::ExtensionSlot& first, const GdObject::ExtensionSlot& second)
{
    if (first.objects.size() != second.objects.size())
        return false;
    for (std::size_t i = 0; i < first.objects.size(); ++i) {
        if (!objectsAreEqualOrBothNil(first.objects[i], second.objects[i]))
            return false;
    }
    return true;
}

}

const GdClass& GdObject::staticClass()
{
    static const GdClass record("GdObject", nullptr, &GdObject::makeBareObject);
    return record;
}

// Creation

std::shared_ptr<GdObject> GdObject::createWithXMLElement(const GdClass& cls, const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    // The cast yields null when the record builds something that is not a GdObject, such as an
    // attribute class, and then null is returned without parsing.
    auto object = std::dynamic_pointer_cast<GdObject>(cls.makeBareObject());
    if (!object)
        return nullptr;
    object->initWithXMLElement(element, parent);
    return object;
}

// With a non-null parent, initWithXMLElement replaces the version and the ignore flag with the
// parent's, so those two arguments only take effect for a root.
std::shared_ptr<GdObject> GdObject::createWithXMLElement(const GdClass& cls, const std::shared_ptr<GdXMLElement>& element,
    const std::shared_ptr<GdObject>& parent, const std::optional<std::string>& serviceVersion, const Surrogates& surrogates,
    bool shouldIgnoreUnknowns)
{
    auto object = std::dynamic_pointer_cast<GdObject>(cls.makeBareObject());
    if (!object)
        return nullptr;
    object->setServiceVersion(serviceVersion);
    object->m_surrogates = surrogates;
    object->m_shouldIgnoreUnknowns = shouldIgnoreUnknowns;
    object->initWithXMLElement(element, parent);
    return object;
}

// Runs init instead of a parse, so the object gets fresh caches and its parse declarations but no
// content.
std::shared_ptr<GdObject> GdObject::createWithServiceVersion(const GdClass& cls, const std::optional<std::string>& serviceVersion)
{
    auto object = std::dynamic_pointer_cast<GdObject>(cls.makeBareObject());
    if (!object)
        return nullptr;
    object->setServiceVersion(serviceVersion);
    object->init();
    return object;
}

void GdObject::init()
{
    // A built object gets private caches. mutableAttributeDeclarations then finds the fresh cache
    // and creates this class's entry, which addParseDeclarations fills.
    m_extensionDeclarationsCache = std::make_shared<ExtensionDeclarationsCache>();
    m_attributeDeclarationsCache = std::make_shared<AttributeDeclarationsCache>();
    mutableAttributeDeclarations();
    addParseDeclarations();
}

void GdObject::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    m_parent = parent;
    if (parent) {
        setServiceVersion(parent->m_serviceVersion);
        m_shouldIgnoreUnknowns = parent->m_shouldIgnoreUnknowns;
        // Every object of one parse tree shares the root's caches, so each
        // class declares once per tree.
        GdObject* owner = parent.get();
        // holder keeps each ancestor alive while the loop walks upward, because parent() hands
        // back a shared pointer.
        std::shared_ptr<GdObject> holder;
        while (owner && !owner->m_extensionDeclarationsCache) {
            holder = owner->parent();
            owner = holder.get();
        }
        // When no ancestor still has a cache, the object gets a new private one and declares
        // everything itself.
        m_extensionDeclarationsCache = owner ? owner->m_extensionDeclarationsCache : std::make_shared<ExtensionDeclarationsCache>();
        owner = parent.get();
        while (owner && !owner->m_attributeDeclarationsCache) {
            holder = owner->parent();
            owner = holder.get();
        }
        m_attributeDeclarationsCache = owner ? owner->m_attributeDeclarationsCache : std::make_shared<AttributeDeclarationsCache>();
    } else {
        m_extensionDeclarationsCache = std::make_shared<ExtensionDeclarationsCache>();
        m_attributeDeclarationsCache = std::make_shared<AttributeDeclarationsCache>();
    }

    if (element) {
        // Namespaces are read from the element before anything is parsed from it.
        m_namespaces = dictionaryForElementNamespaces(*element);
        if (!m_shouldIgnoreUnknowns)
            addUnknownChildNodesForElement(*element);
    }

    const GdClass* cls = &objectClass();
    // The class entry is created before addExtensionDeclarations runs, so it exists even when
    // nothing is declared, and later objects of this class in the tree skip the call.
    if (!m_extensionDeclarationsCache->count(cls)) {
        (*m_extensionDeclarationsCache)[cls];
        addExtensionDeclarations();
    }
    // Objects of one class in a tree share this vector by pointer. Only the first one runs
    // addParseDeclarations, so a later change to the declarations affects them all.
    auto& declarations = (*m_attributeDeclarationsCache)[cls];
    if (declarations) {
        m_attributeDeclarations = declarations;
    } else {
        declarations = std::make_shared<std::vector<std::string>>();
        m_attributeDeclarations = declarations;
        addParseDeclarations();
    }

    // Order matters: extensions, attributes and content are taken out first, and
    // keepChildXMLElementsForElement then keeps the child elements that remain.
    if (element) {
        parseExtensionsForElement(*element);
        parseAttributesForElement(*element);
        parseContentValueForElement(*element);
        keepChildXMLElementsForElement(*element);
        m_elementName = element->name();
    }

    // Children release their cache pointers after the parse, so later lookups walk the parent
    // chain to the root, which keeps its caches.
    if (parent) {
        m_extensionDeclarationsCache.reset();
        m_attributeDeclarationsCache.reset();
    }
    // The source element is kept as an owner property unless unknowns are ignored.
    if (!m_shouldIgnoreUnknowns && element)
        setProperty(kGdXMLElementPropertyKey, element);
}

// Identity

bool GdObject::isEqual(const GdModelObject& other) const
{
    // The other object must be of this object's class or a subclass of it, so a
    // base.isEqual(derived) check can pass where derived.isEqual(base) fails.
    if (this == &other)
        return true;
    auto* object = dynamic_cast<const GdObject*>(&other);
    if (!object || !object->isKindOfClass(objectClass()))
        return false;
    return m_extensions.isEqual(object->m_extensions, slotsAreEqual) && hasAttributesEqualToAttributesOf(*object)
        && hasContentValueEqualToContentValueOf(*object) && hasChildXMLElementsEqualToChildXMLElementsOf(*object);
}

std::shared_ptr<GdModelObject> GdObject::copy() const
{
    // makeObject runs init, so the copy starts with fresh caches and its class's parse
    // declarations before the fields are overwritten.
    auto duplicate = std::static_pointer_cast<GdObject>(objectClass().makeObject());
    duplicate->m_elementName = m_elementName;
    duplicate->m_serviceVersion = m_serviceVersion;
    duplicate->m_namespaces = m_namespaces;
    Extensions extensions;
    for (const auto& [cls, slot] : m_extensions) {
        // Extension objects are copied deeply, with null entries kept as null and each slot's list
        // flag preserved.
        ExtensionSlot copied { {}, slot.isList };
        for (const auto& object : slot.objects)
            copied.objects.push_back(object ? object->copy() : nullptr);
        extensions.set(cls, std::move(copied));
    }
    duplicate->m_extensions = std::move(extensions);
    duplicate->m_attributes = m_attributes;
    // The copy gets its own declaration vector instead of the shared one, so changes to the copy's
    // declarations leave the original's class untouched.
    duplicate->m_attributeDeclarations = std::make_shared<std::vector<std::string>>(attributeDeclarations());
    // Content and child XML are copied only when the class declares them, matching what equality
    // and description consider.
    if (hasDeclaredContentValue())
        duplicate->m_contentValue = m_contentValue;
    if (hasDeclaredChildXMLElements()) {
        for (const auto& element : m_childXMLElements)
            duplicate->m_childXMLElements.push_back(std::static_pointer_cast<GdXMLElement>(element->copy()));
    }
    duplicate->m_shouldIgnoreUnknowns = m_shouldIgnoreUnknowns;
    if (!m_shouldIgnoreUnknowns) {
        for (const auto& node : m_unknownChildren)
            duplicate->m_unknownChildren.push_back(node->copy());
        for (const auto& node : m_unknownAttributes)
            duplicate->m_unknownAttributes.push_back(node->copy());
    }
    return duplicate;
}

// Output

std::shared_ptr<GdXMLElement> GdObject::XMLElement() const
{
    return XMLElementWithExtensionsAndDefaultName(std::nullopt);
}

std::shared_ptr<GdXMLDocument> GdObject::XMLDocument() const
{
    auto element = XMLElement();
    if (!element)
        return nullptr;
    auto document = GdXMLDocument::createWithRootElement(*element);
    if (document) {
        document->setVersion("1.0");
        document->setCharacterEncoding("UTF-8");
    }
    return document;
}

std::shared_ptr<GdXMLElement> GdObject::XMLElementWithExtensionsAndDefaultName(const std::optional<std::string>& defaultName) const
{
    // The name is chosen in this order: the parsed or set element name, then the caller's default,
    // then the qualified name for extension classes, then the class name.
    const GdClass& cls = objectClass();
    std::string name;
    if (m_elementName)
        name = *m_elementName;
    else if (defaultName)
        name = *defaultName;
    else if (cls.isExtension())
        name = cls.qualifiedName();
    else
        name = cls.name();

    auto element = GdXMLNode::elementWithName(name);
    if (!element)
        return nullptr;
    // Output order: namespaces, attributes, content, kept child XML, extensions, and finally
    // unknown nodes.
    addNamespacesToElement(*element);
    addAttributesToElement(*element);
    addContentValueToElement(*element);
    addChildXMLElementsToElement(*element);
    addExtensionsToElement(*element);
    addUnknownChildNodesToElement(*element);
    return element;
}

// The base class has no content stream to offer and reports false without touching its arguments.
bool GdObject::generateContentInputStream(std::shared_ptr<plat::InputStream>&, std::uint64_t&, Headers&, plat::Error*) const
{
    return false;
}

// Namespaces

void GdObject::addNamespaces(const Namespaces& namespaces)
{
    for (const auto& [prefix, uri] : namespaces)
        m_namespaces.set(prefix, uri);
}

// The parent's map is built first and this object's entries override it. If the parent maps a
// prefix to A and the child maps it to B, the result is B.
GdObject::Namespaces GdObject::completeNamespaces() const
{
    Namespaces complete;
    if (auto parentObject = parent())
        complete = parentObject->completeNamespaces();
    for (const auto& [prefix, uri] : m_namespaces)
        complete.set(prefix, uri);
    return complete;
}

// Drops each prefix whose URI matches what the ancestors already declare, and keeps any that are
// new or differ.
void GdObject::pruneInheritedNamespaces()
{
    auto parentObject = parent();
    if (!parentObject || m_namespaces.empty())
        return;
    Namespaces inherited = parentObject->completeNamespaces();
    Namespaces kept;
    for (const auto& [prefix, uri] : m_namespaces) {
        const std::string* inheritedURI = inherited.find(prefix);
        if (!inheritedURI || *inheritedURI != uri)
            kept.set(prefix, uri);
    }
    m_namespaces = std::move(kept);
}

// Declaration storage

GdObject::ExtensionDeclarationsCache* GdObject::extensionDeclarationsCache() const
{
    // Walks up to the first ancestor holding a cache; after a parse that is the root. Null comes
    // back when no object in the chain has one.
    if (m_extensionDeclarationsCache)
        return m_extensionDeclarationsCache.get();
    auto parentObject = parent();
    return parentObject ? parentObject->extensionDeclarationsCache() : nullptr;
}

GdObject::AttributeDeclarationsCache* GdObject::attributeDeclarationsCache() const
{
    if (m_attributeDeclarationsCache)
        return m_attributeDeclarationsCache.get();
    auto parentObject = parent();
    return parentObject ? parentObject->attributeDeclarationsCache() : nullptr;
}

const std::vector<std::string>& GdObject::attributeDeclarations() const
{
    static const std::vector<std::string> none;
    // Objects with no declarations share one static empty vector.
    return m_attributeDeclarations ? *m_attributeDeclarations : none;
}

std::vector<std::string>& GdObject::mutableAttributeDeclarations()
{
    // Lazily attaches to this class's entry in the nearest cache, so it shares the vector with
    // same-class objects; with no cache it gets a private vector.
    if (!m_attributeDeclarations) {
        if (auto* cache = attributeDeclarationsCache()) {
            auto& entry = (*cache)[&objectClass()];
            if (!entry)
                entry = std::make_shared<std::vector<std::string>>();
            m_attributeDeclarations = entry;
        } else {
            m_attributeDeclarations = std::make_shared<std::vector<std::string>>();
        }
    }
    return *m_attributeDeclarations;
}

bool GdObject::hasAttributeDeclaration(const std::string& name) const
{
    const auto& names = attributeDeclarations();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Versions

void GdObject::setServiceVersion(const std::optional<std::string>& version)
{
    // Changing the version clears the cached core protocol version; setting the same version keeps
    // it.
    if (version == m_serviceVersion)
        return;
    m_coreProtocolVersion.reset();
    m_serviceVersion = version;
}

std::optional<std::string> GdObject::serviceVersion() const
{
    // An unset version falls back to the class's default.
    return m_serviceVersion ? m_serviceVersion : objectClass().defaultServiceVersion();
}

bool GdObject::isServiceVersionAtLeast(const std::string& version) const
{
    return GdUtilities::compareVersion(serviceVersion(), version) >= 0;
}

bool GdObject::isServiceVersionAtMost(const std::string& version) const
{
    return GdUtilities::compareVersion(serviceVersion(), version) <= 0;
}

std::optional<std::string> GdObject::coreProtocolVersion() const
{
    // Computed on first use and cached until the service version changes.
    if (!m_coreProtocolVersion)
        m_coreProtocolVersion = objectClass().coreProtocolVersionForServiceVersion(serviceVersion());
    return m_coreProtocolVersion;
}

bool GdObject::isCoreProtocolVersion1() const
{
    auto version = coreProtocolVersion();
    // A missing or unreadable version counts as 0, so it is treated as protocol version 1.
    return plat::scanInteger(version.value_or("")).value_or(0) < 2;
}

// Owner's values

void GdObject::setProperty(const std::string& key, std::any value)
{
    // An empty std::any erases the key instead of storing an empty value.
    if (!value.has_value())
        m_userProperties.erase(key);
    else
        m_userProperties[key] = std::move(value);
}

const std::any* GdObject::propertyForKey(const std::string& key) const
{
    auto it = m_userProperties.find(key);
    return it == m_userProperties.end() ? nullptr : &it->second;
}

// Generation

void GdObject::addNamespacesToElement(GdXMLElement& element) const
{
    for (const auto& [prefix, uri] : m_namespaces) {
        if (auto ns = GdXMLNode::namespaceWithName(prefix, uri))
            element.addNamespace(*ns);
    }
}

void GdObject::addExtensionsToElement(GdXMLElement& element) const
{
    for (const auto& [cls, slot] : m_extensions) {
        for (const auto& object : slot.objects) {
            if (object)
                addToElementXMLElementForObject(element, *object);
        }
    }
}

void GdObject::addUnknownChildNodesToElement(GdXMLElement& element) const
{
    if (m_shouldIgnoreUnknowns)
        return;
    for (const auto& node : m_unknownChildren)
        element.addChild(*node);
    for (const auto& node : m_unknownAttributes)
        element.addAttribute(*node);
}

// A missing value writes nothing and returns null; otherwise control characters are filtered out
// before the attribute is added.
std::shared_ptr<GdXMLNode> GdObject::addToElementAttributeValueIfNonNil(GdXMLElement& element, const std::optional<std::string>& value, const std::string& name) const
{
    if (!value)
        return nullptr;
    auto filtered = GdUtilities::stringWithControlsFilteredForString(value);
    auto attribute = GdXMLNode::attributeWithNameStringValue(name, *filtered);
    if (attribute)
        element.addAttribute(*attribute);
    return attribute;
}

std::shared_ptr<GdXMLNode> GdObject::addToElementAttributeValueIfNonNilWithQualifiedName(GdXMLElement& element,
    const std::optional<std::string>& value, const std::string& qualifiedName, const std::optional<std::string>& uri) const
{
    // A missing or empty URI falls back to an unqualified attribute that carries the qualified
    // name.
    if (!uri || uri->empty())
        return addToElementAttributeValueIfNonNil(element, value, qualifiedName);
    if (!value)
        return nullptr;
    auto filtered = GdUtilities::stringWithControlsFilteredForString(value);
    auto attribute = GdXMLNode::attributeWithNameURIStringValue(qualifiedName, *uri, *filtered);
    if (attribute)
        element.addAttribute(*attribute);
    return attribute;
}

std::shared_ptr<GdXMLNode> GdObject::addToElementAttributeValueWithInteger(GdXMLElement& element, long value, const std::string& name) const
{
    return addToElementAttributeValueIfNonNil(element, plat::format("%ld", value), name);
}

void GdObject::addToElementChildWithStringValueIfNonEmpty(GdXMLElement& element, const std::optional<std::string>& value, const std::string& name) const
{
    // Empty strings are skipped here too, unlike the attribute helpers, which write an empty
    // value.
    if (!value || value->empty())
        return;
    auto filtered = GdUtilities::stringWithControlsFilteredForString(value);
    if (auto child = GdXMLNode::elementWithNameStringValue(name, *filtered))
        element.addChild(*child);
}

void GdObject::addToElementXMLElementForObject(GdXMLElement& element, const GdModelObject& object) const
{
    // Attribute-extension objects become XML attributes of this element, named by their class's
    // qualified name and URI; element objects become child elements.
    if (auto* attribute = dynamic_cast<const GdAttribute*>(&object)) {
        const GdClass& cls = attribute->objectClass();
        addToElementAttributeValueIfNonNilWithQualifiedName(element, attribute->stringValue(), cls.qualifiedName(), cls.extensionElementURI());
        return;
    }
    if (auto* child = dynamic_cast<const GdObject*>(&object)) {
        if (auto childElement = child->XMLElement())
            element.addChild(*childElement);
    }
}

void GdObject::addToElementXMLElementsForArray(GdXMLElement& element, const ObjectList& objects) const
{
    for (const auto& object : objects) {
        if (object)
            addToElementXMLElementForObject(element, *object);
    }
}

// Description

std::string GdObject::description() const
{
    return descriptionWithItems(itemsForDescription());
}

std::string GdObject::descriptionWithItems(const std::vector<std::string>& items) const
{
    // With no items the result is just the class name and address; otherwise the items are joined
    // with spaces inside braces.
    if (items.empty())
        return plat::format("%s %p", objectClass().name().c_str(), static_cast<const void*>(this));
    std::string joined;
    for (const auto& item : items) {
        if (!joined.empty())
            joined += ' ';
        joined += item;
    }
    return plat::format("%s %p: {%s}", objectClass().name().c_str(), static_cast<const void*>(this), joined.c_str());
}

std::vector<std::string> GdObject::itemsForDescription() const
{
    std::vector<std::string> items;
    addAttributeDescriptionsToArray(items);
    addContentDescriptionToArray(items, "content");
    if (!m_extensions.empty()) {
        std::vector<std::string> names;
        for (const auto& [cls, slot] : m_extensions) {
            // A count is appended when a slot does not hold exactly one object, so an empty slot
            // shows "(0)" and three objects show "(3)"; names are sorted ignoring case.
            std::string name = cls->isExtension() ? cls->qualifiedName() : cls->name();
            if (slot.objects.size() != 1)
                name += plat::format("(%lu)", static_cast<unsigned long>(slot.objects.size()));
            names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        std::string joined;
        for (const auto& name : names)
            joined += (joined.empty() ? "" : ",") + name;
        items.push_back("extensions:(" + joined + ")");
    }
    addChildXMLElementsDescriptionToArray(items);
    return items;
}

void GdObject::addToArrayObjectDescriptionIfNonNil(std::vector<std::string>& items, const std::optional<std::string>& value, const std::string& name) const
{
    if (value)
        items.push_back(name + ":" + *value);
}

void GdObject::addAttributeDescriptionsToArray(std::vector<std::string>& items) const
{
    // Only declared attributes are described, in declaration order.
    for (const auto& name : attributeDeclarations())
        addToArrayObjectDescriptionIfNonNil(items, stringValueForAttribute(name), name);
}

void GdObject::addContentDescriptionToArray(std::vector<std::string>& items, const std::string& name) const
{
    if (hasDeclaredContentValue())
        addToArrayObjectDescriptionIfNonNil(items, m_contentValue, name);
}

void GdObject::addChildXMLElementsDescriptionToArray(std::vector<std::string>& items) const
{
    if (!hasDeclaredChildXMLElements() || m_childXMLElements.empty())
        return;
    std::string xml;
    for (const auto& element : m_childXMLElements)
        xml += element->XMLString().value_or("");
    items.push_back("XML:" + xml);
}

// Declaring

void GdObject::addExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass, bool isAttribute)
{
    // The declaration is filed under this object's class and then the parent class. With no cache
    // it is dropped, and repeated calls append duplicates.
    auto* cache = extensionDeclarationsCache();
    if (!cache)
        return;
    (*cache)[&objectClass()][&parentClass].push_back(GdExtensionDeclaration { &parentClass, &childClass, isAttribute });
}

void GdObject::addExtensionDeclarationForParentClass(const GdClass& parentClass, std::initializer_list<const GdClass*> childClasses)
{
    for (const GdClass* childClass : childClasses) {
        if (childClass)
            addExtensionDeclarationForParentClass(parentClass, *childClass);
    }
}

void GdObject::addAttributeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass)
{
    addExtensionDeclarationForParentClass(parentClass, childClass, true);
}

// Removes only the first matching declaration; the attribute flag is part of the match, so element
// and attribute declarations are removed separately.
void GdObject::removeExtensionDeclaration(const GdExtensionDeclaration& declaration)
{
    auto* cache = extensionDeclarationsCache();
    if (!cache)
        return;
    auto byDeclaringClass = cache->find(&objectClass());
    if (byDeclaringClass == cache->end())
        return;
    auto byParent = byDeclaringClass->second.find(declaration.parentClass);
    if (byParent == byDeclaringClass->second.end())
        return;
    auto& list = byParent->second;
    auto it = std::find(list.begin(), list.end(), declaration);
    if (it != list.end())
        list.erase(it);
}

void GdObject::removeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass)
{
    removeExtensionDeclaration(GdExtensionDeclaration { &parentClass, &childClass, false });
}

void GdObject::removeAttributeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass)
{
    removeExtensionDeclaration(GdExtensionDeclaration { &parentClass, &childClass, true });
}

// Returns a pointer into the shared cache, or null when this class or that parent class has no
// entry.
const std::vector<GdExtensionDeclaration>* GdObject::extensionDeclarationsForParentClass(const GdClass& parentClass) const
{
    auto* cache = extensionDeclarationsCache();
    if (!cache)
        return nullptr;
    auto byDeclaringClass = cache->find(&objectClass());
    if (byDeclaringClass == cache->end())
        return nullptr;
    auto byParent = byDeclaringClass->second.find(&parentClass);
    return byParent == byDeclaringClass->second.end() ? nullptr : &byParent->second;
}

// Extension access

GdObject::ObjectList GdObject::objectsForExtensionClass(const GdClass& cls) const
{
    // Returns a copy of the slot's list, or an empty list when no slot exists.
    const ExtensionSlot* slot = m_extensions.find(&cls);
    return slot ? slot->objects : ObjectList();
}

std::shared_ptr<GdModelObject> GdObject::objectForExtensionClass(const GdClass& cls) const
{
    const ExtensionSlot* slot = m_extensions.find(&cls);
    return slot && !slot->objects.empty() ? slot->objects.front() : nullptr;
}

std::optional<std::string> GdObject::attributeValueForExtensionClass(const GdClass& attributeClass) const
{
    auto attribute = std::dynamic_pointer_cast<GdAttribute>(objectForExtensionClass(attributeClass));
    return attribute ? attribute->stringValue() : std::nullopt;
}

void GdObject::setAttributeValue(const std::optional<std::string>& value, const GdClass& attributeClass)
{
    // A missing value removes the slot instead of storing an empty attribute.
    setObject(value ? GdAttribute::attributeWithValue(attributeClass, value) : nullptr, attributeClass);
}

void GdObject::ensureObject(GdModelObject& object, const GdClass& cls)
{
    auto* element = dynamic_cast<GdObject*>(&object);
    // An unnamed element stored under an extension class takes that class's qualified name, so XML
    // output uses it; an existing name is kept.
    if (element && !element->elementName() && cls.isExtension())
        element->setElementName(cls.qualifiedName());
}

void GdObject::setObjects(const std::optional<ObjectList>& objects, const GdClass& cls)
{
    // nullopt removes the slot, while an empty list leaves an empty list slot, which a description
    // shows as "(0)".
    if (!objects) {
        m_extensions.remove(&cls);
        return;
    }
    // The slot is marked as a list even when it ends up with a single object.
    ExtensionSlot slot { {}, true };
    for (const auto& object : *objects) {
        if (!object)
            continue;
        ensureObject(*object, cls);
        slot.objects.push_back(object);
    }
    m_extensions.set(&cls, std::move(slot));
}

void GdObject::setObject(const std::shared_ptr<GdModelObject>& object, const GdClass& cls)
{
    if (!object) {
        m_extensions.remove(&cls);
        return;
    }
    ensureObject(*object, cls);
    // Replaces any existing slot, whether it was a list or not, with a single-object slot.
    m_extensions.set(&cls, ExtensionSlot { { object }, false });
}

void GdObject::addObject(const std::shared_ptr<GdModelObject>& object, const GdClass& cls)
{
    if (!object)
        return;
    ExtensionSlot* slot = m_extensions.find(&cls);
    if (!slot) {
        // The first add goes through setObject, so the slot is single until a second add turns it
        // into a list.
        setObject(object, cls);
        return;
    }
    ensureObject(*object, cls);
    slot->objects.push_back(object);
    slot->isList = true;
}

void GdObject::removeObject(const GdModelObject& object, const GdClass& cls)
{
    ExtensionSlot* slot = m_extensions.find(&cls);
    if (!slot)
        return;
    // A single slot is removed only when its object is equal to the one given. A list slot loses
    // every equal entry and may be left empty but still present.
    if (!slot->isList) {
        if (!slot->objects.empty() && slot->objects.front()->isEqual(object))
            m_extensions.remove(&cls);
        return;
    }
    auto& list = slot->objects;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& stored) { return stored && stored->isEqual(object); }), list.end());
}
