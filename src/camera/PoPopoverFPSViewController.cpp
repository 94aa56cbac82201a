/*
 * Offers either the three standard rates or 1 to 30. It re-reads "fps_preference" for each count,
 * label and choice, and stores the chosen rate as text under "currentFPS".
 */
#include "src/camera/PoPopoverFPSViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"

namespace {

constexpr const char* kStandardRates[] { "24", "25", "30" };
constexpr int kFullListLength = 30;

// Read afresh each time: the preference may change while the popover is away.
bool standardPreference()
{
    return plat::UserDefaults::standardUserDefaults().stringForKey("fps_preference") == "fps_preference_standard";
}

}

// The popover is 131 points tall for the three standard rows and 1305 for the full list, and its
// table scrolls.
PoPopoverFPSViewController::PoPopoverFPSViewController(plat::TableView::Style style)
    : PoPopoverPickerViewController(style, { 100.0, standardPreference() ? 131.0 : 1305.0 }, true)
{
}

int PoPopoverFPSViewController::rowCount() const { return standardPreference() ? int(std::size(kStandardRates)) : kFullListLength; }

std::string PoPopoverFPSViewController::rowLabel(int row) const
{
    return standardPreference() ? plat::format("%sfps", kStandardRates[row]) : plat::format("%ifps", row + 1);
}

void PoPopoverFPSViewController::chooseRow(int row)
{
    // Standard row 2 stores "30". Full-list row 23 stores "24", because rows count from 0.
    std::string rate = standardPreference() ? std::string(kStandardRates[row]) : plat::format("%i", row + 1);
    plat::UserDefaults::standardUserDefaults().setObject("currentFPS", plat::Value(rate));
}
