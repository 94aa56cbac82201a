/*
 * Checks Value, the tagged variant with its Dictionary and Array containers, along with Error
 * descriptions and ValueBuilder. Values of different kinds, such as bool, integer and real, never
 * compare equal, while signed and unsigned integers compare by number. Dictionary keeps insertion
 * order yet compares without regard to it, and past some size it also keeps a hash index. The
 * deep-tree tests build chains hundreds of thousands of levels deep, so that copy, compare and
 * destruction must work without one stack frame per level. ValueBuilder assembles a Value from a
 * stream of begin, key, add and end calls.
 */
#include "platform/core/Value.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/ValueBuilder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using plat::Array;
using plat::Dictionary;
using plat::Value;

TEST(Value, KindsStayApart)
{
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_FALSE(Value(true).isNumber());
    EXPECT_TRUE(Value(1).isInteger());
    EXPECT_TRUE(Value(1.0).isReal());
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(1), Value(1.0));
    // Signed and unsigned values holding the same number are equal, but -1 and the largest
    // unsigned value are not, so comparison does no wraparound.
    EXPECT_EQ(Value(std::int64_t(7)), Value(std::uint64_t(7)));
    EXPECT_NE(Value(std::int64_t(-1)), Value(std::numeric_limits<std::uint64_t>::max()));
    // A value too large for int64 keeps the UInt type.
    EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).type(), Value::Type::UInt);
    EXPECT_TRUE(Value().isNull());
    EXPECT_TRUE(Value(nullptr).isNull());
    EXPECT_EQ(Value(plat::Data { 1, 2 }), Value(plat::Data { 1, 2 }));
    // Data and a string holding the same bytes still differ, because their kinds differ.
    EXPECT_NE(Value(plat::Data { 1, 2 }), Value("\x01\x02"));
}

TEST(Value, NegativeZeroIsKept)
{
    Value v(-0.0);
    // The sign bit shows that -0.0 was not folded into 0.0.
    EXPECT_TRUE(std::signbit(*v.realIf()));
}

TEST(Value, DictionaryKeepsInsertionOrderAndComparesWithoutIt)
{
    Dictionary d;
    d.set("zebra", 1);
    d.set("apple", 2);
    d.set("mango", 3);
    d.set("apple", 20); // replacing keeps the key's place
    EXPECT_EQ(d.keys(), (std::vector<std::string> { "zebra", "apple", "mango" }));
    EXPECT_EQ(d.get("apple"), Value(20));

    Dictionary reordered { { "mango", 3 }, { "apple", 20 }, { "zebra", 1 } };
    // Equal despite a different key order; changing one value breaks the equality.
    EXPECT_EQ(d, reordered);
    reordered.set("mango", 4);
    EXPECT_NE(d, reordered);

    EXPECT_TRUE(d.remove("zebra"));
    EXPECT_FALSE(d.remove("zebra"));
    EXPECT_EQ(d.keys(), (std::vector<std::string> { "apple", "mango" }));
    EXPECT_TRUE(d.get("missing").isNull());
}

TEST(Value, LargeDictionaryLookupSurvivesRemovalAndCopy)
{
    // Crosses the size at which a hash index is kept.
    Dictionary d;
    for (int i = 0; i < 40; ++i)
        d.set("k" + std::to_string(i), i);
    d.remove("k3");
    // Re-adding a removed key puts it at the end, as keys().back() shows below, and the index must
    // still find it there.
    d.set("k3", 300);
    // Lookups below are done on the copy, to check that its index agrees with its entries.
    Dictionary copy = d;
    for (int i = 0; i < 40; ++i) {
        int expected = i == 3 ? 300 : i;
        ASSERT_EQ(copy.get("k" + std::to_string(i)), Value(expected)) << i;
    }
    EXPECT_EQ(copy.keys().back(), "k3");
    EXPECT_EQ(copy, d);
}

TEST(Value, DeepEqualityAndShorthands)
{
    Value a = Dictionary { { "list", Array { 1, "two", Dictionary { { "x", 2.5 } } } }, { "flag", false } };
    Value b = Dictionary { { "flag", false }, { "list", Array { 1, "two", Dictionary { { "x", 2.5 } } } } };
    EXPECT_EQ(a, b);
    // Subscripts chain through nested containers; a missing index or key, even on a null, yields
    // null instead of throwing.
    EXPECT_EQ(a["list"][2]["x"], Value(2.5));
    EXPECT_TRUE(a["list"][7].isNull());
    EXPECT_TRUE(a["nothing"]["deeper"].isNull());
    // Mutable accessors change b in place, while a keeps its own tree.
    b.asDictionary()["list"].asArray()[1] = "three";
    EXPECT_NE(a, b);
}

TEST(Value, NumericReadingsFollowThePlatformRules)
{
    struct Case {
        Value value;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
    };
    // Strings parse a leading number after spaces and stop at the first non-digit: "2.75x" gives 2
    // as an integer and 2.75 as a double, while words such as YES and true are true but read as 0;
    // reals truncate toward zero, so -3.9 gives -3.
    const Case cases[] = {
        { Value("YES"), true, 0, 0 },
        { Value("y"), true, 0, 0 },
        { Value("true"), true, 0, 0 },
        { Value("1"), true, 1, 1 },
        { Value("no"), false, 0, 0 },
        { Value("0"), false, 0, 0 },
        { Value("  24"), true, 24, 24 },
        { Value("-7abc"), true, -7, -7 },
        { Value("2.75x"), true, 2, 2.75 },
        { Value("junk"), false, 0, 0 },
        { Value(true), true, 1, 1 },
        { Value(3.9), true, 3, 3.9 },
        { Value(-3.9), true, -3, -3.9 },
        { Value(), false, 0, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(plat::describe(c.value));
        EXPECT_EQ(c.value.boolValue(), c.asBool);
        EXPECT_EQ(c.value.integerValue(), c.asInteger);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.asDouble);
    }
    EXPECT_EQ(Value(24).stringValue(), "24");
    EXPECT_EQ(Value(2.5).stringValue(), "2.5");
    // Containers have no string form.
    EXPECT_EQ(Value(Array {}).stringValue(), std::nullopt);
}

TEST(Value, CheckedAccessorsThrowTheSystemsException)
{
    try {
        (void)Value(3).asString();
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
    }
}

TEST(Error, LocalizedDescription)
{
    EXPECT_EQ(plat::Error::withDescription("com.example", 4, "Disk full").localizedDescription(), "Disk full");
    // Without a description, the text is built from the domain and the code.
    EXPECT_EQ(plat::Error("NSURLErrorDomain", -1001).localizedDescription(),
        "The operation couldn\u2019t be completed. (NSURLErrorDomain error -1001.)");
}

TEST(Value, DeeplyNestedValuesCopyCompareAndDestroyWithoutRecursion)
{
    // Far deeper than any stack could follow one frame per level.
    constexpr int depth = 200000;
    // Alternating dictionaries and arrays puts both container kinds on the path.
    Value nested = "bottom";
    for (int i = 0; i < depth; ++i) {
        if (i % 2) {
            Array array;
            array.push_back(std::move(nested));
            nested = Value(std::move(array));
        } else {
            Dictionary dictionary;
            dictionary.set("child", std::move(nested));
            nested = Value(std::move(dictionary));
        }
    }
    Value copy = nested;
    EXPECT_EQ(copy, nested);

    const Value* innermost = &copy;
    for (int i = 0; i < depth; ++i)
        innermost = innermost->isArray() ? &(*innermost)[0] : &(*innermost)["child"];
    EXPECT_EQ(*innermost, Value("bottom"));

    // Changing the copy's bottom must leave nested untouched, so no level of the copy may share
    // the changed value.
    const_cast<Value*>(innermost)->operator=(Value("changed"));
    EXPECT_NE(copy, nested);

    nested = Value(); // destroys the old tree through move assignment
    EXPECT_TRUE(nested.isNull());
}

TEST(Value, DeepTreesWithSiblingsAtEveryLevel)
{
    // Each level holds a long string, a small array with an empty dictionary
    // and the next level: the walks must keep every sibling on the way down.
    constexpr int depth = 100000;
    auto build = [](bool keysReversed) {
        Value level = "the bottom of a very deep tree";
        for (int i = 0; i < depth; ++i) {
            Dictionary dictionary;
            Value name = "level " + std::to_string(i) + " of the tree";
            Value list = Array { i, "x", Dictionary {} };
            if (keysReversed) {
                dictionary.set("next", std::move(level));
                dictionary.set("list", std::move(list));
                dictionary.set("name", std::move(name));
            } else {
                dictionary.set("name", std::move(name));
                dictionary.set("list", std::move(list));
                dictionary.set("next", std::move(level));
            }
            level = Value(std::move(dictionary));
        }
        return level;
    };
    Value tree = build(false);
    Value reordered = build(true);
    // Dictionaries with the same keys in different order compare equal at every level.
    EXPECT_EQ(tree, reordered);

    Value copy = tree;
    EXPECT_EQ(copy, tree);
    Value* bottom = &copy;
    for (int i = 0; i < depth; ++i) {
        // The outermost level was built last, so level i from the top holds depth - 1 - i: 99999
        // at the top and 0 at the bottom.
        ASSERT_EQ((*bottom)["list"][0], Value(depth - 1 - i));
        bottom = bottom->asDictionary().find("next");
    }
    EXPECT_EQ(*bottom, Value("the bottom of a very deep tree"));
    *bottom = Value("changed");
    EXPECT_NE(copy, tree);
    // Inequality is checked both ways round.
    EXPECT_NE(tree, copy);

    copy = tree; // the changed copy is let go of through assignment
    EXPECT_EQ(copy, tree);
}

TEST(Value, DictionaryFromEntriesKeepsFirstPlacesAndLastValues)
{
    // Small dictionaries and ones large enough to keep an index.
    for (int size : { 3, 40 }) {
        Dictionary::Entries entries;
        for (int i = 0; i < size; ++i)
            entries.emplace_back("key" + std::to_string(i), i);
        // For duplicate keys, the key keeps the place of its first entry and takes the value of
        // its last.
        entries.emplace_back("key1", "replaced");
        entries.emplace_back("key0", "replaced too");
        Dictionary dictionary(std::move(entries));

        // Duplicates collapse, so the count stays at size.
        ASSERT_EQ(dictionary.size(), std::size_t(size)) << size;
        EXPECT_EQ(dictionary.entries()[0].first, "key0");
        EXPECT_EQ(dictionary.entries()[0].second, Value("replaced too"));
        EXPECT_EQ(dictionary.entries()[1].second, Value("replaced"));
        for (int i = 2; i < size; ++i)
            EXPECT_EQ(dictionary.get("key" + std::to_string(i)), Value(i)) << size;
        EXPECT_EQ(dictionary.find("missing"), nullptr);

        dictionary.set("added", true);
        // A removal after construction and an insert must keep both the small and the indexed
        // forms consistent.
        EXPECT_TRUE(dictionary.remove("key0"));
        EXPECT_EQ(dictionary.get("added"), Value(true));
        EXPECT_EQ(dictionary.get("key1"), Value("replaced"));
        EXPECT_FALSE(dictionary.contains("key0"));
    }
}

// Text copied aside for an inner container is dropped when it closes, while
// the copied text of outer keys and strings, written before, stays readable.
TEST(ValueBuilder, CopiedAndPointedTextSurviveNestedContainers)
{
    std::string input = "outer-key in-place";
    plat::ValueBuilder builder;
    builder.beginDictionary();
    builder.key("copied outer key that is long");
    builder.beginArray();
    builder.addString("a string copied aside, longer than a short one");
    builder.beginDictionary();
    builder.key("inner");
    builder.addString("inner value");
    // keyAt reads back the most recent key while its container is still open.
    EXPECT_EQ(builder.keyAt(builder.keyCount() - 1), "inner");
    // The same key is given twice in one dictionary; the later 2 replaces "inner value", as the
    // expected value shows.
    builder.key("inner");
    builder.add(2);
    builder.endContainer();
    // substr(10) is "in-place", and substr(0, 9) below is "outer-key"; both views point into
    // input, which lives until the end of the test.
    builder.addStringInPlace(std::string_view(input).substr(10));
    builder.add(nullptr);
    builder.endContainer();
    builder.keyInPlace(std::string_view(input).substr(0, 9));
    builder.addString("after");
    builder.endContainer();
    // Every begin has been matched by an endContainer.
    EXPECT_EQ(builder.depth(), 0u);

    plat::Value expected = plat::Dictionary {
        { "copied outer key that is long",
            plat::Array { "a string copied aside, longer than a short one", plat::Dictionary { { "inner", 2 } }, "in-place",
                nullptr } },
        { "outer-key", "after" },
    };
    EXPECT_EQ(builder.take(), expected);
}

TEST(ValueBuilder, ARootStringAndAnEmptyBuild)
{
    plat::ValueBuilder builder;
    builder.addString("alone");
    EXPECT_EQ(builder.take(), plat::Value("alone"));
    // take leaves the builder empty, so a second call yields null.
    EXPECT_TRUE(builder.take().isNull());
}
