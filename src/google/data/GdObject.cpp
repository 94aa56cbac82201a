#include "src/google/data/GdObject.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NumberText.hpp"
#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdClassRegistry.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdObjectExtensions.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <unordered_set>

namespace {

constexpr const char* kContentMarker = " __content";
constexpr const char* kChildXMLMarker = " __childXML";

std::optional<std::int32_t> int32FromText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = plat::scanInteger(*text).value_or(0);
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::optional<GdDateTime> dateTimeFromText(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return GdDateTime::dateTimeWithRFC3339String(*text);
}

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

void removeNodes(GdObject::NodeList& list, const std::unordered_set<xmlNodePtr>& nodes)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& node) { return nodes.count(node->XMLNode()); }), list.end());
}

// A node is listed once, so the first match is the only one.
void removeNode(GdObject::NodeList& list, xmlNodePtr node)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& listed) { return listed->XMLNode() == node; });
    if (it != list.end())
        list.erase(it);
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
    auto object = std::dynamic_pointer_cast<GdObject>(cls.makeBareObject());
    if (!object)
        return nullptr;
    object->initWithXMLElement(element, parent);
    return object;
}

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
        std::shared_ptr<GdObject> holder;
        while (owner && !owner->m_extensionDeclarationsCache) {
            holder = owner->parent();
            owner = holder.get();
        }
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
        m_namespaces = dictionaryForElementNamespaces(*element);
        if (!m_shouldIgnoreUnknowns)
            addUnknownChildNodesForElement(*element);
    }

    const GdClass* cls = &objectClass();
    if (!m_extensionDeclarationsCache->count(cls)) {
        (*m_extensionDeclarationsCache)[cls];
        addExtensionDeclarations();
    }
    auto& declarations = (*m_attributeDeclarationsCache)[cls];
    if (declarations) {
        m_attributeDeclarations = declarations;
    } else {
        declarations = std::make_shared<std::vector<std::string>>();
        m_attributeDeclarations = declarations;
        addParseDeclarations();
    }

    if (element) {
        parseExtensionsForElement(*element);
        parseAttributesForElement(*element);
        parseContentValueForElement(*element);
        keepChildXMLElementsForElement(*element);
        m_elementName = element->name();
    }

    if (parent) {
        m_extensionDeclarationsCache.reset();
        m_attributeDeclarationsCache.reset();
    }
    if (!m_shouldIgnoreUnknowns && element)
        setProperty(kGdXMLElementPropertyKey, element);
}

// Identity

bool GdObject::isEqual(const GdModelObject& other) const
{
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
    auto duplicate = std::static_pointer_cast<GdObject>(objectClass().makeObject());
    duplicate->m_elementName = m_elementName;
    duplicate->m_serviceVersion = m_serviceVersion;
    duplicate->m_namespaces = m_namespaces;
    Extensions extensions;
    for (const auto& [cls, slot] : m_extensions) {
        ExtensionSlot copied { {}, slot.isList };
        for (const auto& object : slot.objects)
            copied.objects.push_back(object ? object->copy() : nullptr);
        extensions.set(cls, std::move(copied));
    }
    duplicate->m_extensions = std::move(extensions);
    duplicate->m_attributes = m_attributes;
    duplicate->m_attributeDeclarations = std::make_shared<std::vector<std::string>>(attributeDeclarations());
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
    addNamespacesToElement(*element);
    addAttributesToElement(*element);
    addContentValueToElement(*element);
    addChildXMLElementsToElement(*element);
    addExtensionsToElement(*element);
    addUnknownChildNodesToElement(*element);
    return element;
}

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

GdObject::Namespaces GdObject::completeNamespaces() const
{
    Namespaces complete;
    if (auto parentObject = parent())
        complete = parentObject->completeNamespaces();
    for (const auto& [prefix, uri] : m_namespaces)
        complete.set(prefix, uri);
    return complete;
}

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
    return m_attributeDeclarations ? *m_attributeDeclarations : none;
}

std::vector<std::string>& GdObject::mutableAttributeDeclarations()
{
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
    if (version == m_serviceVersion)
        return;
    m_coreProtocolVersion.reset();
    m_serviceVersion = version;
}

std::optional<std::string> GdObject::serviceVersion() const
{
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
    if (!m_coreProtocolVersion)
        m_coreProtocolVersion = objectClass().coreProtocolVersionForServiceVersion(serviceVersion());
    return m_coreProtocolVersion;
}

bool GdObject::isCoreProtocolVersion1() const
{
    auto version = coreProtocolVersion();
    return plat::scanInteger(version.value_or("")).value_or(0) < 2;
}

// Owner's values

void GdObject::setProperty(const std::string& key, std::any value)
{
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
    if (!value || value->empty())
        return;
    auto filtered = GdUtilities::stringWithControlsFilteredForString(value);
    if (auto child = GdXMLNode::elementWithNameStringValue(name, *filtered))
        element.addChild(*child);
}

void GdObject::addToElementXMLElementForObject(GdXMLElement& element, const GdModelObject& object) const
{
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
    setObject(value ? GdAttribute::attributeWithValue(attributeClass, value) : nullptr, attributeClass);
}

void GdObject::ensureObject(GdModelObject& object, const GdClass& cls)
{
    auto* element = dynamic_cast<GdObject*>(&object);
    if (element && !element->elementName() && cls.isExtension())
        element->setElementName(cls.qualifiedName());
}

void GdObject::setObjects(const std::optional<ObjectList>& objects, const GdClass& cls)
{
    if (!objects) {
        m_extensions.remove(&cls);
        return;
    }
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
    m_extensions.set(&cls, ExtensionSlot { { object }, false });
}

void GdObject::addObject(const std::shared_ptr<GdModelObject>& object, const GdClass& cls)
{
    if (!object)
        return;
    ExtensionSlot* slot = m_extensions.find(&cls);
    if (!slot) {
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
    if (!slot->isList) {
        if (!slot->objects.empty() && slot->objects.front()->isEqual(object))
            m_extensions.remove(&cls);
        return;
    }
    auto& list = slot->objects;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& stored) { return stored && stored->isEqual(object); }), list.end());
}

// Attributes

void GdObject::addLocalAttributeDeclarations(std::initializer_list<const char*> names)
{
    auto& declarations = mutableAttributeDeclarations();
    for (const char* name : names)
        declarations.emplace_back(name);
}

void GdObject::addLocalAttributeDeclarations(const std::vector<std::string>& names)
{
    auto& declarations = mutableAttributeDeclarations();
    declarations.insert(declarations.end(), names.begin(), names.end());
}

void GdObject::addAttributeDeclarationMarker(const std::string& marker)
{
    auto& declarations = mutableAttributeDeclarations();
    if (std::find(declarations.begin(), declarations.end(), marker) == declarations.end())
        declarations.push_back(marker);
}

void GdObject::makeAttributeDeclarationsOwn()
{
    m_attributeDeclarations = std::make_shared<std::vector<std::string>>(attributeDeclarations());
}

std::optional<std::string> GdObject::stringValueForAttribute(const std::string& name) const
{
    const std::string* value = m_attributes.find(name);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::int32_t> GdObject::intNumberForAttribute(const std::string& name) const
{
    return int32FromText(stringValueForAttribute(name));
}

std::optional<double> GdObject::doubleNumberForAttribute(const std::string& name) const
{
    return GdUtilities::doubleNumberOrInfForString(stringValueForAttribute(name));
}

std::optional<std::int64_t> GdObject::longLongNumberForAttribute(const std::string& name) const
{
    auto text = stringValueForAttribute(name);
    if (!text)
        return std::nullopt;
    return plat::scanInteger(*text).value_or(0);
}

std::optional<double> GdObject::decimalNumberForAttribute(const std::string& name) const
{
    auto text = stringValueForAttribute(name);
    if (!text || text->empty())
        return std::nullopt;
    return plat::scanDouble(*text).value_or(0);
}

std::optional<GdDateTime> GdObject::dateTimeForAttribute(const std::string& name) const
{
    return dateTimeFromText(stringValueForAttribute(name));
}

bool GdObject::boolValueForAttribute(const std::string& name, bool defaultValue) const
{
    auto text = stringValueForAttribute(name);
    if (defaultValue)
        return !(text && strcasecmp(text->c_str(), "false") == 0);
    return text && strcasecmp(text->c_str(), "true") == 0;
}

void GdObject::setStringValueForAttribute(const std::optional<std::string>& value, const std::string& name)
{
    if (value)
        m_attributes.set(name, *value);
    else
        m_attributes.remove(name);
}

void GdObject::setBoolValueForAttribute(bool value, bool defaultValue, const std::string& name)
{
    setStringValueForAttribute(value == defaultValue ? std::nullopt : std::optional<std::string>(value ? "true" : "false"), name);
}

void GdObject::setExplicitBoolValueForAttribute(bool value, const std::string& name)
{
    setStringValueForAttribute(value ? "true" : "false", name);
}

void GdObject::setIntegerValueForAttribute(const std::optional<std::int64_t>& value, const std::string& name)
{
    setStringValueForAttribute(value ? std::optional(std::to_string(*value)) : std::nullopt, name);
}

void GdObject::setDecimalNumberValueForAttribute(const std::optional<double>& value, const std::string& name)
{
    setStringValueForAttribute(value ? std::optional(plat::formatDouble(*value)) : std::nullopt, name);
}

void GdObject::setDateTimeValueForAttribute(const std::optional<GdDateTime>& value, const std::string& name)
{
    setStringValueForAttribute(value ? std::optional(value->RFC3339String()) : std::nullopt, name);
}

void GdObject::parseAttributesForElement(const GdXMLElement& element)
{
    for (const auto& attribute : element.attributes()) {
        const std::string& name = attribute->name();
        if (!hasAttributeDeclaration(name))
            continue;
        if (auto value = attribute->stringValue())
            m_attributes.set(name, *value);
        handleParsedAttribute(*attribute);
    }
}

void GdObject::addAttributesToElement(GdXMLElement& element) const
{
    for (const auto& [name, value] : m_attributes)
        addToElementAttributeValueIfNonNil(element, value, name);
}

bool GdObject::hasAttributesEqualToAttributesOf(const GdObject& other) const
{
    auto ignored = attributesIgnoredForEquality();
    if (ignored.empty())
        return m_attributes == other.m_attributes;
    for (const auto& name : attributeDeclarations()) {
        if (std::find(ignored.begin(), ignored.end(), name) != ignored.end())
            continue;
        if (stringValueForAttribute(name) != other.stringValueForAttribute(name))
            return false;
    }
    return true;
}

// Content

void GdObject::addContentValueDeclaration()
{
    addAttributeDeclarationMarker(kContentMarker);
}

bool GdObject::hasDeclaredContentValue() const
{
    return hasAttributeDeclaration(kContentMarker);
}

void GdObject::setContentStringValue(const std::optional<std::string>& value)
{
    if (!hasDeclaredContentValue())
        plat::logWarning(plat::format("%s setting undeclared content value", objectClass().name().c_str()));
    m_contentValue = value;
}

const std::optional<std::string>& GdObject::contentStringValue() const
{
    if (!hasDeclaredContentValue())
        plat::logWarning(plat::format("%s getting undeclared content value", objectClass().name().c_str()));
    return m_contentValue;
}

void GdObject::parseContentValueForElement(const GdXMLElement& element)
{
    if (hasDeclaredContentValue())
        m_contentValue = stringValueFromElement(&element);
}

void GdObject::addContentValueToElement(GdXMLElement& element) const
{
    if (hasDeclaredContentValue() && m_contentValue && !m_contentValue->empty())
        addStringValue(element, *m_contentValue);
}

bool GdObject::hasContentValueEqualToContentValueOf(const GdObject& other) const
{
    if (!hasDeclaredContentValue())
        return true;
    return m_contentValue == other.m_contentValue;
}

// Child XML

void GdObject::addChildXMLElementsDeclaration()
{
    addAttributeDeclarationMarker(kChildXMLMarker);
}

bool GdObject::hasDeclaredChildXMLElements() const
{
    return hasAttributeDeclaration(kChildXMLMarker);
}

void GdObject::addChildXMLElement(const std::shared_ptr<GdXMLElement>& element)
{
    if (element)
        m_childXMLElements.push_back(element);
}

void GdObject::keepChildXMLElementsForElement(const GdXMLElement& element)
{
    if (!hasDeclaredChildXMLElements())
        return;
    for (const auto& child : element.children()) {
        if (child->kind() != GdXMLNodeKind::Element)
            continue;
        m_childXMLElements.push_back(std::static_pointer_cast<GdXMLElement>(child->copy()));
        handleParsedElement(*child);
    }
}

void GdObject::addChildXMLElementsToElement(GdXMLElement& element) const
{
    if (!hasDeclaredChildXMLElements())
        return;
    for (const auto& child : m_childXMLElements)
        element.addChild(*child);
}

bool GdObject::hasChildXMLElementsEqualToChildXMLElementsOf(const GdObject& other) const
{
    if (!hasDeclaredChildXMLElements())
        return true;
    if (m_childXMLElements.size() != other.m_childXMLElements.size())
        return false;
    for (std::size_t i = 0; i < m_childXMLElements.size(); ++i) {
        if (!m_childXMLElements[i]->isEqual(*other.m_childXMLElements[i]))
            return false;
    }
    return true;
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
    const GdObject* object = this;
    std::shared_ptr<GdObject> holder;
    while (object) {
        auto it = object->m_surrogates.find(&cls);
        if (it != object->m_surrogates.end() && it->second)
            return *it->second;
        holder = object->parent();
        object = holder.get();
    }
    return cls;
}

std::shared_ptr<GdObject> GdObject::objectForChildOfElement(const GdXMLElement& element, const std::string& qualifiedName,
    const std::string& namespaceURI, const GdClass* objectClass)
{
    auto child = childWithQualifiedName(qualifiedName, namespaceURI, element);
    if (!child)
        return nullptr;
    const GdClass* cls = objectClass ? objectClass : GdClassRegistry::shared().objectClassForXMLElement(*child, &this->objectClass());
    if (!cls)
        return nullptr;
    return createWithXMLElement(classOrSurrogateForClass(*cls), child, std::static_pointer_cast<GdObject>(shared_from_this()));
}

GdObject::ElementList GdObject::elementsForName(const std::string& qualifiedName, const std::optional<std::string>& namespaceURI, const GdXMLElement& parentElement)
{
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
        if (child->kind() == GdXMLNodeKind::Element && child->prefix() == prefix)
            matches.push_back(std::static_pointer_cast<GdXMLElement>(child));
    }
    return matches;
}

std::vector<std::shared_ptr<GdObject>> GdObject::objectOrArrayForChildrenOfElement(const GdXMLElement& element,
    const std::string& qualifiedName, const std::optional<std::string>& namespaceURI, const GdClass* objectClass)
{
    ElementList matches;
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
            if (!cls && match->localName() == "entry" && match->URI() == kGdNamespaceAtom)
                cls = registry.fallbackClass(GdClass::KindRegistry::Entry);
        }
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
    if (!element.children().empty())
        m_unknownChildren = element.children();
    if (!element.attributes().empty())
        m_unknownAttributes = element.attributes();
}

void GdObject::parseExtensionsForElement(const GdXMLElement& element)
{
    std::unordered_set<std::string> localNames { "*" };
    for (const auto& child : element.children())
        localNames.insert(child->localName());

    const GdClass& ownClass = objectClass();
    const GdObject* declarer = this;
    std::shared_ptr<GdObject> holder;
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
                if (uri && !uri->empty())
                    value = stringForAttributeLocalName(childClass.extensionElementLocalName().value_or(""), *uri, element);
                if (!value)
                    value = stringForAttributeName(qualifiedName, element);
                if (value) {
                    if (auto attribute = GdAttribute::attributeWithValue(childClass, value))
                        setObject(attribute, childClass);
                }
                continue;
            }
            auto objects = objectOrArrayForChildrenOfElement(element, qualifiedName, uri, &childClass);
            if (objects.size() == 1)
                setObject(objects.front(), childClass);
            else if (objects.size() > 1)
                setObjects(ObjectList(objects.begin(), objects.end()), childClass);
        }
        holder = declarer->parent();
        declarer = holder.get();
    }
}
