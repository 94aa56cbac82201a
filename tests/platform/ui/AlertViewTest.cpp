#include "platform/ui/AlertView.hpp"
#include "platform/core/Files.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using plat::ActionSheet;
using plat::AlertView;
using Log = std::vector<std::string>;

namespace {

class AlertRecorder : public plat::AlertViewDelegate, public plat::ActionSheetDelegate {
public:
    Log log;
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { log.push_back("clicked " + std::to_string(index)); }
    void alertViewWillPresent(AlertView&) override { log.push_back("willPresent"); }
    void alertViewDidPresent(AlertView&) override { log.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(AlertView&, int index) override { log.push_back("willDismiss " + std::to_string(index)); }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override { log.push_back("didDismiss " + std::to_string(index)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { log.push_back("sheet clicked " + std::to_string(index)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override { log.push_back("sheet didDismiss " + std::to_string(index)); }
};

}

TEST(AlertView, APressByIndexCallsTheDelegateWithThatIndexThenDismisses)
{
    lctest::VirtualClock clock;
    auto recorder = std::make_shared<AlertRecorder>();
    auto alert = std::make_shared<AlertView>("Error", "No network", recorder, "OK", std::vector<std::string> { "Retry", "Settings" });
    alert->setTag(12);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Settings");
    EXPECT_EQ(alert->buttonTitleAtIndex(3), std::nullopt);
    EXPECT_EQ(AlertView::topAlert(), nullptr);

    alert->show();
    alert.reset();
    auto showing = AlertView::topAlert();
    ASSERT_TRUE(showing) << "a showing alert stays alive without its maker";
    EXPECT_EQ(showing->tag(), 12);
    EXPECT_EQ(showing->title(), "Error");
    showing->pressButtonAtIndex(7);
    showing->pressButtonAtIndex(2);
    showing->pressButtonAtIndex(1);
    EXPECT_EQ(recorder->log, (Log { "willPresent", "didPresent", "clicked 2", "willDismiss 2" }));
    EXPECT_TRUE(showing->isVisible());
    clock.advance(AlertView::kDismissDuration);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(recorder->log.back(), "didDismiss 2");
    EXPECT_FALSE(showing->isVisible());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST(AlertView, TwoButtonsSitSideBySideWithCancelOnTheLeftMoreAreStackedWithCancelLast)
{
    AlertView pair("Delete?", std::nullopt, {}, "Cancel", { "Delete" });
    auto rects = pair.buttonRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].origin.y, rects[1].origin.y);
    EXPECT_LT(rects[0].origin.x, rects[1].origin.x);

    AlertView three("Share", std::nullopt, {}, "Cancel", { "Mail", "Album" });
    rects = three.buttonRects();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LT(rects[1].origin.y, rects[2].origin.y);
    EXPECT_GT(rects[0].origin.y, rects[2].origin.y);

    AlertView none("Note", "Only text", {}, std::nullopt);
    EXPECT_EQ(none.cancelButtonIndex(), -1);
    EXPECT_EQ(none.firstOtherButtonIndex(), -1);
    EXPECT_EQ(none.addButtonWithTitle("Fine"), 0);
}

TEST(AlertView, ShowsOverTheKeyWindowInItsMiddle)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("Saved", std::nullopt, std::weak_ptr<plat::AlertViewDelegate> {}, "OK");
    alert->show();
    EXPECT_EQ(alert->superview(), window.get());
    EXPECT_EQ(alert->center(), (plat::Point { 240, 160 }));
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST(ActionSheet, IndicesRunDestructiveOthersThenCancelAndAPressReachesTheDelegate)
{
    lctest::VirtualClock clock;
    auto recorder = std::make_shared<AlertRecorder>();
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    auto sheet = std::make_shared<ActionSheet>("Clip", recorder, "Cancel", "Delete", std::vector<std::string> { "Mail", "YouTube" });
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(*view);
    EXPECT_EQ(sheet->frame().maxY(), 320);
    EXPECT_EQ(sheet->frame().size.width, 480);
    auto rects = sheet->buttonRects();
    EXPECT_LE(rects.back().maxY(), sheet->bounds().size.height);
    ASSERT_EQ(ActionSheet::topSheet(), sheet);
    ActionSheet::topSheet()->pressButtonAtIndex(1);
    ActionSheet::topSheet()->dismissWithClickedButtonIndex(3, false);
    EXPECT_EQ(recorder->log, (Log { "sheet clicked 1" })) << "a sheet already on its way out takes no second dismissal";
    clock.advance(ActionSheet::kDismissDuration);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(recorder->log, (Log { "sheet clicked 1", "sheet didDismiss 1" }));
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST(AlertView, AnAlertOverTheKeyWindowComesOutOnScreen)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setBackgroundColor(plat::Color::whiteColor());
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("Upload failed", "Check your network", std::weak_ptr<plat::AlertViewDelegate> {}, "Cancel",
        std::vector<std::string> { "Retry" });
    alert->show();
    auto image = plat::Compositor::snapshot(*window, 1);
    std::filesystem::create_directories("artifacts");
    auto png = image.pngRepresentation();
    ASSERT_TRUE(png);
    plat::Error error;
    ASSERT_TRUE(plat::writeFileAtomically("artifacts/alert.png", *png, &error));

    plat::Rect box = alert->frame();
    auto at = [&](plat::Point point) { return image.pixelAt(int(point.x), int(point.y)); };
    EXPECT_EQ(at({ 20, 20 }), (plat::Image::Pixel { 255, 255, 255, 255 })) << "the window around the alert";
    auto inside = at({ box.origin.x + 12, box.origin.y + box.size.height / 2 });
    EXPECT_LT(inside.red, 60);
    EXPECT_LT(inside.green, 60);
    EXPECT_GT(inside.blue, 60) << "the alert's dark blue box";
    auto rects = alert->buttonRects();
    plat::Point retry { box.origin.x + rects[1].origin.x + 3, box.origin.y + rects[1].origin.y + 3 };
    plat::Point cancel { box.origin.x + rects[0].origin.x + 3, box.origin.y + rects[0].origin.y + 3 };
    EXPECT_LT(cancel.x, retry.x);
    EXPECT_NE(at(retry), at(cancel)) << "cancel and the other button look different";
    int letters = 0;
    for (int y = int(box.origin.y) + 16; y < int(box.origin.y) + 38; ++y)
        for (int x = int(box.origin.x) + 20; x < int(box.maxX()) - 20; ++x)
            letters += image.pixelAt(x, y).red > 200;
    EXPECT_GT(letters, 30) << "the white title";
}
