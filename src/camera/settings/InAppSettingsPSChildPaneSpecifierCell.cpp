/*
 * A child-pane row: the base setup plus a disclosure mark and selection. Its only value is the
 * title.
 */
#include "src/camera/settings/InAppSettingsPSChildPaneSpecifierCell.hpp"

void InAppSettingsPSChildPaneSpecifierCell::setupCell()
{
    InAppSettingsTableCell::setupCell();
    setDisclosure(true);
    setCanSelectCell(true);
}

void InAppSettingsPSChildPaneSpecifierCell::setUIValues()
{
    setTitle();
}
