/*
 * Implements the Atom entry base class and the gd:entryLink element that can embed one entry.
 * GdEntryBase registers entry classes by kind in the shared GdClassRegistry and stamps new entries
 * with their class's kind category and gd:kind value. It also declares which child elements and
 * attributes an entry parses, and reads and writes those children through generic accessor
 * templates. For uploads it holds the media (bytes or a file handle), the MIME type and a slug.
 * From these it builds either a bare media stream or a multipart/related body: the entry XML
 * followed by the media. GdEntryLink parses its first atom:entry child into a class chosen by the
 * registry and writes that entry back as a child element.
 */
#include "src/google/data/GdEntryBase.hpp"

#include "platform/core/Files.hpp"
#include "src/google/data/GdAtomAccessors.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdUtilities.hpp"
#include "src/google/fetcher/FtMIMEDocument.hpp"

#include <cerrno>

using KindRegistry = GdClass::KindRegistry;

// The entry record maps the atom:entry element to this class and makes it the fallback entry
// class. The fallback is used when an entry element has no registered kind. The link record maps
// gd:entryLink.
GD_CLASS_RECORD(GdEntryBase, GdObject, .extensionElement(kGdNamespaceAtom, "atom", "entry").fallbackOfKindRegistry(KindRegistry::Entry))
GD_CLASS_RECORD(GdEntryLink, GdObject, .extensionElement(kGdNamespaceGData, "gd", "entryLink"))

namespace {

// The file's media as a piece read only when streamed, or an error when the
// file cannot be read, so that an upload never goes out without its video.
std::optional<FtStreamPiece> filePiece(const std::shared_ptr<plat::FileHandle>& file, plat::Error* error)
{
    plat::Error failure;
    // Seeking to the end both exercises the handle and gives the length. Reading the first byte
    // then shows the file can be read before the upload begins.
    if (auto length = file->seekToEndOfFile(&failure)) {
        std::uint8_t firstByte = 0;
        std::int64_t count = file->readAtOffset(0, &firstByte, 1, &failure);
        // For example, a 1000-byte file reads one byte and becomes the range from 0 to 1000.
        if (count == 1 && *length > 0)
            return FtFileRange { file, 0, *length };
        // An empty file is no media, as empty data is none.
        if (count == 0 && *length == 0)
            return std::nullopt;
    }
    // Any other outcome, such as a failed seek or read or a length that disagrees with the read,
    // is an error. When the calls left no error of their own, EIO with the file's path is
    // reported.
    if (failure.domain.empty())
        failure = plat::posixError(EIO, file->path());
    if (error)
        *error = failure;
    return std::nullopt;
}

}

GdObject::Namespaces GdEntryBase::baseGDataNamespaces()
{
    Namespaces namespaces;
    // The empty prefix makes Atom the default namespace, so entry elements are written without a
    // prefix.
    namespaces.set("", kGdNamespaceAtom);
    namespaces.set("gd", kGdNamespaceGData);
    namespaces.set("app", kGdNamespaceAtomPub);
    return namespaces;
}

GdObject::Namespaces GdEntryBase::batchNamespaces()
{
    Namespaces namespaces;
    namespaces.set("batch", kGdNamespaceBatch);
    return namespaces;
}

void GdEntryBase::registerEntryClass(const GdClass& cls)
{
    auto& registry = GdClassRegistry::shared();
    // The standard kind is registered under the GData kind scheme, which the registry stores under
    // the term alone. The gd:kind value is registered under no scheme. Both go into the entry map,
    // so the same string reaches the same class either way.
    if (auto kind = cls.standardKind())
        registry.registerClassForCategory(KindRegistry::Entry, cls, std::string(kGdCategorySchemeKind), kind);
    if (auto value = cls.standardKindAttributeValue())
        registry.registerClassForCategory(KindRegistry::Entry, cls, std::nullopt, value);
}

void GdEntryBase::registerEntryClassForCategory(const GdClass& cls, const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    GdClassRegistry::shared().registerClassForCategory(KindRegistry::Entry, cls, scheme, term);
}

const GdClass* GdEntryBase::entryClassForCategory(const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    return GdClassRegistry::shared().classForCategory(KindRegistry::Entry, scheme, term);
}

const GdClass* GdEntryBase::entryClassForKindAttributeValue(const std::string& value)
{
    // A gd:kind value is looked up as a term with no scheme, the same form registerEntryClass
    // stores it in.
    return GdClassRegistry::shared().classForCategory(KindRegistry::Entry, std::nullopt, value);
}

void GdEntryBase::init()
{
    // This runs after the base init so that a newly made entry carries its class's kind category
    // and gd:kind attribute. A class with neither adds nothing.
    GdObject::init();
    if (auto kind = objectClass().standardKind())
        addCategory(GdCategory::categoryWithScheme(std::string(kGdCategorySchemeKind), kind));
    if (auto value = objectClass().standardKindAttributeValue())
        setKind(value);
}

void GdEntryBase::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    const GdClass& self = objectClass();
    // Only the child classes listed here are declared for an entry's class. A new standard child
    // element of entries has to be added to this list.
    addExtensionDeclarationForParentClass(self, { &GdResourceID::staticClass(), &GdAtomID::staticClass(), &GdAtomPublishedDate::staticClass(), &GdAtomUpdatedDate::staticClass(), &GdAtomTitle::staticClass(), &GdAtomSummary::staticClass(), &GdAtomContent::staticClass(), &GdAtomRights::staticClass(), &GdLink::staticClass(), &GdAtomAuthor::staticClass(), &GdAtomContributor::staticClass(), &GdCategory::staticClass(), &GdDeleted::staticClass(), &GdAtomPubControl::staticClass(), &GdAtomPubEditedDate::staticClass(), &GdBatchOperation::staticClass(), &GdBatchID::staticClass(), &GdBatchStatus::staticClass(), &GdBatchInterrupted::staticClass() });
    // The ETag, fields and kind attributes are declared the same way for the entry's class.
    addAttributeExtensionDeclarationForParentClass(self, GdETagAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(self, GdFieldsAttribute::staticClass());
    addAttributeExtensionDeclarationForParentClass(self, GdKindAttribute::staticClass());
}

std::shared_ptr<GdModelObject> GdEntryBase::copy() const
{
    // After the base copy, the upload settings are copied member by member, so a new upload field
    // needs a line here. Copying the shared_ptr makes both entries hold the same file handle.
    auto duplicate = std::static_pointer_cast<GdEntryBase>(GdObject::copy());
    duplicate->m_uploadData = m_uploadData;
    duplicate->m_uploadFileHandle = m_uploadFileHandle;
    duplicate->m_uploadLocationURL = m_uploadLocationURL;
    duplicate->m_uploadMIMEType = m_uploadMIMEType;
    duplicate->m_uploadSlug = m_uploadSlug;
    duplicate->m_shouldUploadDataOnly = m_shouldUploadDataOnly;
    return duplicate;
}

bool GdEntryBase::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* entry = dynamic_cast<const GdEntryBase*>(&other);
    // Upload data, MIME type, slug and the data-only flag take part in the comparison. The file
    // handle and the location URL do not.
    return entry && GdObject::isEqual(other) && m_uploadData == entry->m_uploadData && m_uploadMIMEType == entry->m_uploadMIMEType
        && m_uploadSlug == entry->m_uploadSlug && m_shouldUploadDataOnly == entry->m_shouldUploadDataOnly;
}

GdObject::Headers GdEntryBase::contentHeaders() const
{
    Headers headers;
    // Without a MIME type there is no upload, so no headers are returned at all, not even the
    // slug.
    if (!m_uploadMIMEType)
        return headers;
    headers["Content-Type"] = *m_uploadMIMEType;
    headers["MIME-Version"] = "1.0";
    if (m_uploadSlug)
        headers["Slug"] = *m_uploadSlug;
    return headers;
}

bool GdEntryBase::generateContentInputStream(std::shared_ptr<plat::InputStream>& stream, std::uint64_t& length, Headers& headers,
    plat::Error* error) const
{
    // An upload needs a non-empty type and either non-empty bytes or a file handle; when both
    // exist, the bytes are used. Returning false at this point leaves error unchanged.
    bool hasType = m_uploadMIMEType && !m_uploadMIMEType->empty();
    bool hasData = m_uploadData && !m_uploadData->empty();
    if (!hasType || (!hasData && !m_uploadFileHandle))
        return false;

    // The media: the bytes in memory, or the file read as it is sent.
    std::optional<FtStreamPiece> media;
    if (hasData)
        media = makeStreamPiece(*m_uploadData);
    else
        media = filePiece(m_uploadFileHandle, error);
    if (!media)
        return false;

    // In data-only mode the body is the media itself. The length comes from the piece, and the
    // headers are the same ones contentHeaders gives.
    if (m_shouldUploadDataOnly) {
        length = streamPieceLength(*media);
        stream = FtGatherInputStream::streamWithArray({ std::move(*media) });
        headers = contentHeaders();
        return true;
    }

    // Otherwise the body is multipart/related: the entry as Atom XML, then the media. A missing
    // element or a failed serialization sends an empty XML part.
    auto element = XMLElement();
    std::string entryXML = element ? element->XMLString().value_or("") : "";
    auto document = FtMIMEDocument::MIMEDocument();
    document->addPartWithHeaders({ { "Content-Type", "application/atom+xml; charset=UTF-8" } }, makeStreamPiece(plat::Data(entryXML.begin(), entryXML.end())));
    if (!document->addPartWithHeaders({ { "Content-Type", *m_uploadMIMEType }, { "Content-Transfer-Encoding", "binary" } }, std::move(*media))) {
        // A type with a line break of its own would end the part's headers early.
        if (error)
            *error = plat::posixError(EINVAL, "upload MIME type");
        return false;
    }
    std::string boundary;
    // The document picks the boundary, and the Content-Type header below must repeat it exactly so
    // the parts can be split apart.
    document->generateInputStream(&stream, &length, &boundary);
    headers = { { "Content-Type", "multipart/related; boundary=\"" + boundary + "\"" }, { "MIME-Version", "1.0" } };
    if (m_uploadSlug)
        headers["Slug"] = *m_uploadSlug;
    return true;
}

// Value children

std::optional<std::string> GdEntryBase::resourceID() const { return gdChildStringValue<GdResourceID>(*this); }
void GdEntryBase::setResourceID(const std::optional<std::string>& resourceID) { gdSetChildStringValue<GdResourceID>(*this, resourceID); }
// Each of these accessors reads or writes the child of the named class through the generic
// templates, so it stores nothing on the entry itself.
std::optional<std::string> GdEntryBase::identifier() const { return gdChildStringValue<GdAtomID>(*this); }
void GdEntryBase::setIdentifier(const std::optional<std::string>& identifier) { gdSetChildStringValue<GdAtomID>(*this, identifier); }
std::optional<GdDateTime> GdEntryBase::publishedDate() const { return gdChildDateTimeValue<GdAtomPublishedDate>(*this); }
void GdEntryBase::setPublishedDate(const std::optional<GdDateTime>& date) { gdSetChildDateTimeValue<GdAtomPublishedDate>(*this, date); }
std::optional<GdDateTime> GdEntryBase::updatedDate() const { return gdChildDateTimeValue<GdAtomUpdatedDate>(*this); }
void GdEntryBase::setUpdatedDate(const std::optional<GdDateTime>& date) { gdSetChildDateTimeValue<GdAtomUpdatedDate>(*this, date); }
std::optional<GdDateTime> GdEntryBase::editedDate() const { return gdChildDateTimeValue<GdAtomPubEditedDate>(*this); }
void GdEntryBase::setEditedDate(const std::optional<GdDateTime>& date) { gdSetChildDateTimeValue<GdAtomPubEditedDate>(*this, date); }

// Text children

void GdEntryBase::setTitleWithString(const std::optional<std::string>& text)
{
    setTitle(GdTextConstruct::textConstructWithString<GdAtomTitle>(text));
}

void GdEntryBase::setSummaryWithString(const std::optional<std::string>& text)
{
    setSummary(GdTextConstruct::textConstructWithString<GdAtomSummary>(text));
}

void GdEntryBase::setContentWithString(const std::optional<std::string>& text)
{
    setContent(GdEntryContent::contentWithString<GdAtomContent>(text));
}

void GdEntryBase::setRightsStringWithString(const std::optional<std::string>& text)
{
    setRightsString(GdTextConstruct::textConstructWithString<GdAtomRights>(text));
}

// Lists

GdEntryBase::Persons GdEntryBase::authors() const { return gdPersonsOf(*this, GdAtomAuthor::staticClass()); }
void GdEntryBase::setAuthors(const Persons& authors) { setObjects(gdObjectList(authors), GdAtomAuthor::staticClass()); }
void GdEntryBase::addAuthor(const std::shared_ptr<GdPerson>& author) { addObject(author, GdAtomAuthor::staticClass()); }
GdEntryBase::Persons GdEntryBase::contributors() const { return gdPersonsOf(*this, GdAtomContributor::staticClass()); }
void GdEntryBase::setContributors(const Persons& contributors) { setObjects(gdObjectList(contributors), GdAtomContributor::staticClass()); }
void GdEntryBase::addContributor(const std::shared_ptr<GdPerson>& contributor) { addObject(contributor, GdAtomContributor::staticClass()); }
void GdEntryBase::setCategories(const Categories& categories) { setObjects(gdObjectList(categories), GdCategory::staticClass()); }

// Upload

void GdEntryBase::setUploadSlug(const std::optional<std::string>& slug)
{
    // The slug is stored as GdUtilities::stringByPercentEncodingUTF8ForString returns it. Both
    // contentHeaders and the multipart path put it into the Slug header unchanged.
    m_uploadSlug = GdUtilities::stringByPercentEncodingUTF8ForString(slug);
}

void GdEntryBase::setIsDeleted(bool deleted)
{
    // Passing false removes the gd:deleted child, since a null object takes its place.
    setObject(deleted ? GdDeleted::deleted() : nullptr, GdDeleted::staticClass());
}

void GdEntryBase::setBatchIDWithString(const std::optional<std::string>& text)
{
    // An absent text clears the batch ID rather than setting an empty one.
    setBatchID(text ? GdBatchID::batchIDWithString(text) : nullptr);
}

// Lookups

GdEntryBase::Categories GdEntryBase::categoriesWithScheme(const std::optional<std::string>& scheme) const
{
    return GdCategory::categoriesWithSchemeFromCategories(scheme, categories());
}

std::shared_ptr<GdCategory> GdEntryBase::kindCategory() const
{
    // Returns the first category under the GData kind scheme, in the order categories() returns
    // them, or null when there is none.
    auto kinds = categoriesWithScheme(std::string(kGdCategorySchemeKind));
    return kinds.empty() ? nullptr : kinds.front();
}

GdEntryBase::Links GdEntryBase::linksWithRelAttributeValue(const std::string& rel) const
{
    Links matches;
    // The rel must match exactly, and the matches keep their order among the links.
    for (const auto& link : links()) {
        if (link->rel() == rel)
            matches.push_back(link);
    }
    return matches;
}

std::shared_ptr<GdLink> GdEntryBase::linkWithRelAttributeValue(const std::string& rel, const std::optional<std::string>& type) const
{
    return GdLink::linkWithRelTypeFromLinks(rel, type, links());
}

// The rel is matched against the full URI (the namespace plus a fragment), so a bare "feed" does
// not match.
std::shared_ptr<GdLink> GdEntryBase::feedLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#feed"); }
std::shared_ptr<GdLink> GdEntryBase::postLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#post"); }
std::shared_ptr<GdLink> GdEntryBase::uploadEditLink() const { return linkWithRelAttributeValue(std::string(kGdNamespaceGData) + "#resumable-edit-media"); }

// Entry link

std::shared_ptr<GdEntryLink> GdEntryLink::entryLinkWithHref(const std::optional<std::string>& href, bool isReadOnly)
{
    auto link = object();
    link->setHref(href);
    link->setIsReadOnly(isReadOnly);
    return link;
}

void GdEntryLink::addParseDeclarations()
{
    // Declaring href, readOnly and rel as local attributes makes the parser treat them as this
    // element's own attributes.
    addLocalAttributeDeclarations({ "href", "readOnly", "rel" });
}

void GdEntryLink::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    GdObject::initWithXMLElement(element, parent);
    if (!element)
        return;
    // Only the first atom:entry child is parsed; any later ones are not turned into entries here.
    auto entries = elementsForName("entry", std::string(kGdNamespaceAtom), *element);
    if (entries.empty())
        return;
    // The child is marked as handled before the nested parse begins.
    handleParsedElement(*entries.front());
    // The link's own class is passed as the asking class, and the registry chooses the entry class
    // from the child's gd:kind or categories. If no class is found, the link gets no entry.
    const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*entries.front(), &objectClass());
    if (!cls)
        return;
    // The entry is parsed with this link as its parent. A result that is not a GdEntryBase leaves
    // m_entry null.
    auto parsed = createWithXMLElement(classOrSurrogateForClass(*cls), entries.front(), std::static_pointer_cast<GdObject>(shared_from_this()));
    m_entry = std::dynamic_pointer_cast<GdEntryBase>(parsed);
}

std::shared_ptr<GdModelObject> GdEntryLink::copy() const
{
    auto duplicate = std::static_pointer_cast<GdEntryLink>(GdObject::copy());
    // The embedded entry is copied through copyAs instead of having its pointer assigned.
    if (m_entry)
        duplicate->m_entry = m_entry->copyAs<GdEntryBase>();
    return duplicate;
}

bool GdEntryLink::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* link = dynamic_cast<const GdEntryLink*>(&other);
    // Entries are compared by value, and two links that both lack an entry are equal on that
    // point.
    return link && GdObject::isEqual(other) && objectsAreEqualOrBothNil(m_entry, link->m_entry);
}

std::shared_ptr<GdXMLElement> GdEntryLink::XMLElement() const
{
    // The link's own attributes and extensions are written first, and the entry element, when
    // there is one, is added after them as a child.
    auto element = XMLElementWithExtensionsAndDefaultName(std::nullopt);
    if (element && m_entry) {
        if (auto entryElement = m_entry->XMLElement())
            element->addChild(*entryElement);
    }
    return element;
}
