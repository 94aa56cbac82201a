/*
 * Tests that an Atom feed parsed from one fixture exposes each element through typed accessors,
 * writes back XML canonically equal to its input, and copies without sharing state with the
 * original. The helpers use libxml2 to read the fixture, drop whitespace that only indents it, and
 * canonicalise XML, so that comparisons ignore attribute order, quoting and empty-element form.
 * The fixture registers the test classes before parsing, so entries are built with those classes
 * available. Further tests cover entry lookups, ownership of entries across feeds, and truncated
 * or malformed input.
 */
#include "GdTestClasses.hpp"

#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdMediaElements.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <fstream>
#include <sstream>

namespace {

// Reads in binary so the bytes reach the parser unchanged; a file that cannot be opened yields an
// empty string, which the later parse rejects.
std::string readFixture(const std::string& name)
{
    std::ifstream file(lctest::sourceDir() / "tests/src/google/data/fixtures" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

xmlDocPtr parseXML(std::string_view xml, int options = 0)
{
    // XML_PARSE_NONET is always added, whatever the caller passes, so parsing never loads external
    // resources over the network; libxml2 takes the length as an int.
    return xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, options | XML_PARSE_NONET);
}

// The fixture without the white space that only indents it: the object
// model writes unknown text after the known children, so indentation would
// move.
std::string compactXML(const std::string& xml)
{
    // XML_PARSE_NOBLANKS drops whitespace-only text nodes. EXPECT rather than ASSERT is used
    // because gtest's ASSERT macros only work in functions returning void.
    xmlDocPtr document = parseXML(xml, XML_PARSE_NOBLANKS);
    EXPECT_NE(document, nullptr);
    xmlChar* bytes = nullptr;
    int size = 0;
    // The dump is libxml2-owned memory, so it is copied into a std::string before xmlFree releases
    // it.
    xmlDocDumpMemory(document, &bytes, &size);
    std::string compact(reinterpret_cast<const char*>(bytes), std::size_t(size));
    xmlFree(bytes);
    xmlFreeDoc(document);
    return compact;
}

// Canonical XML 1.0 without comments.
std::string canonicalXML(std::string_view xml)
{
    xmlDocPtr document = parseXML(xml);
    EXPECT_NE(document, nullptr);
    if (!document)
        return {};
    xmlChar* bytes = nullptr;
    // A null node set with XML_C14N_1_0 and with_comments 0 canonicalises the whole document
    // inclusively; a negative size means failure, and the size > 0 check below turns that into an
    // empty string.
    int size = xmlC14NDocDumpMemory(document, nullptr, XML_C14N_1_0, nullptr, 0, &bytes);
    std::string canonical = size > 0 ? std::string(reinterpret_cast<const char*>(bytes), std::size_t(size)) : std::string();
    xmlFree(bytes);
    xmlFreeDoc(document);
    return canonical;
}

// Serialises through the object model itself (XMLDocument, then XMLData), so the result is exactly
// what the feed classes write.
std::string generatedXML(const GdObject& object)
{
    auto document = object.XMLDocument();
    EXPECT_NE(document, nullptr);
    if (!document)
        return {};
    plat::Data data = document->XMLData();
    return std::string(data.begin(), data.end());
}

class GdAtomFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration must come before parsing, because the parse picks each entry's class while
        // it runs.
        registerAtomTestClasses();
        // The compact source is both the parser's input and the expected output of the round trip.
        m_source = compactXML(readFixture("atom-feed-every-element.xml"));
        m_feed = GdFeedBase::feedWithXMLData(m_source);
        ASSERT_NE(m_feed, nullptr);
    }

    std::string m_source;
    std::shared_ptr<GdFeedBase> m_feed;
};

TEST_F(GdAtomFeedTest, RoundTripWritesTheSameCanonicalXMLAndParsesBackEqual)
{
    std::string output = generatedXML(*m_feed);
    std::string expected = canonicalXML(m_source);
    // Guards that the fixture still holds an unknown element whose text follows its child;
    // canonical form writes the empty <x:inner/> as a start and end tag pair, which is why the
    // search string has both.
    ASSERT_NE(expected.find("<x:inner></x:inner>too</x:unknown></entry>"), std::string::npos);
    EXPECT_EQ(canonicalXML(output), expected);

    auto reparsed = GdFeedBase::feedWithXMLData(output);
    ASSERT_NE(reparsed, nullptr);
    // Equality is checked both ways, so an isEqual that compares only the receiver's own fields
    // fails here.
    EXPECT_TRUE(reparsed->isEqual(*m_feed));
    EXPECT_TRUE(m_feed->isEqual(*reparsed));
}

TEST_F(GdAtomFeedTest, ParsesEveryElementIntoItsClass)
{
    const GdFeedBase& feed = *m_feed;
    // The weak ETag prefix and its quotes are kept verbatim, not stripped.
    EXPECT_EQ(feed.ETag(), "W/\"feed-etag\"");
    EXPECT_EQ(feed.fieldSelection(), "entry(title)");
    EXPECT_EQ(feed.resourceID(), "feed:uploads");
    EXPECT_EQ(feed.identifier(), "tag:example.com,2026:uploads");
    EXPECT_EQ(feed.title()->stringValue(), "Uploads");
    EXPECT_EQ(feed.subtitle()->type(), "html");
    EXPECT_EQ(feed.icon(), "http://example.com/icon.png");
    EXPECT_EQ(feed.logo(), "http://example.com/logo.png");
    EXPECT_EQ(feed.totalResults(), 42);
    EXPECT_EQ(feed.startIndex(), 1);
    EXPECT_EQ(feed.itemsPerPage(), 5);
    ASSERT_NE(feed.updatedDate(), std::nullopt);
    EXPECT_EQ(feed.updatedDate()->RFC3339String(), "2026-03-04T05:06:07Z");
    EXPECT_FALSE(feed.atomPubControl()->isDraft());
    EXPECT_EQ(feed.batchOperation()->type(), "query");
    ASSERT_NE(feed.generator(), nullptr);
    EXPECT_EQ(feed.generator()->name(), "Example Generator");
    EXPECT_EQ(feed.generator()->version(), "2.1");
    EXPECT_EQ(feed.authors().front()->email(), "ann@example.com");
    EXPECT_EQ(feed.contributors().front()->nameLang(), "fr");

    // Named links by relation; a link without rel is the alternate one.
    EXPECT_EQ(feed.selfLink()->href(), "http://example.com/feeds/uploads?start-index=1");
    // This is the link without rel in the fixture.
    EXPECT_EQ(feed.alternateLink()->href(), "http://example.com/uploads");
    EXPECT_EQ(feed.feedLink()->href(), "http://example.com/feeds/uploads");
    EXPECT_EQ(feed.postLink()->href(), "http://example.com/feeds/uploads/post");
    EXPECT_EQ(feed.batchLink()->href(), "http://example.com/feeds/uploads/batch");
    EXPECT_EQ(feed.uploadLink()->href(), "http://example.com/resumable/uploads");
    EXPECT_EQ(feed.nextLink()->href(), "http://example.com/feeds/uploads?start-index=6");
    EXPECT_EQ(feed.previousLink()->href(), "http://example.com/feeds/uploads?start-index=1");
    EXPECT_EQ(feed.relatedLink()->resourceLength(), 2048);
    EXPECT_EQ(feed.relatedLink()->titleLang(), "en");
    // The empty feed in EntryLookupsAndBounds reports false here, having no post link.
    EXPECT_TRUE(feed.canPost());

    // Entries: their classes from gd:kind, else the feed's default.
    ASSERT_EQ(feed.entries().size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(&feed.entries()[i]->objectClass(), &TestAtomVideoEntry::staticClass()) << i;
    EXPECT_EQ(&feed.entries()[4]->objectClass(), &GdEntryBase::staticClass());
    // Iterating the feed visits its entries; each must point back to the feed that owns it.
    for (const auto& entry : feed)
        EXPECT_EQ(entry->parent().get(), m_feed.get());

    const GdEntryBase& first = *feed.firstEntry();
    EXPECT_EQ(first.ETag(), "W/\"entry-1\"");
    EXPECT_EQ(first.kind(), "test#atomvideo");
    EXPECT_EQ(first.resourceID(), "video:1");
    EXPECT_EQ(first.publishedDate()->RFC3339String(), "2026-01-02T03:04:05Z");
    EXPECT_EQ(first.editedDate()->RFC3339String(), "2026-01-04T03:04:05Z");
    EXPECT_EQ(first.summary()->stringValue(), "<b>Sea</b> at dawn");
    EXPECT_EQ(first.content()->stringValue(), "A clip of the sea");
    EXPECT_EQ(first.rightsString()->stringValue(), "CC BY");
    EXPECT_TRUE(first.isDeleted());
    EXPECT_TRUE(first.atomPubControl()->isDraft());
    EXPECT_EQ(first.batchOperation()->type(), "update");
    EXPECT_EQ(first.batchID()->stringValue(), "item-1");
    EXPECT_EQ(first.batchStatus()->code(), 200);
    EXPECT_EQ(first.batchStatus()->contentType(), "text/plain");
    EXPECT_EQ(first.batchStatus()->stringValue(), "done");
    EXPECT_EQ(first.batchInterrupted()->reason(), "timed out");
    EXPECT_EQ(first.batchInterrupted()->successCount(), 3);
    EXPECT_EQ(first.batchInterrupted()->errorCount(), 1);
    EXPECT_EQ(first.batchInterrupted()->totalCount(), 4);
    EXPECT_EQ(first.contributors().size(), 2u);
    EXPECT_EQ(first.kindCategory()->term(), kTestAtomVideoKind);
    EXPECT_EQ(first.selfLink()->ETag(), "W/\"link-1\"");
    EXPECT_EQ(first.selfLink()->content()->stringValue(), "link content");
    EXPECT_EQ(first.uploadEditLink()->href(), "http://example.com/resumable/uploads/1");
    EXPECT_TRUE(first.canEdit());

    // objectForExtensionClass finds an extension by its class; this comments element carries a
    // whole nested feed, whose two entries are checked below.
    auto comments = first.objectForExtensionClass<GdComment>();
    ASSERT_NE(comments, nullptr);
    ASSERT_NE(comments->feedLink(), nullptr);
    EXPECT_TRUE(comments->feedLink()->isReadOnly());
    EXPECT_EQ(comments->feedLink()->countHint(), 2);
    ASSERT_NE(comments->feedLink()->feed(), nullptr);
    EXPECT_EQ(comments->feedLink()->feed()->entries().size(), 2u);
    EXPECT_EQ(comments->feedLink()->feed()->entryAtIndex(1)->content()->type(), "html");
    auto rating = first.objectForExtensionClass<GdRating>();
    EXPECT_EQ(rating->average(), 4.25);
    EXPECT_EQ(rating->numberOfRaters(), 12);
    auto entryLink = first.objectForExtensionClass<GdEntryLink>();
    ASSERT_NE(entryLink->entry(), nullptr);
    EXPECT_EQ(entryLink->entry()->title()->stringValue(), "Linked clip");

    auto group = first.objectForExtensionClass<GdMediaGroup>();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->mediaContents().size(), 2u);
    // 123456789012 is above the 32-bit range, so the size must survive parsing as a 64-bit value.
    EXPECT_EQ(group->mediaContents()[0]->fileSize(), 123456789012);
    EXPECT_EQ(group->mediaContents()[0]->isDefault(), true);
    // A missing attribute gives nullopt, which is distinct from false.
    EXPECT_EQ(group->mediaContents()[1]->isDefault(), std::nullopt);
    EXPECT_DOUBLE_EQ(*group->mediaContents()[0]->framerate(), 29.97);
    EXPECT_EQ(group->mediaContents()[0]->duration(), 61);
    EXPECT_EQ(group->mediaCategories().front()->label(), "Film & Animation");
    EXPECT_EQ(group->mediaCredits().front()->role(), "uploader");
    EXPECT_EQ(group->mediaPlayers().front()->width(), 400);
    EXPECT_EQ(group->mediaRatings().front()->stringValue(), "nonadult");
    EXPECT_EQ(group->mediaRestrictions().front()->relationship(), "deny");
    ASSERT_EQ(group->mediaThumbnails().size(), 2u);
    // 30500 milliseconds is an offset of 30.5 seconds; the second thumbnail has no time at all and
    // yields null.
    EXPECT_EQ(group->mediaThumbnails()[0]->time()->timeOffsetInMilliseconds(), 30500);
    EXPECT_EQ(group->mediaThumbnails()[1]->time(), nullptr);
    // The keywords text is split into a list in document order.
    EXPECT_EQ(group->mediaKeywords()->keywords(), (std::vector<std::string> { "sea", "waves", "dawn" }));
    EXPECT_EQ(group->mediaTitle()->stringValue(), "First clip");
    EXPECT_EQ(group->mediaDescription()->stringValue(), "The sea at dawn");

    EXPECT_EQ(first.objectForExtensionClass<GdGeoRSSFeatureName>()->stringValue(), "Ocean Beach");
    EXPECT_EQ(first.objectForExtensionClass<GdGeoRSSRadius>()->stringValue(), "500");
}

TEST_F(GdAtomFeedTest, ContentKindsAndTheThreeGeoEncodings)
{
    auto entries = m_feed->entries();
    // Each entry carries a different one of the three encodings, so the class of the returned
    // object shows which one was found.
    auto geoOf = [](const GdEntryBase& entry) { return GdGeo::geoLocationForObject(entry); };

    auto point = geoOf(*entries[0]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(&point->objectClass(), &GdGeoRSSPoint::staticClass());
    EXPECT_DOUBLE_EQ(point->latitude(), 37.4);
    EXPECT_DOUBLE_EQ(point->longitude(), -122.1);

    // KML: raw child XML, no text, no inline object.
    auto kml = entries[1]->content();
    // KML is kept as one raw XML child.
    ASSERT_EQ(kml->XMLValues().size(), 1u);
    EXPECT_EQ(kml->XMLValues().front()->localName(), "kml");
    EXPECT_EQ(kml->stringValue(), std::nullopt);
    EXPECT_EQ(kml->childObject(), nullptr);
    auto where = geoOf(*entries[1]);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(&where->objectClass(), &GdGeoRSSWhere::staticClass());
    EXPECT_DOUBLE_EQ(where->latitude(), 37.7);

    // "application/atom+xml;..." holds an inline entry, and nothing raw.
    auto inlineContent = entries[2]->content();
    // dynamic_pointer_cast gives null both when there is no child object and when it is not an
    // entry, so the single ASSERT covers both cases.
    auto inlineEntry = std::dynamic_pointer_cast<GdEntryBase>(inlineContent->childObject());
    ASSERT_NE(inlineEntry, nullptr);
    EXPECT_EQ(inlineEntry->identifier(), "tag:example.com,2026:inline-3");
    EXPECT_TRUE(inlineContent->XMLValues().empty());
    auto w3c = geoOf(*entries[2]);
    ASSERT_NE(w3c, nullptr);
    EXPECT_EQ(&w3c->objectClass(), &GdGeoW3CPoint::staticClass());
    EXPECT_DOUBLE_EQ(w3c->latitude(), -33.86);
    EXPECT_DOUBLE_EQ(w3c->longitude(), 151.2);

    auto sourced = entries[3]->content();
    // Out-of-line content keeps the source as a string URI and as an optional parsed URL, and has
    // no text.
    EXPECT_EQ(sourced->sourceURI(), "http://example.com/v4.mp4");
    ASSERT_TRUE(sourced->sourceURL().has_value());
    EXPECT_EQ(sourced->stringValue(), std::nullopt);

    // Without the parameter the type is not an inline object: the entry
    // inside stays unknown and is written back as it was.
    auto unparsed = entries[4]->content();
    // Content that was not parsed into an object is not dropped: it stays in unknownChildren and
    // is written back from there.
    EXPECT_EQ(unparsed->childObject(), nullptr);
    ASSERT_EQ(unparsed->unknownChildren().size(), 1u);
    EXPECT_EQ(unparsed->unknownChildren().front()->localName(), "entry");
}

TEST_F(GdAtomFeedTest, CopyIsEqualAndIndependent)
{
    // A snapshot taken before the copy is changed; comparing against it at the end shows the
    // original was untouched.
    std::string before = canonicalXML(generatedXML(*m_feed));
    auto copy = m_feed->copyAs<GdFeedBase>();
    EXPECT_TRUE(copy->isEqual(*m_feed));
    EXPECT_EQ(canonicalXML(generatedXML(*copy)), before);
    // The copy's entries are reparented to the copy, not left pointing at the original feed.
    for (const auto& entry : *copy)
        EXPECT_EQ(entry->parent().get(), copy.get());

    // Each change reaches a different depth: the entry title, an extension's keyword list, the
    // inline entry inside content, the feed's generator, and the entry list.
    copy->firstEntry()->setTitleWithString(std::string("Changed"));
    copy->firstEntry()->objectForExtensionClass<GdMediaGroup>()->mediaKeywords()->addKeyword("storm");
    // Clears the GdAtomID-class object on the inline entry held in entry 2's content.
    copy->entries()[2]->content()->childObject()->setObject(nullptr, GdAtomID::staticClass());
    copy->setGenerator(GdGenerator::generatorWithName(std::string("Other"), std::nullopt, std::nullopt));
    copy->addEntry(GdEntryBase::entry());
    EXPECT_FALSE(copy->isEqual(*m_feed));
    EXPECT_EQ(canonicalXML(generatedXML(*m_feed)), before);
    // Adding to the copy's entry list leaves the original's count at five.
    EXPECT_EQ(m_feed->entries().size(), 5u);
}

TEST_F(GdAtomFeedTest, EntryLookupsAndBounds)
{
    // A lookup returns the same shared pointer held in entries(), not a copy.
    EXPECT_EQ(m_feed->entryForIdentifier("tag:example.com,2026:video-3"), m_feed->entries()[2]);
    EXPECT_EQ(m_feed->entryForIdentifier("missing"), nullptr);
    EXPECT_EQ(m_feed->entryAtIndex(4), m_feed->entries()[4]);
    // Index 5 is one past the end and yields null rather than throwing.
    EXPECT_EQ(m_feed->entryAtIndex(5), nullptr);
    // Only one of the five entries carries the video kind category.
    EXPECT_EQ(m_feed->entriesWithCategoryKind(kTestAtomVideoKind).size(), 1u);

    // A new feed has no entries and no links, and each accessor returns its empty value.
    auto empty = GdFeedBase::object();
    EXPECT_EQ(empty->firstEntry(), nullptr);
    EXPECT_EQ(empty->entryAtIndex(0), nullptr);
    EXPECT_EQ(empty->begin(), empty->end());
    EXPECT_EQ(empty->nextLink(), nullptr);
    EXPECT_FALSE(empty->canPost());
}

TEST_F(GdAtomFeedTest, EntriesOfAnotherFeedAreCopiedNotTaken)
{
    auto other = GdFeedBase::object();
    const auto theirs = m_feed->entries();

    // Taking another feed's entries is refused and changes neither feed.
    EXPECT_FALSE(other->setEntries(theirs));
    EXPECT_FALSE(other->addEntry(theirs.front()));
    EXPECT_TRUE(other->entries().empty());
    EXPECT_EQ(theirs.front()->parent().get(), m_feed.get());

    // setEntriesWithEntries copies each entry and parents the copies to this feed, leaving the
    // originals and their parent as they were.
    other->setEntriesWithEntries(theirs);
    ASSERT_EQ(other->entries().size(), theirs.size());
    EXPECT_NE(other->entries().front(), theirs.front());
    EXPECT_TRUE(other->entries().front()->isEqual(*theirs.front()));
    EXPECT_EQ(other->entries().front()->parent().get(), other.get());
    EXPECT_EQ(m_feed->entries(), theirs);
    EXPECT_EQ(theirs.front()->parent().get(), m_feed.get());

    other->addEntryWithEntry(*theirs.back());
    EXPECT_EQ(other->entries().size(), theirs.size() + 1);
    // nullopt clears the list.
    other->setEntriesWithEntries(std::nullopt);
    EXPECT_TRUE(other->entries().empty());

    // A fresh entry joins, and the feed writes it after its other children.
    auto fresh = GdEntryBase::entry();
    fresh->setIdentifier(std::string("fresh"));
    EXPECT_TRUE(other->addEntry(fresh));
    other->setGenerator(GdGenerator::generatorWithName(std::string("Gen"), std::nullopt, std::nullopt));
    other->setTitleWithString(std::string("T"));
    auto element = other->XMLElement();
    // The writer fixes child order rather than following call order: the entry, added first, is
    // written last, and the title, set after the generator, is written first.
    ASSERT_EQ(element->childCount(), 3u);
    EXPECT_EQ(element->childAtIndex(0)->localName(), "title");
    EXPECT_EQ(element->childAtIndex(1)->localName(), "generator");
    EXPECT_EQ(element->childAtIndex(2)->localName(), "entry");
}

TEST(GdAtomFeedBytesTest, BytesThatAreNotAWholeFeedGiveNoneOrAFeed)
{
    // This test has no fixture, so it registers the test classes itself.
    registerAtomTestClasses();
    const std::string whole = compactXML(readFixture("atom-feed-every-element.xml"));
    // The explicit length 9 keeps the embedded zero byte in the last input; a string_view built
    // from the bare literal would stop at it.
    for (std::string_view bytes : { std::string_view(""), std::string_view("not xml"), std::string_view("<feed xmlns='http://www.w3.org/2005/Atom'><entry>"),
             std::string_view(whole).substr(0, whole.size() / 2), std::string_view("\x00\xff<feed/>", 9) })
        EXPECT_EQ(GdFeedBase::feedWithXMLData(bytes), nullptr) << bytes.size();

    // Every cut of the feed either fails to parse or parses; none crashes.
    for (std::size_t cut = 0; cut < whole.size(); cut += 97)
        (void)GdFeedBase::feedWithXMLData(std::string_view(whole).substr(0, cut));

    // A minimal well-formed feed still parses, so the rejections above come from the broken bytes
    // and not from missing optional elements.
    auto one = GdFeedBase::feedWithXMLData(std::string_view("<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>a</id></entry></feed>"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->entries().size(), 1u);
}

}
