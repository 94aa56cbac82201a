/*
 * Keeps the process-wide tables that map class names, kind categories and fallbacks to class
 * records, and picks the class for a feed, entry or service XML element. Registration fills a name
 * table, the fallback slots and one of two category maps, entry or feed. The mutex is taken
 * exclusively for writes and shared for reads. objectClassForXMLElement tries the gd:kind
 * attribute first, then each category element, then the asking class's default entry class, and
 * finally the fallback.
 */
#include "src/google/data/GdClassRegistry.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/xml/GdXMLElement.hpp"

#include <mutex>

namespace {

std::string registryKey(const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    // Example: no scheme, or the kind scheme, with term "x" gives "x"; scheme "s" with term "x"
    // gives {"s":"x"}. A missing term becomes an empty string.
    if (!scheme || *scheme == kGdCategorySchemeKind)
        return term.value_or("");
    return "{\"" + *scheme + "\":\"" + term.value_or("") + "\"}";
}

}

GdClassRegistry& GdClassRegistry::shared()
{
    // Allocated once and never destroyed, so lookups made during static destruction still find a
    // live registry.
    static GdClassRegistry* registry = new GdClassRegistry();
    return *registry;
}

GdClassRegistry::Map& GdClassRegistry::mapFor(KindRegistry registry)
{
    // Any registry other than Feed selects the entry map, None included, so callers filter out
    // None first.
    return registry == KindRegistry::Feed ? m_feedClasses : m_entryClasses;
}

const GdClassRegistry::Map& GdClassRegistry::mapFor(KindRegistry registry) const
{
    return registry == KindRegistry::Feed ? m_feedClasses : m_entryClasses;
}

void GdClassRegistry::registerClasses(std::initializer_list<const GdClass*> classes)
{
    for (const GdClass* cls : classes) {
        // Null pointers in the list are skipped.
        if (cls)
            registerClass(*cls);
    }
}

void GdClassRegistry::registerClass(const GdClass& cls)
{
    std::unique_lock lock(m_mutex);
    // A later class with the same name replaces the earlier one in the name table.
    m_classesByName[cls.name()] = &cls;
    if (auto fallback = cls.fallbackRegistry()) {
        if (*fallback == KindRegistry::Entry)
            m_fallbackEntryClass = &cls;
        else if (*fallback == KindRegistry::Feed)
            m_fallbackFeedClass = &cls;
    }
    KindRegistry registry = cls.kindRegistry();
    if (registry == KindRegistry::None)
        return;
    // standardKind registers under the kind scheme and standardKindAttributeValue with no scheme.
    // Both become bare-term keys, so they match gd:kind values and kind-scheme categories alike.
    if (auto kind = cls.standardKind())
        registerClassForCategoryLocked(registry, cls, std::string(kGdCategorySchemeKind), kind);
    if (auto value = cls.standardKindAttributeValue())
        registerClassForCategoryLocked(registry, cls, std::nullopt, value);
}

void GdClassRegistry::registerClassForCategory(KindRegistry registry, const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    std::unique_lock lock(m_mutex);
    // The public entry point takes the lock. The Locked variant is also called from registerClass,
    // which already holds the lock, so that variant must not lock again.
    registerClassForCategoryLocked(registry, cls, scheme, term);
}

void GdClassRegistry::registerClassForCategoryLocked(KindRegistry registry, const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    if (registry == KindRegistry::None)
        return;
    auto& map = mapFor(registry);
    const GdClass* found = classForCategoryLocked(map, scheme, term);
    // Registering the same class again for a category has no effect.
    if (found == &cls)
        return;
    // A different class already answering the category draws a warning, and the new class is then
    // stored under this category's key.
    if (found)
        plat::logWarning(plat::format("%s registration conflicts with %s", cls.name().c_str(), found->name().c_str()));
    map[registryKey(scheme, term)] = &cls;
}

const GdClass* GdClassRegistry::classForCategory(KindRegistry registry, const std::optional<std::string>& scheme, const std::optional<std::string>& term) const
{
    if (registry == KindRegistry::None)
        return nullptr;
    std::shared_lock lock(m_mutex);
    return classForCategoryLocked(mapFor(registry), scheme, term);
}

const GdClass* GdClassRegistry::classForCategoryLocked(const Map& map, const std::optional<std::string>& scheme, const std::optional<std::string>& term) const
{
    if (map.empty())
        return nullptr;
    // Lookup order: the bare term first, whatever the scheme, then the scheme-and-term key, then
    // the scheme with an empty term as a catch-all for that scheme. Example: scheme "s" with term
    // "x" tries "x", then {"s":"x"}, then {"s":""}.
    if (term) {
        if (auto it = map.find(*term); it != map.end())
            return it->second;
    }
    if (scheme) {
        if (auto it = map.find(registryKey(scheme, term)); it != map.end())
            return it->second;
        if (auto it = map.find(registryKey(scheme, std::string())); it != map.end())
            return it->second;
    }
    return nullptr;
}

const GdClass* GdClassRegistry::classNamed(std::string_view name) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_classesByName.find(name);
    return it == m_classesByName.end() ? nullptr : it->second;
}

const GdClass* GdClassRegistry::fallbackClass(KindRegistry registry) const
{
    std::shared_lock lock(m_mutex);
    if (registry == KindRegistry::Entry)
        return m_fallbackEntryClass;
    if (registry == KindRegistry::Feed)
        return m_fallbackFeedClass;
    return nullptr;
}

const GdClass* GdClassRegistry::objectClassForXMLElement(const GdXMLElement& element, const GdClass* askingClass) const
{
    std::string localName = element.localName();
    // A service element maps to the class named GdAtomServiceDocument, or to nullptr if that class
    // is not registered. Any element other than feed, entry or service gets nullptr.
    if (localName == "service")
        return classNamed("GdAtomServiceDocument");
    bool isFeed = localName == "feed";
    if (!isFeed && localName != "entry")
        return nullptr;
    KindRegistry registry = isFeed ? KindRegistry::Feed : KindRegistry::Entry;

    // gd:kind is checked before the categories and is looked up with no scheme, so it matches only
    // bare-term keys.
    if (auto kind = element.attributeForLocalName("kind", kGdNamespaceGData)) {
        if (const GdClass* found = classForCategory(registry, std::nullopt, kind->stringValue()))
            return found;
    }

    auto categories = element.elementsForLocalName("category", kGdNamespaceAtom);
    // When there are no Atom-namespaced categories and no prefix resolves to the Atom namespace,
    // unqualified category elements are used instead.
    if (categories.empty() && !element.resolvePrefixForNamespaceURI(kGdNamespaceAtom))
        categories = element.elementsForName("category");
    for (const auto& category : categories) {
        auto scheme = category->attributeForName("scheme");
        auto term = category->attributeForName("term");
        // Categories with neither a scheme nor a term are skipped. The first category that matches
        // wins, in document order.
        if (!scheme && !term)
            continue;
        auto schemeText = scheme ? scheme->stringValue() : std::nullopt;
        auto termText = term ? term->stringValue() : std::nullopt;
        if (const GdClass* found = classForCategory(registry, schemeText, termText))
            return found;
    }

    // Feeds never use the asking class's default entry class; they go straight to the feed
    // fallback, which may be null.
    if (isFeed)
        return fallbackClass(KindRegistry::Feed);
    // For an entry, the asking class's default entry class, found through its superclass chain,
    // comes before the global entry fallback.
    if (askingClass) {
        if (const GdClass* entryClass = askingClass->defaultClassForEntries())
            return entryClass;
    }
    return fallbackClass(KindRegistry::Entry);
}
