/*
 * Tests GdObject's mapping between XML and typed extension objects, using test classes that
 * registerTestClasses installs in the shared GdClassRegistry before every test. parseRoot is the
 * common entry point: it builds a GdXMLDocument, asks the registry for a class for the root
 * element, then creates the object tree with service version 2.0, optional class surrogates and an
 * ignore-unknowns switch. The tests check declared extensions, attribute extensions and content;
 * how unknown nodes are kept, dropped or written back; the precedence of kind and category
 * lookups; surrogates; registry conflicts; typed and boolean attribute helpers; equality and deep
 * copies; namespace completion and pruning; logged misuse; version comparisons; and descriptions.
 * Most tests share kFeedXML, whose first entry holds one unknown child and one unknown attribute
 * and whose second entry is marked deleted.
 */
#include "GdTestClasses.hpp"

#include "platform/core/Log.hpp"
#include "src/google/data/GdClassRegistry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The yt prefix is bound to a test namespace that the format attribute extension is registered
// under; yt:unknown is deliberately undeclared and extra is an undeclared attribute.
const char* kFeedXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005" xmlns:media="http://search.yahoo.com/mrss/" xmlns:yt="urn:lenscrest:test:yt" gd:etag="F1">
<title>Uploads</title>
<link rel="self" href="http://h/feed"/>
<entry gd:etag="E1" extra="kept">
<id>tag:1</id>
<updated>2012-03-04T05:06:07.000Z</updated>
<title type="text">First</title>
<link rel="alternate" href="http://h/1"/>
<link rel="edit" href="http://h/1/edit"/>
<media:group><media:title>One</media:title><media:content url="http://h/1.mp4" yt:format="6"/><media:player><media:url>http://h/play</media:url></media:player></media:group>
<yt:unknown a="1">text</yt:unknown>
</entry>
<entry><id>tag:2</id><title>Second</title><gd:deleted/></entry>
</feed>)";

class GdObjectTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestClasses(); }

    // Each failure is recorded with EXPECT and then reported by a null return, so callers check
    // the result with ASSERT before using it. The created object has no parent and version "2.0".
    static std::shared_ptr<GdObject> parseRoot(const std::string& xml, bool ignoreUnknowns = false, const GdObject::Surrogates& surrogates = {})
    {
        auto document = GdXMLDocument::createWithXMLString(xml);
        EXPECT_TRUE(document);
        if (!document)
            return nullptr;
        auto root = document->rootElement();
        const GdClass* cls = GdClassRegistry::shared().objectClassForXMLElement(*root);
        EXPECT_TRUE(cls);
        if (!cls)
            return nullptr;
        return GdObject::createWithXMLElement(*cls, root, nullptr, "2.0", surrogates, ignoreUnknowns);
    }

    // dynamic_pointer_cast yields null if the registry picked a class for the root that is not a
    // TestFeed.
    static std::shared_ptr<TestFeed> parseFeed(bool ignoreUnknowns = false)
    {
        return std::dynamic_pointer_cast<TestFeed>(parseRoot(kFeedXML, ignoreUnknowns));
    }

    // Gives an empty string when the element cannot be written as text.
    static std::string xml(const GdObject& object) { return object.XMLElement()->XMLString().value_or(""); }
};

}

TEST_F(GdObjectTest, DeclaredExtensionsAttributesAndContentBecomeObjects)
{
    auto feed = parseFeed();
    ASSERT_TRUE(feed);
    // The gd:etag attribute on the feed is read as an attribute extension, not left as an unknown
    // attribute.
    EXPECT_EQ(feed->attributeValueForExtensionClass(TestETagAttribute::staticClass()), "F1");
    EXPECT_EQ(feed->objectForExtensionClass<TestTitle>()->stringValue(), "Uploads");
    ASSERT_EQ(feed->entries().size(), 2u);

    auto entry = std::dynamic_pointer_cast<TestEntry>(feed->entries()[0]);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->parent(), feed);
    EXPECT_EQ(entry->elementName(), "entry");
    EXPECT_EQ(entry->serviceVersion(), "2.0");
    EXPECT_EQ(entry->objectForExtensionClass<TestID>()->stringValue(), "tag:1");
    // The .000Z timestamp is written back without its fraction.
    EXPECT_EQ(entry->objectForExtensionClass<TestUpdated>()->dateTimeValue()->RFC3339String(), "2012-03-04T05:06:07Z");
    auto title = entry->objectForExtensionClass<TestTitle>();
    EXPECT_EQ(title->stringValue(), "First");
    EXPECT_EQ(title->type(), "text");

    // Two matching children: a list in document order.
    auto links = entry->objectsForExtensionClass<TestLink>();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->rel(), "alternate");
    EXPECT_EQ(links[1]->rel(), "edit");
    EXPECT_EQ(entry->objectForExtensionClass<TestLink>(), links[0]);
    // Two matching children are stored as a list entry, while a single match is stored as one
    // object.
    EXPECT_TRUE(entry->extensions().find(&TestLink::staticClass())->isList);
    // One match: a single object.
    EXPECT_FALSE(entry->extensions().find(&TestTitle::staticClass())->isList);

    // An attribute extension declared by the entry on a grandchild's class.
    auto group = entry->objectForExtensionClass<TestMediaGroup>();
    ASSERT_TRUE(group);
    auto content = group->objectForExtensionClass<TestMediaContent>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->attributeValueForExtensionClass(TestFormatAttribute::staticClass()), "6");
    EXPECT_EQ(content->stringValueForAttribute("url"), "http://h/1.mp4");
    EXPECT_TRUE(content->unknownAttributes().empty());
    // Declared by both the group and the entry: parsed once.
    EXPECT_EQ(group->objectsForExtensionClass(TestMediaTitle::staticClass()).size(), 1u);
    auto player = group->objectForExtensionClass<TestMediaPlayer>();
    // The player keeps media:url as a plain child element rather than as an unknown child.
    ASSERT_EQ(player->childXMLElements().size(), 1u);
    EXPECT_EQ(player->childXMLElements()[0]->stringValue(), "http://h/play");
    EXPECT_TRUE(player->unknownChildren().empty());

    auto second = feed->entries()[1];
    EXPECT_TRUE(second->objectForExtensionClass<TestDeleted>());
    // An empty gd:deleted element still gives an object, but its string value is nullopt rather
    // than "".
    EXPECT_EQ(second->objectForExtensionClass<TestDeleted>()->stringValue(), std::nullopt);
}

TEST_F(GdObjectTest, UnknownChildrenAndAttributesAreKeptAndWrittenBack)
{
    auto feed = parseFeed();
    auto entry = feed->entries()[0];
    ASSERT_EQ(entry->unknownChildren().size(), 1u);
    EXPECT_EQ(entry->unknownChildren()[0]->name(), "yt:unknown");
    ASSERT_EQ(entry->unknownAttributes().size(), 1u);
    EXPECT_EQ(entry->unknownAttributes()[0]->name(), "extra");
    // The source element is kept under this property key because the entry holds unknown nodes.
    ASSERT_TRUE(entry->propertyForKey(kGdXMLElementPropertyKey));

    // Written inside its feed, where the namespaces it uses are declared.
    auto element = feed->XMLElement()->elementsForLocalName("entry", kGdNamespaceAtom)[0];
    // The unknown child comes after every extension, the unknown attribute after the declared ones.
    auto children = element->children();
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back()->XMLString(), R"(<yt:unknown a="1">text</yt:unknown>)");
    auto attributes = element->attributes();
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0]->name(), "gd:etag");
    EXPECT_EQ(attributes[1]->name(), "extra");
    EXPECT_EQ(attributes[1]->stringValue(), "kept");
}

TEST_F(GdObjectTest, AttributeExtensionsAreFoundByNamespaceWhateverTheirPrefix)
{
    // The GData namespace is bound to g here, yet the attribute is matched by its namespace URI
    // and is not kept as unknown.
    auto entry = parseRoot(R"(<entry xmlns="http://www.w3.org/2005/Atom" xmlns:g="http://schemas.google.com/g/2005" g:etag="E2"/>)");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attributeValueForExtensionClass(TestETagAttribute::staticClass()), "E2");
    EXPECT_TRUE(entry->unknownAttributes().empty());
}

TEST_F(GdObjectTest, UnknownsAreDroppedWhenAsked)
{
    // With ignoreUnknowns true the unknown child and attribute are discarded along with the stored
    // source element, so the written XML keeps only declared content such as the id.
    auto feed = parseFeed(true);
    auto entry = feed->entries()[0];
    EXPECT_TRUE(entry->shouldIgnoreUnknowns());
    EXPECT_TRUE(entry->unknownChildren().empty());
    EXPECT_TRUE(entry->unknownAttributes().empty());
    EXPECT_FALSE(entry->propertyForKey(kGdXMLElementPropertyKey));
    auto text = xml(*entry);
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_NE(text.find("tag:1"), std::string::npos);
}

TEST_F(GdObjectTest, TextBetweenChildrenOfAnElementWithoutContentIsKept)
{
    // The stray text nodes count as two unknown children; when written they follow the id child
    // and run together as "loose tail".
    auto entry = parseRoot(R"(<entry xmlns="http://www.w3.org/2005/Atom">loose<id>1</id> tail</entry>)");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->unknownChildren().size(), 2u);
    EXPECT_EQ(xml(*entry), R"(<entry xmlns="http://www.w3.org/2005/Atom"><id>1</id>loose tail</entry>)");
}

TEST_F(GdObjectTest, GeneratedXMLRoundTripsAndUsesThePrefixesInScope)
{
    auto feed = parseFeed();
    auto document = feed->XMLDocument();
    auto data = document->XMLData();
    std::string text(data.begin(), data.end());
    // The written data begins with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text.find("<media:content url=\"http://h/1.mp4\" yt:format=\"6\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<entry gd:etag=\"E1\" extra=\"kept\">"), std::string::npos) << text;

    // The written text is parsed again; equality must hold in both directions, and the unknown
    // child must survive the round trip.
    auto reparsed = parseRoot(text);
    ASSERT_TRUE(reparsed);
    EXPECT_TRUE(reparsed->isEqual(*feed));
    EXPECT_TRUE(feed->isEqual(*reparsed));
    // A feed is not found as an extension of itself.
    auto group = reparsed->objectForExtensionClass<TestFeed>();
    EXPECT_FALSE(group);
    // static_pointer_cast is used because the registry has already picked the feed class for this
    // root element.
    auto entry = std::static_pointer_cast<TestFeed>(reparsed)->entries()[0];
    EXPECT_EQ(entry->unknownChildren().size(), 1u);
}

TEST_F(GdObjectTest, NewObjectsWriteExtensionsUnderTheNamespacesTheyDeclare)
{
    // Builds an entry entirely in code, so every prefix in the output comes from the namespaces
    // declared by the classes involved.
    auto entry = TestEntry::entry();
    entry->setObject(TestTitle::textConstructWithString<TestTitle>("Clip"), TestTitle::staticClass());
    entry->setAttributeValue("W/\"1\"", TestETagAttribute::staticClass());
    auto group = TestMediaGroup::object();
    auto content = TestMediaContent::object();
    content->setStringValueForAttribute("http://h/c.mp4", "url");
    content->setAttributeValue("18", TestFormatAttribute::staticClass());
    group->setObject(content, TestMediaContent::staticClass());
    group->setObject(TestMediaTitle::textConstructWithString<TestMediaTitle>("One"), TestMediaTitle::staticClass());
    entry->setObject(group, TestMediaGroup::staticClass());
    entry->setObject(TestDeleted::implicitValue<TestDeleted>(), TestDeleted::staticClass());

    auto element = entry->XMLElement();
    EXPECT_EQ(element->URI(), kGdNamespaceAtom);
    auto groups = element->elementsForLocalName("group", kTestMediaNamespace);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->name(), "media:group");
    auto contents = groups[0]->elementsForName("media:content");
    ASSERT_EQ(contents.size(), 1u);
    // The format attribute is written under the yt prefix for its registered namespace, even
    // inside media:content.
    EXPECT_EQ(contents[0]->attributeForLocalName("format", "urn:lenscrest:test:yt")->name(), "yt:format");
    EXPECT_EQ(element->attributeForName("gd:etag")->stringValue(), "W/\"1\"");
    EXPECT_EQ(element->elementsForLocalName("deleted", kGdNamespaceGData).size(), 1u);
    EXPECT_EQ(element->elementsForLocalName("title", kGdNamespaceAtom)[0]->stringValue(), "Clip");

    // An XPath over the written document finds the parts by namespace.
    auto document = entry->XMLDocument();
    // The default Atom namespace is addressed by the _def_ns prefix in this XPath, and the media
    // and yt prefixes resolve as written.
    auto found = document->nodesForXPath("/_def_ns:entry/media:group/media:content/@yt:format");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0]->stringValue(), "18");
}

TEST_F(GdObjectTest, KindRegistryPrecedence)
{
    struct Case {
        const char* name;
        const char* xml;
        const GdClass* expected;
    };
    const std::string atom = R"( xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005")";
    const std::string kindScheme = "http://schemas.google.com/g/2005#kind";
    // Each row pairs a trace label with root XML, and the matching class is at the same index of
    // expected. The order under test: a gd:kind attribute beats kind categories; the first
    // category with a registered term wins, in document order; a registered term matches under any
    // scheme; an unregistered kind falls back to the class for the element name; the lookup also
    // works without the Atom namespace.
    const std::string cases[][2] = {
        { "kind attribute over categories",
            "<entry" + atom + " gd:kind='test#video'><category scheme='" + kindScheme + "' term='urn:lenscrest:test#photo'/></entry>" },
        { "first registered category term",
            "<entry" + atom + "><category scheme='x' term='unregistered'/><category scheme='" + kindScheme
                + "' term='urn:lenscrest:test#photo'/><category scheme='" + kindScheme + "' term='urn:lenscrest:test#video'/></entry>" },
        { "term under any scheme", "<entry" + atom + "><category scheme='urn:elsewhere' term='urn:lenscrest:test#video'/></entry>" },
        { "unregistered kind falls back", "<entry" + atom + " gd:kind='nothing'/>" },
        { "plain category names without the Atom namespace", "<entry><category term='urn:lenscrest:test#photo'/></entry>" },
        { "feed by kind", "<feed" + atom + "><category scheme='" + kindScheme + "' term='urn:lenscrest:test#videofeed'/></feed>" },
        { "plain feed", "<feed" + atom + "/>" },
    };
    const GdClass* expected[] = { &TestVideoEntry::staticClass(), &TestPhotoEntry::staticClass(), &TestVideoEntry::staticClass(),
        &TestEntry::staticClass(), &TestPhotoEntry::staticClass(), &TestVideoFeed::staticClass(), &TestFeed::staticClass() };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i][0]);
        auto document = GdXMLDocument::createWithXMLString(cases[i][1]);
        ASSERT_TRUE(document);
        EXPECT_EQ(GdClassRegistry::shared().objectClassForXMLElement(*document->rootElement()), expected[i]);
    }
    // Element names with no registered class give nullptr.
    auto other = GdXMLDocument::createWithXMLString("<link/>");
    EXPECT_EQ(GdClassRegistry::shared().objectClassForXMLElement(*other->rootElement()), nullptr);
    auto service = GdXMLDocument::createWithXMLString("<service/>");
    EXPECT_EQ(GdClassRegistry::shared().objectClassForXMLElement(*service->rootElement()), nullptr);
}

TEST_F(GdObjectTest, EntriesOfAFeedTakeTheFeedsDefaultClassOutsideOnlyTheBase)
{
    const std::string entries = R"(<entry><id>1</id></entry><entry><category scheme="urn:x" term="urn:lenscrest:test#photo"/></entry>)";
    // In the video feed the plain entry takes the feed's default entry class, while an entry that
    // names its own kind in a category keeps that class.
    auto videoFeed = std::dynamic_pointer_cast<TestFeed>(parseRoot(R"(<feed xmlns="http://www.w3.org/2005/Atom"><category scheme="http://schemas.google.com/g/2005#kind" term="urn:lenscrest:test#videofeed"/>)" + entries + "</feed>"));
    ASSERT_TRUE(videoFeed);
    EXPECT_EQ(&videoFeed->objectClass(), &TestVideoFeed::staticClass());
    ASSERT_EQ(videoFeed->entries().size(), 2u);
    EXPECT_EQ(&videoFeed->entries()[0]->objectClass(), &TestVideoEntry::staticClass());
    EXPECT_EQ(&videoFeed->entries()[1]->objectClass(), &TestPhotoEntry::staticClass());

    auto plainFeed = std::dynamic_pointer_cast<TestFeed>(parseRoot(R"(<feed xmlns="http://www.w3.org/2005/Atom">)" + entries + "</feed>"));
    // A plain feed gives its entries the base entry class, and so does a lone root entry.
    EXPECT_EQ(&plainFeed->entries()[0]->objectClass(), &TestEntry::staticClass());

    auto lone = parseRoot(R"(<entry xmlns="http://www.w3.org/2005/Atom"><id>1</id></entry>)");
    EXPECT_EQ(&lone->objectClass(), &TestEntry::staticClass());
}

TEST_F(GdObjectTest, SurrogatesReplaceClassesThroughTheTree)
{
    // The surrogate map is applied to nested entries, not only to the root, and the entry's
    // declared extensions still parse.
    auto feed = std::dynamic_pointer_cast<TestFeed>(parseRoot(kFeedXML, false, { { &TestEntry::staticClass(), &TestSurrogateEntry::staticClass() } }));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 2u);
    EXPECT_EQ(&feed->entries()[0]->objectClass(), &TestSurrogateEntry::staticClass());
    EXPECT_EQ(feed->entries()[0]->objectForExtensionClass<TestID>()->stringValue(), "tag:1");
}

TEST_F(GdObjectTest, RegistrationIsRepeatableAndConflictsAreReported)
{
    plat::LogCapture log;
    // Repeated registration of the same classes must write nothing to the log.
    registerTestClasses();
    registerTestClasses();
    EXPECT_TRUE(log.lines().empty());

    auto& registry = GdClassRegistry::shared();
    using KindRegistry = GdClass::KindRegistry;
    registry.registerClassForCategory(KindRegistry::Entry, TestSurrogateEntry::staticClass(), std::string("urn:scheme"), std::string("term"));
    EXPECT_EQ(registry.classForCategory(KindRegistry::Entry, std::string("urn:scheme"), std::string("term")), &TestSurrogateEntry::staticClass());
    // The lookup needs the same scheme and the same registry kind: another scheme, or Feed instead
    // of Entry, gives nullptr.
    EXPECT_EQ(registry.classForCategory(KindRegistry::Entry, std::string("urn:other"), std::string("term")), nullptr);
    EXPECT_EQ(registry.classForCategory(KindRegistry::Feed, std::string("urn:scheme"), std::string("term")), nullptr);
    // A scheme registered with no term answers every term of that scheme.
    registry.registerClassForCategory(KindRegistry::Entry, TestPhotoEntry::staticClass(), std::string("urn:any"), std::nullopt);
    EXPECT_EQ(registry.classForCategory(KindRegistry::Entry, std::string("urn:any"), std::string("whatever")), &TestPhotoEntry::staticClass());

    // Registering a different class for an already-registered kind logs the conflict, and the
    // newer class wins. A lookup with no scheme still finds it by term.
    registry.registerClassForCategory(KindRegistry::Entry, TestPhotoEntry::staticClass(), std::string(kGdCategorySchemeKind), std::string(kTestVideoKind));
    EXPECT_TRUE(log.contains("TestPhotoEntry registration conflicts with TestVideoEntry"));
    EXPECT_EQ(registry.classForCategory(KindRegistry::Entry, std::nullopt, std::string(kTestVideoKind)), &TestPhotoEntry::staticClass());
    EXPECT_EQ(registry.classNamed("TestFeed"), &TestFeed::staticClass());
}

TEST_F(GdObjectTest, BooleanAttributesAgainstTheirDefaults)
{
    auto link = TestLink::object();
    struct Case {
        bool value;
        bool defaultValue;
        std::optional<std::string> stored;
    };
    // Rows give value, default and expected stored text. A value equal to its default removes the
    // attribute (nullopt); a different value is stored as "true" or "false". Reading back with the
    // same default returns the value.
    const Case cases[] = { { false, false, std::nullopt }, { true, false, "true" }, { true, true, std::nullopt }, { false, true, "false" } };
    for (const auto& c : cases) {
        link->setBoolValueForAttribute(c.value, c.defaultValue, "rel");
        EXPECT_EQ(link->stringValueForAttribute("rel"), c.stored);
        EXPECT_EQ(link->boolValueForAttribute("rel", c.defaultValue), c.value);
    }
    // The text is parsed without regard to case, and an absent attribute reads as the default.
    link->setStringValueForAttribute("TRUE", "rel");
    EXPECT_TRUE(link->boolValueForAttribute("rel", false));
    EXPECT_TRUE(link->boolValueForAttribute("rel", true));
    link->setStringValueForAttribute("False", "rel");
    EXPECT_FALSE(link->boolValueForAttribute("rel", true));
    link->setStringValueForAttribute(std::nullopt, "rel");
    EXPECT_TRUE(link->boolValueForAttribute("rel", true));
    // The explicit setter stores "false" even though no default is considered.
    link->setExplicitBoolValueForAttribute(false, "rel");
    EXPECT_EQ(link->stringValueForAttribute("rel"), "false");
}

TEST_F(GdObjectTest, TypedAttributeReaders)
{
    auto content = TestMediaContent::object();
    // Empty text parses neither as a number nor as a date, giving nullopt.
    content->setStringValueForAttribute("", "url");
    EXPECT_EQ(content->intNumberForAttribute("url"), std::nullopt);
    EXPECT_EQ(content->dateTimeForAttribute("url"), std::nullopt);
    content->setStringValueForAttribute("12345678901", "url");
    EXPECT_EQ(content->longLongNumberForAttribute("url"), 12345678901);
    // 12345678901 exceeds the int range, so the int reader caps it at 2147483647 while the long
    // long reader returns it unchanged.
    EXPECT_EQ(content->intNumberForAttribute("url"), 2147483647);
    content->setStringValueForAttribute("-INF", "url");
    // The text "-INF" is read as negative infinity.
    EXPECT_EQ(content->doubleNumberForAttribute("url"), -INFINITY);
    content->setDecimalNumberValueForAttribute(2.25, "url");
    EXPECT_EQ(content->stringValueForAttribute("url"), "2.25");
    EXPECT_EQ(content->decimalNumberForAttribute("url"), 2.25);
    // The date is stored as its RFC 3339 text under the type attribute and reads back the same.
    content->setDateTimeValueForAttribute(GdDateTime::dateTimeWithRFC3339String("2012-03-04"), "type");
    EXPECT_EQ(content->dateTimeForAttribute("type")->RFC3339String(), "2012-03-04");
}

TEST_F(GdObjectTest, EqualityIgnoresNamesNamespacesAndUnknownsAndCopiesAreDeep)
{
    auto feed = parseFeed();
    auto entry = feed->entries()[0];
    // The copy is detached from the feed, keeps the unknown child and holds its own extension
    // objects rather than sharing them.
    auto copy = entry->copyAs<TestEntry>();
    EXPECT_TRUE(copy->isEqual(*entry));
    EXPECT_FALSE(copy->parent());
    EXPECT_EQ(copy->unknownChildren().size(), 1u);
    EXPECT_NE(copy->objectForExtensionClass<TestTitle>(), entry->objectForExtensionClass<TestTitle>());

    // Element name, declared namespaces and unknown children do not affect equality.
    copy->setElementName("atom:entry");
    copy->setNamespaces({});
    copy->setUnknownChildren({});
    EXPECT_TRUE(copy->isEqual(*entry));

    // Changing the copy's title breaks equality and leaves the original's title as it was.
    copy->objectForExtensionClass<TestTitle>()->setStringValue("Changed");
    EXPECT_FALSE(copy->isEqual(*entry));
    EXPECT_EQ(entry->objectForExtensionClass<TestTitle>()->stringValue(), "First");

    // Unknown attributes keep their namespace in a copy.
    auto noted = parseRoot(R"(<entry xmlns="http://www.w3.org/2005/Atom" xmlns:yt="urn:yt" yt:note="n"/>)");
    auto notedCopy = noted->copyAs<GdObject>();
    noted.reset();
    // Even with the source released and no namespaces declared, the written copy declares xmlns:yt
    // for its unknown attribute.
    notedCopy->setNamespaces({});
    EXPECT_EQ(xml(*notedCopy), R"(<entry xmlns:yt="urn:yt" yt:note="n"/>)");

    // A base object is not equal to a subclass's, but the reverse holds.
    auto plain = TestEntry::object();
    auto video = TestVideoEntry::object();
    // The video entry gets an explicit category extension setting, which makes equality one-sided:
    // the base object compares equal to it, but not the reverse.
    video->setObjects(std::nullopt, TestCategory::staticClass());
    EXPECT_TRUE(plain->isEqual(*video));
    EXPECT_FALSE(video->isEqual(*plain));

    // A single object equals the same object held as a one-object list.
    auto single = TestEntry::object();
    single->setObject(TestID::valueWithString<TestID>("x"), TestID::staticClass());
    auto listed = TestEntry::object();
    listed->setObjects(GdObject::ObjectList { TestID::valueWithString<TestID>("x") }, TestID::staticClass());
    // A single object and a one-element list of an equal object compare equal.
    EXPECT_TRUE(single->isEqual(*listed));

    // Attributes named as ignored do not count.
    auto a = TestCategory::object();
    auto b = TestCategory::object();
    a->setStringValueForAttribute("t", "term");
    b->setStringValueForAttribute("t", "term");
    // xml:lang is among the attributes equality ignores, while a differing term still breaks
    // equality.
    a->setStringValueForAttribute("en", "xml:lang");
    EXPECT_TRUE(a->isEqual(*b));
    b->setStringValueForAttribute("u", "term");
    EXPECT_FALSE(a->isEqual(*b));
}

TEST_F(GdObjectTest, ExtensionListsAndAttributeExtensions)
{
    auto entry = TestEntry::object();
    auto first = TestLink::object();
    first->setStringValueForAttribute("self", "rel");
    auto second = TestLink::object();
    second->setStringValueForAttribute("next", "rel");
    // The first addObject stores a single object; the second turns it into a list in insertion
    // order. Adding also sets the child's element name to "link".
    entry->addObject(first, TestLink::staticClass());
    EXPECT_FALSE(entry->extensions().find(&TestLink::staticClass())->isList);
    entry->addObject(second, TestLink::staticClass());
    auto links = entry->objectsForExtensionClass<TestLink>();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], first);
    EXPECT_EQ(first->elementName(), "link");

    entry->removeObject(*first, TestLink::staticClass());
    EXPECT_EQ(entry->objectsForExtensionClass<TestLink>(), std::vector<std::shared_ptr<TestLink>> { second });
    entry->removeObject(*second, TestLink::staticClass());
    // Removing the last link leaves its key in the extensions map, but the lookup then gives no
    // object.
    EXPECT_TRUE(entry->extensions().contains(&TestLink::staticClass()));
    EXPECT_FALSE(entry->objectForExtensionClass<TestLink>());

    // An attribute extension with no value writes no attribute.
    entry->setAttributeValue("E", TestETagAttribute::staticClass());
    EXPECT_EQ(entry->XMLElement()->attributes().size(), 1u);
    entry->setAttributeValue(std::nullopt, TestETagAttribute::staticClass());
    EXPECT_TRUE(entry->XMLElement()->attributes().empty());
    // An attribute extension holding nullopt writes no attribute, and its description begins with
    // the class name and shows (null) as its value.
    auto empty = GdAttribute::attributeWithValue(TestETagAttribute::staticClass(), std::nullopt);
    entry->setObject(empty, TestETagAttribute::staticClass());
    EXPECT_TRUE(entry->XMLElement()->attributes().empty());
    EXPECT_EQ(empty->description().find("TestETagAttribute"), 0u);
    EXPECT_NE(empty->description().find("{gd:etag=(null)}"), std::string::npos);
}

TEST_F(GdObjectTest, NamespacesCompleteAndPrune)
{
    auto feed = parseRoot(R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005"><entry xmlns:gd="urn:other-gd" xmlns:media="http://search.yahoo.com/mrss/" xmlns:x="urn:x"/></feed>)");
    auto entry = std::static_pointer_cast<TestFeed>(feed)->entries()[0];
    // Completing merges inherited and local declarations, the entry's own gd binding overriding
    // the feed's; the four prefixes are "", gd, media and x.
    auto complete = entry->completeNamespaces();
    EXPECT_EQ(*complete.find("gd"), "urn:other-gd");
    EXPECT_EQ(*complete.find(""), kGdNamespaceAtom);
    EXPECT_EQ(complete.size(), 4u);

    GdObject::Namespaces redeclared;
    redeclared.set("", kGdNamespaceAtom);
    redeclared.set("gd", "urn:other-gd");
    // Replacing the declarations removes media and x; pruning then drops "" because the feed
    // already binds it the same way, keeping only the differing gd.
    entry->setNamespaces(redeclared);
    entry->pruneInheritedNamespaces();
    EXPECT_EQ(entry->namespaces().size(), 1u);
    EXPECT_EQ(*entry->namespaces().find("gd"), "urn:other-gd");
}

TEST_F(GdObjectTest, MisuseIsReportedAndParsingGoesOn)
{
    plat::LogCapture log;
    auto link = TestLink::object();
    // Setting or reading content on a class with no declared content logs a message but still
    // stores and returns the value.
    link->setContentStringValue("x");
    EXPECT_TRUE(log.contains("TestLink setting undeclared content value"));
    EXPECT_EQ(link->contentStringValue(), "x");
    EXPECT_TRUE(log.contains("TestLink getting undeclared content value"));

    // A single-child lookup that finds two gives none and says so.
    struct Probe : TestEntry {
        // Gives the test access to childWithQualifiedName through a subclass of TestEntry.
        std::shared_ptr<GdXMLElement> probe(const GdXMLElement& element)
        {
            return childWithQualifiedName("link", kGdNamespaceAtom, element);
        }
    };
    auto element = GdXMLElement::createWithXMLString(R"(<entry xmlns="http://www.w3.org/2005/Atom"><link/><link/><id/></entry>)");
    auto probe = std::shared_ptr<Probe>(new Probe());
    // Two link children make the single-child lookup return null and log the message below.
    EXPECT_FALSE(probe->probe(*element));
    EXPECT_TRUE(log.contains("childWithQualifiedName: could not handle multiple 'link' elements in list, use elementsForName:"));
}

TEST_F(GdObjectTest, VersionsAndDescription)
{
    auto entry = TestEntry::object();
    EXPECT_EQ(entry->serviceVersion(), "2.0");
    // Versions are compared part by part, so "2" and "2.0.0" count as equal to "2.0", while "2.1"
    // is higher.
    EXPECT_TRUE(entry->isServiceVersionAtLeast("1.5"));
    EXPECT_TRUE(entry->isServiceVersionAtLeast("2"));
    EXPECT_FALSE(entry->isServiceVersionAtLeast("2.1"));
    EXPECT_TRUE(entry->isServiceVersionAtMost("2.0.0"));
    EXPECT_FALSE(entry->isCoreProtocolVersion1());
    entry->setServiceVersion("1.0");
    // The core protocol version follows the service version for these test classes.
    EXPECT_EQ(entry->coreProtocolVersion(), "1.0");
    EXPECT_TRUE(entry->isCoreProtocolVersion1());
    // A link created on its own has no service version, while an entry does.
    EXPECT_EQ(TestLink::object()->serviceVersion(), std::nullopt);

    auto link = TestLink::object();
    link->setStringValueForAttribute("self", "rel");
    link->setStringValueForAttribute("http://h", "href");
    EXPECT_NE(link->description().find(": {rel:self href:http://h}"), std::string::npos) << link->description();
    auto feed = parseFeed();
    auto text = feed->entries()[0]->description();
    // The entry's description lists extension names in sorted order, with a count for lists.
    EXPECT_NE(text.find(": {extensions:(gd:etag,id,link(2),media:group,title,updated)}"), std::string::npos) << text;
}

TEST_F(GdObjectTest, ObjectsOutliveTheDocumentTheyWereParsedFrom)
{
    std::shared_ptr<GdObject> entry;
    {
        // Only the entry is kept once the feed and its document go out of scope.
        auto feed = parseFeed();
        entry = feed->entries()[0];
    }
    // The parent is gone; the entry's unknown nodes and source element still read.
    EXPECT_FALSE(entry->parent());
    EXPECT_EQ(entry->unknownChildren()[0]->stringValue(), "text");
    auto source = std::any_cast<std::shared_ptr<GdXMLElement>>(*entry->propertyForKey(kGdXMLElementPropertyKey));
    EXPECT_EQ(source->name(), "entry");
    EXPECT_NE(xml(*entry).find("<yt:unknown"), std::string::npos);
}
