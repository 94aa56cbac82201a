/*
 * Lists twelve focal-length labels in a scrolling, 205-point-tall popover. A choice stores only
 * the row index under "currentLens", so the stored value never depends on the label text.
 */
#include "src/camera/PoPopoverLensViewController.hpp"

#include "platform/core/UserDefaults.hpp"

namespace {

// Row 5 reads "80mm" here, though the camera screen calls that lens "75mm".
constexpr const char* kLensLabels[] { "32mm", "35mm", "40mm", "50mm", "65mm", "80mm", "100mm", "135mm", "150mm",
    "180mm", "200mm", "300mm" };

}

PoPopoverLensViewController::PoPopoverLensViewController(plat::TableView::Style style)
    : PoPopoverPickerViewController(style, { 100.0, 205.0 }, true)
{
}

int PoPopoverLensViewController::rowCount() const { return int(std::size(kLensLabels)); }

std::string PoPopoverLensViewController::rowLabel(int row) const { return kLensLabels[row]; }

// Row 5 stores 5, whatever its label reads.
void PoPopoverLensViewController::chooseRow(int row) { plat::UserDefaults::standardUserDefaults().setInteger("currentLens", row); }
