/*
 * Declares the ISO picker, which fills in the picker base's row count, labels and choice action
 * for its five fixed values.
 */
#pragma once

#include "src/camera/PoPopoverPickerViewController.hpp"

// Picks the sensitivity: "currentISO" and its step under "ISOfloat".
class PoPopoverISOViewController : public PoPopoverPickerViewController {
public:
    explicit PoPopoverISOViewController(plat::TableView::Style style = plat::TableView::Style::Plain);
    std::string className() const override { return "PoPopoverISOViewController"; }

protected:
    int rowCount() const override;
    std::string rowLabel(int row) const override;
    void chooseRow(int row) override;
};
