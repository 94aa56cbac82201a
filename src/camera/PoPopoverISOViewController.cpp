/*
 * Lists five ISO values. A choice stores the label under "currentISO" and its step under
 * "ISOfloat", then logs the step read back from the settings.
 */
#include "src/camera/PoPopoverISOViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"

namespace {

struct ISOStep {
    const char* label;
    float step;
};
// Row 0 stores "100" and -10; row 4 stores "1600" and 10. Each doubling adds 5.
constexpr ISOStep kSteps[] { { "100", -10.0f }, { "200", -5.0f }, { "400", 0.0f }, { "800", 5.0f }, { "1600", 10.0f } };

}

PoPopoverISOViewController::PoPopoverISOViewController(plat::TableView::Style style)
    : PoPopoverPickerViewController(style, { 100.0, 219.0 }, false)
{
}

int PoPopoverISOViewController::rowCount() const { return int(std::size(kSteps)); }

std::string PoPopoverISOViewController::rowLabel(int row) const { return kSteps[row].label; }

void PoPopoverISOViewController::chooseRow(int row)
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject("currentISO", plat::Value(kSteps[row].label));
    defaults.setFloat("ISOfloat", kSteps[row].step);
    plat::logf("%g", double(defaults.floatForKey("ISOfloat")));
}
