/*
 * Checks that a page control steps one page for each tap on either side of its centre, stays
 * within its page range, can hold back its display until told to update it, and clamps the current
 * page when it is set out of range or the page count shrinks.
 */
#include "platform/ui/PageControl.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::Control;
using plat::PageControl;
using plat::Rect;

namespace {

TEST(PageControl, TapsEitherSideStepOnePageWithinTheRange)
{
    uitest::GestureScene scene;
    auto pages = std::make_shared<PageControl>(Rect { 0, 0, 200, 36 });
    scene.view->addSubview(pages);
    pages->setNumberOfPages(3);
    std::vector<int> changes;
    pages->addTarget([&](Control&, const plat::Event*) { changes.push_back(pages->currentPage()); }, Control::ValueChanged);
    for (double x : { 250.0, 250.0, 250.0, 150.0 }) {
        scene.fingers.tap({ x, 110 });
        scene.clock.advance(1);
    }
    // Starting at 0, three taps on the right give 1 and 2. The third right tap finds page 2
    // already the last, so no change is sent; the left tap gives 1.
    EXPECT_EQ(changes, (std::vector<int> { 1, 2, 1 }));

    // With deferral on, a tap changes currentPage at once, but the dot shown stays put until
    // updateCurrentPageDisplay.
    pages->setDefersCurrentPageDisplay(true);
    scene.fingers.tap({ 150, 110 });
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(pages->displayedPage(), 1);
    pages->updateCurrentPageDisplay();
    EXPECT_EQ(pages->displayedPage(), 0);

    // Out-of-range pages clamp to the last one, 2 of 3; reducing the count to 2 then pulls the
    // current page down to 1.
    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 2);
    pages->setNumberOfPages(2);
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(pages->sizeForNumberOfPages(5).width, 80);
}

}
