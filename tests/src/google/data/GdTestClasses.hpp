/*
 * Declares one small class per element or attribute, each made with GD_CLASS and given a protected
 * default constructor, so outside code cannot construct one directly and instances come from the
 * factory named in the class record. Link, category and media content declare their plain
 * attributes through addParseDeclarations, the player keeps raw child XML, and group, entry and
 * feed attach child classes in the source file. TestFeed is the only class here with state of its
 * own, a list of parsed or copied entries.
 */
#pragma once

// A few element classes and an attribute extension, declared through the
// object model's class mechanism, for the model's own tests and benchmark.

#include "src/google/data/GdAttribute.hpp"
#include "src/google/data/GdFeedBase.hpp"
#include "src/google/data/GdImplicitValueConstruct.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdTextConstruct.hpp"
#include "src/google/data/GdValueElementConstruct.hpp"

// Namespace of the media elements, which TestEntry::entry binds to the media prefix.
inline constexpr const char* kTestMediaNamespace = "http://search.yahoo.com/mrss/";
// Kind strings that the video, photo and video-feed records list in their kind registries.
inline constexpr const char* kTestVideoKind = "urn:lenscrest:test#video";
inline constexpr const char* kTestPhotoKind = "urn:lenscrest:test#photo";
inline constexpr const char* kTestVideoFeedKind = "urn:lenscrest:test#videofeed";

class TestTitle : public GdTextConstruct {
    GD_CLASS(TestTitle)
protected:
    TestTitle() = default;
};

class TestID : public GdValueElementConstruct {
    GD_CLASS(TestID)
protected:
    TestID() = default;
};

class TestUpdated : public GdValueElementConstruct {
    GD_CLASS(TestUpdated)
protected:
    TestUpdated() = default;
};

class TestDeleted : public GdImplicitValueConstruct {
    GD_CLASS(TestDeleted)
protected:
    TestDeleted() = default;
};

class TestETagAttribute : public GdAttribute {
    GD_CLASS(TestETagAttribute)
protected:
    TestETagAttribute() = default;
};

class TestKindAttribute : public GdAttribute {
    GD_CLASS(TestKindAttribute)
protected:
    TestKindAttribute() = default;
};

class TestFormatAttribute : public GdAttribute {
    GD_CLASS(TestFormatAttribute)
protected:
    TestFormatAttribute() = default;
};

class TestLink : public GdObject {
    GD_CLASS(TestLink)
public:
    // rel, href and type are parsed as local attributes, and the two getters read them back as
    // optional strings.
    void addParseDeclarations() override { addLocalAttributeDeclarations({ "rel", "href", "type" }); }
    std::optional<std::string> rel() const { return stringValueForAttribute("rel"); }
    std::optional<std::string> href() const { return stringValueForAttribute("href"); }

protected:
    TestLink() = default;
};

class TestCategory : public GdObject {
    GD_CLASS(TestCategory)
public:
    // Four attributes are parsed locally, xml:lang among them.
    void addParseDeclarations() override { addLocalAttributeDeclarations({ "scheme", "term", "label", "xml:lang" }); }
    // xml:lang is listed as ignored for equality, so two categories that differ only in language
    // are meant to compare equal.
    std::vector<std::string> attributesIgnoredForEquality() const override { return { "xml:lang" }; }

protected:
    TestCategory() = default;
};

class TestMediaTitle : public GdTextConstruct {
    GD_CLASS(TestMediaTitle)
protected:
    TestMediaTitle() = default;
};

class TestMediaContent : public GdObject {
    GD_CLASS(TestMediaContent)
public:
    void addParseDeclarations() override { addLocalAttributeDeclarations({ "url", "type" }); }

protected:
    TestMediaContent() = default;
};

// Keeps its children as raw XML.
class TestMediaPlayer : public GdObject {
    GD_CLASS(TestMediaPlayer)
public:
    void addParseDeclarations() override { addChildXMLElementsDeclaration(); }

protected:
    TestMediaPlayer() = default;
};

class TestMediaGroup : public GdObject {
    GD_CLASS(TestMediaGroup)
public:
    void addExtensionDeclarations() override;

protected:
    TestMediaGroup() = default;
};

class TestEntry : public GdObject {
    GD_CLASS(TestEntry)
public:
    static std::shared_ptr<TestEntry> entry();
    void init() override;
    void addExtensionDeclarations() override;
    // Writes through the base helper with entry as the default element name; TestFeed::XMLElement
    // nests these elements inside the feed.
    std::shared_ptr<GdXMLElement> XMLElement() const override { return XMLElementWithExtensionsAndDefaultName("entry"); }

protected:
    TestEntry() = default;
};

class TestVideoEntry : public TestEntry {
    GD_CLASS(TestVideoEntry)
protected:
    TestVideoEntry() = default;
};

class TestPhotoEntry : public TestEntry {
    GD_CLASS(TestPhotoEntry)
protected:
    TestPhotoEntry() = default;
};

class TestSurrogateEntry : public TestEntry {
    GD_CLASS(TestSurrogateEntry)
protected:
    TestSurrogateEntry() = default;
};

class TestFeed : public GdObject {
    GD_CLASS(TestFeed)
public:
    void addExtensionDeclarations() override;
    std::shared_ptr<GdXMLElement> XMLElement() const override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;
    // Read-only view of the entries; there is no setter, so the list changes only through parsing
    // or copying.
    const std::vector<std::shared_ptr<GdObject>>& entries() const { return m_entries; }

protected:
    TestFeed() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;

private:
    // Held outside the base object's extension storage, which is why copy, isEqual and XMLElement
    // handle it by hand.
    std::vector<std::shared_ptr<GdObject>> m_entries;
};

class TestVideoFeed : public TestFeed {
    GD_CLASS(TestVideoFeed)
protected:
    TestVideoFeed() = default;
};

// The explicit, repeatable registration the tests make at their start.
void registerTestClasses();

// Kind for TestAtomVideoEntry, listed next to a shorter second kind string in its record.
inline constexpr const char* kTestAtomVideoKind = "urn:lenscrest:test#atomvideo";

// An Atom entry that, as the YouTube entries will, also declares comments, a
// rating, an entry link, a media group and the geo elements.
class TestAtomVideoEntry : public GdEntryBase {
    GD_CLASS(TestAtomVideoEntry)
public:
    void addExtensionDeclarations() override;

protected:
    TestAtomVideoEntry() = default;
};

// The Atom classes and the entry above; the entry and feed bases are the
// fallbacks.
void registerAtomTestClasses();
