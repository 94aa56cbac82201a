#pragma once

#include "src/camera/PoPopoverPickerViewController.hpp"

// Picks the frame rate under "currentFPS": 24, 25 or 30 under the standard
// frame-rate preference, any of 1 to 30 otherwise.
class PoPopoverFPSViewController : public PoPopoverPickerViewController {
public:
    explicit PoPopoverFPSViewController(plat::TableView::Style style = plat::TableView::Style::Plain);
    std::string className() const override { return "PoPopoverFPSViewController"; }

protected:
    int rowCount() const override;
    std::string rowLabel(int row) const override;
    void chooseRow(int row) override;
};
