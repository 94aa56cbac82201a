/*
 * Implements class metadata. The builders set a class's own fields and return the record, so calls
 * can be chained. The lookups walk from a class up its superclass chain until some class has a
 * value. Extension names, kind records, default service versions, version mappings and entry-class
 * getters all resolve this way, so a subclass inherits each one unless it sets its own. makeObject
 * runs the factory and then init, while makeBareObject skips init.
 */
#include "src/google/data/GdClass.hpp"

#include "src/google/data/GdModelObject.hpp"
#include "src/google/data/GdNamespaces.hpp"

GdClass::GdClass(std::string name, const GdClass* superclass, Factory factory)
    : m_name(std::move(name))
    , m_superclass(superclass)
    , m_factory(factory)
{
}

GdClass& GdClass::extensionElement(std::string uri, std::string prefix, std::string localName)
{
    // The prefix is dropped for an empty URI or the Atom namespace. For example, ("", "x",
    // "title") and (Atom, "atom", "title") both give "title", while (batch namespace, "batch",
    // "id") gives "batch:id".
    std::string qualified = uri.empty() || uri == kGdNamespaceAtom ? localName : prefix + ":" + localName;
    // The qualified name is computed once here, so qualifiedName can return a reference without
    // building a string each time.
    m_extension = ExtensionName { std::move(uri), std::move(prefix), std::move(localName), std::move(qualified) };
    return *this;
}

GdClass& GdClass::defaultServiceVersion(std::string version)
{
    m_defaultServiceVersion = std::move(version);
    return *this;
}

GdClass& GdClass::coreProtocolVersionMapping(VersionMapping mapping)
{
    m_versionMapping = mapping;
    return *this;
}

GdClass& GdClass::defaultClassForEntries(Getter entryClass)
{
    m_defaultClassForEntries = entryClass;
    return *this;
}

GdClass& GdClass::kinds(KindRegistry registry, std::optional<std::string> standardKind, std::optional<std::string> standardKindAttributeValue)
{
    m_kinds = Kinds { registry, std::move(standardKind), std::move(standardKindAttributeValue) };
    return *this;
}

GdClass& GdClass::fallbackOfKindRegistry(KindRegistry registry)
{
    m_fallbackOfRegistry = registry;
    return *this;
}

bool GdClass::isSubclassOfClass(const GdClass& other) const
{
    // The walk starts at this class, so a class counts as its own subclass. Classes are compared
    // by record address, not by name.
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        if (cls == &other)
            return true;
    }
    return false;
}

std::shared_ptr<GdModelObject> GdClass::makeObject() const
{
    auto object = m_factory();
    // The factory's result is dereferenced here, so the factory must not return null.
    object->init();
    return object;
}

const GdClass::ExtensionName* GdClass::extensionRecord() const
{
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        // The nearest class with an extension name wins, so a subclass's own element name hides
        // its superclass's.
        if (cls->m_extension)
            return &*cls->m_extension;
    }
    return nullptr;
}

const GdClass::Kinds* GdClass::kindsRecord() const
{
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        if (cls->m_kinds)
            return &*cls->m_kinds;
    }
    return nullptr;
}

std::optional<std::string> GdClass::extensionElementURI() const
{
    auto* record = extensionRecord();
    return record ? std::optional(record->uri) : std::nullopt;
}

std::optional<std::string> GdClass::extensionElementPrefix() const
{
    auto* record = extensionRecord();
    return record ? std::optional(record->prefix) : std::nullopt;
}

std::optional<std::string> GdClass::extensionElementLocalName() const
{
    auto* record = extensionRecord();
    return record ? std::optional(record->localName) : std::nullopt;
}

const std::string& GdClass::qualifiedName() const
{
    // A static empty string keeps the returned reference valid for classes that are no extension.
    static const std::string none;
    auto* record = extensionRecord();
    return record ? record->qualifiedName : none;
}

std::optional<std::string> GdClass::defaultServiceVersion() const
{
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        if (cls->m_defaultServiceVersion)
            return cls->m_defaultServiceVersion;
    }
    return std::nullopt;
}

std::optional<std::string> GdClass::coreProtocolVersionForServiceVersion(const std::optional<std::string>& serviceVersion) const
{
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        // The nearest mapping in the chain is applied. With no mapping anywhere, the service
        // version comes back unchanged, so "2.0" stays "2.0" and nullopt stays nullopt.
        if (cls->m_versionMapping)
            return cls->m_versionMapping(serviceVersion);
    }
    return serviceVersion;
}

const GdClass* GdClass::defaultClassForEntries() const
{
    for (const GdClass* cls = this; cls; cls = cls->m_superclass) {
        // The getter is called at lookup time, so the entry class's record is built on first use,
        // not when this record is built.
        if (cls->m_defaultClassForEntries)
            return &cls->m_defaultClassForEntries();
    }
    return nullptr;
}

GdClass::KindRegistry GdClass::kindRegistry() const
{
    auto* record = kindsRecord();
    // A class with no kinds record anywhere in its chain reports None, and registerClass then
    // leaves it out of the category maps.
    return record ? record->registry : KindRegistry::None;
}

std::optional<std::string> GdClass::standardKind() const
{
    auto* record = kindsRecord();
    return record ? record->standardKind : std::nullopt;
}

std::optional<std::string> GdClass::standardKindAttributeValue() const
{
    auto* record = kindsRecord();
    return record ? record->standardKindAttributeValue : std::nullopt;
}
