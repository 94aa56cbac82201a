/*
 * Tests the in-app settings screen and its cells against a virtual clock and an offscreen window.
 * Cells are either built alone through makeCell, or the whole screen is pushed on a navigation
 * stack by ScreenOnWindow and driven with injected touches and keyboard input. Each test writes
 * its own pages through SettingsPages, or points the resources variable at the shipped resources,
 * before anything reads them. It then checks what lands in the user defaults, which keys
 * PostedKeys saw and where views sit. The cell registry, text-field trait parsing, the feedback
 * config's site handling and the lightning-bolt drawing are covered too.
 */
#include "src/camera/settings/InAppSettingsViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/net/NetworkReachability.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/settings/InAppSettings.hpp"
#include "src/camera/settings/InAppSettingsCellRegistry.hpp"
#include "src/camera/settings/InAppSettingsLightningBolt.hpp"
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierTable.hpp"
#include "src/camera/settings/InAppSettingsPSSliderSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSTextFieldSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSTitleValueSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSToggleSwitchSpecifierCell.hpp"
#include "src/feedback/FdConfig.hpp"
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "tests/src/camera/settings/SettingsPages.hpp"

#include <gtest/gtest.h>

namespace {

// Shorthand for the shared defaults store that every test reads back after a cell has written to
// it.
plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }

// Counts the settings notifications, by key.
class PostedKeys {
public:
    // Registers with the default centre as soon as it is built, so construct it after any setup
    // whose notifications should not be counted. Each settings notification appends its value as a
    // string, or "?" when the value holds no string.
    PostedKeys()
        : m_observer(plat::NotificationCenter::defaultCenter().addObserver(InAppSettings::kNotification,
            [this](const plat::Notification& notification) { keys.push_back(notification.value.stringValue().value_or("?")); }))
    {
    }
    // Keys in the order they were posted, with duplicates kept, so three keystrokes in one field
    // give three identical entries.
    std::vector<std::string> keys;

private:
    // Keeps the registration alive alongside keys. The callback captures this, so the object stays
    // where it was built.
    plat::ScopedObserver m_observer;
};

// Builds a cell in the order a table would. The 480 × 44 frame and layout come first so subviews
// know the row width, then setupCell, then the specifier (with no second argument), and last
// setUIValues, which reads the stored value or the default into the controls.
template<typename Cell>
std::shared_ptr<Cell> makeCell(const plat::Value& dictionary)
{
    auto cell = std::make_shared<Cell>(std::string(Cell::kClassName));
    cell->setFrame({ 0, 0, 480, 44 });
    cell->layoutIfNeeded();
    cell->setupCell();
    cell->setSetting(InAppSettingsSpecifier(dictionary.asDictionary(), std::nullopt));
    cell->setUIValues();
    return cell;
}

// The settings screen on a navigation stack in a 480 × 320 window.
// Nothing can be reached.
class Offline : public plat::ReachabilityFlagSource {
public:
    // Answers zero flags for every target, so no reachability flag is ever set.
    std::optional<std::uint32_t> flagsFor(const plat::ReachabilityTarget&) override { return 0u; }
};

// Members initialise in declaration order. The clock exists before any view, and the screen is
// built before the navigation controller that is constructed from it; reordering them would hand
// the navigation controller a null screen.
struct ScreenOnWindow {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 }) };
    std::shared_ptr<InAppSettingsViewController> screen { std::make_shared<InAppSettingsViewController>() };
    std::shared_ptr<plat::NavigationController> navigation { std::make_shared<plat::NavigationController>(screen) };

    // Puts the navigation controller at the window root and lays out once, so the screen's table
    // and its visible cells exist when a test starts.
    ScreenOnWindow()
    {
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    // Advances the virtual clock by the given seconds (one by default) so that timed animations
    // and delays fall due. It then pumps the run loop for 0.05 s with a predicate that never
    // holds, so the pump always runs its full time, and lays out again.
    void settle(double seconds = 1)
    {
        clock.advance(seconds);
        lctest::pumpUntil([] { return false; }, 0.05);
        window->layoutIfNeeded();
    }

    // Dereferences the screen's table without a check, so call it only after the screen has
    // loaded.
    plat::TableView& table() { return *screen->settingsTableView(); }

    template<typename Cell>
    std::shared_ptr<Cell> cellAt(int section, int row)
    {
        // Comes back null when no cell is returned for that row or when the cell is not of type
        // Cell, because dynamic_pointer_cast turns both into null.
        return std::dynamic_pointer_cast<Cell>(table().cellForRowAtIndexPath(plat::IndexPath::forRow(row, section)));
    }

    // Takes the row's rect in table coordinates and its middle, then converts that point to window
    // coordinates (a null target view). For example, a row rect of (0, 44, 480, 44) gives (240,
    // 66) before the conversion adds the table's offset and scroll.
    plat::Point centreOfRow(plat::TableView& tableView, int section, int row)
    {
        plat::Rect rect = tableView.rectForRowAtIndexPath(plat::IndexPath::forRow(row, section));
        plat::Point centre { rect.x() + rect.width() / 2, rect.y() + rect.height() / 2 };
        return tableView.convertPointToView(centre, nullptr);
    }
};

// A two-choice multi-value specifier: titles Alpha and Beta for values a and b, with "a" as the
// default unless a test passes another.
plat::Value multiValue(const char* key, plat::Value defaultValue = plat::Value("a"))
{
    return specifier({ { "Type", "PSMultiValueSpecifier" }, { "Key", key }, { "Title", "Choice" }, { "DefaultValue", defaultValue },
        { "Titles", strings({ "Alpha", "Beta" }) }, { "Values", strings({ "a", "b" }) } });
}

}

// Each listed type maps to a cell name whose factory builds a cell reporting that same name. Group
// and unknown types have no factory, and the base cell is neither selectable nor highlighted.
TEST(InAppSettingsCellTest, CellClassesByNameWithTheBaseCellForTheRest)
{
    for (const char* type : { "PSToggleSwitchSpecifier", "PSSliderSpecifier", "PSTitleValueSpecifier", "PSTextFieldSpecifier",
             "PSMultiValueSpecifier", "PSChildPaneSpecifier" }) {
        // A specifier holding only a Type is enough to derive the cell name.
        InAppSettingsSpecifier setting(plat::Dictionary { { "Type", type } }, std::nullopt);
        auto factory = InAppSettingsCellRegistry::factoryForName(setting.cellName());
        // Stops this type before the empty factory is dereferenced; the streamed type names the
        // failing case.
        ASSERT_TRUE(factory) << type;
        EXPECT_EQ((*factory)("id")->className(), setting.cellName());
    }
    // Group rows get no factory of their own.
    EXPECT_FALSE(InAppSettingsCellRegistry::factoryForName("InAppSettingsPSGroupSpecifierCell"));
    EXPECT_FALSE(InAppSettingsCellRegistry::factoryForName("InAppSettingsPSFooSpecifierCell"));
    auto base = InAppSettingsCellRegistry::factoryForName(InAppSettingsTableCell::kClassName);
    ASSERT_TRUE(base);
    auto cell = (*base)(InAppSettingsTableCell::kClassName);
    EXPECT_EQ(cell->className(), "InAppSettingsTableCell");
    EXPECT_FALSE(cell->canSelectCell());
    EXPECT_EQ(cell->selectionStyle(), plat::TableViewCell::SelectionStyle::None);
}

// Covers two kinds of switch. One has explicit TrueValue and FalseValue texts, which are stored as
// given; the other has none, so the default text is read as a boolean and a plain bool is stored.
TEST(InAppSettingsCellTest, SwitchesReadAndStoreTheirTrueAndFalseValues)
{
    SettingsPages pages;
    PostedKeys posted;
    // With TrueValue "ON", the default "ON" shows the switch on, and turning it off stores the
    // FalseValue text rather than a bool.
    auto strings = makeCell<InAppSettingsPSToggleSwitchSpecifierCell>(specifier({ { "Type", "PSToggleSwitchSpecifier" },
        { "Key", "named" }, { "Title", "Named" }, { "DefaultValue", "ON" }, { "TrueValue", "ON" }, { "FalseValue", "OFF" } }));
    EXPECT_TRUE(strings->valueSwitch()->isOn());
    // The switch is right-aligned: its left edge is 451 minus its fixed width, so its right edge
    // sits at x 451 in the 480-wide cell.
    EXPECT_EQ(strings->valueSwitch()->frame().x(), 451 - plat::Switch::fixedSize.width);
    strings->valueSwitch()->setOn(false);
    // setOn alone fires no action, so ValueChanged is sent by hand to run the cell's handler as a
    // user's toggle would.
    strings->valueSwitch()->sendActionsForControlEvents(plat::Control::ValueChanged);
    EXPECT_EQ(defaults().objectForKey("named"), plat::Value("OFF"));
    // Rereads the defaults to show that the stored "OFF" maps back to off.
    strings->setUIValues();
    EXPECT_FALSE(strings->valueSwitch()->isOn());

    auto plain = makeCell<InAppSettingsPSToggleSwitchSpecifierCell>(toggle("plain", "Plain", plat::Value("YES")));
    EXPECT_TRUE(plain->valueSwitch()->isOn()) << "without TrueValue the text is read as a boolean";
    plain->valueSwitch()->setOn(false);
    plain->valueSwitch()->sendActionsForControlEvents(plat::Control::ValueChanged);
    // Without TrueValue or FalseValue, the off state is stored as the boolean false.
    EXPECT_EQ(defaults().objectForKey("plain"), plat::Value(false));
    // Exactly one notification per change, in the order the switches changed.
    EXPECT_EQ(posted.keys, (std::vector<std::string> { "named", "plain" }));
}

// Dragging moves the slider without touching the defaults; only lifting the finger stores the
// value and posts once.
TEST(InAppSettingsCellTest, ASliderWritesOnlyWhenTheFingerLifts)
{
    SettingsPages pages;
    lctest::VirtualClock clock;
    PostedKeys posted;
    // The cell needs a visible window so that injected touches can reach the slider.
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->makeKeyAndVisible();
    auto cell = makeCell<InAppSettingsPSSliderSpecifierCell>(specifier({ { "Type", "PSSliderSpecifier" }, { "Key", "level" },
        { "DefaultValue", 0.0 }, { "MinimumValue", 0.0 }, { "MaximumValue", 10.0 } }));
    window->addSubview(cell);
    auto& slider = *cell->valueSlider();
    // The slider spans x 9 to 451 in the 480-wide cell (9 + 442).
    EXPECT_EQ(slider.frame().x(), 9.0);
    EXPECT_EQ(slider.frame().width(), 442.0);
    EXPECT_EQ(slider.maximumValue(), 10.0);

    // Finds the thumb centre for the current value in window coordinates, so the touch lands on
    // the thumb and drags it instead of missing the control.
    plat::Rect thumb = slider.thumbRectForBounds(slider.bounds(), slider.trackRectForBounds(slider.bounds()), slider.value());
    plat::Point start = slider.convertPointToView({ thumb.x() + thumb.width() / 2, thumb.y() + thumb.height() / 2 }, nullptr);
    plat::TouchInjector finger { *window };
    finger.touchDown(0, start);
    // Moves the finger 100 and then 220 points to the right, which stays inside the 442-point
    // track from the thumb at 0.
    finger.touchMove(0, { start.x + 100, start.y });
    finger.touchMove(0, { start.x + 220, start.y });
    EXPECT_GT(slider.value(), 0.0);
    EXPECT_TRUE(defaults().objectForKey("level").isNull()) << "dragging writes nothing";
    EXPECT_TRUE(posted.keys.empty());
    // The lift happens at the last move's point, so the value stored is the one the drag reached.
    finger.touchUp(0, { start.x + 220, start.y });
    EXPECT_EQ(posted.keys, std::vector<std::string> { "level" });
    // Compared as floats because the stored double and the slider's value need not agree beyond
    // float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(defaults().doubleForKey("level")), static_cast<float>(slider.value()));
}

// Pairs short, colliding and overlong titles with and without a disclosure indicator, and derives
// the expected value-label frame from the title width and the font's measured text width.
TEST(InAppSettingsCellTest, TheValueLabelKeepsClearOfTheTitleAndHidesWithoutRoom)
{
    SettingsPages pages;
    const plat::Font font = plat::Font::systemFont(17);
    struct Case {
        const char* title;
        const char* value;
        bool disclosure;
    } cases[] = {
        { "Key", "short", false },
        { "Key", "short", true },
        { "Name", "a value long enough to run into the title of the row on its left side", false },
        { "Name", "a value long enough to run into the title of the row on its left side", true },
        { "A title so long that it takes the whole row and leaves no room at all for anything else to be shown", "v", false },
        { "A title so long that it takes the whole row and leaves no room at all for anything else to be shown", "v", true },
    };
    for (const auto& item : cases) {
        // Names the failing case in the output, since each case shares the same assertions.
        SCOPED_TRACE(std::string(item.title) + " / " + item.value + (item.disclosure ? " / disclosure" : ""));
        auto cell = makeCell<InAppSettingsPSTitleValueSpecifierCell>(specifier({ { "Type", "PSTitleValueSpecifier" },
            { "Key", "k" }, { "Title", item.title }, { "DefaultValue", item.value } }));
        // The disclosure and the text are set again after makeCell, so the frames checked below
        // come from these calls.
        cell->setDisclosure(item.disclosure);
        cell->setTitle();
        cell->setDetail();
        // A disclosure indicator takes 19 points off the right end that the value may reach.
        double disclosure = item.disclosure ? 19 : 0;
        // The value may start no nearer than 10 points after the title's width.
        double titleEnd = cell->titleLabel()->frame().width() + 10;
        // The title is capped at 442 points, or 423 (442 − 19) with a disclosure.
        EXPECT_LE(cell->titleLabel()->frame().width(), item.disclosure ? 423 : 442);
        const auto& label = *cell->valueLabel();
        double textWidth = plat::sizeWithFont(item.value, font).width;
        // When the title end reaches the right limit (451, or 432 with a disclosure), no room is
        // left and the label is hidden.
        if (titleEnd >= 451 - disclosure) {
            EXPECT_TRUE(label.isHidden());
            continue;
        }
        EXPECT_FALSE(label.isHidden());
        // A shown label always ends at the right limit.
        EXPECT_DOUBLE_EQ(label.frame().maxX(), 451 - disclosure);
        // Example without a disclosure: a title 40 wide gives titleEnd 50. A value 100 wide fits
        // because 100 < 443 − 50 = 393, so x = 451 − 100 = 351. A value 400 wide does not fit, so
        // x = 50 + 8 = 58.
        EXPECT_GE(label.frame().x(), titleEnd);
        // A value too wide for the row keeps 8 points from the title.
        if (textWidth < 443 - disclosure - titleEnd)
            EXPECT_DOUBLE_EQ(label.frame().x(), 451 - disclosure - textWidth);
        else
            EXPECT_DOUBLE_EQ(label.frame().x(), titleEnd + 8);
    }
}

TEST(InAppSettingsCellTest, TextFieldTraitsByName)
{
    using plat::KeyboardType;
    // Specifier names and the keyboard types they select. "Alphabet" gives ASCIICapable, the same
    // as having no value.
    const std::pair<const char*, KeyboardType> keyboards[] = {
        { "NumbersAndPunctuation", KeyboardType::NumbersAndPunctuation },
        { "NumberPad", KeyboardType::NumberPad },
        { "URL", KeyboardType::URL },
        { "EmailAddress", KeyboardType::EmailAddress },
        { "Alphabet", KeyboardType::ASCIICapable },
    };
    for (const auto& [name, type] : keyboards)
        EXPECT_EQ(settingsKeyboardType(plat::Value(name)), type) << name;
    // A null value falls back to ASCIICapable.
    EXPECT_EQ(settingsKeyboardType(plat::Value()), KeyboardType::ASCIICapable);

    using plat::AutocapitalizationType;
    const std::pair<const char*, AutocapitalizationType> capitals[] = {
        { "Words", AutocapitalizationType::Words },
        { "Sentences", AutocapitalizationType::Sentences },
        { "AllCharacters", AutocapitalizationType::AllCharacters },
        { "None", AutocapitalizationType::None },
    };
    for (const auto& [name, type] : capitals)
        EXPECT_EQ(settingsAutocapitalizationType(plat::Value(name)), type) << name;
    // A null value falls back to no capitalisation.
    EXPECT_EQ(settingsAutocapitalizationType(plat::Value()), AutocapitalizationType::None);

    using plat::AutocorrectionType;
    EXPECT_EQ(settingsAutocorrectionType(plat::Value("Yes")), AutocorrectionType::Yes);
    EXPECT_EQ(settingsAutocorrectionType(plat::Value("No")), AutocorrectionType::No);
    // Matching is case-sensitive: "yes" is not "Yes" and so gives Default.
    EXPECT_EQ(settingsAutocorrectionType(plat::Value("yes")), AutocorrectionType::Default);

    SettingsPages pages;
    // A secure field with every trait set by name, built alone so its frame can be checked.
    auto cell = makeCell<InAppSettingsPSTextFieldSpecifierCell>(specifier({ { "Type", "PSTextFieldSpecifier" }, { "Key", "pin" },
        { "Title", "PIN" }, { "IsSecure", true }, { "KeyboardType", "NumberPad" }, { "AutoCapitalizationType", "Words" },
        { "AutocorrectionType", "No" } }));
    const auto& field = *cell->textField();
    EXPECT_TRUE(field.isSecureTextEntry());
    EXPECT_EQ(field.traits().keyboardType, KeyboardType::NumberPad);
    EXPECT_EQ(field.traits().autocapitalizationType, AutocapitalizationType::Words);
    EXPECT_EQ(field.traits().autocorrectionType, AutocorrectionType::No);
    // The Return key is Done even though the specifier names no return key.
    EXPECT_EQ(field.traits().returnKeyType, plat::ReturnKeyType::Done);
    EXPECT_EQ(field.frame().x(), 115.0) << "a short title leaves the field at its least x";
    EXPECT_EQ(field.frame().maxX(), 451.0);
    // The generic value input and the text field are the same object.
    EXPECT_EQ(cell->valueInput(), cell->textField().get());
}

// A stored value that matches none of the Values leaves the cell's detail empty and the list with
// no checkmark.
TEST(InAppSettingsCellTest, AStoredValueNotAmongTheValuesShowsNothing)
{
    SettingsPages pages;
    // Writes a strings file that would translate Beta. The specifier names no StringsTable, so the
    // file goes unused.
    pages.writeFile("en.lproj/Root.strings", "\"Beta\" = \"Second\";\n");
    // Stored before the cell is built, so setUIValues reads "b" and shows its title.
    defaults().setObject("choice", plat::Value("b"));
    auto cell = makeCell<InAppSettingsPSMultiValueSpecifierCell>(multiValue("choice"));
    EXPECT_EQ(cell->accessoryType(), plat::TableViewCell::AccessoryType::DisclosureIndicator);
    EXPECT_TRUE(cell->canSelectCell());
    EXPECT_EQ(cell->valueLabel()->text(), "Beta") << "no strings table named, none used";

    // "z" matches neither value. Calling setUIValues again clears the label, which the test reads
    // as empty whether the text is "" or absent.
    defaults().setObject("choice", plat::Value("z"));
    cell->setUIValues();
    EXPECT_FALSE(cell->valueLabel()->text().value_or("").size());

    // The list is built from the cell's own setting and laid out at 480 × 320 before rows are
    // asked for.
    auto list = std::make_shared<InAppSettingsPSMultiValueSpecifierTable>(cell->setting());
    auto& table = *list->tableView();
    table.setFrame({ 0, 0, 480, 320 });
    table.layoutIfNeeded();
    // With "z" stored, neither of the two rows is checked.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list->cellForRowAtIndexPath(table, plat::IndexPath::forRow(row, 0))->accessoryType(),
            plat::TableViewCell::AccessoryType::None);
}

// Runs on the shipped settings pages under the source tree, not a SettingsPages folder. It covers
// the root screen, the support client shown offline, the drawn switches and the path from the
// child pane into a list, where a tap stores a value and the list stays open.
TEST(InAppSettingsScreenTest, TheApplicationPagesShowAndATapInAListStoresAndStays)
{
    // Set before ScreenOnWindow builds the screen, since the screen reads its pages on
    // construction.
    setenv("LENSCREST_RESOURCES", (lctest::sourceDir() / "resources").c_str(), 1);
    ScreenOnWindow shown;
    auto& screen = *shown.screen;
    EXPECT_EQ(screen.title(), "Settings");
    EXPECT_EQ(screen.file(), "Root");
    // Three header sections, the first titled Recording.
    ASSERT_EQ(screen.settingsReader()->headers().size(), 3u);
    EXPECT_EQ(screen.titleForHeaderInSection(shown.table(), 0), "Recording");
    EXPECT_EQ(screen.navigationItem()->rightBarButtonItem()->title(), "Support");
    // The support config is loaded from the resources; the assertions check the site host and only
    // the lengths of the key and secret.
    ASSERT_TRUE(screen.config());
    EXPECT_EQ(screen.config()->site(), "lenscrest.ideawell.com");
    EXPECT_EQ(screen.config()->key().size(), 21u);
    EXPECT_EQ(screen.config()->secret().size(), 43u);
    {
        // Support opens the feedback client over the settings; offline, its
        // connecting screen shows the no-network picture and asks nothing.
        plat::NetworkReachability::setFlagSource(std::make_shared<Offline>());
        // Presents the client modally over the settings. The settle lets the presentation finish
        // before the presented controller is read.
        screen.loadIdeawell();
        shown.settle();
        auto client = std::dynamic_pointer_cast<plat::NavigationController>(screen.presentedViewController());
        ASSERT_TRUE(client);
        auto connecting = std::dynamic_pointer_cast<FdRootViewController>(client->topViewController());
        ASSERT_TRUE(connecting);
        EXPECT_TRUE(connecting->noConnectionView());
        // Dismisses from the client's own screen; after the settle, nothing is left presented over
        // the settings.
        connecting->dismissIdeawell();
        shown.settle();
        EXPECT_FALSE(screen.presentedViewController());
        // Restores the default flag source so that the rest of the test does not run offline.
        plat::NetworkReachability::setFlagSource(nullptr);
    }

    // The composited screen shows the table: "Stills Toggle" is on, "High Quality" off.
    plat::Image picture = plat::Compositor::snapshot(*shown.window, 1);
    // Row 3 of the first section is the Stills Toggle switch.
    auto stills = shown.cellAt<InAppSettingsPSToggleSwitchSpecifierCell>(0, 3);
    ASSERT_TRUE(stills);
    plat::Rect stillsSwitch = stills->valueSwitch()->convertRectToView(stills->valueSwitch()->bounds(), nullptr);
    // Samples 12 points in from the switch's left edge, halfway down, where an on switch shows a
    // strongly blue pixel.
    auto on = picture.pixelAt(int(stillsSwitch.x() + 12), int(stillsSwitch.y() + stillsSwitch.height() / 2));
    EXPECT_GT(on.blue, 200);
    EXPECT_LT(on.red, 100);
    auto highQuality = shown.cellAt<InAppSettingsPSToggleSwitchSpecifierCell>(0, 0);
    ASSERT_TRUE(highQuality);
    plat::Rect offSwitch = highQuality->valueSwitch()->convertRectToView(highQuality->valueSwitch()->bounds(), nullptr);
    // Samples 20 points in from the right edge of an off switch, where both red and green are
    // high.
    auto off = picture.pixelAt(int(offSwitch.maxX() - 20), int(offSwitch.y() + offSwitch.height() / 2));
    EXPECT_GT(off.red, 200);
    EXPECT_GT(off.green, 200);
    ASSERT_TRUE(highQuality);
    EXPECT_EQ(highQuality->titleLabel()->text(), "High Quality (no looks)");

    // The child pane, then its frame-rate list.
    plat::TouchInjector finger { *shown.window };
    // Scrolls the first row of the third section to the middle without animation, then lays out so
    // its cell exists before the tap.
    shown.table().scrollToRowAtIndexPath(plat::IndexPath::forRow(0, 2), plat::TableView::ScrollPosition::Middle, false);
    shown.window->layoutIfNeeded();
    finger.tap(shown.centreOfRow(shown.table(), 2, 0));
    shown.settle();
    // The pushed controller is a second settings screen reading the Formats page.
    auto child = std::dynamic_pointer_cast<InAppSettingsViewController>(shown.navigation->topViewController());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->file(), "Formats");
    EXPECT_EQ(child->title(), "Frame Rates and Aspects");
    auto fps = std::dynamic_pointer_cast<InAppSettingsPSMultiValueSpecifierCell>(
        child->settingsTableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(fps);
    // The frame-rate row shows the title for its current value.
    EXPECT_EQ(fps->valueLabel()->text(), "24, 25, 30");

    // Tapping the multi-value row pushes its choice list.
    finger.tap(shown.centreOfRow(*child->settingsTableView(), 0, 0));
    shown.settle();
    auto list = std::dynamic_pointer_cast<InAppSettingsPSMultiValueSpecifierTable>(shown.navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Frame Rates");
    auto& listTable = *list->tableView();
    // The first choice starts checked.
    EXPECT_EQ(listTable.cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->accessoryType(), plat::TableViewCell::AccessoryType::Checkmark);

    // Created only now so that the earlier taps are not counted.
    PostedKeys posted;
    finger.tap(shown.centreOfRow(listTable, 0, 1));
    shown.settle();
    EXPECT_EQ(posted.keys, std::vector<std::string> { "fps_preference" });
    // The second choice's value is stored as a string under the row's key.
    EXPECT_EQ(defaults().stringForKey("fps_preference"), "fps_preference_extended");
    EXPECT_EQ(shown.navigation->topViewController(), list) << "the list stays open";
    auto checked = listTable.cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0));
    EXPECT_EQ(checked->accessoryType(), plat::TableViewCell::AccessoryType::Checkmark);
    // The checked row's text takes the value colour.
    EXPECT_EQ(checked->textLabel()->textColor(), InAppSettingsTableCell::valueColor());
    EXPECT_EQ(listTable.cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->accessoryType(), plat::TableViewCell::AccessoryType::None);
    // The tapped row does not stay selected once the checkmark has moved.
    EXPECT_FALSE(listTable.indexPathForSelectedRow());
}

// Editing a text field writes the defaults on every keystroke. While the keyboard is up, the
// table's bottom insets equal the part of the table it covers, and they return to zero when Return
// ends editing.
TEST(InAppSettingsScreenTest, TextFieldsWriteEveryKeystrokeAndKeepAboveTheKeyboard)
{
    SettingsPages pages;
    // A group plus five switches pushes the text field down to row 5, low enough for the keyboard
    // to cover it.
    plat::Array specifiers { group("Account") };
    for (int row = 0; row < 5; ++row)
        specifiers.push_back(toggle(("switch" + std::to_string(row)).c_str(), "Switch"));
    specifiers.push_back(specifier({ { "Type", "PSTextFieldSpecifier" }, { "Key", "name" }, { "Title", "Name" }, { "DefaultValue", "x" } }));
    // Written before ScreenOnWindow builds the screen, which reads Root on construction.
    pages.writePage("Root", specifiers);

    ScreenOnWindow shown;
    auto& screen = *shown.screen;
    auto& table = shown.table();
    PostedKeys posted;
    auto switchRow = plat::IndexPath::forRow(0, 0);
    // Asking to select a switch row is refused.
    EXPECT_FALSE(screen.willSelectRowAtIndexPath(table, switchRow)) << "a switch row is not selectable";

    auto fieldRow = plat::IndexPath::forRow(5, 0);
    // Scrolls the field's row into view at the bottom without animation so that its cell exists.
    table.scrollToRowAtIndexPath(fieldRow, plat::TableView::ScrollPosition::Bottom, false);
    shown.window->layoutIfNeeded();
    auto cell = shown.cellAt<InAppSettingsPSTextFieldSpecifierCell>(0, 5);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textField()->text(), "x");
    // willSelectRowAtIndexPath refuses the selection but starts editing: the field becomes first
    // responder and the screen tracks it.
    EXPECT_FALSE(screen.willSelectRowAtIndexPath(table, fieldRow)) << "editing starts but the row is not selected";
    auto& field = *cell->textField();
    EXPECT_TRUE(field.isFirstResponder());
    EXPECT_EQ(screen.firstResponder(), &field);
    // Lets the keyboard finish appearing before its frame and the insets are read.
    shown.settle();

    plat::Rect keyboard = plat::Keyboard::sharedInstance().frame();
    plat::Rect tableFrame = table.convertRectToView(table.bounds(), nullptr);
    // The covered height is the keyboard height minus the gap between the table's bottom and the
    // 320-point window bottom. For example, a 162-point keyboard over a table ending at y 276
    // leaves a gap of 44 and covers 118 points.
    double covered = keyboard.height() - (320 - (tableFrame.y() + table.frame().height()));
    EXPECT_GT(covered, 0);
    EXPECT_DOUBLE_EQ(table.contentInset().bottom, covered);
    EXPECT_DOUBLE_EQ(table.scrollIndicatorInsets().bottom, covered);

    // Delete and then two letters are three edits: "x" becomes "", then "A", then "Al". Each edit
    // writes the defaults and posts once.
    plat::Keyboard::sharedInstance().pressDelete();
    plat::Keyboard::sharedInstance().typeText("Al");
    EXPECT_EQ(posted.keys, (std::vector<std::string> { "name", "name", "name" }));
    EXPECT_EQ(defaults().stringForKey("name"), "Al");

    // Return resigns the field; the settle lets the keyboard hide so that the insets go back to
    // zero.
    plat::Keyboard::sharedInstance().pressReturn();
    EXPECT_FALSE(field.isFirstResponder());
    EXPECT_EQ(screen.firstResponder(), nullptr);
    shown.settle();
    EXPECT_EQ(table.contentInset().bottom, 0.0);
    EXPECT_EQ(table.scrollIndicatorInsets().bottom, 0.0);
}

// A site given as a URL keeps only its host, with scheme, path and query dropped. A bare host
// passes through, an empty site stays empty, and the key and secret are kept as given.
TEST(FdConfigTest, KeepsOnlyTheHostOfASiteURL)
{
    EXPECT_EQ(FdConfig::configWithSite("http://lenscrest.example.com/forums?x=1", "k", "s")->site(), "lenscrest.example.com");
    EXPECT_EQ(FdConfig::configWithSite("lenscrest.example.com", "k", "s")->site(), "lenscrest.example.com");
    EXPECT_EQ(FdConfig::configWithSite("", "k", "s")->site(), "");
    auto config = FdConfig::configWithSite("https://h/", "key", "secret");
    EXPECT_EQ(config->key(), "key");
    EXPECT_EQ(config->secret(), "secret");
}

TEST(InAppSettingsScreenTest, TitleValueRowsShowTheirTitleAndOpenTheirURL)
{
    SettingsPages pages;
    // Four title-value rows: a plain value, one with an InAppURL, one whose value maps to a title,
    // and one with a single title for two values.
    pages.writePage("Root", {
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "version" }, { "Title", "Version" }, { "DefaultValue", "1.0" } }),
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "site" }, { "Title", "Site" }, { "DefaultValue", "home" }, { "InAppURL", "http://lenscrest.example.com/" } }),
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "level" }, { "Title", "Level" }, { "DefaultValue", "b" }, { "Titles", strings({ "Low", "High" }) }, { "Values", strings({ "a", "b" }) } }),
                                specifier({ { "Type", "PSTitleValueSpecifier" }, { "Key", "odd" }, { "Title", "Odd" }, { "DefaultValue", "a" }, { "Titles", strings({ "Low" }) }, { "Values", strings({ "a", "b" }) } }),
                            });
    ScreenOnWindow shown;
    auto& table = shown.table();
    // Reads a row's detail text, treating absent text as empty.
    auto detail = [&](int row) { return shown.cellAt<InAppSettingsPSTitleValueSpecifierCell>(0, row)->valueLabel()->text().value_or(""); };
    EXPECT_EQ(detail(0), "1.0");
    // The stored default "b" pairs with the second title.
    EXPECT_EQ(detail(2), "High");
    EXPECT_EQ(detail(3), "") << "titles and values that do not pair show nothing";
    EXPECT_FALSE(shown.cellAt<InAppSettingsTableCell>(0, 0)->canSelectCell());
    // Without a URL the row cannot be selected and the screen refuses it.
    EXPECT_FALSE(shown.screen->willSelectRowAtIndexPath(table, plat::IndexPath::forRow(0, 0)));

    // A row with an InAppURL is selectable and shows a disclosure indicator.
    auto link = shown.cellAt<InAppSettingsTableCell>(0, 1);
    EXPECT_TRUE(link->canSelectCell());
    EXPECT_EQ(link->accessoryType(), plat::TableViewCell::AccessoryType::DisclosureIndicator);
    plat::TouchInjector finger { *shown.window };
    finger.tap(shown.centreOfRow(table, 0, 1));
    shown.settle();
    // The tap opens exactly the row's URL through the application.
    EXPECT_EQ(plat::Application::sharedApplication().openedURLs(), std::vector<std::string> { "http://lenscrest.example.com/" });
    EXPECT_EQ(shown.navigation->topViewController(), shown.screen) << "nothing is pushed";
}

// Draws the 16 × 17 bolt both plain and flipped and samples fixed pixels: the top bar's colour
// within 3 levels, the tail's side, and a transparent left edge.
TEST(InAppSettingsLightningBoltTest, DrawsTheBoltAndItsMirror)
{
    for (bool flip : { false, true }) {
        auto bolt = std::make_shared<InAppSettingsLightningBolt>(plat::Rect { 0, 0, 16, 17 });
        bolt->setFlip(flip);
        plat::Image picture = plat::Compositor::snapshot(*bolt, 1);
        // The pixel at (8, 2) lies on the top bar in both orientations.
        auto topBar = picture.pixelAt(8, 2);
        EXPECT_NEAR(topBar.red, 92, 3) << flip;
        EXPECT_NEAR(topBar.blue, 115, 3) << flip;
        // The tail runs down to the right, or to the left when flipped.
        EXPECT_GT(picture.pixelAt(flip ? 4 : 11, 12).alpha, 200) << flip;
        // The mirrored point, where the tail is not, stays fully transparent.
        EXPECT_EQ(picture.pixelAt(flip ? 11 : 4, 12).alpha, 0) << flip;
        // The middle of the left edge is empty in both orientations.
        EXPECT_EQ(picture.pixelAt(0, 8).alpha, 0);
    }
}

// A row that opened a page is no longer highlighted once the page is left
// by the back button: coming back shows the settings as they are.
TEST(InAppSettingsScreenTest, ARowIsDeselectedWhenItsScreenComesBack)
{
    // Uses the shipped pages, whose third section begins with the child-pane row.
    setenv("LENSCREST_RESOURCES", (lctest::sourceDir() / "resources").c_str(), 1);
    ScreenOnWindow shown;
    plat::TouchInjector finger { *shown.window };
    shown.table().scrollToRowAtIndexPath(plat::IndexPath::forRow(0, 2), plat::TableView::ScrollPosition::Middle, false);
    shown.window->layoutIfNeeded();
    finger.tap(shown.centreOfRow(shown.table(), 2, 0));
    // The row counts as selected right after the tap, before the push finishes.
    ASSERT_EQ(shown.table().indexPathForSelectedRow(), plat::IndexPath::forRow(0, 2));
    shown.settle();
    // The settle completes the push, so the settings screen is no longer on top.
    ASSERT_NE(shown.navigation->topViewController(), shown.screen);

    auto& bar = *shown.navigation->navigationBar();
    ASSERT_TRUE(bar.backButtonTitle());
    // Taps the centre of the bar's left button converted to window coordinates, which is where the
    // back button sits.
    finger.tap(bar.convertRectToView(bar.leftButtonRect(), nullptr).center());
    shown.settle();
    ASSERT_EQ(shown.navigation->topViewController(), shown.screen);
    // Returning to the screen leaves no selected row and no highlighted cell.
    EXPECT_FALSE(shown.table().indexPathForSelectedRow());
    auto row = shown.table().cellForRowAtIndexPath(plat::IndexPath::forRow(0, 2));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isSelected());
    EXPECT_FALSE(row->isHighlighted());
}
