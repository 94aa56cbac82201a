/*
 * Pins down GdXMLDocument's behaviour with GoogleTest cases. They cover how qualified names split
 * and resolve against namespace declarations, and what lookups by name, local name, URI and XPath
 * (with the _def_ns default prefix) return. They also cover how errors are reported and how built
 * or copied nodes take their namespaces when added to a tree. Several cases check lifetime:
 * wrappers from a document, an XPath result or a standalone element must stay readable after their
 * owner goes away. One case uses a loopback socket and a temporary file to show that no external
 * DTD or entity is resolved.
 */
#include "src/google/xml/GdXMLDocument.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kAtom = "http://www.w3.org/2005/Atom";
constexpr const char* kMedia = "http://search.yahoo.com/mrss/";

// Combines a default namespace, two prefixed ones, an entity-escaped attribute value, xml:lang and
// a prefixed child group in one small feed.
const char* kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/" xmlns:gd="http://schemas.google.com/g/2005" gd:etag="W/&quot;abc&quot;">
  <title type="text">Uploads</title>
  <entry xml:lang="en"><title>First</title><media:group><media:title>One</media:title></media:group></entry>
  <entry><title>Second</title></entry>
</feed>)";

// Uses EXPECT rather than ASSERT because a fatal GoogleTest assertion cannot be used in a function
// that returns a value; the error code goes into the failure message.
std::shared_ptr<GdXMLDocument> parse(const std::string& text)
{
    plat::Error error;
    auto document = GdXMLDocument::createWithXMLString(text, &error);
    EXPECT_TRUE(document) << error.code;
    return document;
}

// Copies the serialized bytes into a string so they can be compared and searched.
std::string text(const plat::Data& data)
{
    return std::string(data.begin(), data.end());
}

}

TEST(GdXMLDocument, NamesSplitIntoLocalNameAndPrefix)
{
    struct Case {
        const char* name;
        const char* localName;
        std::optional<std::string> prefix;
    };
    // Splits happen at the first colon: "a:" keeps its whole text as local name but still reports
    // prefix "a", and the braced URI form splits inside the braces.
    const Case cases[] = {
        { "atom:entry", "entry", "atom" },
        { "entry", "entry", std::nullopt },
        { "a:", "a:", "a" },
        { "{http://x/y}:title", "//x/y}:title", "{http" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GdXMLNode::localNameForName(c.name), c.localName);
        EXPECT_EQ(GdXMLNode::prefixForName(c.name), c.prefix);
    }
}

TEST(GdXMLDocument, ParsedTreeAnswersNamesValuesAndLookups)
{
    auto document = parse(kFeed);
    auto feed = document->rootElement();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->name(), "feed");
    EXPECT_EQ(feed->URI(), kAtom);
    // An element in the default namespace reports an empty prefix, not a missing one.
    EXPECT_EQ(feed->prefix(), "");
    EXPECT_EQ(feed->kind(), GdXMLNodeKind::Element);

    auto entries = feed->elementsForLocalName("entry", kAtom);
    ASSERT_EQ(entries.size(), 2u);
    auto groups = entries[0]->elementsForName("media:group");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->name(), "media:group");
    EXPECT_EQ(groups[0]->localName(), "group");
    EXPECT_EQ(groups[0]->prefix(), "media");
    EXPECT_EQ(groups[0]->stringValue(), "One");
    // An unprefixed name matches the element in the default namespace.
    EXPECT_EQ(entries[1]->elementsForName("title")[0]->stringValue(), "Second");
    EXPECT_TRUE(feed->elementsForName("missing").empty());

    // Namespaces declared on the element itself, with their prefixes as names.
    std::vector<std::string> declared;
    for (const auto& ns : feed->namespaces())
        declared.push_back(ns->name() + "=" + ns->stringValue().value_or("?"));
    // The default declaration appears with an empty name, in source order with the others.
    EXPECT_EQ(declared, (std::vector<std::string> { "=http://www.w3.org/2005/Atom", "media=http://search.yahoo.com/mrss/", "gd=http://schemas.google.com/g/2005" }));
    EXPECT_EQ(feed->resolvePrefixForNamespaceURI(kMedia), "media");
    // The entry declares nothing itself. The feed's default declaration is found through the
    // entry's ancestors and gives an empty prefix.
    EXPECT_EQ(entries[0]->resolvePrefixForNamespaceURI(kAtom), "");
    EXPECT_EQ(feed->resolvePrefixForNamespaceURI("urn:nowhere"), std::nullopt);

    // Attributes by qualified name, by the prefix's namespace and by URI.
    auto etag = feed->attributeForName("gd:etag");
    ASSERT_TRUE(etag);
    // The &quot; entities in the source come back decoded.
    EXPECT_EQ(etag->stringValue(), "W/\"abc\"");
    EXPECT_EQ(etag->name(), "gd:etag");
    EXPECT_EQ(feed->attributeForLocalName("etag", "http://schemas.google.com/g/2005"), etag);
    EXPECT_EQ(entries[0]->attributeForName("xml:lang")->stringValue(), "en");
    EXPECT_EQ(entries[0]->attributeForName("xml:lang")->name(), "xml:lang");
    // An undeclared prefix finds nothing rather than failing.
    EXPECT_FALSE(feed->attributeForName("etag:none"));
    EXPECT_EQ(feed->elementsForName("title")[0]->attributeForName("type")->stringValue(), "text");
}

TEST(GdXMLDocument, ChildrenOfAnEmptyElementAreNoneAndIndexPastTheEndIsNull)
{
    auto element = GdXMLNode::elementWithName("empty");
    EXPECT_TRUE(element->children().empty());
    EXPECT_EQ(element->childCount(), 0u);
    // An index past the end gives null instead of failing.
    EXPECT_FALSE(element->childAtIndex(0));

    element->addChild(*GdXMLNode::textWithStringValue("x"));
    EXPECT_EQ(element->childCount(), 1u);
    EXPECT_EQ(element->childAtIndex(0)->kind(), GdXMLNodeKind::Text);
    EXPECT_FALSE(element->childAtIndex(1));
}

TEST(GdXMLDocument, ElementWithURITakesThePrefixDeclaredByTheTreeItJoins)
{
    auto group = GdXMLNode::elementWithName("media:group");
    group->addNamespace(*GdXMLNode::namespaceWithName("media", kMedia));
    // Added under an element that declares kMedia as "media", the child built from a URI gets the
    // name "media:title".
    group->addChild(*GdXMLNode::elementWithNameURI("title", kMedia));
    auto titles = group->elementsForLocalName("title", kMedia);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->name(), "media:title");
    EXPECT_EQ(titles[0]->URI(), kMedia);
    EXPECT_EQ(group->name(), "media:group");
    EXPECT_EQ(group->URI(), kMedia);

    // Declared nowhere: the braced name stays, and lookup by URI still works.
    auto plain = GdXMLNode::elementWithName("plain");
    plain->addChild(*GdXMLNode::elementWithNameURI("title", "urn:undeclared"));
    ASSERT_EQ(plain->childCount(), 1u);
    // Nothing declares the URI, so the name keeps the braced form from the name-splitting case and
    // URI() is empty. elementsForLocalName still matches on the URI.
    EXPECT_EQ(plain->childAtIndex(0)->name(), "{urn:undeclared}:title");
    EXPECT_EQ(plain->childAtIndex(0)->URI(), std::nullopt);
    EXPECT_EQ(plain->elementsForLocalName("title", "urn:undeclared").size(), 1u);
}

TEST(GdXMLDocument, UnprefixedNamesTakeTheDefaultNamespaceButAttributesDoNot)
{
    auto entry = GdXMLNode::elementWithName("entry");
    entry->addNamespace(*GdXMLNode::namespaceWithName("", kAtom));
    auto link = GdXMLNode::elementWithName("link");
    link->addAttribute(*GdXMLNode::attributeWithNameStringValue("href", "http://h/1"));
    entry->addChild(*link);
    // The default declaration gives the unprefixed element its namespace.
    EXPECT_EQ(entry->URI(), kAtom);
    ASSERT_EQ(entry->elementsForLocalName("link", kAtom).size(), 1u);

    // XPath over the built tree, never re-parsed, finds the attribute in no namespace.
    auto hrefs = entry->nodesForXPath("_def_ns:link/@href");
    ASSERT_TRUE(hrefs);
    ASSERT_EQ(hrefs->size(), 1u);
    EXPECT_EQ((*hrefs)[0]->stringValue(), "http://h/1");
    EXPECT_EQ((*hrefs)[0]->URI(), std::nullopt);
}

TEST(GdXMLDocument, ChildRepeatingItsParentsDeclarationDropsIt)
{
    // Each string is parsed on its own, so both trees carry a declaration of m.
    auto parent = GdXMLElement::createWithXMLString(R"(<root xmlns:m="http://search.yahoo.com/mrss/"/>)");
    auto child = GdXMLElement::createWithXMLString(R"(<m:thumb xmlns:m="http://search.yahoo.com/mrss/" m:size="2"><m:inner/></m:thumb>)");
    ASSERT_TRUE(parent && child);
    ASSERT_EQ(child->namespaces().size(), 1u);
    parent->addChild(*child);

    auto added = parent->elementsForLocalName("thumb", kMedia);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added[0]->namespaces().empty());
    EXPECT_EQ(added[0]->name(), "m:thumb");
    EXPECT_EQ(added[0]->elementsForName("m:inner").size(), 1u);
    // The m declaration is written only once, on root.
    EXPECT_EQ(parent->XMLString(), R"(<root xmlns:m="http://search.yahoo.com/mrss/"><m:thumb m:size="2"><m:inner/></m:thumb></root>)");
    // The argument was copied, not moved into the tree.
    EXPECT_EQ(child->namespaces().size(), 1u);
}

TEST(GdXMLDocument, XPathWithDefaultNamespaceAndExplicitNamespaces)
{
    auto document = parse(kFeed);
    plat::Error error;
    // _def_ns resolves to the document's default namespace, which is Atom here.
    auto entries = document->nodesForXPath("/_def_ns:feed/_def_ns:entry", &error);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1]->stringValue(), "Second");

    // media comes from the document's own declarations without being passed in.
    auto titles = document->nodesForXPath("//media:title", &error);
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->size(), 1u);

    // With explicit namespaces only those are known.
    auto explicitEntries = document->nodesForXPath("//a:entry", { { "a", kAtom } }, &error);
    ASSERT_TRUE(explicitEntries);
    EXPECT_EQ(explicitEntries->size(), 2u);
    // Once a map is given, _def_ns is no longer defined, so the expression fails with a nonzero
    // code in the XML error domain.
    EXPECT_FALSE(document->nodesForXPath("//_def_ns:entry", { { "a", kAtom } }, &error));
    EXPECT_EQ(error.domain, kGdXMLErrorDomain);
    EXPECT_NE(error.code, 0);

    // Declarations of an element that is itself in no namespace are known too.
    auto plain = parse(R"(<a xmlns:m="urn:m"><m:b>1</m:b></a>)");
    // The root has no namespace of its own, but its m declaration still feeds XPath.
    auto found = plain->rootElement()->nodesForXPath("m:b", &error);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1u);

    // A relative expression from an element; an expression that selects no
    // node set gives an empty list.
    auto entry = document->rootElement()->elementsForLocalName("entry", kAtom)[0];
    auto relative = entry->nodesForXPath("_def_ns:title");
    ASSERT_TRUE(relative);
    ASSERT_EQ(relative->size(), 1u);
    EXPECT_EQ((*relative)[0]->stringValue(), "First");
    // count(*) yields a number, which comes back as an empty list rather than a failure.
    auto count = entry->nodesForXPath("count(*)");
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->empty());
}

TEST(GdXMLDocument, BadXPathGivesTheLibrarysErrorWithItsDetail)
{
    auto document = parse(kFeed);
    plat::Error error;
    // XPath compile errors carry a positive code and the expression under "error".
    EXPECT_FALSE(document->nodesForXPath("//[", &error));
    EXPECT_EQ(error.domain, kGdXMLErrorDomain);
    EXPECT_GT(error.code, 0);
    EXPECT_EQ(error.userInfo.get("error"), plat::Value("//["));

    auto detachedNamespace = GdXMLNode::namespaceWithName("x", "urn:x");
    // A namespace node outside any tree has nothing to evaluate against, so it gets code -1 and
    // "invalid node".
    EXPECT_FALSE(detachedNamespace->nodesForXPath("*", &error));
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.userInfo.get("error"), plat::Value("invalid node"));
}

TEST(GdXMLDocument, XPathOnAnElementOutsideADocumentLeavesItOutside)
{
    auto element = GdXMLElement::createWithXMLString(R"(<a xmlns="urn:a"><b>1</b><b>2</b></a>)");
    ASSERT_TRUE(element);
    // GdXMLElement::createWithXMLString gives a node with no document.
    ASSERT_EQ(element->XMLNode()->doc, nullptr);
    auto inner = element->elementsForName("b")[1];
    // Going up from the second b and back down finds both siblings, so XPath sees the whole
    // standalone tree.
    auto nodes = inner->nodesForXPath("../_def_ns:b");
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 2u);
    EXPECT_EQ((*nodes)[0]->stringValue(), "1");
    // Evaluating XPath must leave the element with neither a document nor a parent.
    EXPECT_EQ(element->XMLNode()->doc, nullptr);
    EXPECT_EQ(inner->XMLNode()->doc, nullptr);
    EXPECT_EQ(element->XMLNode()->parent, nullptr);
    // Still usable as a tree of its own afterwards.
    element->addChild(*GdXMLNode::elementWithName("c"));
    // The count of three is the two b elements plus c.
    EXPECT_EQ(element->childCount(), 3u);
}

TEST(GdXMLDocument, NamespaceNodesFromXPathStayValid)
{
    std::optional<GdXMLNode::NodeList> nodes;
    {
        auto document = parse(kFeed);
        // The document goes out of scope at the end of the block, before the namespace node is
        // read.
        nodes = document->nodesForXPath("/_def_ns:feed/namespace::media");
    }
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 1u);
    EXPECT_EQ((*nodes)[0]->kind(), GdXMLNodeKind::Namespace);
    EXPECT_EQ((*nodes)[0]->name(), "media");
    EXPECT_EQ((*nodes)[0]->stringValue(), kMedia);
}

TEST(GdXMLDocument, AddingAnAttributeThatExistsKeepsTheOldValue)
{
    auto element = GdXMLNode::elementWithName("link");
    element->addAttribute(*GdXMLNode::attributeWithNameStringValue("rel", "self"));
    element->addAttribute(*GdXMLNode::attributeWithNameStringValue("rel", "next"));
    // addChild with an attribute node adds it as an attribute, not as a child.
    element->addChild(*GdXMLNode::attributeWithNameStringValue("href", "h"));
    ASSERT_EQ(element->attributes().size(), 2u);
    // The second rel is ignored, so the first value stays.
    EXPECT_EQ(element->attributeForName("rel")->stringValue(), "self");
    EXPECT_EQ(element->attributeForName("href")->stringValue(), "h");

    // A namespaced attribute declares its namespace when nothing in scope does.
    auto root = GdXMLElement::createWithXMLString(R"(<e xmlns:gd="http://schemas.google.com/g/2005"/>)");
    root->addAttribute(*GdXMLNode::attributeWithNameURIStringValue("etag", "http://schemas.google.com/g/2005", "E1"));
    // gd is already declared on e, so the attribute takes that prefix and no second declaration is
    // written.
    EXPECT_EQ(root->XMLString(), R"(<e xmlns:gd="http://schemas.google.com/g/2005" gd:etag="E1"/>)");
    EXPECT_EQ(root->attributeForLocalName("etag", "http://schemas.google.com/g/2005")->stringValue(), "E1");
}

TEST(GdXMLDocument, XMLStringIsTrimmedAndSpecialCharactersSurviveSetStringValue)
{
    auto document = parse("<a>  \n <b>x</b>  <c>  y  </c> </a>");
    auto c = document->rootElement()->elementsForName("c")[0];
    // The element's own serialization keeps its inner spaces, while the text node's serialization
    // just below comes out trimmed.
    EXPECT_EQ(c->XMLString(), "<c>  y  </c>");
    auto text = c->childAtIndex(0);
    EXPECT_EQ(text->XMLString(), "y");

    // Setting the value escapes < and & in the output but leaves double quotes, which element
    // content does not require escaping.
    c->setStringValue("a < b & \"c\"");
    EXPECT_EQ(c->stringValue(), "a < b & \"c\"");
    EXPECT_EQ(c->XMLString(), "<c>a &lt; b &amp; \"c\"</c>");
    // The old text child was replaced, and its wrapper is still safe to use.
    EXPECT_EQ(text->stringValue(), "  y  ");
    EXPECT_EQ(c->childCount(), 1u);
}

TEST(GdXMLDocument, EqualityIsByKindNameAndChildCount)
{
    auto a = GdXMLElement::createWithXMLString("<x><y>1</y></x>");
    auto b = GdXMLElement::createWithXMLString("<x><z>2</z></x>");
    auto c = GdXMLElement::createWithXMLString("<x/>");
    // Equality ignores child names and values: one child named y equals one child named z, but
    // zero children differ.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*c));
    auto copy = a->copy();
    EXPECT_TRUE(copy->isEqual(*a));
    EXPECT_NE(copy->XMLNode(), a->XMLNode());
    // A copy owns its node and frees it; a child reached from a parsed tree is borrowed.
    EXPECT_TRUE(copy->shouldFreeXMLNode());
    EXPECT_FALSE(a->childAtIndex(0)->shouldFreeXMLNode());
    // Copying an element keeps its dynamic type.
    EXPECT_TRUE(std::dynamic_pointer_cast<GdXMLElement>(copy));

    // A copied attribute keeps its namespace and brings it to its new element.
    auto source = GdXMLElement::createWithXMLString(R"(<x xmlns:yt="urn:yt" yt:format="6"/>)");
    auto attribute = source->attributes()[0]->copy();
    // The source tree is released before the copy is used, so the copy must hold its own name and
    // namespace.
    source.reset();
    EXPECT_EQ(attribute->name(), "yt:format");
    EXPECT_EQ(attribute->URI(), "urn:yt");
    auto target = GdXMLNode::elementWithName("content");
    target->addAttribute(*attribute);
    // The copied attribute's namespace is declared on the new element, since nothing there
    // declares it.
    EXPECT_EQ(target->XMLString(), R"(<content xmlns:yt="urn:yt" yt:format="6"/>)");
}

TEST(GdXMLDocument, NodeKindsFollowTheLibrarysNodeTypes)
{
    // The DOCTYPE is not a child of the root. The comment, the processing instruction and the
    // merged text are.
    auto document = parse("<?xml version='1.0'?><!DOCTYPE r><r a='1'><!--c--><?pi x?><![CDATA[d]]>t</r>");
    auto root = document->rootElement();
    std::vector<GdXMLNodeKind> kinds;
    for (const auto& child : root->children())
        kinds.push_back(child->kind());
    EXPECT_EQ(kinds, (std::vector<GdXMLNodeKind> { GdXMLNodeKind::Comment, GdXMLNodeKind::ProcessingInstruction, GdXMLNodeKind::Text }));
    EXPECT_EQ(root->attributes()[0]->kind(), GdXMLNodeKind::Attribute);
    // CDATA is merged into the text.
    EXPECT_EQ(root->childAtIndex(2)->stringValue(), "dt");
    // XPath "/" returns the document node itself.
    auto documentNodes = document->nodesForXPath("/");
    ASSERT_TRUE(documentNodes);
    EXPECT_EQ((*documentNodes)[0]->kind(), GdXMLNodeKind::Document);
    EXPECT_EQ(GdXMLNode::namespaceWithName("p", "u")->kind(), GdXMLNodeKind::Namespace);
}

TEST(GdXMLDocument, MalformedInputGivesAnErrorNotACrash)
{
    // The NUL case is built with an explicit length of 8 so the string holds that byte instead of
    // ending at it. The last input repeats an attribute.
    const std::string inputs[] = { "", "<a>", "not xml", "<a></b>", std::string("<a>\0</a>", 8), "<a b='1' b='2'/>" };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        plat::Error error;
        EXPECT_FALSE(GdXMLDocument::createWithXMLString(input, &error));
        EXPECT_EQ(error.domain, kGdXMLErrorDomain);
        // Parse failures use code -1 with no user info, unlike XPath compile errors.
        EXPECT_EQ(error.code, -1);
        EXPECT_TRUE(error.userInfo.empty());
        // A null error pointer is accepted.
        EXPECT_FALSE(GdXMLElement::createWithXMLString(input, nullptr));
    }
}

TEST(GdXMLDocument, ExternalEntitiesAndDTDsAreNeverFetched)
{
    // A loopback listener that would see any attempt to fetch.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so the system picks a free port, which getsockname reads
    // back.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);

    auto secretPath = std::filesystem::temp_directory_path() / "secret.txt";
    // Writes a marker string that the file entity would pull in if it were resolved.
    std::ofstream(secretPath) << "TOP-SECRET";

    // The DTD and the net entity point at the listener, and the file entity points at the marker
    // file.
    std::string xml = "<?xml version='1.0'?>\n<!DOCTYPE r SYSTEM 'http://127.0.0.1:" + std::to_string(port) + "/r.dtd' [\n"
        + "<!ENTITY net SYSTEM 'http://127.0.0.1:" + std::to_string(port) + "/e'>\n"
        + "<!ENTITY file SYSTEM 'file://" + secretPath.string() + "'>\n"
        + "]>\n<r><a>&net;</a><b>&file;</b></r>";
    auto document = GdXMLDocument::createWithXMLString(xml);
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    // The marker must appear neither in the tree's text nor in the serialization.
    EXPECT_EQ(root->stringValue().value_or("").find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(text(document->XMLData()).find("TOP-SECRET"), std::string::npos);

    // A non-blocking accept returns at once, and a negative result means no connection is pending.
    fcntl(listener, F_SETFL, O_NONBLOCK);
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the parser connected to the loopback listener";
    close(listener);
}

TEST(GdXMLDocument, DocumentFromRootElementWritesVersionAndEncoding)
{
    auto root = GdXMLNode::elementWithName("entry");
    root->addNamespace(*GdXMLNode::namespaceWithName("", kAtom));
    root->addChild(*GdXMLNode::elementWithNameStringValue("title", "caf\xC3\xA9"));
    auto document = GdXMLDocument::createWithRootElement(*root);
    document->setVersion("1.0");
    document->setCharacterEncoding("UTF-8");
    // The declaration carries the version and encoding set above, and the output ends with a
    // newline.
    EXPECT_EQ(text(document->XMLData()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<entry xmlns=\"http://www.w3.org/2005/Atom\"><title>caf\xC3\xA9</title></entry>\n");
    // Reparsing the output gives back the same non-ASCII UTF-8 bytes.
    auto reparsed = parse(text(document->XMLData()));
    EXPECT_EQ(reparsed->rootElement()->elementsForLocalName("title", kAtom)[0]->stringValue(), "caf\xC3\xA9");
}

// Wrappers keep the nodes they reach alive: these run clean under the
// address sanitizer only because no wrapper can dangle.
TEST(GdXMLDocument, WrappersNeverOutliveTheirTree)
{
    std::shared_ptr<GdXMLElement> entry;
    std::shared_ptr<GdXMLNode> lang;
    {
        auto document = parse(kFeed);
        // Both wrappers are taken inside the block, so afterwards only they keep the parsed tree
        // alive.
        entry = document->rootElement()->elementsForLocalName("entry", kAtom)[0];
        lang = entry->attributes()[0];
    }
    EXPECT_EQ(entry->elementsForName("title")[0]->stringValue(), "First");
    EXPECT_EQ(lang->stringValue(), "en");

    // A removed child that was borrowed from the tree stays readable.
    auto title = entry->elementsForName("title")[0];
    // The title is removed while the test still holds its wrapper.
    entry->removeChild(*title);
    EXPECT_TRUE(entry->elementsForName("title").empty());
    EXPECT_EQ(title->stringValue(), "First");
    EXPECT_EQ(title->XMLString(), "<title>First</title>");
    // Removing something that is not a child changes nothing.
    entry->removeChild(*title);
    // A fresh element with the same name as the remaining group is not that group, so the group
    // stays.
    entry->removeChild(*GdXMLNode::elementWithName("media:group"));
    EXPECT_EQ(entry->childCount(), 1u);

    // Replacing declarations keeps the old ones, and names using them, readable.
    auto document = parse(kFeed);
    auto feed = document->rootElement();
    auto oldNamespaces = feed->namespaces();
    auto groupTitle = document->nodesForXPath("//media:title")->at(0);
    // The new set drops the media declaration that groupTitle's prefix came from, yet its name and
    // URI below still report it.
    feed->setNamespaces({ GdXMLNode::namespaceWithName("", kAtom), GdXMLNode::namespaceWithName("m2", "urn:other") });
    EXPECT_EQ(feed->namespaces().size(), 2u);
    EXPECT_EQ(oldNamespaces[1]->stringValue(), kMedia);
    EXPECT_EQ(groupTitle->name(), "media:title");
    EXPECT_EQ(groupTitle->URI(), kMedia);

    std::shared_ptr<GdXMLNode> child;
    {
        auto element = GdXMLElement::createWithXMLString("<a><b>text</b></a>");
        // The child's wrapper outlives the element's wrapper, which goes at the end of the block.
        child = element->childAtIndex(0);
    }
    EXPECT_EQ(child->stringValue(), "text");
}
