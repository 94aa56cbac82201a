/*
 * Represents a GData Atom entry together with the media that is uploaded with it. The Atom parts
 * are held as extension objects in the GdObject tree: title, content, links, people, categories,
 * dates, the app:control element and the batch elements. Typed accessors reach them through
 * objectForExtensionClass, setObject, setObjects and addObject. The upload state is kept in plain
 * member fields and is compared by isEqual. Static forwards map a category or a kind value to a
 * registered entry class, and entry<T>() builds an instance that already declares the base
 * namespaces. GdEntryLink models gd:entryLink: href, readOnly and rel are attributes, and an
 * optional inline entry is held beside them.
 */
#pragma once

#include "src/google/data/GdAtomPubElements.hpp"
#include "src/google/data/GdClassRegistry.hpp"

// One Atom entry as the GData services exchange it, with the media (bytes
// or a file) that is to be uploaded with it. Service-specific entries derive
// from it and name their kind in their class record.
class GdEntryBase : public GdObject {
    GD_CLASS(GdEntryBase)
public:
    using Links = GdLink::Links;
    using Categories = GdCategory::Categories;
    using Persons = std::vector<std::shared_ptr<GdPerson>>;

    // Atom as the default namespace, "gd" and "app".
    static Namespaces baseGDataNamespaces();
    static Namespaces batchNamespaces();
    // An empty entry of class T declaring the base namespaces.
    template<typename T = GdEntryBase>
    static std::shared_ptr<T> entry()
    {
        // The new object comes from T's own factory, so a subclass gets its own class record.
        // Calling T::object() directly skips the namespace step below.
        auto created = T::object();
        created->setNamespaces(baseGDataNamespaces());
        return created;
    }

    // Class-level forwards to the entry kind registry.
    static void registerEntryClass(const GdClass& cls);
    // Either the scheme or the term may be absent, so a class can be registered for a scheme alone
    // or for a term alone.
    static void registerEntryClassForCategory(const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    static const GdClass* entryClassForCategory(const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    // Looks up the class registered for a gd:kind value, such as the kinds the YouTube class
    // records declare.
    static const GdClass* entryClassForKindAttributeValue(const std::string& value);

    // Adds the kind category and gd:kind the class names.
    void init() override;
    void addExtensionDeclarations() override;
    std::shared_ptr<GdModelObject> copy() const override;
    // Also compares the upload data, MIME type, slug and data-only flag.
    bool isEqual(const GdModelObject& other) const override;
    // The entry element is named "entry" and carries every registered extension.
    std::shared_ptr<GdXMLElement> XMLElement() const override { return XMLElementWithExtensionsAndDefaultName("entry"); }

    // Headers of a media-only body, stopping at the first missing value:
    // "Content-Type", "MIME-Version", "Slug".
    Headers contentHeaders() const;
    // Results come back through the reference parameters, with the bool telling whether a stream
    // was made. Passing no error pointer means no error detail is returned.
    bool generateContentInputStream(std::shared_ptr<plat::InputStream>& stream, std::uint64_t& length, Headers& headers,
        plat::Error* error = nullptr) const override;

    // ETag, field selection and kind are attributes of the entry element. They are read and
    // written through their attribute extension classes rather than by attribute name, as
    // GdEntryLink does.
    std::optional<std::string> ETag() const { return attributeValueForExtensionClass(GdETagAttribute::staticClass()); }
    void setETag(const std::optional<std::string>& etag) { setAttributeValue(etag, GdETagAttribute::staticClass()); }
    std::optional<std::string> fieldSelection() const { return attributeValueForExtensionClass(GdFieldsAttribute::staticClass()); }
    void setFieldSelection(const std::optional<std::string>& fields) { setAttributeValue(fields, GdFieldsAttribute::staticClass()); }
    std::optional<std::string> kind() const { return attributeValueForExtensionClass(GdKindAttribute::staticClass()); }
    void setKind(const std::optional<std::string>& kind) { setAttributeValue(kind, GdKindAttribute::staticClass()); }

    std::optional<std::string> resourceID() const;
    void setResourceID(const std::optional<std::string>& resourceID);
    std::optional<std::string> identifier() const;
    void setIdentifier(const std::optional<std::string>& identifier);
    std::optional<GdDateTime> publishedDate() const;
    void setPublishedDate(const std::optional<GdDateTime>& date);
    std::optional<GdDateTime> updatedDate() const;
    void setUpdatedDate(const std::optional<GdDateTime>& date);
    std::optional<GdDateTime> editedDate() const;
    void setEditedDate(const std::optional<GdDateTime>& date);

    // Single-valued children are set with setObject keyed by their class. Each WithString form
    // builds the element from plain text.
    std::shared_ptr<GdAtomTitle> title() const { return objectForExtensionClass<GdAtomTitle>(); }
    void setTitle(const std::shared_ptr<GdAtomTitle>& title) { setObject(title, GdAtomTitle::staticClass()); }
    void setTitleWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdAtomSummary> summary() const { return objectForExtensionClass<GdAtomSummary>(); }
    void setSummary(const std::shared_ptr<GdAtomSummary>& summary) { setObject(summary, GdAtomSummary::staticClass()); }
    void setSummaryWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdAtomContent> content() const { return objectForExtensionClass<GdAtomContent>(); }
    void setContent(const std::shared_ptr<GdAtomContent>& content) { setObject(content, GdAtomContent::staticClass()); }
    void setContentWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdAtomRights> rightsString() const { return objectForExtensionClass<GdAtomRights>(); }
    void setRightsString(const std::shared_ptr<GdAtomRights>& rights) { setObject(rights, GdAtomRights::staticClass()); }
    void setRightsStringWithString(const std::optional<std::string>& text);

    // Links are a multi-valued child. setLinks converts the typed list to the generic ObjectList
    // that setObjects takes.
    Links links() const { return objectsForExtensionClass<GdLink>(); }
    void setLinks(const Links& links) { setObjects(gdLinksList(links), GdLink::staticClass()); }
    void addLink(const std::shared_ptr<GdLink>& link) { addObject(link, GdLink::staticClass()); }
    Persons authors() const;
    void setAuthors(const Persons& authors);
    void addAuthor(const std::shared_ptr<GdPerson>& author);
    Persons contributors() const;
    void setContributors(const Persons& contributors);
    void addContributor(const std::shared_ptr<GdPerson>& contributor);
    Categories categories() const { return objectsForExtensionClass<GdCategory>(); }
    // Unlike setLinks, this setter is defined out of line.
    void setCategories(const Categories& categories);
    void addCategory(const std::shared_ptr<GdCategory>& category) { addObject(category, GdCategory::staticClass()); }
    // The category to remove is given by reference, not by pointer.
    void removeCategory(const GdCategory& category) { removeObject(category, GdCategory::staticClass()); }

    // Upload media; none of it is written to the XML.
    std::optional<plat::Data> uploadData() const override { return m_uploadData; }
    void setUploadData(std::optional<plat::Data> data) { m_uploadData = std::move(data); }
    // The file streamed as the media when no data is set.
    std::shared_ptr<plat::FileHandle> uploadFileHandle() const override { return m_uploadFileHandle; }
    void setUploadFileHandle(std::shared_ptr<plat::FileHandle> file) { m_uploadFileHandle = std::move(file); }
    std::optional<plat::URL> uploadLocationURL() const override { return m_uploadLocationURL; }
    void setUploadLocationURL(std::optional<plat::URL> url) { m_uploadLocationURL = std::move(url); }
    std::optional<std::string> uploadMIMEType() const override { return m_uploadMIMEType; }
    void setUploadMIMEType(std::optional<std::string> type) { m_uploadMIMEType = std::move(type); }
    // Returns the stored form, which is already encoded, not the string passed to setUploadSlug.
    const std::optional<std::string>& uploadSlug() const { return m_uploadSlug; }
    // Stored percent-encoded: bytes below 32, above 126 and "%" as "%XX".
    void setUploadSlug(const std::optional<std::string>& slug);
    bool shouldUploadDataOnly() const override { return m_shouldUploadDataOnly; }
    void setShouldUploadDataOnly(bool dataOnly) { m_shouldUploadDataOnly = dataOnly; }

    // An entry counts as deleted exactly when a GdDeleted child is present; setIsDeleted adds or
    // drops that child.
    bool isDeleted() const { return objectForExtensionClass(GdDeleted::staticClass()) != nullptr; }
    void setIsDeleted(bool deleted);

    // Holds app:control, the element under which the YouTube entries keep their publication state.
    std::shared_ptr<GdAtomPubControl> atomPubControl() const { return objectForExtensionClass<GdAtomPubControl>(); }
    void setAtomPubControl(const std::shared_ptr<GdAtomPubControl>& control) { setObject(control, GdAtomPubControl::staticClass()); }
    std::shared_ptr<GdBatchOperation> batchOperation() const { return objectForExtensionClass<GdBatchOperation>(); }
    void setBatchOperation(const std::shared_ptr<GdBatchOperation>& operation) { setObject(operation, GdBatchOperation::staticClass()); }
    std::shared_ptr<GdBatchID> batchID() const { return objectForExtensionClass<GdBatchID>(); }
    void setBatchID(const std::shared_ptr<GdBatchID>& batchID) { setObject(batchID, GdBatchID::staticClass()); }
    // Builds the batch ID element from text, the same way the other WithString setters do.
    void setBatchIDWithString(const std::optional<std::string>& text);
    std::shared_ptr<GdBatchStatus> batchStatus() const { return objectForExtensionClass<GdBatchStatus>(); }
    void setBatchStatus(const std::shared_ptr<GdBatchStatus>& status) { setObject(status, GdBatchStatus::staticClass()); }
    std::shared_ptr<GdBatchInterrupted> batchInterrupted() const { return objectForExtensionClass<GdBatchInterrupted>(); }
    void setBatchInterrupted(const std::shared_ptr<GdBatchInterrupted>& interrupted) { setObject(interrupted, GdBatchInterrupted::staticClass()); }

    Categories categoriesWithScheme(const std::optional<std::string>& scheme) const;
    std::shared_ptr<GdCategory> kindCategory() const;
    Links linksWithRelAttributeValue(const std::string& rel) const;
    // The optional type narrows the match. With no type, a link of any type with the given rel can
    // be returned.
    std::shared_ptr<GdLink> linkWithRelAttributeValue(const std::string& rel, const std::optional<std::string>& type = std::nullopt) const;

    std::shared_ptr<GdLink> feedLink() const;
    std::shared_ptr<GdLink> editLink() const { return linkWithRelAttributeValue("edit"); }
    std::shared_ptr<GdLink> editMediaLink() const { return linkWithRelAttributeValue("edit-media"); }
    std::shared_ptr<GdLink> alternateLink() const { return linkWithRelAttributeValue("alternate"); }
    std::shared_ptr<GdLink> relatedLink() const { return linkWithRelAttributeValue("related"); }
    std::shared_ptr<GdLink> postLink() const;
    std::shared_ptr<GdLink> selfLink() const { return linkWithRelAttributeValue("self"); }
    // Unlike alternateLink, this matches only an alternate link whose type is "text/html".
    std::shared_ptr<GdLink> HTMLLink() const { return linkWithRelAttributeValue("alternate", std::string("text/html")); }
    std::shared_ptr<GdLink> uploadEditLink() const;
    // Only the presence of an edit link is checked; its href is not looked at.
    bool canEdit() const { return editLink() != nullptr; }

protected:
    // The constructor is protected, so instances come from object() or entry<T>().
    GdEntryBase() = default;

private:
    // Copies the shared pointers into the base-typed list; the links themselves are not
    // duplicated.
    static ObjectList gdLinksList(const Links& links) { return ObjectList(links.begin(), links.end()); }

    // When this is set it is the media body; the file handle below is used only when this is
    // absent.
    std::optional<plat::Data> m_uploadData;
    std::shared_ptr<plat::FileHandle> m_uploadFileHandle;
    std::optional<plat::URL> m_uploadLocationURL;
    std::optional<std::string> m_uploadMIMEType;
    // Holds the encoded slug made by setUploadSlug.
    std::optional<std::string> m_uploadSlug;
    // Defaults to false.
    bool m_shouldUploadDataOnly { false };
};

// gd:entryLink, which may carry the linked entry inline.
class GdEntryLink : public GdObject {
    GD_CLASS(GdEntryLink)
public:
    // Creates an entry link from an href and a read-only flag.
    static std::shared_ptr<GdEntryLink> entryLinkWithHref(const std::optional<std::string>& href, bool isReadOnly);
    void addParseDeclarations() override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;
    std::shared_ptr<GdXMLElement> XMLElement() const override;

    std::optional<std::string> href() const { return stringValueForAttribute("href"); }
    void setHref(const std::optional<std::string>& href) { setStringValueForAttribute(href, "href"); }
    // false is the value assumed when the readOnly attribute is absent.
    bool isReadOnly() const { return boolValueForAttribute("readOnly", false); }
    void setIsReadOnly(bool readOnly) { setBoolValueForAttribute(readOnly, false, "readOnly"); }
    std::optional<std::string> rel() const { return stringValueForAttribute("rel"); }
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    // Null when the link carries no inline entry.
    const std::shared_ptr<GdEntryBase>& entry() const { return m_entry; }
    void setEntry(std::shared_ptr<GdEntryBase> entry) { m_entry = std::move(entry); }

protected:
    GdEntryLink() = default;
    // Reads an entry link from its XML element, with the parent object that holds it.
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;

private:
    // The inline entry is not one of the link's attributes, so it is held in its own field.
    std::shared_ptr<GdEntryBase> m_entry;
};
