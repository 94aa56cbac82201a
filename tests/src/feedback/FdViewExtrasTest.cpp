/*
 * Tests small helpers that the feedback views share: parsing and printing colors, the font
 * line-height rule, the view width and height setters together with the view-tree description
 * dump, and the preferred languages read from the environment.
 */
#include "src/feedback/FdViewExtras.hpp"

#include "platform/core/Locale.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(FdColors, HexValuesAndText)
{
    // 0xFF8000 splits into bytes 255, 128 and 0, each divided by 255; alpha is always 1.
    plat::Color color = colorWithRGBHex(0xFF8000);
    EXPECT_DOUBLE_EQ(color.red, 1.0);
    EXPECT_NEAR(color.green, 128.0 / 255, 1e-6);
    EXPECT_DOUBLE_EQ(color.blue, 0.0);
    EXPECT_DOUBLE_EQ(color.alpha, 1.0);
    auto parsed = colorWithHexString("#00ff7F");
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(parsed->green, 1.0);
    EXPECT_NEAR(parsed->blue, 127.0 / 255, 1e-6);
    // A "#0x" prefix is accepted, while non-hex digits or an empty string give no color.
    EXPECT_TRUE(colorWithHexString("#0x10"));
    EXPECT_FALSE(colorWithHexString("#zz"));
    EXPECT_FALSE(colorWithHexString(""));
    EXPECT_EQ(listColor(plat::Color::whiteColor()), "r:255 g:255 b:255 a:1.00");
    // With no color, listColor prints opaque black.
    EXPECT_EQ(listColor(std::nullopt), "r:0 g:0 b:0 a:1.00");
}

TEST(FdFont, LineHeight)
{
    plat::Font font = plat::Font::systemFont(14);
    // Line height is the ascender minus the descender, plus 1.
    EXPECT_DOUBLE_EQ(ttLineHeight(font), font.ascender() - font.descender() + 1.0);
    EXPECT_GT(ttLineHeight(font), 14.0);
}

TEST(ViewSizeAndDescription, WidthHeightAndTreeDump)
{
    plat::View view(plat::Rect(10, 20, 50, 60));
    view.setWidth(100);
    EXPECT_EQ(view.frame(), plat::Rect(10, 20, 100, 60));
    view.setHeight(30);
    EXPECT_EQ(view.frame(), plat::Rect(10, 20, 100, 30));
    EXPECT_EQ(view.width(), 100);

    auto parent = std::make_shared<plat::View>(plat::Rect(0, 0, 200, 100));
    parent->setTag(3);
    auto label = std::make_shared<plat::Label>(plat::Rect(5, 6, 70, 20));
    label->setText("Hi é");
    parent->addSubview(label);
    // Each depth adds a "+" to a view's header and a space to its detail lines. The label's length
    // is 4 because "Hi é" has four characters, though é takes two bytes.
    std::string text = parent->description();
    EXPECT_EQ(text.rfind("+ UIView retain:", 0), 0u) << text;
    EXPECT_NE(text.find("tag:3 - bgcolor:(r:0 g:0 b:0 a:1.00)\n   bounds: x:0 y:0 w:200 h:100 - frame: x:0 y:0 w:200 h:100 - center: x:100, y:50\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\n++ UILabel retain:"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    bounds: x:0 y:0 w:70 h:20 - frame: x:5 y:6 w:70 h:20 - center: x:40, y:16\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    text (len:4 - color:r:0 g:0 b:0 a:1.00): 'Hi é'\n"), std::string::npos) << text;
}

TEST(Locale, PreferredLanguagesFromTheEnvironment)
{
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LANGUAGE, a colon list, wins over LANG. "C" entries are dropped, "_" becomes "-" and the
    // encoding is cut off, and with nothing usable left the answer is "en".
    const Case cases[] = {
        { nullptr, nullptr, { "en" } },
        { nullptr, "de_AT.UTF-8", { "de-AT" } },
        { "pt_BR:pt:C", "de_AT.UTF-8", { "pt-BR", "pt" } },
        { "", "C", { "en" } },
    };
    for (const Case& c : cases) {
        // A null entry unsets the variable, so the case sees it absent rather than empty.
        c.language ? setenv("LANGUAGE", c.language, 1) : unsetenv("LANGUAGE");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(plat::Locale::preferredLanguages(), c.expected) << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}
