/*
 * Registers the class records for the AtomPub, OpenSearch and batch elements, and implements their
 * factories and parse declarations. Each record ties a class to a namespace URI, a prefix and a
 * local name, and app:control also carries a default service version of "2.0". The factories build
 * an object through object() and then fill its attributes or content through the setters declared
 * in the header. GdAtomPubControl keeps its draft flag as a child app:draft extension, so that
 * child must be declared in addExtensionDeclarations before isDraft and setIsDraft can use it.
 */
#include "src/google/data/GdAtomPubElements.hpp"

#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"

#include <strings.h>

GD_CLASS_RECORD(GdAtomPubDraft, GdValueElementConstruct, .extensionElement(kGdNamespaceAtomPub, "app", "draft"))
GD_CLASS_RECORD(GdAtomPubEditedDate, GdValueElementConstruct, .extensionElement(kGdNamespaceAtomPub, "app", "edited"))
GD_CLASS_RECORD(GdOpenSearchTotalResults, GdValueElementConstruct, .extensionElement(kGdNamespaceOpenSearch, "openSearch", "totalResults"))
GD_CLASS_RECORD(GdOpenSearchStartIndex, GdValueElementConstruct, .extensionElement(kGdNamespaceOpenSearch, "openSearch", "startIndex"))
GD_CLASS_RECORD(GdOpenSearchItemsPerPage, GdValueElementConstruct, .extensionElement(kGdNamespaceOpenSearch, "openSearch", "itemsPerPage"))
GD_CLASS_RECORD(GdAtomPubControl, GdObject, .extensionElement(kGdNamespaceAtomPub, "app", "control").defaultServiceVersion("2.0"))
GD_CLASS_RECORD(GdBatchID, GdObject, .extensionElement(kGdNamespaceBatch, "batch", "id"))
GD_CLASS_RECORD(GdBatchOperation, GdObject, .extensionElement(kGdNamespaceBatch, "batch", "operation"))
GD_CLASS_RECORD(GdBatchStatus, GdObject, .extensionElement(kGdNamespaceBatch, "batch", "status"))
GD_CLASS_RECORD(GdBatchInterrupted, GdObject, .extensionElement(kGdNamespaceBatch, "batch", "interrupted"))

std::shared_ptr<GdAtomPubControl> GdAtomPubControl::atomPubControl()
{
    auto control = object();
    Namespaces namespaces;
    // Binds the "app" prefix on the control itself rather than relying on an ancestor element to
    // declare it.
    namespaces.set("app", kGdNamespaceAtomPub);
    control->setNamespaces(namespaces);
    return control;
}

std::shared_ptr<GdAtomPubControl> GdAtomPubControl::atomPubControlWithIsDraft(bool isDraft)
{
    auto control = atomPubControl();
    control->setIsDraft(isDraft);
    return control;
}

void GdAtomPubControl::addExtensionDeclarations()
{
    GdObject::addExtensionDeclarations();
    // isDraft and setIsDraft read and write the draft through this declared extension, after the
    // GdObject base has added its own declarations.
    addExtensionDeclarationForParentClass(objectClass(), GdAtomPubDraft::staticClass());
}

bool GdAtomPubControl::isDraft() const
{
    auto draft = objectForExtensionClass<GdAtomPubDraft>();
    // A missing draft element, or one with no text, counts as not draft.
    auto text = draft ? draft->stringValue() : std::nullopt;
    // The comparison ignores case, so "YES" and "Yes" also give true, while "no" or any other text
    // gives false.
    return text && strcasecmp(text->c_str(), "yes") == 0;
}

void GdAtomPubControl::setIsDraft(bool isDraft)
{
    // True stores a new app:draft child with the text "yes". False passes nullptr in place of a
    // draft object, so this setter never stores a "no" draft.
    setObject(isDraft ? GdValueConstruct::valueWithString<GdAtomPubDraft>(std::string("yes")) : nullptr, GdAtomPubDraft::staticClass());
}

std::shared_ptr<GdBatchID> GdBatchID::batchIDWithString(const std::optional<std::string>& text)
{
    auto batchID = object();
    batchID->setStringValue(text);
    return batchID;
}

std::shared_ptr<GdBatchOperation> GdBatchOperation::batchOperationWithType(const std::optional<std::string>& type)
{
    auto operation = object();
    operation->setType(type);
    return operation;
}

std::shared_ptr<GdBatchStatus> GdBatchStatus::batchStatusWithCode(std::int32_t code, const std::optional<std::string>& reason)
{
    auto status = object();
    status->setReason(reason);
    status->setCode(code);
    return status;
}

void GdBatchStatus::addParseDeclarations()
{
    // Declares the attributes the parser keeps for batch:status, plus its text content, which
    // stringValue reads.
    addLocalAttributeDeclarations({ "code", "reason", "content-type" });
    addContentValueDeclaration();
}

void GdBatchInterrupted::addParseDeclarations()
{
    // "success", "failures" and "parsed" back successCount, errorCount and totalCount in the
    // header.
    addLocalAttributeDeclarations({ "reason", "success", "failures", "parsed", "content-type" });
    addContentValueDeclaration();
}
