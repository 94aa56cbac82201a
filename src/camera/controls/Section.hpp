#pragma once

#include "src/camera/controls/SectionHeaderView.hpp"

#include <memory>
#include <string>
#include <vector>

// One section of the look-picker strip: its title, its rows (whose number
// is the number of cells it shows when open) and its header view, made
// once and kept.
struct Section {
    std::string sectionHeader;
    std::vector<std::string> sectionRows;
    bool open { false };
    std::shared_ptr<SectionHeaderView> sectionHeaderView;
};
