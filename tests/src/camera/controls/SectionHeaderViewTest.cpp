/*
 * Tests SectionHeaderView and the ViewPositioning and ViewSize helpers. SectionHeaderView::create
 * takes a frame, an optional title, a section number and a delegate, and builds a label, a
 * disclosure button and one gesture recognizer. A tap on either the header or the button toggles
 * it and tells the delegate opened and closed in turn. The geometry tests place plain views and
 * check frames and centres with worked numbers, including the half points left by odd sizes and
 * the flooring of a target's midpoint.
 */
#include "src/camera/controls/SectionHeaderView.hpp"
#include "src/camera/controls/Section.hpp"
#include "src/camera/controls/ViewPositioning.hpp"
#include "src/camera/controls/ViewSize.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/GradientLayer.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Rect;
using plat::View;

class HeaderListener : public SectionHeaderViewDelegate {
public:
    // Records each callback as text, so the order of opened and closed can be compared as one
    // vector.
    void sectionOpened(SectionHeaderView&, int section) override { heard.push_back("opened " + std::to_string(section)); }
    void sectionClosed(SectionHeaderView&, int section) override { heard.push_back("closed " + std::to_string(section)); }
    std::vector<std::string> heard;
};

}

TEST(SectionHeaderViewTest, BuildsItsLabelAndButton)
{
    // The delegate is empty: building and reading the header needs none.
    auto header = SectionHeaderView::create({ 0, 1, 200, 60 }, "Sunset Pack", 3, {});
    EXPECT_TRUE(header->gradientLayer());
    EXPECT_TRUE(header->gradientLayer()->colors().empty());
    EXPECT_EQ(header->section(), 3);
    auto label = header->titleLabel();
    ASSERT_TRUE(label);
    // The label starts 35 points in, past the button, with a 5-point margin top and bottom: 200 −
    // 35 = 165 wide and 60 − 10 = 50 tall.
    EXPECT_EQ(label->frame(), (Rect { 35, 5, 165, 50 }));
    EXPECT_EQ(label->text(), "Sunset Pack");
    auto button = header->disclosureButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), (Rect { 0, 5, 35, 35 }));
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(header->gestureRecognizers().size(), 1u);

    // Section aggregates a title, its rows, an open flag and the header that carries the section
    // number.
    Section section { "Sunset Pack", { "Fiji", "Kauai" }, false, header };
    EXPECT_EQ(section.sectionHeaderView->section(), 3);
}

TEST(SectionHeaderViewTest, TapsAlternateOpenedAndClosedAndAQuietToggleSendsNothing)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    plat::TouchInjector fingers { *window };
    auto listener = std::make_shared<HeaderListener>();
    auto header = SectionHeaderView::create({ 0, 0, 50, 84 }, std::nullopt, 1, listener);
    window->addSubview(header);

    // (25, 70) is below the button's 35-point square at (0, 5), so it hits the header's own
    // recognizer, and (17, 20) hits the button; the first tap opens and the second closes.
    fingers.tap({ 25, 70 }); // the header itself
    fingers.wait(1);
    fingers.tap({ 17, 20 }); // the button
    fingers.wait(1);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "opened 1", "closed 1" }));

    // Passing false toggles without a user action: the button is selected again but the delegate
    // hears nothing more.
    header->toggleOpenWithUserAction(false);
    EXPECT_TRUE(header->disclosureButton()->isSelected());
    EXPECT_EQ(listener->heard.size(), 2u);

    // With nobody listening the button still follows the taps.
    auto alone = SectionHeaderView::create({ 100, 0, 50, 84 }, std::nullopt, 0, {});
    window->addSubview(alone);
    // With an empty delegate a tap still selects the button.
    fingers.tap({ 125, 70 });
    EXPECT_TRUE(alone->disclosureButton()->isSelected());
}

TEST(ViewGeometryTest, CentresOnHalfPointsForOddSizes)
{
    struct Case {
        plat::Size size;
        Rect rect;
        plat::Point center;
    };
    // A width of 31 in a 100-wide rect gives a centre of 50.5, so the origin lands on the whole
    // point 35. A 21.4 rect's midpoint, 10.7, is floored to 10. A width of 31.9 gives the same
    // 50.5 as 31.
    const Case cases[] = {
        { { 31, 20 }, { 0, 0, 100, 50 }, { 50.5, 25 } },
        { { 30, 21 }, { 0, 0, 100, 50 }, { 50, 25.5 } },
        { { 10, 10 }, { 0, 0, 21.4, 21.4 }, { 10, 10 } }, // mid point 10.7 floors to 10
        { { 31.9, 20 }, { 0, 0, 100, 50 }, { 50.5, 25 } },
    };
    for (const Case& item : cases) {
        View view({ 7, 9, item.size.width, item.size.height });
        ViewPositioning::centerInRect(view, item.rect);
        EXPECT_EQ(view.center(), item.center) << item.size.width << "x" << item.size.height;
    }
    View odd({ 0, 0, 31, 20 });
    ViewPositioning::centerInRect(odd, { 0, 0, 100, 50 });
    EXPECT_EQ(odd.frame().origin, (plat::Point { 35, 15 }));

    View only({ 3, 4, 31, 21 });
    // Only x changes: the 31-wide view moves to x 50.5 and keeps y 14.5; the vertical pass then
    // sets y to 50.5 because of the odd height 21.
    ViewPositioning::centerHorizontallyInRect(only, { 0, 0, 100, 100 });
    EXPECT_EQ(only.center(), (plat::Point { 50.5, 14.5 }));
    ViewPositioning::centerVerticallyInRect(only, { 0, 0, 100, 100 });
    EXPECT_EQ(only.center(), (plat::Point { 50.5, 50.5 }));

    auto parent = std::make_shared<View>(Rect { 0, 0, 60, 40 });
    auto child = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    parent->addSubview(child);
    ViewPositioning::centerInSuperView(*child);
    EXPECT_EQ(child->center(), (plat::Point { 30, 20 }));
    View orphan({ 5, 5, 11, 10 });
    // A view with no superview is centred on an empty rect, so only the odd width's half point
    // remains, giving (0.5, 0).
    ViewPositioning::centerInSuperView(orphan);
    EXPECT_EQ(orphan.center(), (plat::Point { 0.5, 0 }));
}

TEST(ViewGeometryTest, PlacesBelowAnotherViewOnAFlooredCentre)
{
    View above({ 20, 10, 40, 30 }); // ends at y = 40, centre x 40
    View below({ 0, 0, 10, 21 });
    // The top edge goes on the other view's bottom at 40. The 21-tall view's centre, 50.5, floors
    // to 50; a padding of 5 moves it to 55.
    ViewPositioning::centerHorizontallyBelow(below, above);
    EXPECT_EQ(below.center(), (plat::Point { 40, 50 }));
    ViewPositioning::centerHorizontallyBelow(below, above, 5);
    EXPECT_EQ(below.center(), (plat::Point { 40, 55 }));
}

TEST(ViewGeometryTest, EdgeSettersKeepTheSize)
{
    View view({ 10, 20, 30, 40 });
    EXPECT_EQ(ViewSize::left(view), 10);
    EXPECT_EQ(ViewSize::top(view), 20);
    EXPECT_EQ(ViewSize::right(view), 40);
    EXPECT_EQ(ViewSize::bottom(view), 60);
    EXPECT_EQ(ViewSize::centerX(view), 25);
    EXPECT_EQ(ViewSize::centerY(view), 40);

    // Each edge setter moves the origin and keeps the size: a right edge of 100 with width 30 puts
    // x at 70.
    ViewSize::setRight(view, 100);
    EXPECT_EQ(view.frame(), (Rect { 70, 20, 30, 40 }));
    ViewSize::setBottom(view, 100);
    EXPECT_EQ(view.frame(), (Rect { 70, 60, 30, 40 }));
    ViewSize::setLeft(view, 1);
    ViewSize::setTop(view, 2);
    EXPECT_EQ(view.frame(), (Rect { 1, 2, 30, 40 }));
    ViewSize::setWidth(view, 8);
    ViewSize::setHeight(view, 9);
    EXPECT_EQ(view.frame(), (Rect { 1, 2, 8, 9 }));
    ViewSize::setSize(view, { 4, 6 });
    EXPECT_EQ(view.frame(), (Rect { 1, 2, 4, 6 }));
    // A centre x of 50 with width 4 puts x at 48, and a centre y of 60 with height 6 puts y at 57.
    ViewSize::setCenterX(view, 50);
    ViewSize::setCenterY(view, 60);
    EXPECT_EQ(view.frame(), (Rect { 48, 57, 4, 6 }));
    EXPECT_EQ(ViewSize::size(view), (plat::Size { 4, 6 }));
}
