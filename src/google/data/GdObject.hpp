#pragma once

#include "platform/core/FileHandle.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/URL.hpp"
#include "src/google/data/GdDateTime.hpp"
#include "src/google/data/GdExtensionDeclaration.hpp"
#include "src/google/data/GdModelObject.hpp"
#include "src/google/data/GdOrderedMap.hpp"
#include "src/google/xml/GdXMLDocument.hpp"

#include <any>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The property under which a parsed object keeps the element it came from.
inline constexpr const char* kGdXMLElementPropertyKey = "_XMLElement";

// The base of every Atom and GData element object. It turns one XML element
// into an object and back: declared extensions become child objects of their
// classes, declared attributes and content are kept as strings, and whatever
// no declaration claims is kept and written back unchanged.
//
// Subclasses declare in addExtensionDeclarations() and addParseDeclarations(),
// read their own children in initWithXMLElement(), and add their own output
// in XMLElement(). Declarations whose parent is the declaring class itself
// name it as objectClass(), so subclasses and surrogates inherit them.
class GdObject : public GdModelObject {
    GD_CLASS(GdObject)
public:
    using Namespaces = GdOrderedMap<std::string, std::string>;
    using Attributes = GdOrderedMap<std::string, std::string>;
    using Surrogates = std::map<const GdClass*, const GdClass*>;
    using ObjectList = std::vector<std::shared_ptr<GdModelObject>>;
    using ElementList = std::vector<std::shared_ptr<GdXMLElement>>;
    using NodeList = std::vector<std::shared_ptr<GdXMLNode>>;
    using Headers = std::map<std::string, std::string>;

    struct ExtensionSlot {
        ObjectList objects;
        bool isList { false };
    };
    using Extensions = GdOrderedMap<const GdClass*, ExtensionSlot>;

    // Declaring class -> (parent class -> declarations), shared by a parse tree.
    using ExtensionDeclarationsCache = std::unordered_map<const GdClass*, std::unordered_map<const GdClass*, std::vector<GdExtensionDeclaration>>>;
    // Class -> declared attribute names, shared by a parse tree.
    using AttributeDeclarations = std::shared_ptr<std::vector<std::string>>;
    using AttributeDeclarationsCache = std::unordered_map<const GdClass*, AttributeDeclarations>;

    // Creation. An object of `cls` parsed from `element` as a child of
    // `parent`; the root of a reply takes the service version, surrogates and
    // ignore flag, children inherit them.
    static std::shared_ptr<GdObject> createWithXMLElement(const GdClass& cls, const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent);
    static std::shared_ptr<GdObject> createWithXMLElement(const GdClass& cls, const std::shared_ptr<GdXMLElement>& element,
        const std::shared_ptr<GdObject>& parent, const std::optional<std::string>& serviceVersion, const Surrogates& surrogates,
        bool shouldIgnoreUnknowns);
    static std::shared_ptr<GdObject> createWithServiceVersion(const GdClass& cls, const std::optional<std::string>& serviceVersion);
    void init() override;

    // Identity: class, extensions, attributes (less the ignored ones), and the
    // declared content and child XML. Names, namespaces, unknowns, versions
    // and the owner's data are not compared.
    bool isEqual(const GdModelObject& other) const override;
    std::shared_ptr<GdModelObject> copy() const override;

    // Output.
    virtual std::shared_ptr<GdXMLElement> XMLElement() const;
    // XMLElement() in a document of version "1.0" and encoding "UTF-8".
    std::shared_ptr<GdXMLDocument> XMLDocument() const;
    std::shared_ptr<GdXMLElement> XMLElementWithExtensionsAndDefaultName(const std::optional<std::string>& defaultName) const;

    // Upload hooks answered by entries that carry media; the service reads them.
    // False means the object's XML is the body; false with `error` set means
    // there is media that cannot be sent, and nothing should be.
    virtual bool generateContentInputStream(std::shared_ptr<plat::InputStream>& stream, std::uint64_t& length, Headers& headers,
        plat::Error* error = nullptr) const;
    virtual std::optional<std::string> uploadMIMEType() const { return std::nullopt; }
    virtual std::optional<plat::Data> uploadData() const { return std::nullopt; }
    virtual std::shared_ptr<plat::FileHandle> uploadFileHandle() const { return nullptr; }
    virtual std::optional<plat::URL> uploadLocationURL() const { return std::nullopt; }
    virtual bool shouldUploadDataOnly() const { return false; }

    void setElementName(std::optional<std::string> name) { m_elementName = std::move(name); }
    const std::optional<std::string>& elementName() const { return m_elementName; }

    // Namespace declarations made on this element: prefix -> URI ("" is the
    // default namespace).
    void setNamespaces(Namespaces namespaces) { m_namespaces = std::move(namespaces); }
    void addNamespaces(const Namespaces& namespaces);
    const Namespaces& namespaces() const { return m_namespaces; }
    // The parent's complete namespaces overlaid with this object's own.
    Namespaces completeNamespaces() const;
    // Drops own declarations that repeat what the parent already declares.
    void pruneInheritedNamespaces();

    void setParent(const std::shared_ptr<GdObject>& parent) { m_parent = parent; }
    std::shared_ptr<GdObject> parent() const { return m_parent.lock(); }

    // Declaration storage: own caches, else the parent's.
    ExtensionDeclarationsCache* extensionDeclarationsCache() const;
    AttributeDeclarationsCache* attributeDeclarationsCache() const;
    void clearExtensionDeclarationsCache() { m_extensionDeclarationsCache.reset(); }
    const std::vector<std::string>& attributeDeclarations() const;
    void setAttributes(Attributes attributes) { m_attributes = std::move(attributes); }
    const Attributes& attributes() const { return m_attributes; }
    void setExtensions(Extensions extensions) { m_extensions = std::move(extensions); }
    const Extensions& extensions() const { return m_extensions; }

    // Unknown children (any kind, document order) and attributes.
    void setUnknownChildren(NodeList nodes) { m_unknownChildren = std::move(nodes); }
    const NodeList& unknownChildren() const { return m_unknownChildren; }
    void setUnknownAttributes(NodeList nodes) { m_unknownAttributes = std::move(nodes); }
    const NodeList& unknownAttributes() const { return m_unknownAttributes; }
    void setShouldIgnoreUnknowns(bool ignore) { m_shouldIgnoreUnknowns = ignore; }
    bool shouldIgnoreUnknowns() const { return m_shouldIgnoreUnknowns; }
    // Classes to make in place of standard ones; looked up along the parents.
    void setSurrogates(Surrogates surrogates) { m_surrogates = std::move(surrogates); }
    const Surrogates& surrogates() const { return m_surrogates; }

    // Versions of the service protocol.
    void setServiceVersion(const std::optional<std::string>& version);
    std::optional<std::string> serviceVersion() const;
    bool isServiceVersionAtLeast(const std::string& version) const;
    bool isServiceVersionAtMost(const std::string& version) const;
    void setCoreProtocolVersion(std::optional<std::string> version) { m_coreProtocolVersion = std::move(version); }
    std::optional<std::string> coreProtocolVersion() const;
    bool isCoreProtocolVersion1() const;

    // The owner's values.
    void setUserData(std::any data) { m_userData = std::move(data); }
    const std::any& userData() const { return m_userData; }
    void setProperties(std::map<std::string, std::any> properties) { m_userProperties = std::move(properties); }
    const std::map<std::string, std::any>& properties() const { return m_userProperties; }
    // An empty value removes the key.
    void setProperty(const std::string& key, std::any value);
    const std::any* propertyForKey(const std::string& key) const;

    // Generation helpers.
    void addNamespacesToElement(GdXMLElement& element) const;
    void addExtensionsToElement(GdXMLElement& element) const;
    void addUnknownChildNodesToElement(GdXMLElement& element) const;
    // Control characters are filtered from the value; nothing for none.
    std::shared_ptr<GdXMLNode> addToElementAttributeValueIfNonNil(GdXMLElement& element, const std::optional<std::string>& value, const std::string& name) const;
    std::shared_ptr<GdXMLNode> addToElementAttributeValueIfNonNilWithQualifiedName(GdXMLElement& element, const std::optional<std::string>& value,
        const std::string& qualifiedName, const std::optional<std::string>& uri) const;
    std::shared_ptr<GdXMLNode> addToElementAttributeValueWithInteger(GdXMLElement& element, long value, const std::string& name) const;
    void addToElementChildWithStringValueIfNonEmpty(GdXMLElement& element, const std::optional<std::string>& value, const std::string& name) const;
    void addToElementXMLElementForObject(GdXMLElement& element, const GdModelObject& object) const;
    void addToElementXMLElementsForArray(GdXMLElement& element, const ObjectList& objects) const;

    // Description: "Class 0x...: {items}".
    std::string description() const override;
    virtual std::vector<std::string> itemsForDescription() const;
    std::string descriptionWithItems(const std::vector<std::string>& items) const;
    void addToArrayObjectDescriptionIfNonNil(std::vector<std::string>& items, const std::optional<std::string>& value, const std::string& name) const;
    void addAttributeDescriptionsToArray(std::vector<std::string>& items) const;
    void addContentDescriptionToArray(std::vector<std::string>& items, const std::string& name) const;
    void addChildXMLElementsDescriptionToArray(std::vector<std::string>& items) const;

    // Declaring.
    virtual void addExtensionDeclarations() { }
    virtual void addParseDeclarations() { }
    void addExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass, bool isAttribute = false);
    void addExtensionDeclarationForParentClass(const GdClass& parentClass, std::initializer_list<const GdClass*> childClasses);
    void addAttributeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass);
    void removeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass);
    void removeAttributeExtensionDeclarationForParentClass(const GdClass& parentClass, const GdClass& childClass);
    // The declarations this object's class made for `parentClass`.
    const std::vector<GdExtensionDeclaration>* extensionDeclarationsForParentClass(const GdClass& parentClass) const;

    // Extension access.
    ObjectList objectsForExtensionClass(const GdClass& cls) const;
    std::shared_ptr<GdModelObject> objectForExtensionClass(const GdClass& cls) const;
    template<typename T>
    std::shared_ptr<T> objectForExtensionClass() const { return std::dynamic_pointer_cast<T>(objectForExtensionClass(T::staticClass())); }
    template<typename T>
    std::vector<std::shared_ptr<T>> objectsForExtensionClass() const;
    std::optional<std::string> attributeValueForExtensionClass(const GdClass& attributeClass) const;
    void setAttributeValue(const std::optional<std::string>& value, const GdClass& attributeClass);
    static const std::string& qualifiedNameForExtensionClass(const GdClass& cls) { return cls.qualifiedName(); }
    // A GdObject without an element name gets the class's qualified name.
    static void ensureObject(GdModelObject& object, const GdClass& cls);
    void setObjects(const std::optional<ObjectList>& objects, const GdClass& cls);
    void setObject(const std::shared_ptr<GdModelObject>& object, const GdClass& cls);
    void addObject(const std::shared_ptr<GdModelObject>& object, const GdClass& cls);
    void removeObject(const GdModelObject& object, const GdClass& cls);

    // Attributes, by declared (qualified) name.
    void addLocalAttributeDeclarations(std::initializer_list<const char*> names);
    void addLocalAttributeDeclarations(const std::vector<std::string>& names);
    void addAttributeDeclarationMarker(const std::string& marker);
    // Gives this object a list of attribute declarations of its own, so that
    // what it declares from now on (a content kind) does not reach the other
    // objects of its class in the tree.
    void makeAttributeDeclarationsOwn();
    std::optional<std::string> stringValueForAttribute(const std::string& name) const;
    std::optional<std::int32_t> intNumberForAttribute(const std::string& name) const;
    std::optional<double> doubleNumberForAttribute(const std::string& name) const;
    std::optional<std::int64_t> longLongNumberForAttribute(const std::string& name) const;
    // Decimal text in the "en_US" form (a point, no grouping).
    std::optional<double> decimalNumberForAttribute(const std::string& name) const;
    std::optional<GdDateTime> dateTimeForAttribute(const std::string& name) const;
    bool boolValueForAttribute(const std::string& name, bool defaultValue) const;
    void setStringValueForAttribute(const std::optional<std::string>& value, const std::string& name);
    // Nothing is stored when the value equals the default.
    void setBoolValueForAttribute(bool value, bool defaultValue, const std::string& name);
    void setExplicitBoolValueForAttribute(bool value, const std::string& name);
    // Decimal integer text; none removes the attribute.
    void setIntegerValueForAttribute(const std::optional<std::int64_t>& value, const std::string& name);
    void setDecimalNumberValueForAttribute(const std::optional<double>& value, const std::string& name);
    void setDateTimeValueForAttribute(const std::optional<GdDateTime>& value, const std::string& name);
    virtual void parseAttributesForElement(const GdXMLElement& element);
    virtual void addAttributesToElement(GdXMLElement& element) const;
    bool hasAttributesEqualToAttributesOf(const GdObject& other) const;
    virtual std::vector<std::string> attributesIgnoredForEquality() const { return {}; }

    // Content kept as text.
    void addContentValueDeclaration();
    bool hasDeclaredContentValue() const;
    void setContentStringValue(const std::optional<std::string>& value);
    const std::optional<std::string>& contentStringValue() const;
    void parseContentValueForElement(const GdXMLElement& element);
    void addContentValueToElement(GdXMLElement& element) const;
    bool hasContentValueEqualToContentValueOf(const GdObject& other) const;

    // Child elements kept as raw XML.
    void addChildXMLElementsDeclaration();
    bool hasDeclaredChildXMLElements() const;
    const ElementList& childXMLElements() const { return m_childXMLElements; }
    void setChildXMLElements(ElementList elements) { m_childXMLElements = std::move(elements); }
    void addChildXMLElement(const std::shared_ptr<GdXMLElement>& element);
    void keepChildXMLElementsForElement(const GdXMLElement& element);
    void addChildXMLElementsToElement(GdXMLElement& element) const;
    bool hasChildXMLElementsEqualToChildXMLElementsOf(const GdObject& other) const;

protected:
    GdObject() = default;

    // Parsing one element: subclasses override, call this first,
    // then read their own children with the parse steps below.
    virtual void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent);

    // Parse steps for subclasses. Every reader marks what it read as consumed.
    static Namespaces dictionaryForElementNamespaces(const GdXMLElement& element);
    const GdClass& classOrSurrogateForClass(const GdClass& cls) const;
    std::shared_ptr<GdObject> objectForChildOfElement(const GdXMLElement& element, const std::string& qualifiedName,
        const std::string& namespaceURI, const GdClass* objectClass);
    static ElementList elementsForName(const std::string& qualifiedName, const std::optional<std::string>& namespaceURI, const GdXMLElement& parentElement);
    static ElementList childrenOfElement(const GdXMLElement& element, const std::string& prefix);
    // None, one object, or all of them in document order.
    std::vector<std::shared_ptr<GdObject>> objectOrArrayForChildrenOfElement(const GdXMLElement& element, const std::string& qualifiedName,
        const std::optional<std::string>& namespaceURI, const GdClass* objectClass);
    // For children that occur once; several are reported and give none.
    std::shared_ptr<GdXMLElement> childWithQualifiedName(const std::string& qualifiedName, const std::string& namespaceURI, const GdXMLElement& element);
    void handleParsedElement(const GdXMLNode& node);
    void handleParsedElements(const ElementList& elements);
    void handleParsedAttribute(const GdXMLNode& node);
    std::optional<std::string> stringValueFromElement(const GdXMLElement* element);
    std::optional<GdDateTime> dateTimeFromElement(const GdXMLElement* element);
    std::optional<std::int32_t> intNumberValueFromElement(const GdXMLElement* element);
    std::optional<double> doubleNumberValueFromElement(const GdXMLElement* element);
    std::shared_ptr<GdXMLNode> attributeForName(const std::string& name, const GdXMLElement& element);
    std::shared_ptr<GdXMLNode> attributeForLocalName(const std::string& localName, const std::string& uri, const GdXMLElement& element);
    std::optional<std::string> stringForAttributeLocalName(const std::string& localName, const std::string& uri, const GdXMLElement& element);
    std::optional<std::string> stringForAttributeName(const std::string& name, const GdXMLElement& element);
    std::optional<GdDateTime> dateTimeForAttributeName(const std::string& name, const GdXMLElement& element);
    bool boolForAttributeName(const std::string& name, const GdXMLElement& element);
    std::optional<double> doubleNumberForAttributeName(const std::string& name, const GdXMLElement& element);
    std::optional<std::int32_t> intNumberForAttributeName(const std::string& name, const GdXMLElement& element);

    void addUnknownChildNodesForElement(const GdXMLElement& element);
    void parseExtensionsForElement(const GdXMLElement& element);

private:
    void removeExtensionDeclaration(const GdExtensionDeclaration& declaration);
    std::vector<std::string>& mutableAttributeDeclarations();
    bool hasAttributeDeclaration(const std::string& name) const;
    void parseWithElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent,
        const std::optional<std::string>& serviceVersion, const Surrogates* surrogates, bool shouldIgnoreUnknowns);

    std::optional<std::string> m_elementName;
    std::weak_ptr<GdObject> m_parent;
    Namespaces m_namespaces;
    std::shared_ptr<ExtensionDeclarationsCache> m_extensionDeclarationsCache;
    std::shared_ptr<AttributeDeclarationsCache> m_attributeDeclarationsCache;
    AttributeDeclarations m_attributeDeclarations;
    Extensions m_extensions;
    Attributes m_attributes;
    std::optional<std::string> m_contentValue;
    ElementList m_childXMLElements;
    NodeList m_unknownChildren;
    NodeList m_unknownAttributes;
    bool m_shouldIgnoreUnknowns { false };
    Surrogates m_surrogates;
    std::optional<std::string> m_serviceVersion;
    mutable std::optional<std::string> m_coreProtocolVersion;
    std::any m_userData;
    std::map<std::string, std::any> m_userProperties;
};

template<typename T>
std::vector<std::shared_ptr<T>> GdObject::objectsForExtensionClass() const
{
    std::vector<std::shared_ptr<T>> result;
    for (const auto& object : objectsForExtensionClass(T::staticClass())) {
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            result.push_back(std::move(typed));
    }
    return result;
}
