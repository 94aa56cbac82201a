// The camera screen's look-picker strip and adjustments panel, used through
// the window with injected touches, on stepped cameras and the virtual clock.

#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/camera/controls/EasyTableView.hpp"
#include "src/camera/controls/KcKnob.hpp"
#include "src/camera/controls/RwRotaryWheel.hpp"
#include "src/camera/controls/SectionHeaderView.hpp"
#include "src/camera/settings/InAppSettingsViewController.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Animation = plat::TableView::RowAnimation;
using Update = plat::TableView::Update;

plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

std::vector<plat::IndexPath> rowsOf(int section, int count)
{
    std::vector<plat::IndexPath> rows;
    for (int row = 0; row < count; ++row)
        rows.push_back(plat::IndexPath::forRow(row, section));
    return rows;
}

bool samePicture(const plat::Image& shown, const char* name)
{
    const auto expected = CameraPictures::pictureNamed(name);
    return !expected.pixels().empty() && shown.size() == expected.size() && shown.pixels() == expected.pixels();
}

class LookControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        defaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
        defaults().setObject("firstLaunch", plat::Value("off"));
        // As the application runs: the screen is the whole 480 × 320.
        plat::Application::sharedApplication().setStatusBarHidden(true);
        screen = LenscrestViewController::sharedInstance();
        window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
        window->setRootViewController(rootViewController());
        window->makeKeyAndVisible();
        fingers.emplace(*window);
        // The bars slide in on first appearance.
        fingers->wait(1);
    }

    virtual std::shared_ptr<plat::ViewController> rootViewController() { return screen; }
    static plat::Point centreInWindow(const plat::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }
    // Laid out first, as a frame on screen would be.
    void tapView(const plat::View& view)
    {
        window->layoutIfNeeded();
        fingers->tap(centreInWindow(view));
    }
    void tapPreview() { fingers->tap(screen->liveView()->convertPointToView({ 240, 60 }, nullptr)); }
    plat::TableView& table() { return *screen->horizontalView()->tableView(); }

    void showStrip()
    {
        tapView(*screen->currentFilterButton());
        fingers->wait(1);
    }
    void tapHeader(int section)
    {
        // Scrolled along the strip until the header is in view.
        window->layoutIfNeeded();
        const double start = table().rectForHeaderInSection(section).origin.y;
        const double furthest = std::max(0.0, table().contentSize().height - table().bounds().height());
        screen->horizontalView()->setContentOffset({ std::min(start, furthest), 0 });
        auto header = screen->viewForHeaderInSection(*screen->horizontalView(), section);
        ASSERT_TRUE(header);
        tapView(*header);
    }
    void tapCell(int section, int row)
    {
        window->layoutIfNeeded();
        auto cell = screen->horizontalView()->viewAtIndexPath(plat::IndexPath::forRow(row, section));
        ASSERT_TRUE(cell) << "cell " << section << "," << row << " on screen";
        tapView(*cell);
    }
    void pickLook(int index)
    {
        defaults().setInteger("currentFilter", index);
        screen->setupFilter();
    }
    void openPanel()
    {
        tapView(*screen->adjustmentButton());
        fingers->wait(1);
    }

    // Inside the 480 × 320 screen, between the bars, away from the
    // ADJUSTMENTS / CLOSE button.
    void expectWhollyOnScreenClearOfTheBars(const plat::View& view, const char* what)
    {
        window->layoutIfNeeded();
        const plat::Rect shown = view.convertRectToView(view.bounds(), nullptr);
        const plat::Rect top = screen->top()->convertRectToView(screen->top()->bounds(), nullptr);
        const plat::Rect bottom = screen->bottom()->convertRectToView(screen->bottom()->bounds(), nullptr);
        const plat::Rect button = screen->adjustmentButton()->convertRectToView(screen->adjustmentButton()->bounds(), nullptr);
        EXPECT_GE(shown.x(), 0) << what;
        EXPECT_LE(shown.maxX(), 480) << what;
        EXPECT_GE(shown.y(), top.maxY()) << what;
        EXPECT_LE(shown.maxY(), bottom.y()) << what;
        EXPECT_TRUE(shown.maxX() <= button.x() || shown.x() >= button.maxX() || shown.maxY() <= button.y()) << what;
    }

    lctest::VirtualClock clock;
    std::shared_ptr<LenscrestViewController> screen;
    std::shared_ptr<plat::Window> window;
    std::optional<plat::TouchInjector> fingers;
};

}

TEST_F(LookControlsTest, TheLookButtonSlidesTheStripInAndOutAndNamesTheLook)
{
    const auto strip = screen->horizontalView();
    EXPECT_EQ(strip->frame(), (plat::Rect { 0, 320, 480, 84 }));
    EXPECT_EQ(screen->view()->subviews().back(), screen->bottom()) << "the bottom bar in front of the strip";
    EXPECT_EQ(table().numberOfSections(), 5);
    for (int section = 0; section < 5; ++section)
        EXPECT_EQ(table().numberOfRowsInSection(section), 0) << "closed section " << section << " shows only its header";

    showStrip();
    EXPECT_EQ(strip->frame(), (plat::Rect { 0, 178, 480, 84 }));
    EXPECT_EQ(screen->currentFilterButton()->currentTitle(), "CLOSE FILTER PICKER");
    EXPECT_FALSE(screen->rec()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->settings());
    tapView(*screen->rec());
    EXPECT_FALSE(screen->isRecording()) << "no recording while the strip is shown";

    tapView(*screen->currentFilterButton());
    fingers->wait(1);
    EXPECT_EQ(strip->frame(), (plat::Rect { 0, 320, 480, 84 }));
    EXPECT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: OFF");
    EXPECT_TRUE(screen->rec()->isUserInteractionEnabled());

    // A tap on the preview hides it too; while recording the button does nothing.
    showStrip();
    tapPreview();
    fingers->wait(1);
    EXPECT_TRUE(screen->settings());
    EXPECT_EQ(strip->frame(), (plat::Rect { 0, 320, 480, 84 }));
    screen->setIsRecording(true);
    tapView(*screen->currentFilterButton());
    EXPECT_TRUE(screen->settings());
    EXPECT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: OFF");
    screen->setIsRecording(false);
}

TEST_F(LookControlsTest, OpeningASectionClosesTheOpenOneInOneBatch)
{
    showStrip();
    // A section's cells, as many as it has looks.
    auto cells = [&](int section) {
        return rowsOf(section, int(screen->sectionArray()[std::size_t(section)].sectionRows.size()));
    };
    tapHeader(2);
    EXPECT_EQ(table().lastUpdates(), (std::vector<Update> { { Update::Kind::InsertRows, cells(2), {}, Animation::Top } }));

    struct Case {
        int open;
        int then;
        std::vector<Update> batch;
    };
    // A later section comes in from the bottom and pushes the earlier one
    // out at the top; an earlier one the other way round.
    for (const Case& c : {
             Case { 1, 3, { { Update::Kind::InsertRows, cells(3), {}, Animation::Bottom }, { Update::Kind::DeleteRows, cells(1), {}, Animation::Top } } },
             Case { 4, 0, { { Update::Kind::InsertRows, cells(0), {}, Animation::Top }, { Update::Kind::DeleteRows, cells(4), {}, Animation::Bottom } } },
         }) {
        tapHeader(c.open);
        tapHeader(c.then);
        EXPECT_EQ(table().lastUpdates(), c.batch) << c.open << " then " << c.then;
        EXPECT_EQ(screen->openSectionIndex(), c.then);
        EXPECT_FALSE(screen->sectionArray()[std::size_t(c.open)].open);
        EXPECT_FALSE(screen->sectionArray()[std::size_t(c.open)].sectionHeaderView->disclosureButton()->isSelected())
            << "the closed header shows itself closed";
        EXPECT_TRUE(screen->sectionArray()[std::size_t(c.then)].sectionHeaderView->disclosureButton()->isSelected());
        for (int section = 0; section < 5; ++section) {
            int expected = section == c.then ? int(screen->sectionArray()[std::size_t(section)].sectionRows.size()) : 0;
            EXPECT_EQ(table().numberOfRowsInSection(section), expected);
        }
    }

    // Tapping the open header again closes it.
    tapHeader(0);
    EXPECT_EQ(table().lastUpdates(), (std::vector<Update> { { Update::Kind::DeleteRows, cells(0), {}, Animation::Top } }));
    EXPECT_EQ(screen->openSectionIndex(), int(plat::kNotFound));
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
}

TEST_F(LookControlsTest, PickingACellStoresItsLookAndMarksItsBorder)
{
    showStrip();
    tapHeader(1);
    plat::LogCapture log;
    tapCell(1, 2);
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 8);
    EXPECT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: KEY WEST");
    EXPECT_TRUE(screen->filterIsGrad());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled()) << "the rebuilt look lets touches in again";
    EXPECT_TRUE(log.contains("selected new filter: 8"));
    auto keyWest = screen->horizontalView()->viewAtIndexPath(plat::IndexPath::forRow(2, 1));
    auto kauai = screen->horizontalView()->viewAtIndexPath(plat::IndexPath::forRow(1, 1));
    ASSERT_TRUE(keyWest && kauai);
    auto border = [](const std::shared_ptr<plat::View>& cell) {
        return std::dynamic_pointer_cast<plat::ImageView>(cell->viewWithTag(10))->image();
    };
    EXPECT_TRUE(samePicture(border(keyWest), "selected_border.png"));
    EXPECT_TRUE(samePicture(border(kauai), "image_border.png"));
    EXPECT_EQ(std::dynamic_pointer_cast<plat::Label>(keyWest->viewWithTag(100))->text(), "Key West");
    EXPECT_TRUE(samePicture(std::dynamic_pointer_cast<plat::ImageView>(keyWest->viewWithTag(101))->image(), "KeyWest"));

    // The selected cell again sends nothing: the look is not rebuilt.
    const auto look = screen->filter();
    tapCell(1, 2);
    EXPECT_EQ(screen->filter(), look);

    // A neighbour takes the selected border from it.
    tapCell(1, 3);
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 9);
    EXPECT_TRUE(samePicture(border(keyWest), "image_border.png"));
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS")) {
        ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
        plat::Compositor::writePNG(*window, std::string(folder) + "/look-picker-strip.png", 1);
    }
}

TEST_F(LookControlsTest, TheNamesUnderTheThumbnailsAreInSightAboveTheBottomBar)
{
    showStrip();
    tapHeader(0);
    fingers->wait(1);
    window->layoutIfNeeded();
    ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
    const auto shot = plat::Compositor::snapshot(*window, 1);
    const double barTop = screen->bottom()->convertRectToView(screen->bottom()->bounds(), nullptr).y();
    int cells = 0;
    for (int row = 0; row < 6; ++row) {
        auto cell = screen->horizontalView()->viewAtIndexPath(plat::IndexPath::forRow(row, 0));
        if (!cell)
            continue;
        auto label = std::dynamic_pointer_cast<plat::Label>(cell->viewWithTag(100));
        ASSERT_TRUE(label);
        const plat::Rect shown = label->convertRectToView(label->bounds(), nullptr);
        if (shown.x() < 0 || shown.maxX() > 480)
            continue;
        ++cells;
        SCOPED_TRACE(label->text().value_or(""));
        EXPECT_LE(shown.maxY(), barTop + 0.01) << "the label above the bottom bar";
        // The name's white letters in the picture.
        int white = 0;
        for (int y = int(shown.y()); y < int(shown.maxY()) && y < 320; ++y)
            for (int x = int(shown.x()); x < int(shown.maxX()); ++x) {
                const auto pixel = shot.pixelAt(x, y);
                white += pixel.red > 200 && pixel.green > 200 && pixel.blue > 200;
            }
        EXPECT_GT(white, 10);
    }
    EXPECT_GE(cells, 5) << "the stock looks in view";
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*window, std::string(folder) + "/look-picker-names.png", 1);
}

TEST_F(LookControlsTest, CellsStandForTheirSectionsLooksAndShowTheLooksLabel)
{
    struct Case {
        int section;
        int row;
        int look;
        const char* label;
    };
    auto strip = screen->horizontalView();
    for (const Case& c : { Case { 0, 0, 0, "Normal" }, Case { 2, 0, 12, "Tilt Shift" }, Case { 3, 4, 17, "Pro Myst" },
             Case { 4, 4, 22, "Waking Life" } }) {
        EXPECT_EQ(LenscrestViewController::lookIndexForIndexPath(plat::IndexPath::forRow(c.row, c.section)), c.look);
        auto cell = screen->viewForRect(*strip, { 0, 0, 68, 84 });
        screen->setDataForView(*strip, cell, plat::IndexPath::forRow(c.row, c.section));
        EXPECT_EQ(std::dynamic_pointer_cast<plat::Label>(cell->viewWithTag(100))->text(), c.label);
    }
    // The row names only count: the fifth of the Pro Pack is named otherwise.
    EXPECT_EQ(screen->sectionArray()[3].sectionRows[4], "Black Mist");

    // Every look has one cell: the sections follow on from each other and
    // end with the catalogue, each cell with a caption and a thumbnail.
    ASSERT_EQ(screen->filters().size(), std::size_t(LookCatalogue::kLookCount));
    int next = 0;
    for (int section = 0; section < int(screen->sectionArray().size()); ++section) {
        const int rows = int(screen->sectionArray()[std::size_t(section)].sectionRows.size());
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE(std::to_string(section) + "." + std::to_string(row));
            ASSERT_EQ(LenscrestViewController::lookIndexForIndexPath(plat::IndexPath::forRow(row, section)), next);
            auto cell = screen->viewForRect(*strip, { 0, 0, 68, 84 });
            screen->setDataForView(*strip, cell, plat::IndexPath::forRow(row, section));
            EXPECT_EQ(std::dynamic_pointer_cast<plat::Label>(cell->viewWithTag(100))->text(), screen->filters()[std::size_t(next)]);
            EXPECT_FALSE(std::dynamic_pointer_cast<plat::ImageView>(cell->viewWithTag(101))->image().isEmpty());
            ++next;
        }
    }
    EXPECT_EQ(next, LookCatalogue::kLookCount);
}

TEST_F(LookControlsTest, AColourKnobScalesTheLooksValuesAndTakesItsColour)
{
    pickLook(20);
    const float saturation = screen->saturation();
    const float contrast = screen->contrast();
    const float brightness = screen->brightness();
    openPanel();
    EXPECT_FALSE(screen->adjustments());
    EXPECT_EQ(screen->adjustmentButton()->currentTitle(), "CLOSE");
    ASSERT_TRUE(screen->knob());
    EXPECT_EQ(screen->knob()->center(), (plat::Point { 368, 150 }));
    EXPECT_EQ(screen->knob()->min(), 0.35f);
    EXPECT_EQ(screen->knob()->max(), 0.65f);

    auto colour = std::dynamic_pointer_cast<FxCustomColor>(screen->filter());
    ASSERT_TRUE(colour);
    for (float value : { 0.35f, 0.42f, 0.65f }) {
        screen->knob()->setValue(value);
        const double v = value;
        EXPECT_FLOAT_EQ(colour->intensity(), float(v + 0.5)) << value;
        EXPECT_FLOAT_EQ(colour->saturation(), float(2 * double(saturation) * v));
        EXPECT_FLOAT_EQ(colour->contrast(), float(2 * v * double(contrast)));
        EXPECT_FLOAT_EQ(colour->brightness(), float(2 * double(brightness) * v));
        EXPECT_NEAR(screen->knob()->color().red, 3 * v - 1.05, 1e-6);
        EXPECT_EQ(screen->knob()->color().green, 0);
        EXPECT_NEAR(screen->knob()->color().blue, 1.95 - 3 * v, 1e-6);
    }
    EXPECT_FLOAT_EQ(colour->saturation(), 1.3f * saturation) << "the top of the knob";

    // All of the knob's ring is on the screen: its amber rim is drawn at
    // the ring's far left and far right.
    fingers->wait(1);
    const auto& ring = *screen->knob()->subviews().front();
    expectWhollyOnScreenClearOfTheBars(ring, "the knob's ring");
    expectWhollyOnScreenClearOfTheBars(*screen->knob(), "the knob");
    ASSERT_TRUE(screen->videoCamera()->captureSession()->deliverNextVideoFrame());
    const auto shot = plat::Compositor::snapshot(*window, 1);
    const plat::Rect rim = ring.convertRectToView(ring.bounds(), nullptr);
    // Rows a little above and below the middle, clear of the ring's notch.
    auto amberWithin = [&](double from, double to) {
        int amber = 0;
        for (double y : { rim.center().y - 30, rim.center().y + 30 })
            for (double x = std::max(0.0, from); x < std::min(480.0, to); ++x) {
                const auto pixel = shot.pixelAt(int(x), int(y));
                amber += pixel.red > 200 && pixel.green > 120 && pixel.green < 210 && pixel.blue < 90;
            }
        return amber;
    };
    EXPECT_GT(amberWithin(rim.x(), rim.x() + 10), 0) << "the rim's left side";
    EXPECT_GT(amberWithin(rim.maxX() - 10, rim.maxX()), 0) << "the rim's right side";
    if (const char* folder = std::getenv("LENSCREST_SCREENSHOTS"))
        plat::Compositor::writePNG(*window, std::string(folder) + "/adjustments-knob.png", 1);

    // Pressing again closes it: the knob goes off to the right.
    tapView(*screen->adjustmentButton());
    fingers->wait(1);
    EXPECT_TRUE(screen->adjustments());
    EXPECT_EQ(screen->adjustmentButton()->currentTitle(), "ADJUSTMENTS");
    EXPECT_EQ(screen->knob()->frame(), (plat::Rect { 555, 95, 150, 150 }));
}

TEST_F(LookControlsTest, TiltShiftsTwoKnobsSetBlurSizeAndFallOff)
{
    pickLook(12);
    openPanel();
    ASSERT_TRUE(screen->knob() && screen->knob2());
    EXPECT_EQ(screen->knob2()->center(), (plat::Point { 107, 150 }));
    expectWhollyOnScreenClearOfTheBars(*screen->knob2()->subviews().front(), "the second knob's ring");
    EXPECT_EQ(screen->knob2()->arcStartAngle(), 180);
    auto tiltShift = std::dynamic_pointer_cast<FxTiltShiftFilter>(screen->filter());
    ASSERT_TRUE(tiltShift);
    screen->knob()->setValue(3.5f);
    EXPECT_FLOAT_EQ(tiltShift->blurSize(), 3.5f);
    EXPECT_FLOAT_EQ(float(screen->knob()->color().red), float(4.5 / 6));
    screen->knob2()->setValue(0.4f);
    EXPECT_FLOAT_EQ(tiltShift->focusFallOffRate(), 0.4f);
    EXPECT_FLOAT_EQ(tiltShift->blurSize(), 3.5f) << "the second knob leaves the blur";
    EXPECT_NEAR(screen->knob2()->color().red, 1 - 1.25 * 0.6, 1e-6);

    // A tap on the preview closes the panel: the second knob back off to the left.
    tapPreview();
    fingers->wait(1);
    EXPECT_TRUE(screen->adjustments());
    EXPECT_EQ(screen->knob2()->center(), (plat::Point { -100, 150 }));
}

TEST_F(LookControlsTest, WithLookZeroThePanelStaysClosedAndFocusIsApplied)
{
    ASSERT_EQ(defaults().integerForKey("currentFilter"), 0);
    auto& device = *screen->videoCamera()->inputCamera();
    ASSERT_TRUE(device.lockForConfiguration());
    device.setFocusMode(plat::FocusMode::Locked);
    device.unlockForConfiguration();
    openPanel();
    EXPECT_TRUE(screen->adjustments());
    EXPECT_FALSE(screen->knob());
    EXPECT_FALSE(screen->wheel());
    EXPECT_EQ(screen->adjustmentButton()->currentTitle(), "ADJUSTMENTS");
    EXPECT_EQ(device.focusMode(), plat::FocusMode::ContinuousAutoFocus) << "\"currentAF\" TAP applied again";
}

TEST_F(LookControlsTest, TheWheelPicksTheOverlayPictureAndLeavesThePanelOpen)
{
    pickLook(9);
    openPanel();
    ASSERT_TRUE(screen->wheel());
    EXPECT_EQ(screen->wheel()->center(), (plat::Point { 376, 150 }));
    EXPECT_EQ(screen->wheel()->superview(), screen->view().get());
    expectWhollyOnScreenClearOfTheBars(*screen->wheel(), "the wheel");

    plat::LogCapture log;
    screen->wheelDidChangeValue(3);
    EXPECT_TRUE(log.contains("wheel changed to 3"));
    EXPECT_EQ(screen->currentFilterRotation(), 3);
    ASSERT_TRUE(screen->sourcePicture());
    EXPECT_TRUE(samePicture(screen->sourcePicture()->imageSource(), "maui3.jpg"));
    EXPECT_FALSE(screen->adjustments()) << "the wheel's rebuild keeps the panel open";
    EXPECT_EQ(screen->wheel()->center(), (plat::Point { 376, 150 }));

    const auto look = screen->filter();
    screen->wheelDidChangeValue(3);
    EXPECT_EQ(screen->filter(), look) << "the same section does not rebuild";

    // A look picked in the strip closes the panel and starts from picture 0.
    showStrip();
    tapHeader(1);
    tapCell(1, 0);
    EXPECT_TRUE(screen->adjustments());
    EXPECT_EQ(screen->adjustmentButton()->currentTitle(), "ADJUSTMENTS");
    EXPECT_EQ(screen->currentFilterRotation(), 0);
    ASSERT_TRUE(screen->sourcePicture());
    EXPECT_TRUE(samePicture(screen->sourcePicture()->imageSource(), "fiji0.jpg"));
    fingers->wait(1);
    EXPECT_EQ(screen->wheel()->center(), (plat::Point { 580, 160 }));
}

namespace {

// Where the strip's parts are drawn once it has slid in: the strip lies
// along y 178 to 262; each header is 50 points wide, each cell 68, the
// headers of closed sections side by side from the left edge. The look
// button sits at the left of the bottom bar, the help button at its right.
constexpr double kStripMiddleY = 212;
constexpr plat::Point kLookButton { 70, 293 };
constexpr plat::Point kHelpButton { 458, 293 };
plat::Point closedHeader(int section) { return { 25 + 50.0 * section, 220 }; }

}

// A person picks the last look of the last pack: its cells run past the
// screen's edge, and the strip follows the finger until it shows them.
// Nothing is drawn and nothing is laid out by the test: the taps land on
// the screen as it stands.
TEST_F(LookControlsTest, TheStripIsDraggedToItsLastLookAndFlickedBack)
{
    fingers->tap(kLookButton);
    fingers->wait(1);
    ASSERT_FALSE(screen->settings());
    fingers->tap(closedHeader(4));
    ASSERT_EQ(screen->openSectionIndex(), 4) << "Film Studio opened by its header";
    auto& strip = *screen->horizontalView();
    EXPECT_FALSE(strip.viewAtIndexPath(plat::IndexPath::forRow(4, 4))) << "Waking Life starts past the edge";

    // Four headers, the Film Studio header and its five looks: 590 points
    // in a strip 480 wide.
    fingers->drag({ 400, kStripMiddleY }, { 100, kStripMiddleY });
    fingers->wait(2);
    EXPECT_EQ(strip.contentOffset(), (plat::Point { 110, 0 })) << "dragged past the end, it settles at the end";
    const plat::Point wakingLife { 250 + 4 * 68 - 110 + 34, kStripMiddleY };
    fingers->tap(wakingLife);
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 22);
    auto picked = strip.viewAtIndexPath(plat::IndexPath::forRow(4, 4));
    ASSERT_TRUE(picked);
    auto label = std::dynamic_pointer_cast<plat::Label>(picked->viewWithTag(100));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Waking Life");

    // A flick the other way carries the strip back to its start.
    fingers->swipe({ 160, kStripMiddleY }, { 260, kStripMiddleY });
    fingers->wait(2);
    EXPECT_EQ(strip.contentOffset(), (plat::Point { 0, 0 }));
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 22) << "a drag picks nothing";
}

// A drag that starts on a header's open/close button scrolls the strip as
// one that starts on a cell does; the section stays as it was.
TEST_F(LookControlsTest, ADragStartingOnAHeadersButtonScrollsTheStrip)
{
    fingers->tap(kLookButton);
    fingers->wait(1);
    fingers->tap(closedHeader(4));
    ASSERT_EQ(screen->openSectionIndex(), 4);
    // The header's disclosure button, where the screen shows it.
    std::shared_ptr<plat::Button> button;
    for (const auto& subview : screen->sectionArray()[4].sectionHeaderView->subviews())
        if (auto found = std::dynamic_pointer_cast<plat::Button>(subview))
            button = found;
    ASSERT_TRUE(button);
    const plat::Point start = button->convertPointToView(button->bounds().center(), nullptr);
    ASSERT_EQ(window->hitTest(start, nullptr), button);
    fingers->drag(start, { start.x - 200, start.y });
    fingers->wait(2);
    EXPECT_EQ(screen->horizontalView()->contentOffset(), (plat::Point { 110, 0 })) << "dragged past the end, it settles at the end";
    EXPECT_EQ(screen->openSectionIndex(), 4) << "the drag neither closed Film Studio nor opened another";
}

// Right after the strip slides in, with no frame drawn since, a tap on a
// header opens its section and a tap on a cell picks its look.
TEST_F(LookControlsTest, AHeaderOpensByATapWithNoFrameDrawnSinceTheStripSlidIn)
{
    fingers->tap(kLookButton);
    fingers->wait(1);
    fingers->tap(closedHeader(0));
    EXPECT_EQ(screen->openSectionIndex(), 0);
    EXPECT_TRUE(screen->sectionArray()[0].open);
    fingers->tap({ 50 + 2 * 68 + 34, kStripMiddleY });
    EXPECT_EQ(defaults().integerForKey("currentFilter"), 2) << "Paris, the third stock look";
}

namespace {

// The camera as the application shows it: the root of a navigation stack
// whose bar is hidden.
class LookStripUnderNavigationTest : public LookControlsTest {
protected:
    std::shared_ptr<plat::ViewController> rootViewController() override
    {
        navigation = std::make_shared<plat::NavigationController>(screen);
        navigation->setNavigationBarHidden(true);
        return navigation;
    }
    // Below the camera's view: the bar showing and hiding over the
    // settings moves it with the view's bottom edge.
    bool stripIsOutOfSight() const { return screen->horizontalView()->frame().y() >= screen->view()->bounds().maxY(); }
    std::shared_ptr<plat::NavigationController> navigation;
};

}

// The strip is the camera's: a screen opened over the camera closes it,
// and coming back shows the camera with the strip away and the look
// button naming the look, ready to open it again.
TEST_F(LookStripUnderNavigationTest, TheStripClosesWhenAnotherScreenOpensOverTheCamera)
{
    fingers->tap(kLookButton);
    fingers->wait(1);
    ASSERT_FALSE(screen->settings());
    ASSERT_EQ(screen->currentFilterButton()->currentTitle(), "CLOSE FILTER PICKER");

    fingers->tap(kHelpButton);
    fingers->wait(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<InAppSettingsViewController>(navigation->topViewController()));
    EXPECT_TRUE(screen->settings());
    EXPECT_TRUE(stripIsOutOfSight());

    auto& bar = *navigation->navigationBar();
    fingers->tap(bar.convertRectToView(bar.leftButtonRect(), nullptr).center());
    fingers->wait(1);
    ASSERT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(screen->settings());
    EXPECT_TRUE(stripIsOutOfSight());
    EXPECT_EQ(screen->currentFilterButton()->currentTitle(), "FILTER: OFF");
    EXPECT_TRUE(screen->rec()->isUserInteractionEnabled());

    fingers->tap(kLookButton);
    fingers->wait(1);
    EXPECT_FALSE(screen->settings()) << "one tap opens the strip again";
    EXPECT_EQ(screen->horizontalView()->frame(), (plat::Rect { 0, 178, 480, 84 }));
}
