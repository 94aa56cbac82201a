/*
 * Declares the lens picker, which fills in the picker base's row count, labels and choice action
 * for its twelve fixed lenses.
 */
#pragma once

#include "src/camera/PoPopoverPickerViewController.hpp"

// Picks the lens: its index under "currentLens".
class PoPopoverLensViewController : public PoPopoverPickerViewController {
public:
    explicit PoPopoverLensViewController(plat::TableView::Style style = plat::TableView::Style::Plain);
    std::string className() const override { return "PoPopoverLensViewController"; }

protected:
    int rowCount() const override;
    std::string rowLabel(int row) const override;
    void chooseRow(int row) override;
};
