#pragma once

#include <memory>
#include <optional>
#include <string>

class GdModelObject;

// The metadata of one element or attribute class of the model: its identity
// and superclass, how to make one, the XML name it is read and written under
// as an extension, and the class-level hooks the object model consults.
//
// Each class's record is a function-local static built on first use
// (thread-safe, independent of static-initialisation order) with the
// builders below. A class without its own value for a hook answers its
// superclass's. Registration in the kind registries is a separate, explicit
// call (GdClassRegistry::registerClasses).
class GdClass {
public:
    using Factory = std::shared_ptr<GdModelObject> (*)();
    using Getter = const GdClass& (*)();
    using VersionMapping = std::optional<std::string> (*)(const std::optional<std::string>& serviceVersion);
    enum class KindRegistry {
        None,
        Entry,
        Feed
    };

    GdClass(std::string name, const GdClass* superclass, Factory factory);

    // Builders.
    GdClass& extensionElement(std::string uri, std::string prefix, std::string localName);
    GdClass& defaultServiceVersion(std::string version);
    GdClass& coreProtocolVersionMapping(VersionMapping mapping);
    GdClass& defaultClassForEntries(Getter entryClass);
    // The registry a class registers in, with the term it registers under the
    // GData kind scheme and the gd:kind value it answers to.
    GdClass& kinds(KindRegistry registry, std::optional<std::string> standardKind, std::optional<std::string> standardKindAttributeValue = std::nullopt);
    // The class of feed or entry elements that nothing registered names
    // (not inherited).
    GdClass& fallbackOfKindRegistry(KindRegistry registry);

    const std::string& name() const { return m_name; }
    const GdClass* superclass() const { return m_superclass; }
    // True for the class itself and its subclasses.
    bool isSubclassOfClass(const GdClass& other) const;

    // A new object that has not run init(): the parser fills it.
    std::shared_ptr<GdModelObject> makeBareObject() const { return m_factory(); }
    // A new empty object, initialised.
    std::shared_ptr<GdModelObject> makeObject() const;

    // Whether the class names an XML element or attribute of its own.
    bool isExtension() const { return extensionRecord() != nullptr; }
    std::optional<std::string> extensionElementURI() const;
    std::optional<std::string> extensionElementPrefix() const;
    std::optional<std::string> extensionElementLocalName() const;
    // The bare local name in the Atom namespace (or without a URI), else
    // prefix:local. "" for a class that is no extension.
    const std::string& qualifiedName() const;

    std::optional<std::string> defaultServiceVersion() const;
    std::optional<std::string> coreProtocolVersionForServiceVersion(const std::optional<std::string>& serviceVersion) const;
    const GdClass* defaultClassForEntries() const;
    KindRegistry kindRegistry() const;
    std::optional<std::string> standardKind() const;
    std::optional<std::string> standardKindAttributeValue() const;
    std::optional<KindRegistry> fallbackRegistry() const { return m_fallbackOfRegistry; }

private:
    struct ExtensionName {
        std::string uri;
        std::string prefix;
        std::string localName;
        std::string qualifiedName;
    };
    struct Kinds {
        KindRegistry registry;
        std::optional<std::string> standardKind;
        std::optional<std::string> standardKindAttributeValue;
    };

    const ExtensionName* extensionRecord() const;
    const Kinds* kindsRecord() const;

    std::string m_name;
    const GdClass* m_superclass { nullptr };
    Factory m_factory { nullptr };
    std::optional<ExtensionName> m_extension;
    std::optional<std::string> m_defaultServiceVersion;
    VersionMapping m_versionMapping { nullptr };
    Getter m_defaultClassForEntries { nullptr };
    std::optional<Kinds> m_kinds;
    std::optional<KindRegistry> m_fallbackOfRegistry;
};
