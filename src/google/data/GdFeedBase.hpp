/*
 * Declares the common model for an Atom feed. Most of the feed's children are kept as extension
 * objects looked up by their class: title, subtitle, rights, links, people, categories, control
 * and batch elements, plus the etag, fields and kind attributes. The generator and the ordered
 * entry list live in two fields of their own. A feed is made from XML bytes through
 * feedWithXMLData, which takes the class to build. Registration calls map a category or a kind
 * attribute value to a feed class. Subclasses add children through addExtensionDeclarations and
 * read their own XML in initFeedWithXMLElement.
 */
#pragma once

#include "src/google/data/GdEntryBase.hpp"

// The property under which a feed parsed from bytes keeps its document.
inline constexpr const char* kGdXMLDocumentPropertyKey = "_XMLDocument";

// One Atom feed: its own children, its generator and its entries in order,
// each entry parented to the feed. Range-for walks the entries.
class GdFeedBase : public GdObject {
    GD_CLASS(GdFeedBase)
public:
    using Entries = std::vector<std::shared_ptr<GdEntryBase>>;
    using Links = GdLink::Links;
    using Categories = GdCategory::Categories;
    using Persons = GdEntryBase::Persons;

    // A feed of class `cls` parsed from XML bytes; none when they are not XML.
    static std::shared_ptr<GdFeedBase> feedWithXMLData(const GdClass& cls, std::string_view bytes,
        const std::optional<std::string>& serviceVersion = std::nullopt, bool shouldIgnoreUnknowns = false);
    // Builds through the class-taking overload with T's class record, the default service version
    // and unknowns not ignored. The result is cast to T, so it is null both when the bytes do not
    // parse and when the object built is not a T.
    template<typename T = GdFeedBase>
    static std::shared_ptr<T> feedWithXMLData(std::string_view bytes)
    {
        return std::dynamic_pointer_cast<T>(feedWithXMLData(T::staticClass(), bytes));
    }

    static void registerFeedClass(const GdClass& cls);
    static void registerFeedClassForCategory(const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    static const GdClass* feedClassForCategory(const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    static const GdClass* feedClassForKindAttributeValue(const std::string& value);

    void init() override;
    void addExtensionDeclarations() override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;
    // The feed's children, then the generator, then the entries.
    std::shared_ptr<GdXMLElement> XMLElement() const override;

    // None: each entry's class comes from its kind, else the default.
    virtual const GdClass* classForEntries() const { return nullptr; }
    // Computed on each call from the current links, so adding or removing the post link changes
    // the answer at once.
    bool canPost() const { return postLink() != nullptr; }

    std::optional<std::string> identifier() const;
    void setIdentifier(const std::optional<std::string>& identifier);
    std::optional<std::string> icon() const;
    void setIcon(const std::optional<std::string>& icon);
    std::optional<std::string> logo() const;
    void setLogo(const std::optional<std::string>& logo);
    std::optional<std::string> resourceID() const;
    void setResourceID(const std::optional<std::string>& resourceID);
    std::optional<GdDateTime> updatedDate() const;
    void setUpdatedDate(const std::optional<GdDateTime>& date);
    // These counts are optional, so an absent value is kept distinct from a count of zero.
    std::optional<std::int32_t> totalResults() const;
    void setTotalResults(const std::optional<std::int32_t>& count);
    std::optional<std::int32_t> startIndex() const;
    void setStartIndex(const std::optional<std::int32_t>& index);
    std::optional<std::int32_t> itemsPerPage() const;
    void setItemsPerPage(const std::optional<std::int32_t>& count);

    // Returns a reference to the stored pointer, which stays null until a generator is set.
    const std::shared_ptr<GdGenerator>& generator() const { return m_generator; }
    // Stores a copy.
    void setGenerator(const std::shared_ptr<GdGenerator>& generator);

    // A single-valued child is stored under its own class: the getter looks up that class and the
    // setter stores under the same one, so each getter and setter pair always meets on one key.
    std::shared_ptr<GdAtomTitle> title() const { return objectForExtensionClass<GdAtomTitle>(); }
    void setTitle(const std::shared_ptr<GdAtomTitle>& title) { setObject(title, GdAtomTitle::staticClass()); }
    void setTitleWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdAtomSubtitle> subtitle() const { return objectForExtensionClass<GdAtomSubtitle>(); }
    void setSubtitle(const std::shared_ptr<GdAtomSubtitle>& subtitle) { setObject(subtitle, GdAtomSubtitle::staticClass()); }
    void setSubtitleWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdAtomRights> rights() const { return objectForExtensionClass<GdAtomRights>(); }
    void setRights(const std::shared_ptr<GdAtomRights>& rights) { setObject(rights, GdAtomRights::staticClass()); }
    void setRightsWithString(const std::optional<std::string>& text);

    // Multi-valued children are kept as lists under their class. links() and categories() return a
    // new vector by value, so editing that vector does not change the feed; use the add and remove
    // calls instead.
    Links links() const { return objectsForExtensionClass<GdLink>(); }
    void setLinks(const Links& links);
    void addLink(const std::shared_ptr<GdLink>& link) { addObject(link, GdLink::staticClass()); }
    void removeLink(const GdLink& link) { removeObject(link, GdLink::staticClass()); }
    Persons authors() const;
    void setAuthors(const Persons& authors);
    // Authors and contributors are both GdPerson objects, but they are stored under the
    // GdAtomAuthor and GdAtomContributor classes. A person added with addAuthor therefore shows up
    // only among the authors.
    void addAuthor(const std::shared_ptr<GdPerson>& author) { addObject(author, GdAtomAuthor::staticClass()); }
    Persons contributors() const;
    void setContributors(const Persons& contributors);
    void addContributor(const std::shared_ptr<GdPerson>& contributor) { addObject(contributor, GdAtomContributor::staticClass()); }
    Categories categories() const { return objectsForExtensionClass<GdCategory>(); }
    void setCategories(const Categories& categories);
    void addCategory(const std::shared_ptr<GdCategory>& category) { addObject(category, GdCategory::staticClass()); }
    void removeCategory(const GdCategory& category) { removeObject(category, GdCategory::staticClass()); }

    // These three are attributes of the feed element itself, each read and written by its
    // attribute class rather than stored as a child object.
    std::optional<std::string> ETag() const { return attributeValueForExtensionClass(GdETagAttribute::staticClass()); }
    void setETag(const std::optional<std::string>& etag) { setAttributeValue(etag, GdETagAttribute::staticClass()); }
    std::optional<std::string> fieldSelection() const { return attributeValueForExtensionClass(GdFieldsAttribute::staticClass()); }
    void setFieldSelection(const std::optional<std::string>& fields) { setAttributeValue(fields, GdFieldsAttribute::staticClass()); }
    std::optional<std::string> kind() const { return attributeValueForExtensionClass(GdKindAttribute::staticClass()); }
    void setKind(const std::optional<std::string>& kind) { setAttributeValue(kind, GdKindAttribute::staticClass()); }

    // Entries. An entry belongs to at most one feed: setEntries and addEntry
    // refuse (and report) an entry that has another parent, leaving both
    // feeds as they were; the WithEntries forms store copies.
    const Entries& entries() const { return m_entries; }
    bool setEntries(const Entries& entries);
    bool addEntry(const std::shared_ptr<GdEntryBase>& entry);
    void setEntriesWithEntries(const std::optional<Entries>& entries);
    void addEntryWithEntry(const GdEntryBase& entry);
    // The iterators point into m_entries, so changing the entry list during a range-for can
    // invalidate them.
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

    std::shared_ptr<GdAtomPubControl> atomPubControl() const { return objectForExtensionClass<GdAtomPubControl>(); }
    void setAtomPubControl(const std::shared_ptr<GdAtomPubControl>& control) { setObject(control, GdAtomPubControl::staticClass()); }
    std::shared_ptr<GdBatchOperation> batchOperation() const { return objectForExtensionClass<GdBatchOperation>(); }
    void setBatchOperation(const std::shared_ptr<GdBatchOperation>& operation) { setObject(operation, GdBatchOperation::staticClass()); }

    // Passes no type to the lookup, so a link is matched on its rel value alone, taken from a new
    // copy of the links.
    std::shared_ptr<GdLink> linkWithRelAttributeValue(const std::string& rel) const { return GdLink::linkWithRelTypeFromLinks(rel, std::nullopt, links()); }
    std::shared_ptr<GdLink> feedLink() const;
    std::shared_ptr<GdLink> alternateLink() const { return linkWithRelAttributeValue("alternate"); }
    std::shared_ptr<GdLink> relatedLink() const { return linkWithRelAttributeValue("related"); }
    std::shared_ptr<GdLink> postLink() const;
    std::shared_ptr<GdLink> uploadLink() const;
    std::shared_ptr<GdLink> batchLink() const;
    std::shared_ptr<GdLink> selfLink() const { return linkWithRelAttributeValue("self"); }
    std::shared_ptr<GdLink> nextLink() const { return linkWithRelAttributeValue("next"); }
    std::shared_ptr<GdLink> previousLink() const { return linkWithRelAttributeValue("previous"); }

    std::shared_ptr<GdEntryBase> entryForIdentifier(const std::string& identifier) const;
    // Simply entryAtIndex(0), so on an empty feed it returns whatever entryAtIndex gives for an
    // index past the end.
    std::shared_ptr<GdEntryBase> firstEntry() const { return entryAtIndex(0); }
    std::shared_ptr<GdEntryBase> entryAtIndex(std::size_t index) const;
    Entries entriesWithCategoryKind(const std::string& term) const;

protected:
    // The constructor is protected; instances are made through the class's object() factory, as
    // the YouTube feeds do.
    GdFeedBase() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;
    void setupFromXMLElement(const GdXMLElement& element);
    // For subclasses that read children of their own.
    virtual void initFeedWithXMLElement(const GdXMLElement&) { }

private:
    bool entryMayJoin(const GdEntryBase& entry) const;

    // These two fields are outside the extension store, so copying, comparing or writing a feed
    // must handle them apart from the extension objects.
    std::shared_ptr<GdGenerator> m_generator;
    // Order is kept as added or parsed; entryAtIndex and firstEntry index into it.
    Entries m_entries;
};
