/*
 * Tests the Atom data classes through round trips between XML and objects. parse<T>() adds the
 * namespace declarations to a snippet and builds a T from it, and xmlOf() writes an object back to
 * text for comparison. The cases cover links, categories, persons and feed elements, entry kinds
 * and named links, and upload bodies: headers, data-only bodies, and multipart bodies from bytes
 * or a file. They also cover media keywords, play times and content flags, and the geo encodings.
 * The fixture registers the test entry classes before each test so that kind lookups can find
 * them.
 */
#include "GdTestClasses.hpp"

#include "platform/core/Files.hpp"
#include "src/google/data/GdGeo.hpp"
#include "src/google/data/GdMediaElements.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// parse() splices these declarations into the first tag, so snippets can use any of these prefixes
// without declaring them.
const std::string kAtomNamespaces = "xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.google.com/g/2005' "
                                    "xmlns:georss='http://www.georss.org/georss' xmlns:gml='http://www.opengis.net/gml' "
                                    "xmlns:geo='http://www.w3.org/2003/01/geo/wgs84_pos#' xmlns:app='http://www.w3.org/2007/app' "
                                    "xmlns:media='http://search.yahoo.com/mrss/' xmlns:batch='http://schemas.google.com/gdata/batch'";

// An object of class T parsed from the element in `xml` (namespaces added).
template<typename T>
std::shared_ptr<T> parse(const std::string& xml)
{
    std::string withNamespaces = xml;
    // Searching from index 1 skips the opening "<" and stops where the tag name ends, before a
    // space, "/" or ">". For example, "<link href=...>" becomes "<link xmlns=... href=...>". A
    // snippet with none of these characters would make insert throw std::out_of_range.
    auto nameEnd = withNamespaces.find_first_of(" />", 1);
    withNamespaces.insert(nameEnd, " " + kAtomNamespaces);
    auto element = GdXMLElement::createWithXMLString(withNamespaces);
    EXPECT_NE(element, nullptr) << xml;
    // Built through the class registry for T, then cast; the result is null if the built object is
    // not a T.
    return std::dynamic_pointer_cast<T>(GdObject::createWithXMLElement(T::staticClass(), element, nullptr));
}

// An object with no element, or one whose text cannot be produced, gives an empty string.
std::string xmlOf(const GdObject& object)
{
    auto element = object.XMLElement();
    return element ? element->XMLString().value_or("") : "";
}

// Opens the stream, reads it in 4096-byte pieces until read returns zero or a negative value, then
// closes it; so an end of stream and a read error both end the loop.
std::string readAll(plat::InputStream& stream)
{
    stream.open();
    std::string bytes;
    std::uint8_t buffer[4096];
    while (true) {
        auto count = stream.read(buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(reinterpret_cast<const char*>(buffer), std::size_t(count));
    }
    stream.close();
    return bytes;
}

class GdAtomElementsTest : public ::testing::Test {
protected:
    // Registration must come before parsing so that kind categories map to the test classes.
    void SetUp() override { registerAtomTestClasses(); }
};

// Links and categories

TEST_F(GdAtomElementsTest, LinkRelDefaultsToAlternateAndIsNotWritten)
{
    auto link = parse<GdLink>("<link href='http://example.com/a'/>");
    // With no rel attribute, the getter answers "alternate" without writing it back. An empty rel
    // set later reads as the same default.
    EXPECT_EQ(link->rel(), "alternate");
    EXPECT_EQ(xmlOf(*link).find("rel="), std::string::npos);
    link->setRel(std::string(""));
    EXPECT_EQ(link->rel(), "alternate");
    EXPECT_EQ(link->URL()->absoluteString(), "http://example.com/a");
    link->setHref(std::string(""));
    // An empty href yields no URL at all rather than an empty one.
    EXPECT_EQ(link->URL(), std::nullopt);
}

TEST_F(GdAtomElementsTest, LinkHelpersOverLists)
{
    std::string gd = kGdNamespaceGData;
    // Three links: self with an Atom type, the gd #post rel with no type, and one with no rel but
    // an HTML type, which reads as alternate.
    GdLink::Links links { GdLink::linkWithRel(std::string("self"), std::string("application/atom+xml"), std::string("s")),
        GdLink::linkWithRel(gd + "#post", std::nullopt, std::string("p")), GdLink::linkWithRel(std::nullopt, std::string("text/html"), std::string("h")) };

    // With both criteria null, the first link matches.
    EXPECT_EQ(GdLink::linkWithRelTypeFromLinks(std::nullopt, std::nullopt, links), links[0]);
    EXPECT_EQ(GdLink::linkWithRelTypeFromLinks(std::string("alternate"), std::nullopt, links), links[2]);
    EXPECT_EQ(GdLink::linkWithRelTypeFromLinks(std::nullopt, std::string("text/html"), links), links[2]);
    // When both criteria are given, one link must match both; self has another type, so nothing is
    // found.
    EXPECT_EQ(GdLink::linkWithRelTypeFromLinks(std::string("self"), std::string("text/html"), links), nullptr);
    EXPECT_EQ(GdLink::linkWithRelAttributeSuffixFromLinks("#post", links), links[1]);
    EXPECT_EQ(GdLink::linkWithRelAttributeSuffixFromLinks("#batch", links), nullptr);
    // Names keep only the part after "#" of a full rel URI, and the missing rel reads as
    // "alternate". An empty list gives nullopt, not an empty vector.
    EXPECT_EQ(GdLink::linkNamesFromLinks(links), (std::vector<std::string> { "self", "post", "alternate" }));
    EXPECT_EQ(GdLink::linkNamesFromLinks({}), std::nullopt);
}

TEST_F(GdAtomElementsTest, CategoryHelpersAndLabels)
{
    auto starred = GdCategory::categoryWithLabel("starred");
    EXPECT_EQ(starred->scheme(), kGdCategorySchemeLabels);
    // A label becomes a category in the labels scheme, whose term is the scheme, then "#", then
    // the label.
    EXPECT_EQ(starred->term(), std::string(kGdCategorySchemeLabels) + "#starred");
    GdCategory::Categories categories { GdCategory::categoryWithLabel("a"), GdCategory::categoryWithScheme(std::string("urn:s:x"), std::string("t")),
        GdCategory::categoryWithLabel("b"), GdCategory::categoryWithLabel("a") };

    // Labels come only from categories in the labels scheme, and duplicates collapse while first
    // order is kept: "a", then "b".
    EXPECT_EQ(GdCategory::categoryLabelsFromCategories(categories), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(GdCategory::categoriesWithSchemeFromCategories(std::string(kGdCategorySchemeLabels), categories).size(), 3u);
    // Prefix match on the scheme string: "urn:s" finds the one category whose scheme is "urn:s:x".
    EXPECT_EQ(GdCategory::categoriesWithSchemePrefixFromCategories("urn:s", categories).size(), 1u);
    EXPECT_TRUE(GdCategory::categoriesWithSchemePrefixFromCategories("urn:none", categories).empty());
    EXPECT_TRUE(GdCategory::categoriesContainCategoryWithLabel(categories, "b"));
    EXPECT_FALSE(GdCategory::categoriesContainCategoryWithLabel(categories, "c"));
    // Null arguments act as wildcards, so term "t" alone matches. With scheme, term and label "a"
    // all given nothing matches, because that category was built without a label.
    EXPECT_TRUE(GdCategory::categoriesContainCategory(categories, std::nullopt, std::string("t"), std::nullopt));
    EXPECT_FALSE(GdCategory::categoriesContainCategory(categories, std::string("urn:s:x"), std::string("t"), std::string("a")));

    // "xml:lang" does not count for equality; the label does.
    auto english = parse<GdCategory>("<category term='t' label='L' xml:lang='en'/>");
    auto french = parse<GdCategory>("<category term='t' label='L' xml:lang='fr'/>");
    EXPECT_TRUE(english->isEqual(*french));
    french->setLabel(std::string("M"));
    EXPECT_FALSE(english->isEqual(*french));
}

TEST_F(GdAtomElementsTest, PersonsGeneratorCommentsRatingsAndFeedLinks)
{
    auto author = GdPerson::personWithName<GdAtomAuthor>(std::string("Ann"), std::string("ann@example.com"));
    author->setURI(std::string("http://example.com/ann"));
    // Children are written as name, email, uri. Setting the email to nullopt removes it.
    EXPECT_EQ(xmlOf(*author), "<author><name>Ann</name><email>ann@example.com</email><uri>http://example.com/ann</uri></author>");
    author->setEmail(std::nullopt);
    EXPECT_EQ(author->email(), std::nullopt);

    auto generator = GdGenerator::generatorWithName(std::string("Gen"), std::string("1"), std::nullopt);
    // The version becomes an attribute and the name the element text; the null URI writes nothing.
    EXPECT_EQ(xmlOf(*generator), "<generator version=\"1\">Gen</generator>");

    auto feedLink = GdFeedLink::feedLinkWithHref(std::string("http://example.com/f"), false);
    // readOnly is written only when it is true.
    EXPECT_EQ(xmlOf(*feedLink).find("readOnly"), std::string::npos);
    feedLink->setIsReadOnly(true);
    EXPECT_NE(xmlOf(*feedLink).find("readOnly=\"true\""), std::string::npos);

    // Arguments are value, max and min; the value is kept as the attribute text "3".
    auto rating = GdRating::ratingWithValue(3, 5, 1);
    EXPECT_EQ(rating->stringValueForAttribute("value"), "3");
    EXPECT_EQ(rating->max(), 5);
    EXPECT_EQ(rating->min(), 1);

    auto comment = GdComment::commentWithFeedLink(feedLink);
    EXPECT_EQ(comment->feedLink(), feedLink);
    EXPECT_EQ(gdLibraryVersionString(), "1.12");
}

// Entries

TEST_F(GdAtomElementsTest, NewEntriesCarryTheirClassKind)
{
    auto plain = GdEntryBase::entry();
    EXPECT_TRUE(plain->categories().empty());
    EXPECT_EQ(plain->kind(), std::nullopt);
    // A plain entry has no kind category and declares the Atom namespace as its default, under the
    // empty prefix.
    const std::string* defaultNamespace = plain->namespaces().find("");
    ASSERT_NE(defaultNamespace, nullptr);
    EXPECT_EQ(*defaultNamespace, kGdNamespaceAtom);

    auto video = TestAtomVideoEntry::object();
    // A registered entry class adds its kind category on creation, and both lookups map that kind
    // back to the class.
    ASSERT_EQ(video->categories().size(), 1u);
    EXPECT_EQ(video->kindCategory()->scheme(), kGdCategorySchemeKind);
    EXPECT_EQ(video->kindCategory()->term(), kTestAtomVideoKind);
    EXPECT_EQ(video->kind(), "test#atomvideo");
    EXPECT_EQ(GdEntryBase::entryClassForKindAttributeValue("test#atomvideo"), &TestAtomVideoEntry::staticClass());
    EXPECT_EQ(GdEntryBase::entryClassForCategory(std::string(kGdCategorySchemeKind), std::string(kTestAtomVideoKind)), &TestAtomVideoEntry::staticClass());
}

TEST_F(GdAtomElementsTest, EntryNamedLinks)
{
    std::string gd = kGdNamespaceGData;
    auto entry = GdEntryBase::entry();
    entry->setLinks({ GdLink::linkWithRel(std::string("alternate"), std::string("application/x-shockwave-flash"), std::string("flash")),
        GdLink::linkWithRel(std::nullopt, std::string("text/html"), std::string("html")), GdLink::linkWithRel(std::string("edit"), std::nullopt, std::string("e")),
        GdLink::linkWithRel(gd + "#feed", std::nullopt, std::string("f")), GdLink::linkWithRel(std::string("self"), std::nullopt, std::string("s")) });
    // The flash link has the explicit alternate rel, and the link without a rel counts as
    // alternate too, giving two. HTMLLink picks the one with the HTML type.
    EXPECT_EQ(entry->alternateLink()->href(), "flash");
    EXPECT_EQ(entry->HTMLLink()->href(), "html");
    EXPECT_EQ(entry->linksWithRelAttributeValue("alternate").size(), 2u);
    EXPECT_EQ(entry->feedLink()->href(), "f");
    EXPECT_EQ(entry->selfLink()->href(), "s");
    // An edit link makes canEdit true; with no post or edit-media link, those getters return null.
    EXPECT_TRUE(entry->canEdit());
    EXPECT_EQ(entry->postLink(), nullptr);
    EXPECT_EQ(entry->editMediaLink(), nullptr);
}

TEST_F(GdAtomElementsTest, ContentTypeRules)
{
    struct Case {
        const char* type;
        bool text;
        bool inlineObject;
        bool rawXML;
    };
    // Each row gives a type attribute, then whether the content reads as a string, whether an
    // inline child entry is built, and whether raw XML children are kept. No type, text,
    // text/plain, html and xhtml give the string. An Atom entry type gives a child object, and
    // another +xml type keeps the XML. The plain Atom type and image/png give none of these.
    const Case cases[] = {
        { nullptr, true, false, false },
        { "text", true, false, false },
        { "text/plain", true, false, false },
        { "html", true, false, false },
        { "xhtml", true, false, false },
        { "application/atom+xml;type=entry", false, true, false },
        { "application/atom+xml", false, false, false },
        { "application/vnd.google-earth.kml+xml", false, false, true },
        { "image/png", false, false, false },
    };
    for (const auto& c : cases) {
        std::string typeAttribute = c.type ? std::string(" type='") + c.type + "'" : "";
        // The same body, text plus an <entry>, is parsed for every type, so only the type decides
        // the result.
        auto content = parse<GdAtomContent>("<content" + typeAttribute + ">words<entry><id>i</id></entry></content>");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->stringValue().has_value(), c.text) << (c.type ? c.type : "none");
        if (c.text) {
            EXPECT_EQ(content->stringValue(), "words");
        }
        EXPECT_EQ(content->childObject() != nullptr, c.inlineObject) << (c.type ? c.type : "none");
        EXPECT_EQ(content->XMLValues().size(), c.rawXML ? 1u : 0u) << (c.type ? c.type : "none");
    }

    // Types of the text kind compare equal; others must match.
    auto plain = GdEntryContent::contentWithString<GdAtomContent>(std::string("x"));
    auto typed = GdEntryContent::contentWithString<GdAtomContent>(std::string("x"));
    typed->setType(std::string("text/plain"));
    // No type and text/plain both count as text and compare equal; image/png does not.
    EXPECT_TRUE(plain->isEqual(*typed));
    typed->setType(std::string("image/png"));
    EXPECT_FALSE(plain->isEqual(*typed));
}

TEST_F(GdAtomElementsTest, SlugIsPercentEncoded)
{
    // Control characters, "%", 0x7F and non-ASCII bytes are escaped, while a plain space and "~"
    // are kept. For example, "a%b" becomes "a%25b".
    const std::pair<std::string, std::string> cases[] = {
        { "my clip.mov", "my clip.mov" },
        { "a%b", "a%25b" },
        { "tab\there", "tab%09here" },
        { "caf\xC3\xA9.mov", "caf%C3%A9.mov" },
        { "~\x7F", "~%7F" },
    };
    auto entry = GdEntryBase::entry();
    for (const auto& [name, stored] : cases) {
        entry->setUploadSlug(name);
        EXPECT_EQ(entry->uploadSlug(), stored) << name;
    }
}

TEST_F(GdAtomElementsTest, ContentHeadersStopAtTheFirstMissingValue)
{
    auto entry = GdEntryBase::entry();
    // Headers are built in the order type, version, slug, and stop at the first missing value, so
    // a slug without a MIME type gives an empty map.
    EXPECT_TRUE(entry->contentHeaders().empty());
    entry->setUploadSlug(std::string("clip.mov"));
    EXPECT_TRUE(entry->contentHeaders().empty());
    entry->setUploadSlug(std::nullopt);
    entry->setUploadMIMEType(std::string("video/quicktime"));
    EXPECT_EQ(entry->contentHeaders(), (GdObject::Headers { { "Content-Type", "video/quicktime" }, { "MIME-Version", "1.0" } }));
    entry->setUploadSlug(std::string("clip.mov"));
    EXPECT_EQ(entry->contentHeaders().at("Slug"), "clip.mov");
    EXPECT_EQ(entry->contentHeaders().size(), 3u);
}

TEST_F(GdAtomElementsTest, DataOnlyBodyIsTheMediaBytes)
{
    auto entry = GdEntryBase::entry();
    entry->setTitleWithString(std::string("T"));
    std::shared_ptr<plat::InputStream> stream;
    std::uint64_t length = 0;
    GdObject::Headers headers;

    // No media, or media without a type: the entry's XML is the body.
    EXPECT_FALSE(entry->generateContentInputStream(stream, length, headers));
    entry->setUploadData(plat::Data { 'm', 'o', 'v' });
    entry->setShouldUploadDataOnly(true);
    EXPECT_FALSE(entry->generateContentInputStream(stream, length, headers));

    entry->setUploadMIMEType(std::string("video/quicktime"));
    entry->setUploadSlug(std::string("clip one.mov"));
    plat::Error error;
    // With a type set, the body is just the three data bytes. The headers carry type, version and
    // slug, and the slug is sent as given, space included.
    ASSERT_TRUE(entry->generateContentInputStream(stream, length, headers, &error));
    EXPECT_EQ(readAll(*stream), "mov");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(headers, (GdObject::Headers { { "Content-Type", "video/quicktime" }, { "MIME-Version", "1.0" }, { "Slug", "clip one.mov" } }));
}

// Writes size bytes of i*7 + i/251, cut to a byte, into the test home folder and returns the same
// bytes. The i/251 term keeps the pattern from repeating every 256 bytes, so an offset slip while
// streaming shows up. For example, byte 251 is 251*7 + 1 = 1758, which is 222 as a byte.
std::string writeMediaFile(const std::string& name, std::size_t size)
{
    std::string media(size, '\0');
    for (std::size_t i = 0; i < media.size(); ++i)
        media[i] = char(i * 7 + i / 251);
    std::ofstream(lctest::testHome() / name, std::ios::binary) << media;
    return media;
}

TEST_F(GdAtomElementsTest, DataOnlyBodyStreamsTheFileAndRefusesOneItCannotRead)
{
    // 200000 bytes is far beyond readAll's 4096-byte buffer, so the file is streamed in many
    // pieces.
    std::string media = writeMediaFile("clip.mov", 200000);
    auto entry = GdEntryBase::entry();
    entry->setUploadFileHandle(plat::FileHandle::openForReading(lctest::testHome() / "clip.mov"));
    entry->setUploadMIMEType(std::string("video/quicktime"));
    entry->setShouldUploadDataOnly(true);
    std::shared_ptr<plat::InputStream> stream;
    std::uint64_t length = 0;
    GdObject::Headers headers;
    plat::Error error;
    ASSERT_TRUE(entry->generateContentInputStream(stream, length, headers, &error));
    EXPECT_EQ(length, media.size());
    EXPECT_EQ(readAll(*stream), media);
    EXPECT_EQ(headers.at("Content-Type"), "video/quicktime");

    // A handle that cannot be read (a folder) gives an error and no body,
    // with or without the entry's XML.
    for (bool dataOnly : { true, false }) {
        entry->setUploadFileHandle(plat::FileHandle::openForReading(lctest::testHome()));
        // Opening a folder gives a non-null handle whose reads fail.
        ASSERT_NE(entry->uploadFileHandle(), nullptr);
        entry->setShouldUploadDataOnly(dataOnly);
        error = {};
        stream.reset();
        EXPECT_FALSE(entry->generateContentInputStream(stream, length, headers, &error));
        EXPECT_EQ(stream, nullptr);
        // Only the domain is compared, using the one a POSIX error carries; the code just has to
        // be nonzero.
        EXPECT_EQ(error.domain, plat::posixError(EISDIR, "").domain);
        EXPECT_NE(error.code, 0);
    }

    // An empty file is no media: the entry's XML is the body, without error.
    writeMediaFile("empty.mov", 0);
    entry->setUploadFileHandle(plat::FileHandle::openForReading(lctest::testHome() / "empty.mov"));
    error = {};
    // An empty file counts as no media: the call returns false yet leaves error.code at 0.
    EXPECT_FALSE(entry->generateContentInputStream(stream, length, headers, &error));
    EXPECT_EQ(error.code, 0);
}

// The parts of a multipart/related body: each part's header block and body.
std::vector<std::pair<std::string, std::string>> multipartParts(const std::string& body, const std::string& boundary)
{
    // Parts are separated by CRLF, "--" and the boundary. The body must start with a separator,
    // and a separator followed by "--\r\n" must be its last bytes.
    std::vector<std::pair<std::string, std::string>> parts;
    std::string separator = "\r\n--" + boundary;
    std::size_t position = body.find(separator);
    EXPECT_EQ(position, 0u);
    while (position != std::string::npos) {
        std::size_t start = position + separator.size();
        if (body.compare(start, 4, "--\r\n") == 0) {
            EXPECT_EQ(start + 4, body.size());
            break;
        }
        // Skips the CRLF that ends the boundary line. The part runs up to the next separator, or
        // to the end of the body if there is none.
        start += 2;
        std::size_t next = body.find(separator, start);
        std::string part = body.substr(start, next == std::string::npos ? std::string::npos : next - start);
        std::size_t blank = part.find("\r\n\r\n");
        // Header block and body split at the first blank line; a part without one gets an empty
        // body.
        parts.emplace_back(part.substr(0, blank), blank == std::string::npos ? "" : part.substr(blank + 4));
        position = next;
    }
    return parts;
}

TEST_F(GdAtomElementsTest, MultipartBodyHasTheEntryXMLFirstThenTheMedia)
{
    // The same 70000 bytes are used once as in-memory data and once through a file handle, and
    // both must give the same body.
    std::string media = writeMediaFile("upload.mov", 70000);
    for (bool fromFile : { false, true }) {
        auto entry = GdEntryBase::entry();
        entry->setTitleWithString(std::string("Sea"));
        entry->setUploadMIMEType(std::string("video/quicktime"));
        entry->setUploadSlug(std::string("sea clip.mov"));
        if (fromFile)
            entry->setUploadFileHandle(plat::FileHandle::openForReading(lctest::testHome() / "upload.mov"));
        else
            entry->setUploadData(plat::Data(media.begin(), media.end()));

        std::shared_ptr<plat::InputStream> stream;
        std::uint64_t length = 0;
        GdObject::Headers headers;
        ASSERT_TRUE(entry->generateContentInputStream(stream, length, headers));
        std::string contentType = headers.at("Content-Type");
        const std::string prefix = "multipart/related; boundary=\"";
        ASSERT_EQ(contentType.compare(0, prefix.size(), prefix), 0) << contentType;
        ASSERT_EQ(contentType.back(), '"');
        // The boundary is the quoted Content-Type parameter without the prefix and the closing
        // quote.
        std::string boundary = contentType.substr(prefix.size(), contentType.size() - prefix.size() - 1);
        EXPECT_EQ(headers.at("MIME-Version"), "1.0");
        EXPECT_EQ(headers.at("Slug"), "sea clip.mov");

        std::string body = readAll(*stream);
        // The reported length must equal the number of bytes actually streamed.
        EXPECT_EQ(body.size(), length);
        auto parts = multipartParts(body, boundary);
        ASSERT_EQ(parts.size(), 2u) << fromFile;
        // The first part is the entry's own XML exactly as xmlOf writes it. The second part is the
        // media, with its type and binary transfer encoding.
        EXPECT_EQ(parts[0].first, "Content-Type: application/atom+xml; charset=UTF-8");
        EXPECT_EQ(parts[0].second, xmlOf(*entry));
        EXPECT_NE(parts[1].first.find("Content-Type: video/quicktime"), std::string::npos);
        EXPECT_NE(parts[1].first.find("Content-Transfer-Encoding: binary"), std::string::npos);
        // Compared with == inside EXPECT_TRUE, so a failure does not print two 70000-byte strings.
        EXPECT_TRUE(parts[1].second == media) << fromFile;
    }
}

TEST_F(GdAtomElementsTest, CopiesCarryTheUploadFieldsAndEqualityComparesThem)
{
    auto entry = GdEntryBase::entry();
    entry->setUploadData(plat::Data { 1, 2 });
    entry->setUploadMIMEType(std::string("video/mp4"));
    entry->setUploadSlug(std::string("a b"));
    entry->setUploadFileHandle(plat::FileHandle::openForReading(lctest::testHome()));
    entry->setShouldUploadDataOnly(true);
    auto copy = entry->copyAs<GdEntryBase>();
    EXPECT_TRUE(copy->isEqual(*entry));
    // The copy holds the same file handle. Clearing it on the copy keeps the two equal, so the
    // handle is left out of equality, while the data-only flag is not.
    EXPECT_EQ(copy->uploadFileHandle(), entry->uploadFileHandle());
    copy->setUploadFileHandle(nullptr);
    EXPECT_TRUE(copy->isEqual(*entry));
    copy->setShouldUploadDataOnly(false);
    EXPECT_FALSE(copy->isEqual(*entry));
}

TEST_F(GdAtomElementsTest, DraftTextsBatchElementsAndDeleted)
{
    for (const auto& [text, draft] : std::vector<std::pair<std::string, bool>> { { "yes", true }, { "YES", true }, { "no", false }, { "", false } }) {
        auto control = parse<GdAtomPubControl>("<app:control><app:draft>" + text + "</app:draft></app:control>");
        // Draft text matches "yes" in any case; "no" or an empty text means not a draft.
        EXPECT_EQ(control->isDraft(), draft) << text;
    }
    auto control = GdAtomPubControl::atomPubControl();
    EXPECT_FALSE(control->isDraft());
    control->setIsDraft(false);
    // Setting false writes an empty control with no draft child; true writes "yes".
    EXPECT_EQ(xmlOf(*control), "<app:control xmlns:app=\"http://www.w3.org/2007/app\"/>");
    control->setIsDraft(true);
    EXPECT_EQ(xmlOf(*control), "<app:control xmlns:app=\"http://www.w3.org/2007/app\"><app:draft>yes</app:draft></app:control>");
    EXPECT_EQ(control->serviceVersion(), "2.0");

    auto status = GdBatchStatus::batchStatusWithCode(200, std::string("Success"));
    EXPECT_EQ(status->stringValueForAttribute("code"), "200");
    EXPECT_EQ(status->stringValueForAttribute("reason"), "Success");

    auto entry = GdEntryBase::entry();
    entry->setIsDeleted(true);
    EXPECT_TRUE(entry->isDeleted());
    entry->setIsDeleted(false);
    EXPECT_FALSE(entry->isDeleted());
    entry->setBatchIDWithString(std::string("b1"));
    EXPECT_EQ(entry->batchID()->stringValue(), "b1");
    EXPECT_EQ(GdEntryBase::batchNamespaces().size(), 1u);
}

// Media

TEST_F(GdAtomElementsTest, KeywordRules)
{
    auto keywords = GdMediaKeywords::keywordsWithString(std::string(" surf , \tboard,,  ,waves\n"));
    // The text is split on commas and each piece is trimmed of spaces, tabs and newlines; empty
    // pieces are dropped. stringValue joins them with ", ".
    EXPECT_EQ(keywords->keywords(), (std::vector<std::string> { "surf", "board", "waves" }));
    EXPECT_EQ(keywords->stringValue(), "surf, board, waves");

    keywords->addKeyword("   ");
    keywords->addKeyword("board");
    // Blank text and exact duplicates are ignored. The duplicate check is case-sensitive, so "
    // Board " is trimmed and added.
    EXPECT_EQ(keywords->stringValue(), "surf, board, waves");
    keywords->addKeyword(" Board ");
    EXPECT_EQ(keywords->stringValue(), "surf, board, waves, Board");

    auto empty = GdMediaKeywords::keywordsWithString(std::string(" , ,"));
    // When nothing is left after splitting the result is nullopt, not an empty list; adding a
    // keyword to it starts a fresh list.
    EXPECT_EQ(empty->keywords(), std::nullopt);
    EXPECT_EQ(empty->stringValue(), std::nullopt);
    empty->addKeyword(" first ");
    EXPECT_EQ(empty->stringValue(), "first");
    EXPECT_EQ(GdMediaKeywords::stringFromKeywords(std::vector<std::string> {}), std::nullopt);
}

TEST_F(GdAtomElementsTest, NormalPlayTimeRules)
{
    struct Case {
        const char* text;
        std::int64_t milliseconds;
        const char* hhmmss;
        const char* seconds;
    };
    // Columns are input, offset in ms, h:mm:ss form, and seconds form. Fractions keep three digits
    // and truncate, so "12.3456" gives 12345 ms. "3:04" is minutes and seconds: 3*60 + 4 = 184 s,
    // and "2:05:09.25" is 7509.25 s. "now" in any case and padding gives -1, text that does not
    // parse gives 0, and a trailing colon reads "1:" as 1 s.
    const Case cases[] = {
        { "2:05:09.25", 7509250, "2:05:09.250", "7509.250" },
        { "75", 75000, "0:01:15", "75" },
        { "3:04", 184000, "0:03:04", "184" },
        { "0.07", 70, "0:00:00.070", "0.070" },
        { "12.3456", 12345, "0:00:12.345", "12.345" },
        { "  NoW ", -1, "now", "now" },
        { "later", 0, "0:00:00", "0" },
        { "1:", 1000, "0:00:01", "1" },
        // Too large for the offset: 0, not undefined arithmetic.
        { "99999999999999999999", 0, "0:00:00", "0" },
        { "9223372036854775:00", 0, "0:00:00", "0" },
        { "9223372036854776", 0, "0:00:00", "0" },
    };
    for (const auto& c : cases) {
        auto time = GdNormalPlayTime::normalPlayTimeWithString(c.text);
        EXPECT_EQ(time->timeOffsetInMilliseconds(), c.milliseconds) << c.text;
        EXPECT_EQ(time->HHMMSSString(), c.hhmmss) << c.text;
        EXPECT_EQ(time->secondsString(), c.seconds) << c.text;
    }

    GdNormalPlayTime time;
    // -1 is the stored form of "now".
    time.setTimeOffsetInMilliseconds(-1);
    EXPECT_TRUE(time.isNow());
    time.setTimeOffsetInMilliseconds(1500);
    EXPECT_FALSE(time.isNow());
    // 1500 ms equals the parse of "0:00:01.5", while "now" differs from any offset.
    EXPECT_TRUE(time.isEqual(*GdNormalPlayTime::normalPlayTimeWithString("0:00:01.5")));
    EXPECT_FALSE(time.isEqual(*GdNormalPlayTime::normalPlayTimeWithString("now")));
    EXPECT_TRUE(GdNormalPlayTime::normalPlayTimeWithString("now")->isEqual(*GdNormalPlayTime::normalPlayTimeWithString("NOW")));
}

TEST_F(GdAtomElementsTest, MediaContentDefaultAndThumbnailTime)
{
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::optional<bool>>> { { "true", true }, { "TRUE", true }, { "false", std::nullopt }, { "", std::nullopt } }) {
        auto content = parse<GdMediaContent>("<media:content url='u' isDefault='" + value + "'/>");
        // Only "true" in any case sets isDefault; "false" and empty text read as unset, not as
        // false.
        EXPECT_EQ(content->isDefault(), expected) << value;
    }
    auto content = GdMediaContent::mediaContentWithURLString(std::string("u"));
    content->setIsDefault(true);
    EXPECT_EQ(content->stringValueForAttribute("isDefault"), "true");
    content->setIsDefault(false);
    // Setting false removes the attribute instead of writing "false".
    EXPECT_EQ(content->stringValueForAttribute("isDefault"), std::nullopt);

    auto thumbnail = GdMediaThumbnail::mediaContentWithURL(std::string("t.jpg"));
    EXPECT_EQ(thumbnail->time(), nullptr);
    thumbnail->setTime(GdNormalPlayTime::normalPlayTimeWithString("95.5"));
    // 95.5 s is written in the h:mm:ss form with milliseconds, as 0:01:35.500.
    EXPECT_EQ(thumbnail->stringValueForAttribute("time"), "0:01:35.500");
    EXPECT_EQ(thumbnail->time()->timeOffsetInMilliseconds(), 95500);
    thumbnail->setStringValueForAttribute(std::string(""), "time");
    // An empty time attribute reads as no time.
    EXPECT_EQ(thumbnail->time(), nullptr);
}

// Geo

TEST_F(GdAtomElementsTest, GeoCoordinatesAndPartialPoints)
{
    struct Case {
        const char* text;
        std::size_t count;
        bool point;
    };
    // Two numbers make a point, and with three the first two still make a point. Four numbers are
    // kept but are not a point. One number, an overflowing 1e999, nan, or empty text give no
    // values, and latitude is NaN whenever there is no point.
    const Case cases[] = {
        { "51.5 -0.12", 2, true },
        { "51.5", 0, false },
        { "1 2 3 4", 4, false },
        { "1 2 3", 2, true },
        { "1e999 2", 0, false },
        { "nan 2", 0, false },
        { "", 0, false },
    };
    for (const auto& c : cases) {
        auto geo = parse<GdGeoRSSPoint>(std::string("<georss:point>") + c.text + "</georss:point>");
        EXPECT_EQ(geo->values().size(), c.count) << c.text;
        EXPECT_EQ(geo->isPoint(), c.point) << c.text;
        if (!c.point) {
            EXPECT_TRUE(std::isnan(geo->latitude())) << c.text;
        }
    }

    auto half = parse<GdGeoW3CPoint>("<geo:Point><geo:lat>10</geo:lat></geo:Point>");
    // A W3C point with only a latitude gives no values, and neither does a where element with an
    // empty gml:Point; an infinite latitude is not a point.
    EXPECT_TRUE(half->values().empty());
    auto infinite = parse<GdGeoW3CPoint>("<geo:Point><geo:lat>INF</geo:lat><geo:long>2</geo:long></geo:Point>");
    EXPECT_FALSE(infinite->isPoint());
    auto emptyWhere = parse<GdGeoRSSWhere>("<georss:where><gml:Point/></georss:where>");
    EXPECT_TRUE(emptyWhere->values().empty());

    auto nonFinite = GdGeo::geoWithLatitude<GdGeoRSSPoint>(NAN, 3);
    // A non-finite latitude makes no point, and writing it leaves an empty element.
    EXPECT_FALSE(nonFinite->isPoint());
    EXPECT_EQ(xmlOf(*nonFinite), "<georss:point/>");
}

TEST_F(GdAtomElementsTest, GeoEncodingsAreWrittenAndReplaceEachOther)
{
    auto entry = TestAtomVideoEntry::object();
    // Geo namespaces are declared on the entry so its written XML can use the geo prefixes.
    entry->setNamespaces(GdGeo::geoNamespaces());
    auto w3c = GdGeo::geoWithLatitude<GdGeoW3CPoint>(48.85, 2.35);
    EXPECT_TRUE(GdGeo::setGeoLocationForObject(w3c, *entry));
    EXPECT_EQ(GdGeo::geoLocationForObject(*entry), w3c);

    auto where = GdGeo::geoWithLatitude<GdGeoRSSWhere>(37.5, -122.25);
    EXPECT_TRUE(GdGeo::setGeoLocationForObject(where, *entry));
    EXPECT_EQ(GdGeo::geoLocationForObject(*entry), where);
    // Setting one encoding replaces the other, so after the where is set no W3C point remains.
    EXPECT_EQ(entry->objectForExtensionClass(GdGeoW3CPoint::staticClass()), nullptr);

    std::string written = xmlOf(*entry);
    EXPECT_NE(written.find("<georss:where><gml:Point><gml:pos>37.5 -122.25</gml:pos></gml:Point></georss:where>"), std::string::npos) << written;
    EXPECT_NE(xmlOf(*w3c).find("<geo:lat>48.85</geo:lat><geo:long>2.35</geo:long>"), std::string::npos);
    // Numbers are written in their shortest form, such as -1.5 and 2, with no trailing zeros.
    EXPECT_EQ(xmlOf(*GdGeo::geoWithLatitude<GdGeoRSSPoint>(-1.5, 2)), "<georss:point>-1.5 2</georss:point>");

    // A bare GdGeo is refused: the entry keeps its location.
    EXPECT_FALSE(GdGeo::setGeoLocationForObject(GdGeo::object(), *entry));
    EXPECT_EQ(GdGeo::geoLocationForObject(*entry), where);
    // nullptr clears the location and still counts as success.
    EXPECT_TRUE(GdGeo::setGeoLocationForObject(nullptr, *entry));
    EXPECT_EQ(GdGeo::geoLocationForObject(*entry), nullptr);

    // Parsing into a bare GdGeo reads nothing.
    auto bare = parse<GdGeo>("<georss:point>1 2</georss:point>");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->values().empty());
}

}
