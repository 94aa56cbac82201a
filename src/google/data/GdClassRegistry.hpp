#pragma once

#include "src/google/data/GdClass.hpp"

#include <initializer_list>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

class GdXMLElement;

// The process-wide registries of the object model: the entry and feed
// classes by kind (a category scheme and term, or a gd:kind value), the
// fallback classes of feed and entry elements, and model classes by name.
// Filled by explicit registration calls, which may be repeated.
class GdClassRegistry {
public:
    using KindRegistry = GdClass::KindRegistry;

    static GdClassRegistry& shared();

    // Registers each class by name and, where its record says so, under its
    // kind term, its gd:kind value and as a fallback. Registering a class
    // again changes nothing.
    void registerClasses(std::initializer_list<const GdClass*> classes);
    void registerClass(const GdClass& cls);

    // Under the term alone when the scheme is none or the GData kind scheme,
    // else under {"scheme":"term"}. Another class already found for the same
    // scheme and term is reported and replaced.
    void registerClassForCategory(KindRegistry registry, const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    // The term alone, then scheme and term, then the scheme with an empty term.
    const GdClass* classForCategory(KindRegistry registry, const std::optional<std::string>& scheme, const std::optional<std::string>& term) const;

    const GdClass* classNamed(std::string_view name) const;
    const GdClass* fallbackClass(KindRegistry registry) const;

    // The class for a feed or entry element: its gd:kind, else its first
    // category with a registered kind, else the fallback (an entry inside a
    // feed class takes that class's default entry class). A "service" element
    // takes the class registered as "GdAtomServiceDocument"; others none.
    const GdClass* objectClassForXMLElement(const GdXMLElement& element, const GdClass* askingClass = nullptr) const;

private:
    GdClassRegistry() = default;
    using Map = std::map<std::string, const GdClass*, std::less<>>;

    Map& mapFor(KindRegistry registry);
    const Map& mapFor(KindRegistry registry) const;
    const GdClass* classForCategoryLocked(const Map& map, const std::optional<std::string>& scheme, const std::optional<std::string>& term) const;
    void registerClassForCategoryLocked(KindRegistry registry, const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term);

    mutable std::shared_mutex m_mutex;
    Map m_entryClasses;
    Map m_feedClasses;
    Map m_classesByName;
    const GdClass* m_fallbackEntryClass { nullptr };
    const GdClass* m_fallbackFeedClass { nullptr };
};
