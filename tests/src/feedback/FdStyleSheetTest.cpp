/*
 * Checks the style sheet the feedback screens take their colours from. The default sheet is made
 * on first use and kept; a subclass set in its place overrides some colours; setting null brings
 * back a fresh default. Separator colours are derived from the zebra colours by shifting
 * saturation and brightness, with fixed fallbacks when a zebra colour has no hue components.
 * Presenting the feedback controller gives its navigation bar the sheet's tint, or none.
 */
#include "src/feedback/ui/FdStyleSheet.hpp"

#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/feedback/FdConfig.hpp"
#include "src/feedback/Ideawell.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Color;

// Compares each channel within 1e-6, so colours built through hue or float arithmetic still match.
void expectColor(const Color& actual, const Color& expected, const char* what)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-6) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-6) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-6) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6) << what;
}

class FdStyleSheetTest : public testing::Test {
protected:
    // Clearing the sheet after each test lets the next test start from a fresh default.
    void TearDown() override { FdStyleSheet::setStyleSheet(nullptr); }
};

struct OwnBackground : FdStyleSheet {
    Color backgroundColor() const override { return Color::withRed(0.1, 0.2, 0.3); }
};

// Reddish zebra colours, so the separators show their hue arithmetic.
struct Reddish : FdStyleSheet {
    Color darkZebraBgColor() const override { return Color::withRed(0.5, 0.25, 0.25); }
    Color lightZebraBgColor() const override { return Color::withRed(0.8, 0.4, 0.4); }
    std::optional<Color> navigationBarTintColor() const override { return Color::withRed(0.5, 0.1, 0.1); }
};

// Colours outside the RGB gamut have no hue components.
struct ExtendedRange : FdStyleSheet {
    Color darkZebraBgColor() const override { return Color::withRed(1.2, 0.5, -0.1); }
    Color lightZebraBgColor() const override { return Color::withRed(1.2, 0.5, -0.1); }
};

// withBackground is false for a sheet that overrides backgroundColor, so the remaining defaults
// can still be checked against it.
void expectDefaults(const FdStyleSheet& sheet, bool withBackground)
{
    expectColor(sheet.primaryTextColor(), Color::withRed(0.102, 0.102, 0.102), "primary text");
    expectColor(sheet.secondaryTextColor(), Color::lightGrayColor(), "secondary text");
    expectColor(sheet.signedInUserTextColor(), Color::withRed(0.22, 0.33, 0.53), "signed-in user");
    expectColor(sheet.labelTextColor(), Color::grayColor(), "label");
    if (withBackground)
        expectColor(sheet.backgroundColor(), Color::withRed(0.902, 0.902, 0.902), "background");
    expectColor(sheet.darkZebraBgColor(), Color::withRed(0.851, 0.851, 0.851), "dark zebra");
    expectColor(sheet.lightZebraBgColor(), Color::withRed(0.902, 0.902, 0.902), "light zebra");
    expectColor(sheet.tableViewHeaderColor(), Color::withRed(0.298, 0.337, 0.424), "header");
    expectColor(sheet.linkTextColor(), Color::withRed(0.451, 0.529, 0.643), "link");
    expectColor(sheet.alertTextColor(), Color::withRed(0.631, 0.0, 0.2), "alert");
    EXPECT_FALSE(sheet.navigationBarTintColor());
}

TEST_F(FdStyleSheetTest, DefaultsAPartialSubclassAndReset)
{
    auto first = FdStyleSheet::styleSheet();
    EXPECT_EQ(FdStyleSheet::styleSheet(), first) << "made once, then kept";
    expectDefaults(*first, true);
    // zebraBgColor(true) gives the dark zebra colour, and false gives the light one.
    expectColor(FdStyleSheet::zebraBgColor(true), first->darkZebraBgColor(), "zebra dark");
    expectColor(FdStyleSheet::zebraBgColor(false), first->lightZebraBgColor(), "zebra light");

    FdStyleSheet::setStyleSheet(std::make_shared<OwnBackground>());
    expectColor(FdStyleSheet::styleSheet()->backgroundColor(), Color::withRed(0.1, 0.2, 0.3), "own background");
    expectDefaults(*FdStyleSheet::styleSheet(), false);

    // After a null is set, the next styleSheet() builds a new default; it returns neither the
    // earlier default nor the subclass.
    FdStyleSheet::setStyleSheet(nullptr);
    auto fresh = FdStyleSheet::styleSheet();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    EXPECT_FALSE(dynamic_cast<OwnBackground*>(fresh.get()));
    expectDefaults(*fresh, true);
}

TEST_F(FdStyleSheetTest, SeparatorsFollowTheZebraColoursByHueArithmetic)
{
    // Default greys: saturation 0 - 0.1 and brightness 0.902 + 0.15 reach the
    // colour constructor as they are, which keeps them in range.
    expectColor(FdStyleSheet::topSeparatorColor(), Color::withHue(0, float(-0.1), float(0.902 + 0.15)), "default top");
    // Both forms must match, so a saturation below 0 and a brightness above 1 come out as plain
    // white.
    expectColor(FdStyleSheet::topSeparatorColor(), Color::whiteColor(), "default top is white");
    // The bottom separator is the dark zebra grey less 0.2: 0.851 − 0.2 = 0.651.
    expectColor(FdStyleSheet::bottomSeparatorColor(), Color::withWhite(float(0.851 - 0.2)), "default bottom");

    // (0.5, 0.25, 0.25) is hue 0, saturation 0.5, brightness 0.5.
    FdStyleSheet::setStyleSheet(std::make_shared<Reddish>());
    // The dark zebra's saturation drops by 0.1, from 0.5 to 0.4, and its brightness by 0.2, from
    // 0.5 to 0.3. In RGB that is red 0.3, with green and blue at 0.3 × (1 − 0.4) = 0.18.
    expectColor(FdStyleSheet::bottomSeparatorColor(), Color::withHue(0, 0.4f, 0.3f), "reddish bottom");
    expectColor(FdStyleSheet::bottomSeparatorColor(), Color::withRed(0.3f, 0.3f * 0.6f, 0.3f * 0.6f), "reddish bottom in RGB");
    // (0.8, 0.4, 0.4) is hue 0, saturation 0.5, brightness 0.8.
    expectColor(FdStyleSheet::topSeparatorColor(), Color::withHue(0, 0.4f, float(0.8 + 0.15)), "reddish top");

    // Components outside 0 to 1 give no hue breakdown, so both separators fall back to fixed
    // colours.
    FdStyleSheet::setStyleSheet(std::make_shared<ExtendedRange>());
    expectColor(FdStyleSheet::bottomSeparatorColor(), Color::withRed(0.729, 0.741, 0.745), "fallback bottom");
    expectColor(FdStyleSheet::topSeparatorColor(), Color::withRed(0.953, 0.953, 0.953), "fallback top");
}

TEST_F(FdStyleSheetTest, ThePresentedNavigationBarTakesTheSheetsTint)
{
    struct Case {
        std::shared_ptr<FdStyleSheet> sheet;
        std::optional<Color> tint;
    };
    // The default sheet has no tint, so the bar's tint stays unset; the Reddish sheet's tint is
    // copied onto the bar.
    const Case cases[] = {
        { nullptr, std::nullopt },
        { std::make_shared<Reddish>(), Color::withRed(0.5, 0.1, 0.1) },
    };
    for (const Case& c : cases) {
        FdStyleSheet::setStyleSheet(c.sheet);
        plat::ViewController parent;
        // A fresh parent is used each pass, and only the navigation controller presented on it is
        // inspected.
        Ideawell::presentIdeawellController(std::make_shared<plat::ViewController>(), parent, FdConfig::configWithSite("", "key", "secret"));
        auto navigation = std::dynamic_pointer_cast<plat::NavigationController>(parent.modalViewController());
        ASSERT_TRUE(navigation);
        EXPECT_EQ(navigation->navigationBar()->tintColor(), c.tint);
    }
}

}
