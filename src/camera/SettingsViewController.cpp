/*
 * Builds the settings screen in code: a Done button above a grouped table whose cells are made
 * once in loadInterface and then kept. The grid and save-location switches mirror the "gridStatus"
 * and "currentSaveLocation" keys. viewWillAppear sets each switch from its stored string, and a
 * toggle writes "on" or "off" back and logs it. loadInterface must have built the switches before
 * viewWillAppear or a toggle touches them. Every section reports two rows, so the table asks only
 * for rows 0 and 1.
 */
#include "src/camera/SettingsViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "src/camera/LenscrestViewController.hpp"

namespace {

// The cell has no reuse identifier and shows no highlight when tapped. The accessory is set only
// when one is given.
std::shared_ptr<plat::TableViewCell> titledCell(const char* title, std::shared_ptr<plat::View> accessory = nullptr)
{
    auto cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::nullopt);
    cell->textLabel()->setText(std::string(title));
    cell->setSelectionStyle(plat::TableViewCell::SelectionStyle::None);
    if (accessory)
        cell->setAccessoryView(std::move(accessory));
    return cell;
}

std::string storedText(const plat::UserDefaults& defaults, const char* key)
{
    // Logs show "(null)" when the key has never been set.
    return defaults.stringForKey(key).value_or("(null)");
}

// Stores the switch's state as "on" or "off" and logs what the key holds.
void storeSwitch(plat::UserDefaults& defaults, const plat::Switch& control, const char* key, const char* logFormat)
{
    // The state is stored as text because viewWillAppear compares the stored string with "on".
    defaults.setObject(key, plat::Value(control.isOn() ? "on" : "off"));
    plat::logf(logFormat, storedText(defaults, key).c_str());
}

}

SettingsViewController::SettingsViewController()
    : plat::ViewController(std::string(kInterfaceName))
    , m_sharedView(LenscrestViewController::sharedInstance())
{
}

void SettingsViewController::loadInterface(const std::string& name)
{
    // Only kInterfaceName is built here; other names go to the base loader.
    if (name != kInterfaceName) {
        plat::ViewController::loadInterface(name);
        return;
    }
    // A 480 by 320 landscape view. The table starts at y 44, below the strip that holds Done.
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    view->setBackgroundColor(plat::Color::blackColor());

    auto doneButton = std::make_shared<plat::Button>(plat::Rect { 400, 4, 72, 36 }, plat::Button::Type::RoundedRect);
    doneButton->setTitle(std::string("Done"), plat::Control::Normal);
    doneButton->addTarget([this](plat::Control&, const plat::Event*) { done(); }, plat::Control::TouchUpInside);
    view->addSubview(doneButton);

    m_gridSwitch = std::make_shared<plat::Switch>();
    m_gridSwitch->addTarget([this](plat::Control&, const plat::Event*) { toggleGrid(); }, plat::Control::ValueChanged);
    m_metersSwitch = std::make_shared<plat::Switch>();
    m_saveLocationSwitch = std::make_shared<plat::Switch>();
    m_saveLocationSwitch->addTarget([this](plat::Control&, const plat::Event*) { toggleSaveLocation(); },
        plat::Control::ValueChanged);

    m_grid = titledCell("Framing Grid", m_gridSwitch);
    m_meters = titledCell("Audio Meters", m_metersSwitch);
    m_faceBook = titledCell("Facebook");
    m_youTube = titledCell("YouTube");
    m_twitter = titledCell("Twitter");
    m_saveLocation = titledCell("Save to Camera Roll", m_saveLocationSwitch);

    m_tableView = std::make_shared<plat::TableView>(plat::Rect { 0, 44, 480, 276 }, plat::TableView::Style::Grouped);
    // The controller is its own data source through shared_from_this, so a shared_ptr must already
    // own it when loadInterface runs; otherwise shared_from_this throws.
    m_tableView->setDataSource(std::dynamic_pointer_cast<plat::TableViewDataSource>(shared_from_this()));
    view->addSubview(m_tableView);
    setView(view);
}

void SettingsViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    // A missing key, or any text other than "on", shows the switch off.
    m_gridSwitch->setOn(defaults.stringForKey("gridStatus") == "on");
    m_saveLocationSwitch->setOn(defaults.stringForKey("currentSaveLocation") == "on");
}

void SettingsViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    const auto& defaults = plat::UserDefaults::standardUserDefaults();
    plat::logf("Grid status is: %s", storedText(defaults, "gridStatus").c_str());
    plat::logf("Save status is: %s", storedText(defaults, "currentSaveLocation").c_str());
}

bool SettingsViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    // The screen turns only to landscape right.
    return orientation == plat::InterfaceOrientation::LandscapeRight;
}

// Every section, whatever its number, reports two rows.
int SettingsViewController::numberOfRowsInSection(plat::TableView&, int) { return 2; }

std::shared_ptr<plat::TableViewCell> SettingsViewController::cellForRowAtIndexPath(plat::TableView&,
    const plat::IndexPath& indexPath)
{
    // Rows 2 to 4 return the three titled cells without switches. Any other row gets a fresh empty
    // cell.
    switch (indexPath.row) {
    case 0:
        return m_grid;
    case 1:
        return m_saveLocation;
    case 2:
        return m_faceBook;
    case 3:
        return m_twitter;
    case 4:
        return m_youTube;
    default:
        return std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::nullopt);
    }
}

void SettingsViewController::toggleGrid()
{
    // Runs on each value change, so the key always holds the switch's latest state.
    storeSwitch(plat::UserDefaults::standardUserDefaults(), *m_gridSwitch, "gridStatus", "Grid status is: %s");
}

void SettingsViewController::toggleSaveLocation()
{
    storeSwitch(plat::UserDefaults::standardUserDefaults(), *m_saveLocationSwitch, "currentSaveLocation",
        "Save status is: %s");
}

// Done only dismisses the screen; the switches have already saved their state.
void SettingsViewController::done() { dismissModalViewControllerAnimated(true); }
