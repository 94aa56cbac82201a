/*
 * Declares the element classes whose records GdAtomPubElements.cpp defines. The five value-element
 * classes take their value handling from GdValueElementConstruct. The control and batch classes
 * derive from GdObject and expose typed accessors, each mapped to a fixed attribute name or to the
 * element's text content. Constructors are protected, so instances come from the static factories
 * or from the class record's factory.
 */
#pragma once

// The small elements entries and feeds carry for publishing control (AtomPub),
// paging counts (OpenSearch 1.1) and batch processing (GData batch).

#include "src/google/data/GdAtomElements.hpp"

GD_PLAIN_ELEMENT_CLASS(GdAtomPubDraft, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdAtomPubEditedDate, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdOpenSearchTotalResults, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdOpenSearchStartIndex, GdValueElementConstruct)
GD_PLAIN_ELEMENT_CLASS(GdOpenSearchItemsPerPage, GdValueElementConstruct)

class GdAtomPubControl : public GdObject {
    GD_CLASS(GdAtomPubControl)
public:
    // Declares the "app" prefix on itself.
    static std::shared_ptr<GdAtomPubControl> atomPubControl();
    // Builds on atomPubControl, so the prefix binding is already in place before the draft child
    // is set.
    static std::shared_ptr<GdAtomPubControl> atomPubControlWithIsDraft(bool isDraft);
    void addExtensionDeclarations() override;

    // The draft's text is "yes" in any case.
    bool isDraft() const;
    // Stores "yes" for true, and passes no draft object for false.
    void setIsDraft(bool isDraft);

protected:
    // Protected, so callers go through atomPubControl or the class record's factory.
    GdAtomPubControl() = default;
};

class GdBatchID : public GdObject {
    GD_CLASS(GdBatchID)
public:
    static std::shared_ptr<GdBatchID> batchIDWithString(const std::optional<std::string>& text);
    // A batch id is plain text content, with no attributes declared.
    void addParseDeclarations() override { addContentValueDeclaration(); }

    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdBatchID() = default;
};

class GdBatchOperation : public GdObject {
    GD_CLASS(GdBatchOperation)
public:
    static std::shared_ptr<GdBatchOperation> batchOperationWithType(const std::optional<std::string>& type);
    void addParseDeclarations() override { addLocalAttributeDeclarations({ "type" }); }

    // The operation name lives in the "type" attribute, the only attribute declared for parsing.
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }

protected:
    GdBatchOperation() = default;
};

class GdBatchStatus : public GdObject {
    GD_CLASS(GdBatchStatus)
public:
    static std::shared_ptr<GdBatchStatus> batchStatusWithCode(std::int32_t code, const std::optional<std::string>& reason);
    void addParseDeclarations() override;

    std::optional<std::string> reason() const { return stringValueForAttribute("reason"); }
    void setReason(const std::optional<std::string>& reason) { setStringValueForAttribute(reason, "reason"); }
    // The code is read from the "code" attribute as an integer. The setter takes an optional, so
    // it can also be passed nothing.
    std::optional<std::int32_t> code() const { return intNumberForAttribute("code"); }
    void setCode(const std::optional<std::int32_t>& code) { setIntegerValueForAttribute(code, "code"); }
    std::optional<std::string> contentType() const { return stringValueForAttribute("content-type"); }
    void setContentType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "content-type"); }
    // The element's text content, kept apart from the reason attribute.
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdBatchStatus() = default;
};

class GdBatchInterrupted : public GdObject {
    GD_CLASS(GdBatchInterrupted)
public:
    // Unlike the other batch factories, this one takes no values; callers fill in the reason and
    // counts with the setters.
    static std::shared_ptr<GdBatchInterrupted> batchInterrupted() { return object(); }
    void addParseDeclarations() override;

    std::optional<std::string> reason() const { return stringValueForAttribute("reason"); }
    void setReason(const std::optional<std::string>& reason) { setStringValueForAttribute(reason, "reason"); }
    // The method names differ from the XML: successCount maps to "success", errorCount to
    // "failures" and totalCount to "parsed".
    std::optional<std::int32_t> successCount() const { return intNumberForAttribute("success"); }
    void setSuccessCount(const std::optional<std::int32_t>& count) { setIntegerValueForAttribute(count, "success"); }
    std::optional<std::int32_t> errorCount() const { return intNumberForAttribute("failures"); }
    void setErrorCount(const std::optional<std::int32_t>& count) { setIntegerValueForAttribute(count, "failures"); }
    std::optional<std::int32_t> totalCount() const { return intNumberForAttribute("parsed"); }
    void setTotalCount(const std::optional<std::int32_t>& count) { setIntegerValueForAttribute(count, "parsed"); }
    std::optional<std::string> contentType() const { return stringValueForAttribute("content-type"); }
    void setContentType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "content-type"); }
    std::optional<std::string> stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }

protected:
    GdBatchInterrupted() = default;
};
