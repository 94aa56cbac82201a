/*
 * Implements the Atom feed model: building a feed from XML bytes, registering and finding feed
 * classes by kind, holding the generator and the entry list, and copying, comparing and writing
 * back to XML. feedWithXMLData parses the bytes, builds the feed from the root element, and keeps
 * the parsed document on the feed; setupFromXMLElement, run from initWithXMLElement, extracts the
 * generator, runs initFeedWithXMLElement, and wraps each atom:entry child as an entry. setEntries
 * and addEntry take ownership by setting this feed as each entry's parent and refuse entries
 * parented elsewhere, while the WithEntries variants copy first. Simple values such as identifier
 * or totalResults are stored as child objects through the gdChild helpers.
 */
#include "src/google/data/GdFeedBase.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/google/data/GdAtomAccessors.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdUtilities.hpp"

using KindRegistry = GdClass::KindRegistry;

// The record ties GdFeedBase to the atom feed element, makes it the fallback of the Feed kind
// registry, and names GdEntryBase as the default class for entries.
GD_CLASS_RECORD(GdFeedBase, GdObject,
    .extensionElement(kGdNamespaceAtom, "atom", "feed").fallbackOfKindRegistry(KindRegistry::Feed).defaultClassForEntries(&GdEntryBase::staticClass))

std::shared_ptr<GdFeedBase> GdFeedBase::feedWithXMLData(const GdClass& cls, std::string_view bytes, const std::optional<std::string>& serviceVersion,
    bool shouldIgnoreUnknowns)
{
    auto document = GdXMLDocument::createWithData(bytes);
    // Each stage can fail: unparseable bytes, a missing root, or an object that is not a feed, and
    // every failure yields nullptr.
    if (!document)
        return nullptr;
    auto root = document->rootElement();
    if (!root)
        return nullptr;
    // If cls builds something that is not a GdFeedBase, the cast yields null and the function
    // returns nullptr.
    auto feed = std::dynamic_pointer_cast<GdFeedBase>(createWithXMLElement(cls, root, nullptr, serviceVersion, {}, shouldIgnoreUnknowns));
    if (!feed)
        return nullptr;
    feed->clearExtensionDeclarationsCache();
    // The parsed document is stored on the feed under kGdXMLDocumentPropertyKey.
    feed->setProperty(kGdXMLDocumentPropertyKey, document);
    return feed;
}

void GdFeedBase::registerFeedClass(const GdClass& cls)
{
    auto& registry = GdClassRegistry::shared();
    // A class may register twice: under the Atom kind scheme with its standard kind, and with no
    // scheme under its kind attribute value; a class with neither is not registered at all.
    if (auto kind = cls.standardKind())
        registry.registerClassForCategory(KindRegistry::Feed, cls, std::string(kGdCategorySchemeKind), kind);
    if (auto value = cls.standardKindAttributeValue())
        registry.registerClassForCategory(KindRegistry::Feed, cls, std::nullopt, value);
}

void GdFeedBase::registerFeedClassForCategory(const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    GdClassRegistry::shared().registerClassForCategory(KindRegistry::Feed, cls, scheme, term);
}

const GdClass* GdFeedBase::feedClassForCategory(const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    return GdClassRegistry::shared().classForCategory(KindRegistry::Feed, scheme, term);
}

const GdClass* GdFeedBase::feedClassForKindAttributeValue(const std::string& value)
{
    // Uses a null scheme, matching the registrations made from standardKindAttributeValue in
    // registerFeedClass.
    return GdClassRegistry::shared().classForCategory(KindRegistry::Feed, std::nullopt, value);
}

void GdFeedBase::init()
{
    GdObject::init();
    // New feeds receive the same kind category and kind attribute that registerFeedClass records
    // for their class.
    if (auto kind = objectClass().standardKind())
        addCategory(GdCategory::categoryWithScheme(std::string(kGdCategorySchemeKind), kind));
    if (auto value = objectClass().standardKindAttributeValue())
        setKind(value);
}

void GdFeedBase::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    const GdClass& self = objectClass();
    // Atom children of a feed, then OpenSearch paging values, then the etag, fields and kind
    // attributes; each getter in the Values section reads one of these classes.
    addExtensionDeclarationForParentClass(self, { &GdResourceID::staticClass(), &GdAtomID::staticClass(), &GdAtomTitle::staticClass(), &GdAtomSubtitle::staticClass(), &GdAtomRights::staticClass(), &GdAtomIcon::staticClass(), &GdAtomLogo::staticClass(), &GdLink::staticClass(), &GdAtomAuthor::staticClass(), &GdAtomContributor::staticClass(), &GdCategory::staticClass(), &GdAtomUpdatedDate::staticClass(), &GdAtomPubControl::staticClass(), &GdBatchOperation::staticClass() });
    addExtensionDeclarationForParentClass(self, { &GdOpenSearchTotalResults::staticClass(), &GdOpenSearchStartIndex::staticClass(), &GdOpenSearchItemsPerPage::staticClass() });
    addAttributeExtensionDeclarationForParentClass(self, GdETagAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(self, GdFieldsAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(self, GdKindAttribute::staticClass());
}

void GdFeedBase::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    GdObject::initWithXMLElement(element, parent);
    // Without an element only the base initialisation runs, leaving the generator and the entries
    // empty.
    if (element)
        setupFromXMLElement(*element);
}

void GdFeedBase::setupFromXMLElement(const GdXMLElement& element)
{
    // shared_from_this requires the feed to be owned by a shared_ptr already, so this must not run
    // during construction.
    auto self = std::static_pointer_cast<GdObject>(shared_from_this());
    auto generators = elementsForName("generator", std::string(kGdNamespaceAtom), element);
    // Only the first atom:generator is used; any others are ignored.
    if (!generators.empty()) {
        handleParsedElement(*generators.front());
        m_generator = std::dynamic_pointer_cast<GdGenerator>(createWithXMLElement(GdGenerator::staticClass(), generators.front(), self));
    }
    // Runs before the entries are collected.
    initFeedWithXMLElement(element);

    Entries entries;
    // classForEntries picks the class for each atom:entry child; any object that is not a
    // GdEntryBase is dropped without a warning.
    for (const auto& object : objectOrArrayForChildrenOfElement(element, "entry", std::string(kGdNamespaceAtom), classForEntries())) {
        if (auto entry = std::dynamic_pointer_cast<GdEntryBase>(object))
            entries.push_back(std::move(entry));
    }
    setEntries(entries);
}

std::shared_ptr<GdModelObject> GdFeedBase::copy() const
{
    auto duplicate = std::static_pointer_cast<GdFeedBase>(GdObject::copy());
    // setGenerator and setEntriesWithEntries both copy, so the duplicate shares neither the
    // generator nor any entry with the original.
    duplicate->setGenerator(m_generator);
    duplicate->setEntriesWithEntries(m_entries);
    return duplicate;
}

bool GdFeedBase::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* feed = dynamic_cast<const GdFeedBase*>(&other);
    if (!feed || !GdObject::isEqual(other) || feed->m_entries.size() != m_entries.size())
        return false;
    // Entries are compared pairwise in order, so the same entries in a different order make the
    // feeds unequal.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i]->isEqual(*feed->m_entries[i]))
            return false;
    }
    return true;
}

std::shared_ptr<GdXMLElement> GdFeedBase::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("feed");
    if (!element)
        return nullptr;
    // The generator and then the entries are appended after the extension children; a child whose
    // XMLElement is null is skipped.
    if (m_generator) {
        if (auto generatorElement = m_generator->XMLElement())
            element->addChild(*generatorElement);
    }
    for (const auto& entry : m_entries) {
        if (auto entryElement = entry->XMLElement())
            element->addChild(*entryElement);
    }
    return element;
}

// Values

std::optional<std::string> GdFeedBase::identifier() const { return gdChildStringValue<GdAtomID>(*this); }
void GdFeedBase::setIdentifier(const std::optional<std::string>& identifier) { gdSetChildStringValue<GdAtomID>(*this, identifier); }
std::optional<std::string> GdFeedBase::icon() const { return gdChildStringValue<GdAtomIcon>(*this); }
void GdFeedBase::setIcon(const std::optional<std::string>& icon) { gdSetChildStringValue<GdAtomIcon>(*this, icon); }
std::optional<std::string> GdFeedBase::logo() const { return gdChildStringValue<GdAtomLogo>(*this); }
void GdFeedBase::setLogo(const std::optional<std::string>& logo) { gdSetChildStringValue<GdAtomLogo>(*this, logo); }
std::optional<std::string> GdFeedBase::resourceID() const { return gdChildStringValue<GdResourceID>(*this); }
void GdFeedBase::setResourceID(const std::optional<std::string>& resourceID) { gdSetChildStringValue<GdResourceID>(*this, resourceID); }
std::optional<GdDateTime> GdFeedBase::updatedDate() const { return gdChildDateTimeValue<GdAtomUpdatedDate>(*this); }
void GdFeedBase::setUpdatedDate(const std::optional<GdDateTime>& date) { gdSetChildDateTimeValue<GdAtomUpdatedDate>(*this, date); }
std::optional<std::int32_t> GdFeedBase::totalResults() const { return gdChildIntValue<GdOpenSearchTotalResults>(*this); }
void GdFeedBase::setTotalResults(const std::optional<std::int32_t>& count) { gdSetChildIntValue<GdOpenSearchTotalResults>(*this, count); }
std::optional<std::int32_t> GdFeedBase::startIndex() const { return gdChildIntValue<GdOpenSearchStartIndex>(*this); }
void GdFeedBase::setStartIndex(const std::optional<std::int32_t>& index) { gdSetChildIntValue<GdOpenSearchStartIndex>(*this, index); }
std::optional<std::int32_t> GdFeedBase::itemsPerPage() const { return gdChildIntValue<GdOpenSearchItemsPerPage>(*this); }
void GdFeedBase::setItemsPerPage(const std::optional<std::int32_t>& count) { gdSetChildIntValue<GdOpenSearchItemsPerPage>(*this, count); }

void GdFeedBase::setGenerator(const std::shared_ptr<GdGenerator>& generator)
{
    // Stores a copy, so later changes to the caller's generator do not reach the feed; null clears
    // it.
    m_generator = generator ? generator->copyAs<GdGenerator>() : nullptr;
}

void GdFeedBase::setTitleWithString(const std::optional<std::string>& text)
{
    setTitle(GdTextConstruct::textConstructWithString<GdAtomTitle>(text));
}

void GdFeedBase::setSubtitleWithString(const std::optional<std::string>& text)
{
    setSubtitle(GdTextConstruct::textConstructWithString<GdAtomSubtitle>(text));
}

void GdFeedBase::setRightsWithString(const std::optional<std::string>& text)
{
    setRights(GdTextConstruct::textConstructWithString<GdAtomRights>(text));
}

void GdFeedBase::setLinks(const Links& links) { setObjects(gdObjectList(links), GdLink::staticClass()); }
GdFeedBase::Persons GdFeedBase::authors() const { return gdPersonsOf(*this, GdAtomAuthor::staticClass()); }
void GdFeedBase::setAuthors(const Persons& authors) { setObjects(gdObjectList(authors), GdAtomAuthor::staticClass()); }
GdFeedBase::Persons GdFeedBase::contributors() const { return gdPersonsOf(*this, GdAtomContributor::staticClass()); }
void GdFeedBase::setContributors(const Persons& contributors) { setObjects(gdObjectList(contributors), GdAtomContributor::staticClass()); }
void GdFeedBase::setCategories(const Categories& categories) { setObjects(gdObjectList(categories), GdCategory::staticClass()); }

// Entries

bool GdFeedBase::entryMayJoin(const GdEntryBase& entry) const
{
    auto parent = entry.parent();
    // An entry may join when it has no parent or already belongs to this feed; one parented to any
    // other object is refused.
    return !parent || parent.get() == this;
}

bool GdFeedBase::setEntries(const Entries& entries)
{
    // Every entry is checked before anything changes, so one null or foreign-parented entry leaves
    // the old list and all parents untouched.
    for (const auto& entry : entries) {
        if (!entry || !entryMayJoin(*entry)) {
            plat::logWarning("Trying to replace existing feed parent; use setEntriesWithEntries: instead");
            return false;
        }
    }
    auto self = std::static_pointer_cast<GdObject>(shared_from_this());
    // Old entries still parented here but missing from the new list are detached; those kept in
    // the new list keep this feed as parent.
    for (const auto& old : m_entries) {
        if (old->parent().get() == this && std::find(entries.begin(), entries.end(), old) == entries.end())
            old->setParent(nullptr);
    }
    m_entries = entries;
    for (const auto& entry : m_entries)
        entry->setParent(self);
    return true;
}

bool GdFeedBase::addEntry(const std::shared_ptr<GdEntryBase>& entry)
{
    // An entry already in this feed passes the check and is appended a second time.
    if (!entry || !entryMayJoin(*entry)) {
        plat::logWarning("Trying to replace existing feed parent; use addEntryWithEntry: instead");
        return false;
    }
    entry->setParent(std::static_pointer_cast<GdObject>(shared_from_this()));
    m_entries.push_back(entry);
    return true;
}

void GdFeedBase::setEntriesWithEntries(const std::optional<Entries>& entries)
{
    // An absent list or null members give an empty or shorter list, so passing nullopt clears the
    // feed.
    Entries copies;
    if (entries) {
        for (const auto& entry : *entries) {
            if (entry)
                copies.push_back(entry->copyAs<GdEntryBase>());
        }
    }
    setEntries(copies);
}

void GdFeedBase::addEntryWithEntry(const GdEntryBase& entry)
{
    // The result of addEntry is discarded, so a refused copy goes unreported to the caller.
    addEntry(entry.copyAs<GdEntryBase>());
}

// Lookups

std::shared_ptr<GdLink> GdFeedBase::feedLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#feed"); }
std::shared_ptr<GdLink> GdFeedBase::postLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#post"); }
std::shared_ptr<GdLink> GdFeedBase::uploadLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#resumable-create-media"); }
std::shared_ptr<GdLink> GdFeedBase::batchLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#batch"); }

std::shared_ptr<GdEntryBase> GdFeedBase::entryForIdentifier(const std::string& identifier) const
{
    for (const auto& entry : m_entries) {
        // Returns the first match in list order; an entry without an identifier never matches.
        if (entry->identifier() == identifier)
            return entry;
    }
    return nullptr;
}

std::shared_ptr<GdEntryBase> GdFeedBase::entryAtIndex(std::size_t index) const
{
    // An index past the end yields nullptr instead of throwing.
    return index < m_entries.size() ? m_entries[index] : nullptr;
}

GdFeedBase::Entries GdFeedBase::entriesWithCategoryKind(const std::string& term) const
{
    Entries matches;
    for (const auto& entry : m_entries) {
        auto kind = entry->kindCategory();
        // Entries without a kind category are skipped, and the result keeps the feed's order.
        if (kind && kind->term() == term)
            matches.push_back(entry);
    }
    return matches;
}
