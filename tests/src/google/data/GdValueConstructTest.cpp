/*
 * Tests the value construct classes: text constructs whose type and language affect equality,
 * value constructs that hold a value in a value attribute or in element text with typed getters
 * and setters, and name-value constructs. The last test registers the test classes, builds a
 * TestEntry from an Atom document, fetches its title by extension class, and checks that writing
 * it back removes control characters.
 */
#include "GdTestClasses.hpp"

#include "src/google/data/GdBoolValueConstruct.hpp"
#include "src/google/data/GdNameValueConstruct.hpp"
#include "src/google/data/GdObjectExtensions.hpp"

#include <gtest/gtest.h>

#include <cmath>

TEST(GdValueConstruct, TextConstructTypesCountAsText)
{
    auto plain = GdTextConstruct::textConstructWithString("Hello");
    auto typed = GdTextConstruct::textConstructWithString("Hello");
    struct Case {
        std::optional<std::string> type;
        bool equal;
    };
    // A nullopt type, text or text/plain all count as plain text and equal an untyped construct,
    // while html and xhtml do not; equality is checked in both directions.
    const Case cases[] = { { "text/plain", true }, { "text", true }, { std::nullopt, true }, { "html", false }, { "xhtml", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("<none>"));
        typed->setType(c.type);
        EXPECT_EQ(typed->isEqual(*plain), c.equal);
        EXPECT_EQ(plain->isEqual(*typed), c.equal);
    }
    typed->setType(std::nullopt);
    typed->setStringValue("Bye");
    EXPECT_FALSE(typed->isEqual(*plain));
    typed->setLang("fr");
    EXPECT_EQ(typed->lang(), "fr");
}

TEST(GdValueConstruct, ValuesLiveInTheValueAttributeOrTheText)
{
    // This factory stores the value in the value attribute; boolValue is true for TRUE but false
    // for yes.
    auto attributeValue = GdValueConstruct::valueWithString("TRUE");
    EXPECT_TRUE(attributeValue->boolValue());
    EXPECT_EQ(attributeValue->stringValueForAttribute("value"), "TRUE");
    attributeValue->setStringValue("yes");
    EXPECT_FALSE(attributeValue->boolValue());

    auto number = GdValueConstruct::valueWithNumber(plat::Value(75));
    EXPECT_EQ(number->stringValue(), "75");
    EXPECT_EQ(number->intValue(), 75);
    EXPECT_EQ(number->XMLElement()->XMLString(), R"(<GdValueConstruct value="75"/>)");
    // The factories return null when given an empty value or nullopt, rather than an empty
    // construct.
    EXPECT_FALSE(GdValueConstruct::valueWithNumber(plat::Value()));
    EXPECT_FALSE(GdValueConstruct::valueWithString(std::nullopt));
    EXPECT_FALSE(GdValueConstruct::valueWithDateTime(std::nullopt));

    // The element form writes the value as element text; intValue reads the leading digits of 12x
    // to give 12, nonsense gives 0, and a nullopt string gives nullopt.
    auto text = GdValueElementConstruct::valueWithString<GdValueElementConstruct>("12x");
    EXPECT_EQ(text->intValue(), 12);
    EXPECT_EQ(text->XMLElement()->XMLString(), "<GdValueElementConstruct>12x</GdValueElementConstruct>");
    text->setDoubleValue(2.5);
    EXPECT_EQ(text->doubleValue(), 2.5);
    text->setStringValue("inf");
    EXPECT_EQ(text->doubleNumberValue(), INFINITY);
    text->setLongLongValue(-9000000000);
    EXPECT_EQ(text->longLongValue(), -9000000000);
    text->setStringValue("nonsense");
    EXPECT_EQ(text->intValue(), 0);
    EXPECT_EQ(text->intNumberValue(), 0);
    text->setStringValue(std::nullopt);
    EXPECT_EQ(text->intNumberValue(), std::nullopt);
    EXPECT_EQ(text->dateTimeValue(), std::nullopt);

    auto when = GdValueElementConstruct::valueWithDateTime<GdValueElementConstruct>(GdDateTime::dateTimeWithRFC3339String("2012-03-04T05:06:07Z"));
    EXPECT_EQ(when->stringValue(), "2012-03-04T05:06:07Z");
    EXPECT_TRUE(when->dateTimeValue()->isUniversalTime());

    EXPECT_EQ(GdBoolValueConstruct::boolValueWithBool(false)->stringValue(), "false");
    // An implicit value has no string value and is written as an empty element.
    EXPECT_EQ(GdImplicitValueConstruct::implicitValue()->stringValue(), std::nullopt);
    EXPECT_EQ(GdImplicitValueConstruct::implicitValue()->XMLElement()->XMLString(), "<GdImplicitValueConstruct/>");
}

TEST(GdValueConstruct, NameValueNeedsANameOrAValue)
{
    // With neither a name nor a value there is no object, while a name alone is enough; the
    // attributes are written value first, then name.
    EXPECT_FALSE(GdNameValueConstruct::valueWithNameStringValue(std::nullopt, std::nullopt));
    auto named = GdNameValueConstruct::valueWithNameStringValue("n", std::nullopt);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name(), "n");
    EXPECT_EQ(named->stringValue(), std::nullopt);
    EXPECT_EQ(named->XMLElement()->XMLString(), R"(<GdNameValueConstruct name="n"/>)");
    auto both = GdNameValueConstruct::valueWithNameStringValue("n", "v");
    EXPECT_EQ(both->XMLElement()->XMLString(), R"(<GdNameValueConstruct value="v" name="n"/>)");
}

TEST(GdValueConstruct, ParsedValuesAndFilteredOutput)
{
    registerTestClasses();
    // The escaped markup comes back decoded as <b>Hi, and xml:lang is read into lang instead of
    // being kept as an unknown attribute.
    auto document = GdXMLDocument::createWithXMLString(R"(<entry xmlns="http://www.w3.org/2005/Atom"><id>tag:a</id><title type="html" xml:lang="en">&lt;b&gt;Hi</title></entry>)");
    auto entry = GdObject::createWithXMLElement(TestEntry::staticClass(), document->rootElement(), nullptr);
    auto title = entry->objectForExtensionClass<TestTitle>();
    EXPECT_EQ(title->stringValue(), "<b>Hi");
    EXPECT_EQ(title->type(), "html");
    EXPECT_EQ(title->lang(), "en");
    EXPECT_TRUE(title->unknownAttributes().empty());

    // Control characters never reach the written XML.
    title->setStringValue(std::string("bad\x01\x0B text\t"));
    title->setLang(std::string("e\x02n"));
    // \x01 and \x0B are dropped from the text while the tab stays, and the language loses \x02,
    // which leaves en.
    EXPECT_EQ(title->XMLElement()->XMLString(), "<title type=\"html\" xml:lang=\"en\">bad text\t</title>");

    // The free helpers filter too: both the attribute value and the added text lose their control
    // bytes.
    auto element = elementWithNameAttributeNameAttributeValue("link", "href", std::string("a\x07"
                                                                                          "b"));
    addStringValue(*element, std::string("x\x1Fy"));
    EXPECT_EQ(element->XMLString(), R"(<link href="ab">xy</link>)");
}
