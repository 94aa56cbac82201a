/*
 * Lists three focus modes. A choice writes the mode word, not the label, under "currentAF"; for
 * example, row 1 stores "LOCK". The picker base checks each row before rowLabel or chooseRow index
 * kRows.
 */
#include "src/camera/PoPopoverAFViewController.hpp"

#include "platform/core/UserDefaults.hpp"

namespace {

struct FocusRow {
    const char* label;
    const char* mode;
};
constexpr FocusRow kRows[] { { "AF:AUTO", "AUTO" }, { "AF:LOCK", "LOCK" }, { "AF:TAP", "TAP" } };

}

PoPopoverAFViewController::PoPopoverAFViewController(plat::TableView::Style style)
    : PoPopoverPickerViewController(style, { 100.0, 131.0 }, false)
{
}

int PoPopoverAFViewController::rowCount() const { return int(std::size(kRows)); }

std::string PoPopoverAFViewController::rowLabel(int row) const { return kRows[row].label; }

void PoPopoverAFViewController::chooseRow(int row) { plat::UserDefaults::standardUserDefaults().setObject("currentAF", plat::Value(kRows[row].mode)); }
