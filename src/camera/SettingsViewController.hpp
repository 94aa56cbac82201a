/*
 * Declares a view controller that is also its own table's data source, and holds the table, its
 * cells and the switches placed in them as shared pointers. The visible controls are reachable
 * through read-only accessors, and the three action methods are what the switches and the done
 * button call.
 */
#pragma once

#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace plat {
class Switch;
class TableView;
class TableViewCell;
}

class LenscrestViewController;

// A two-switch settings screen (framing grid, save location) that writes
// "gridStatus" and "currentSaveLocation" as "on" or "off". Nothing in the
// application opens it.
class SettingsViewController : public plat::ViewController, public plat::TableViewDataSource {
public:
    static constexpr const char* kInterfaceName = "SettingsViewController";

    SettingsViewController();
    std::string className() const override { return "SettingsViewController"; }

    void loadInterface(const std::string& name) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;

    // The switches' actions and the done button's.
    void toggleGrid();
    void toggleSaveLocation();
    void done();

    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<plat::Switch>& gridSwitch() const { return m_gridSwitch; }
    const std::shared_ptr<plat::Switch>& saveLocationSwitch() const { return m_saveLocationSwitch; }
    const std::shared_ptr<LenscrestViewController>& sharedView() const { return m_sharedView; }

private:
    // Six cells and three switches are held, but only the grid and save-location switches have
    // action methods, and neither m_metersSwitch nor any of the cells has an accessor.
    std::shared_ptr<plat::TableViewCell> m_grid;
    std::shared_ptr<plat::TableViewCell> m_meters;
    std::shared_ptr<plat::TableViewCell> m_faceBook;
    std::shared_ptr<plat::TableViewCell> m_youTube;
    std::shared_ptr<plat::TableViewCell> m_twitter;
    std::shared_ptr<plat::TableViewCell> m_saveLocation;
    std::shared_ptr<plat::TableView> m_tableView;
    std::shared_ptr<plat::Switch> m_gridSwitch;
    std::shared_ptr<plat::Switch> m_metersSwitch;
    std::shared_ptr<plat::Switch> m_saveLocationSwitch;
    // Shared ownership of a LenscrestViewController, which this header gives no setter.
    std::shared_ptr<LenscrestViewController> m_sharedView;
};
