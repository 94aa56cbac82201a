/*
 * Declares the focus-mode picker. It supplies only the row count, labels and choice action that
 * the picker base's table callbacks call.
 */
#pragma once

#include "src/camera/PoPopoverPickerViewController.hpp"

// Picks the focus mode under "currentAF".
class PoPopoverAFViewController : public PoPopoverPickerViewController {
public:
    explicit PoPopoverAFViewController(plat::TableView::Style style = plat::TableView::Style::Plain);
    std::string className() const override { return "PoPopoverAFViewController"; }

protected:
    int rowCount() const override;
    std::string rowLabel(int row) const override;
    void chooseRow(int row) override;
};
