/*
 * Tests the feedback list widgets: vote badges, person badges and name links, zebra and idea rows,
 * the footer table, the loading overlay, and finally a composited screenshot of them together.
 * Screen opening is observed through Navigation, which replaces the shared FdScreenMakers with
 * closures that log what was opened and return empty screens, pushed on a navigation stack that
 * starts with one screen. Its destructor resets the makers. The fixture fixes a portrait 320 x 480
 * screen, flushes the image cache before and after each test, and clears the session user
 * afterwards. Pictures are compared pixel for pixel with the bundled images by name.
 */
#include "src/feedback/ui/FdBadges.hpp"
#include "src/feedback/ui/FdFooterView.hpp"
#include "src/feedback/ui/FdImageView.hpp"
#include "src/feedback/ui/FdRowViews.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

#include "platform/core/NumberFormatter.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/Window.hpp"
#include "src/feedback/FdImageCache.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/FdSuggestion.hpp"
#include "src/feedback/FdUser.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using plat::Color;
using plat::Rect;

// Build an idea or a person model straight from JSON text.
std::shared_ptr<FdSuggestion> idea(const std::string& json) { return std::make_shared<FdSuggestion>(JSONValue(json).value()); }
std::shared_ptr<FdUser> person(const std::string& json) { return std::make_shared<FdUser>(JSONValue(json).value()); }

// Finds a descendant by tag and casts it; a missing view or one of another type yields null, which
// tests check before use.
template<typename T>
std::shared_ptr<T> tagged(plat::View& view, int tag)
{
    return std::dynamic_pointer_cast<T>(view.viewWithTag(tag));
}

// A missing bundled image never counts as a match, so a wrong name fails instead of comparing
// empty with empty.
bool samePicture(const plat::Image& shown, const char* name)
{
    plat::Image expected = fdImageNamed(name);
    return !expected.isEmpty() && shown.pixels() == expected.pixels();
}

// A screen on a navigation stack, and the screens the widgets may open.
struct Navigation {
    // The screen handed to badges and the footer; what they open is pushed on navigation.
    std::shared_ptr<plat::ViewController> screen { std::make_shared<plat::ViewController>() };
    std::shared_ptr<plat::NavigationController> navigation { std::make_shared<plat::NavigationController>(screen) };
    std::vector<std::string> opened;

    Navigation()
    {
        auto& makers = FdScreenMakers::shared();
        // Each maker logs one line naming what was opened and returns a fresh empty screen, so
        // opened and depth() show both what and how many.
        makers.profileForUserId = [this](std::int64_t id, const std::string& name) {
            opened.push_back("profile " + std::to_string(id) + " " + name);
            return std::make_shared<plat::ViewController>();
        };
        makers.profileForUser = [this](const std::shared_ptr<FdUser>& user) {
            opened.push_back("own profile " + std::to_string(user->userId()));
            return std::make_shared<plat::ViewController>();
        };
        makers.signIn = [this] {
            opened.push_back("sign in");
            return std::make_shared<plat::ViewController>();
        };
        makers.info = [this] {
            opened.push_back("info");
            return std::make_shared<plat::ViewController>();
        };
    }
    // Clears the makers so no closure capturing this survives the Navigation.
    ~Navigation() { FdScreenMakers::shared() = {}; }
    std::size_t depth() const { return navigation->viewControllers().size(); }
};

class FdWidgetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The widgets lay out for the screen as the user holds it.
        plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
        // The rows, footer and overlay are checked against this 320 x 480 size.
        plat::Screen::mainScreen().setBounds({ 0, 0, 320, 480 });
        // Flushed so a picture fetched by one test is not found cached in the next.
        FdImageCache::sharedInstance().flush();
    }
    void TearDown() override
    {
        FdSession::currentSession().setUser(nullptr);
        FdImageCache::sharedInstance().flush();
    }
};

TEST_F(FdWidgetsTest, SuggestionBadgeShowsVotesGroupedInTheLocaleAndTheStatus)
{
    // A German locale groups thousands with ".", so 1234 shows as "1.234"; the LC_ variables are
    // unset so LANG decides.
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    struct Case {
        const char* json;
        const char* number;
        const char* word;
        double imageHeight;
        const char* status;
        Color band;
    };
    // A status gives the 60-high background and a status band; with no status the 44-high empty
    // image is used. A status without hex_color leaves the band clear.
    const Case cases[] = {
        { R"({"vote_count":1,"status":{"name":"planned","hex_color":"#3366CC"}})", "1", "vote", 60, "planned",
            Color::withRed(0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0) },
        { R"({"vote_count":1234})", "1.234", "votes", 44, "", Color::clearColor() },
        { R"({"vote_count":0,"status":{"name":"started"}})", "0", "votes", 60, "started", Color::clearColor() },
    };
    for (const Case& c : cases) {
        auto badge = FdSuggestionChickletView::suggestionChickletViewWithOrigin({ 10, 5 });
        // 60 x 61 at the given origin, before any idea is shown.
        EXPECT_EQ(badge->frame(), (Rect { 10, 5, 60, 61 }));
        badge->updateWithSuggestion(*idea(c.json), 1);
        auto number = tagged<plat::Label>(*badge, FdSuggestionChickletView::VoteNumberTag);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->text(), c.number) << c.json;
        // The label must also agree with the platform number formatter in the current locale.
        EXPECT_EQ(number->text(), plat::NumberFormatter().stringFromNumber(idea(c.json)->voteCount()));
        EXPECT_EQ(tagged<plat::Label>(*badge, FdSuggestionChickletView::VoteWordTag)->text(), c.word);
        EXPECT_EQ(tagged<plat::Label>(*badge, FdSuggestionChickletView::StatusTextTag)->text(), c.status);
        auto background = tagged<plat::ImageView>(*badge, FdSuggestionChickletView::BackgroundImageTag);
        EXPECT_EQ(background->frame(), (Rect { 0, 0, 60, c.imageHeight }));
        EXPECT_TRUE(samePicture(background->image(), c.imageHeight == 44 ? "uv_vote_chicklet_empty.png" : "uv_vote_chicklet.png"));
        // The band sits at y 31 and is 29 high, ending at the 60-point bottom of the tall
        // background.
        EXPECT_EQ(badge->statusColorLayer()->frame(), (Rect { 0, 31, 60, 29 }));
        std::optional<Color> band = badge->statusColorLayer()->backgroundColor();
        ASSERT_TRUE(band);
        EXPECT_NEAR(band->red, c.band.red, 1e-6) << c.json;
        EXPECT_NEAR(band->green, c.band.green, 1e-6) << c.json;
        EXPECT_NEAR(band->blue, c.band.blue, 1e-6) << c.json;
        // Alpha is compared exactly so the clear band is told apart from a colored one.
        EXPECT_EQ(band->alpha, c.band.alpha) << c.json;
    }
    // Style 3 picks the empty image and style 0 the full one.
    EXPECT_EQ(FdSuggestionChickletView::imageNameForStyle(3), "uv_vote_chicklet_empty.png");
    EXPECT_EQ(FdSuggestionChickletView::imageNameForStyle(0), "uv_vote_chicklet.png");
}

TEST_F(FdWidgetsTest, PersonBadgeLabelsAndPictures)
{
    Navigation navigation;
    // An administrator: the word across the width, no star.
    auto admin = FdUserChickletView::userChickletViewWithOrigin({ 0, 0 }, navigation.screen.get(), FdUserChickletView::LightStyle,
        7, "Ann", std::nullopt, true, 99);
    // 50 x 68, with the picture at the top and the label row at y 54.
    EXPECT_EQ(admin->frame(), (Rect { 0, 0, 50, 68 }));
    auto adminLabel = tagged<plat::Label>(*admin, FdUserChickletView::LabelTag);
    EXPECT_EQ(adminLabel->text(), "admin");
    EXPECT_EQ(adminLabel->frame(), (Rect { 2, 54, 46, 10 }));
    EXPECT_FALSE(admin->viewWithTag(FdUserChickletView::StarTag));
    EXPECT_TRUE(samePicture(tagged<plat::ImageView>(*admin, FdUserChickletView::BackgroundImageTag)->image(),
        "uv_user_chicklet_light.png"));
    auto picture = tagged<FdImageView>(*admin, FdUserChickletView::PictureTag);
    EXPECT_EQ(picture->frame(), (Rect { 0, 0, 50, 50 }));
    // With no picture URL the default avatar is shown.
    EXPECT_TRUE(samePicture(picture->defaultImage(), "uv_default_avatar.png"));
    EXPECT_FALSE(picture->isUserInteractionEnabled());

    // Karma: star and number centred together, 3 points apart.
    auto member = FdUserChickletView::userChickletViewWithOrigin({ 0, 0 }, navigation.screen.get(), false);
    EXPECT_TRUE(samePicture(tagged<plat::ImageView>(*member, FdUserChickletView::BackgroundImageTag)->image(),
        "uv_user_chicklet_dark.png"));
    // Switches to the detail background and shows karma 7 beside a star.
    member->updateWithStyle(FdUserChickletView::DetailStyle, 12, "Bo", std::nullopt, 7);
    EXPECT_TRUE(samePicture(tagged<plat::ImageView>(*member, FdUserChickletView::BackgroundImageTag)->image(),
        "uv_user_chicklet_detail.png"));
    auto label = tagged<plat::Label>(*member, FdUserChickletView::LabelTag);
    auto star = tagged<plat::ImageView>(*member, FdUserChickletView::StarTag);
    ASSERT_TRUE(star);
    EXPECT_EQ(label->text(), "7");
    // The label is exactly as wide as "7" in bold 10, tail-truncated to 46.
    const double textWidth = plat::sizeWithFontForWidth("7", plat::Font::boldSystemFont(10), 46, plat::LineBreakMode::TailTruncation).width;
    EXPECT_EQ(label->frame().width(), textWidth);
    EXPECT_EQ(star->frame().size, star->image().size());
    EXPECT_EQ(star->frame().y(), 54);
    EXPECT_EQ(label->frame().x(), star->frame().x() + star->frame().width() + 3);
    // left is the star's distance from x 2 and right is the text's distance from 48. For example,
    // a 10-wide star, the 3 gap and a 6-wide "7" take 19 of the 46, leaving 13.5 on each side.
    const double left = star->frame().x() - 2;
    const double right = 48 - (label->frame().x() + textWidth);
    EXPECT_NEAR(left, right, 1e-9) << "the pair is centred";

    // A tap opens the person's profile on the screen's navigation.
    tagged<plat::Button>(*member, FdUserChickletView::ButtonTag)->sendActionsForControlEvents(plat::Control::TouchUpInside);
    EXPECT_EQ(navigation.opened, (std::vector<std::string> { "profile 12 Bo" }));
    // The profile screen was pushed, so the stack holds two.
    EXPECT_EQ(navigation.depth(), 2u);
    member->enableButton(false);
    EXPECT_FALSE(tagged<plat::Button>(*member, FdUserChickletView::ButtonTag)->isEnabled());

    // The tile is only picture-sized, yet its button spans 300 points, past the tile's own bounds.
    auto tile = std::make_shared<FdUserAvatarView>(plat::Point { 5, 6 }, std::nullopt);
    EXPECT_EQ(tile->frame(), (Rect { 5, 6, 50, 50 }));
    EXPECT_EQ(tile->viewWithTag(FdUserAvatarView::ButtonTag)->frame(), (Rect { 0, 0, 300, 50 }));
    EXPECT_EQ(tile->viewWithTag(FdUserAvatarView::PictureTag)->frame(), (Rect { 0, 0, 50, 50 }));
}

TEST_F(FdWidgetsTest, NameLinkIsMeasuredOnOneLineAndCutAtTheTail)
{
    Navigation navigation;
    const plat::Font font = plat::Font::boldSystemFont(13);
    struct Case {
        std::string name;
        double maxWidth;
    };
    const Case cases[] = {
        { "Ann", 200 },
        { "Bartholomew Montgomery-Smithsonian the Third", 120 },
    };
    for (const Case& c : cases) {
        // The button is sized to the name measured on one line within maxWidth with tail
        // truncation, and placed at the given origin.
        auto button = FdUserButton::buttonWithUserId(5, c.name, navigation.screen.get(), { 10, 20 }, c.maxWidth, font,
            Color::blueColor());
        plat::Size size = plat::sizeWithFontForWidth(c.name, font, c.maxWidth, plat::LineBreakMode::TailTruncation);
        EXPECT_EQ(button->frame(), (Rect { 10, 20, size.width, size.height }));
        EXPECT_LE(size.width, c.maxWidth);
        EXPECT_EQ(button->titleForState(plat::Control::Normal), c.name);
        EXPECT_EQ(button->titleColorForState(plat::Control::Normal), Color::blueColor());
        EXPECT_EQ(button->contentHorizontalAlignment(), plat::Control::ContentHorizontalAlignment::Left);
    }
    // The long name really is cut: its 120-wide measure is narrower than its unconstrained width.
    EXPECT_LT(plat::sizeWithFontForWidth(cases[1].name, font, 120, plat::LineBreakMode::TailTruncation).width,
        plat::sizeWithFont(cases[1].name, font).width);
    auto button = FdUserButton::buttonWithUserId(9, "Cy", navigation.screen.get(), {}, 100, font, Color::blackColor());
    button->sendActionsForControlEvents(plat::Control::TouchUpInside);
    // The tap passes the id and name to the profile maker.
    EXPECT_EQ(navigation.opened, (std::vector<std::string> { "profile 9 Cy" }));
}

TEST_F(FdWidgetsTest, RowsAlternateAndAnIdeaRowLaysOutItsParts)
{
    const Color dark = FdStyleSheet::styleSheet()->darkZebraBgColor();
    const Color light = FdStyleSheet::styleSheet()->lightZebraBgColor();
    // Even indices are dark and odd ones light.
    const Color expected[] = { dark, light, dark };
    for (int index = 0; index < 3; ++index) {
        // The frame asked for is ignored.
        auto row = std::make_shared<FdCellViewWithIndex>(index);
        // Always 320 x 71, with a 1-point top separator as the only subview.
        EXPECT_EQ(row->frame(), (Rect { 0, 0, 320, 71 }));
        EXPECT_EQ(row->backgroundColor(), expected[index]);
        EXPECT_TRUE(row->isOpaque());
        ASSERT_EQ(row->subviews().size(), 1u);
        EXPECT_EQ(row->subviews()[0]->frame(), (Rect { 0, 0, 320, 1 }));
        EXPECT_EQ(row->subviews()[0]->backgroundColor(), FdStyleSheet::topSeparatorColor());
    }

    // The row for index 1. Its title is measured in bold 14 within 225 x 34 with tail truncation,
    // so even this long title stays within 34 high.
    auto row = std::make_shared<FdSuggestionButton>(1);
    auto suggestion = idea(R"({"title":"Let the camera keep its focus lock between clips, even after the app was closed and opened again",
        "vote_count":12,"topic":{"forum":{"id":1,"name":"Lenscrest"}},"category":{"id":2,"name":"Camera"}})");
    row->showSuggestion(suggestion, 1);
    EXPECT_EQ(row->suggestion(), suggestion);
    EXPECT_EQ(row->index(), 1);
    auto title = tagged<plat::Label>(*row, FdSuggestionButton::TitleTag);
    plat::Size titleSize = plat::sizeWithFontConstrainedToSize(*suggestion->title(), plat::Font::boldSystemFont(14), { 225, 34 },
        plat::LineBreakMode::TailTruncation);
    // The title starts at (75, 10), right of the badge at (10, 5), and is sized to its measured
    // text.
    EXPECT_EQ(title->frame(), (Rect { 75, 10, titleSize.width, titleSize.height }));
    EXPECT_LE(titleSize.height, 34);
    EXPECT_EQ(title->text(), suggestion->title());
    EXPECT_EQ(title->textColor(), FdStyleSheet::styleSheet()->primaryTextColor());
    auto category = tagged<plat::Label>(*row, FdSuggestionButton::CategoryTag);
    // The category line is 225 wide at y 50.
    EXPECT_EQ(category->frame(), (Rect { 75, 50, 225, 14 }));
    // The forum and category names are joined with a "»".
    EXPECT_EQ(category->text(), "Lenscrest \u00bb Camera");
    EXPECT_EQ(category->textColor(), FdStyleSheet::styleSheet()->secondaryTextColor());
    auto badge = tagged<FdSuggestionChickletView>(*row, FdSuggestionButton::BadgeTag);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->frame().origin, (plat::Point { 10, 5 }));
    // The badge inside the row shows the idea's vote count.
    EXPECT_EQ(badge->voteNumLabel()->text(), "12");
}

TEST_F(FdWidgetsTest, FooterAtPhoneAndPadWidths)
{
    struct Case {
        double width;
        double nameBox;
    };
    const Case cases[] = { { 320, 170 }, { 768, 548 } };
    for (const Case& c : cases) {
        // Width is set before the footer is built, since the footer's frame follows the screen.
        plat::Screen::mainScreen().setBounds({ 0, 0, c.width, 1024 });
        Navigation navigation;
        // The first round is signed out.
        FdSession::currentSession().setUser(nullptr);
        auto footer = FdFooterView::footerViewForController(navigation.screen.get());
        EXPECT_EQ(footer->frame(), (Rect { 0, 0, c.width, 110 }));
        auto& table = *footer->tableView();
        EXPECT_EQ(table.frame(), footer->bounds());
        EXPECT_EQ(table.style(), plat::TableView::Style::Grouped);
        EXPECT_FALSE(table.isScrollEnabled());
        EXPECT_EQ(table.backgroundColor(), FdStyleSheet::styleSheet()->backgroundColor());
        EXPECT_EQ(table.tableFooterView()->frame(), (Rect { 0, 0, c.width, 25 }));
        // The label starts at x 30 and is 80 narrower than the screen.
        EXPECT_EQ(footer->poweredByLabel()->frame(), (Rect { 30, 8, c.width - 80, 16 }));
        EXPECT_EQ(footer->poweredByLabel()->text(), "Feedback powered by Ideawell");
        // Centred 110 right of the middle: at 270 on a 320 screen and 494 on 768.
        EXPECT_EQ(footer->infoButton()->center(), (plat::Point { c.width * 0.5 + 110, 14 }));

        const plat::IndexPath row = plat::IndexPath::forRow(0, 0);
        EXPECT_EQ(footer->cellForRowAtIndexPath(table, row)->textLabel()->text(), "Sign in");
        // Signed out, selecting the row opens sign in.
        footer->didSelectRowAtIndexPath(table, row);

        auto confirmed = person(R"({"id":3,"name":"Dee","email":"dee@example.com","email_confirmed":true})");
        // A confirmed user turns the row into "My profile" with a disclosure arrow and a
        // right-aligned name box.
        FdSession::currentSession().setUser(confirmed);
        auto cell = footer->cellForRowAtIndexPath(table, row);
        EXPECT_EQ(cell->textLabel()->text(), "My profile");
        EXPECT_EQ(cell->accessoryType(), plat::TableViewCell::AccessoryType::DisclosureIndicator);
        // The name box comes after the cell's own label.
        auto box = cell->contentView()->subviews().back();
        EXPECT_EQ(box->frame(), (Rect { 100, 13, c.nameBox, 18 }));
        ASSERT_EQ(box->subviews().size(), 1u);
        auto name = std::dynamic_pointer_cast<plat::Label>(box->subviews()[0]);
        EXPECT_EQ(name->text(), "Dee");
        EXPECT_EQ(name->textColor(), FdStyleSheet::styleSheet()->signedInUserTextColor());
        EXPECT_EQ(name->textAlignment(), plat::TextAlignment::Right);
        // Selecting now opens the signed-in user's own profile.
        footer->didSelectRowAtIndexPath(table, row);

        auto unconfirmed = person(R"({"id":4,"name":"Eve","email":"eve@example.com","email_confirmed":false})");
        // With an unconfirmed email the name narrows by 23 and a warning icon takes the last 18
        // points: a 170 box gives a 147-wide name and the icon at x 152.
        FdSession::currentSession().setUser(unconfirmed);
        box = footer->cellForRowAtIndexPath(table, row)->contentView()->subviews().back();
        ASSERT_EQ(box->subviews().size(), 2u);
        EXPECT_EQ(box->subviews()[0]->frame(), (Rect { 0, 0, c.nameBox - 23, 18 }));
        auto warning = std::dynamic_pointer_cast<plat::ImageView>(box->subviews()[1]);
        EXPECT_EQ(warning->frame(), (Rect { c.nameBox - 18, 0, 18, 18 }));
        EXPECT_TRUE(samePicture(warning->image(), "uv_alert.png"));

        footer->infoButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
        EXPECT_EQ(navigation.opened, (std::vector<std::string> { "sign in", "own profile 3", "info" }));
        // Three screens opened on top of the first give a stack of four.
        EXPECT_EQ(navigation.depth(), 4u);
    }
}

TEST_F(FdWidgetsTest, ActivityOverlayShowsAndHidesOverTheKeyWindow)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(Rect { 0, 0, 320, 480 });
    window->makeKeyAndVisible();
    auto indicator = FdActivityIndicator::activityIndicator();
    EXPECT_EQ(indicator->text(), "Loading...");
    EXPECT_EQ(indicator->frame(), window->bounds());
    // The 120 box is centred in 320 x 480: x (320 - 120) / 2 = 100, y (480 - 120) / 2 = 180.
    EXPECT_EQ(indicator->box()->frame(), (Rect { 100, 180, 120, 120 }));
    EXPECT_EQ(indicator->box()->alpha(), 0.9);
    EXPECT_EQ(indicator->activityIndicatorView()->center(), (plat::Point { 60, 60 }));
    EXPECT_EQ(indicator->activityIndicatorView()->activityIndicatorViewStyle(), plat::ActivityIndicatorView::Style::White);

    // Two rounds show the overlay can be shown again after being hidden.
    for (int round = 0; round < 2; ++round) {
        indicator->show();
        EXPECT_EQ(indicator->superview(), window.get());
        // show adds it as the key window's topmost subview and starts the spinner; hide removes it
        // and stops the spinner.
        EXPECT_EQ(window->subviews().back(), indicator);
        EXPECT_TRUE(indicator->activityIndicatorView()->isAnimating());
        indicator->hide();
        EXPECT_FALSE(indicator->superview());
        EXPECT_FALSE(indicator->activityIndicatorView()->isAnimating());
    }
    // The overlay dims what is under it; the box is darker still.
    window->setBackgroundColor(Color::whiteColor());
    indicator->show();
    plat::Image shot = plat::Compositor::snapshot(*window, 1);
    // White under the overlay reads 0.6 of 255; inside the box at (105, 185) it reads that again
    // times 0.1.
    EXPECT_NEAR(shot.pixelAt(10, 10).red, 255 * 0.6, 2);
    EXPECT_NEAR(shot.pixelAt(105, 185).red, 255 * 0.6 * 0.1, 2);
    indicator->hide();
}

// A list of idea rows, people's badges and the footer, composited as one
// screen and kept as a test artifact.
TEST_F(FdWidgetsTest, ScreenshotOfRowsBadgesAndFooter)
{
    // An English locale fixes how the vote numbers look in the picture.
    setenv("LANG", "en_US.UTF-8", 1);
    lctest::HttpTestServer server;
    // Serves a 50 x 50 gradient PNG: red rises 4 per column from 40, green stays 120 and blue
    // falls 3 per row from 200. The fixed green is what the avatar check reads.
    server.route("/avatar.png", [](const auto&) {
        plat::Data pixels;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                pixels.insert(pixels.end(), { std::uint8_t(40 + x * 4), std::uint8_t(120), std::uint8_t(200 - y * 3), 255 });
        auto png = plat::Image(50, 50, plat::PixelLayout::RGBA, pixels).pngRepresentation();
        return lctest::HttpTestReply::text(std::string(png->begin(), png->end()), 200, "image/png");
    });
    Navigation navigation;
    auto screen = std::make_shared<plat::View>(Rect { 0, 0, 320, 480 });
    screen->setBackgroundColor(FdStyleSheet::styleSheet()->backgroundColor());

    const char* ideas[] = {
        R"({"title":"Keep the focus lock between clips","vote_count":1234,"status":{"name":"planned","hex_color":"#3366CC"},
            "topic":{"forum":{"name":"Lenscrest"}},"category":{"name":"Camera"}})",
        R"({"title":"A slower, smoother zoom for the longest lens setting","vote_count":1,"topic":{"forum":{"name":"Lenscrest"}}})",
        R"({"title":"Upload to more video sites","vote_count":87,"status":{"name":"started","hex_color":"#2E9E4F"},
            "topic":{"forum":{"name":"Lenscrest"}},"category":{"name":"Sharing"}})",
    };
    std::vector<std::shared_ptr<FdSuggestion>> kept;
    for (int index = 0; index < 3; ++index) {
        auto row = std::make_shared<FdSuggestionButton>(index);
        kept.push_back(idea(ideas[index]));
        row->showSuggestion(kept.back(), index);
        // Rows stack every 71 points: 0, 71 and 142.
        row->setFrame({ 0, 71.0 * index, 320, 71 });
        screen->addSubview(row);
    }
    // Index 3 is odd, so this row is light; 213 is 3 x 71, right below the idea rows.
    auto peopleRow = std::make_shared<FdCellViewWithIndex>(3);
    peopleRow->setFrame({ 0, 213, 320, 71 });
    // Only this badge has a URL and fetches a picture. The third badge passes an empty URL and
    // keeps the default avatar.
    auto pictured = FdUserChickletView::userChickletViewWithOrigin({ 10, 2 }, navigation.screen.get(), FdUserChickletView::LightStyle,
        1, "Ann", server.url("/avatar.png"), false, 1520);
    auto admin = FdUserChickletView::userChickletViewWithOrigin({ 70, 2 }, navigation.screen.get(), FdUserChickletView::DarkStyle, 2,
        "Bo", std::nullopt, true, 0);
    auto plain = FdUserChickletView::userChickletViewWithOrigin({ 130, 2 }, navigation.screen.get(), FdUserChickletView::DetailStyle,
        3, "Cy", "", false, 7);
    auto picture = tagged<FdImageView>(*pictured, FdUserChickletView::PictureTag);
    // Pumps until the download has landed in the picture view.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !picture->image().isEmpty(); }));
    // The same person again: the picture comes from the cache.
    auto tile = std::make_shared<FdUserAvatarView>(plat::Point { 190, 10 }, server.url("/avatar.png"));
    // No connection, and still one request on the server, show the tile took the cached picture.
    EXPECT_FALSE(tagged<FdImageView>(*tile, FdUserAvatarView::PictureTag)->connection());
    EXPECT_EQ(server.requestCount(), 1u);
    for (auto view : std::vector<std::shared_ptr<plat::View>> { pictured, admin, plain, tile })
        peopleRow->addSubview(view);
    peopleRow->addSubview(FdUserButton::buttonWithUserId(1, "Ann Example-Longname", navigation.screen.get(), { 250, 25 }, 65,
        plat::Font::boldSystemFont(12), FdStyleSheet::styleSheet()->linkTextColor()));
    screen->addSubview(peopleRow);

    // An unconfirmed user, so the footer shows the name with the warning icon.
    FdSession::currentSession().setUser(person(R"({"id":3,"name":"Dee Example","email":"dee@example.com","email_confirmed":false})"));
    auto footer = FdFooterView::footerViewForController(navigation.screen.get());
    footer->setFrame({ 0, 300, 320, 110 });
    screen->addSubview(footer);

    // Lays out before compositing so every widget is in its final place.
    screen->layoutIfNeeded();

    auto shot = lctest::testHome() / "feedback-widgets.png";
    plat::Error error;
    // Written at scale 1, so image pixels equal points.
    ASSERT_TRUE(plat::Compositor::writePNG(*screen, shot, 1, &error)) << error.code;
    // Also kept as an artifact for people to look at.
    std::filesystem::copy_file(shot, lctest::artifactsDir() / "feedback-widgets.png", std::filesystem::copy_options::overwrite_existing);
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    // Zebra rows: dark, light, dark.
    EXPECT_NEAR(image->pixelAt(310, 40).red, 0.851 * 255, 2);
    EXPECT_NEAR(image->pixelAt(310, 111).red, 0.902 * 255, 2);
    EXPECT_NEAR(image->pixelAt(310, 182).red, 0.851 * 255, 2);
    // The first idea's status band shows through the bottom of its badge.
    auto band = image->pixelAt(10 + 6, 5 + 44);
    EXPECT_NEAR(band.red, 0x33, 3);
    EXPECT_NEAR(band.blue, 0xCC, 3);
    // The downloaded avatar in the first person badge, the default in the third.
    auto avatar = image->pixelAt(10 + 25, 213 + 2 + 25);
    EXPECT_NEAR(avatar.green, 120, 3);
    // Near the third badge's corner, which must match pixel (3, 3) of the default image.
    auto fallback = image->pixelAt(130 + 3, 213 + 2 + 3);
    EXPECT_EQ(fallback, fdImageNamed("uv_default_avatar.png").pixelAt(3, 3));
}

}
