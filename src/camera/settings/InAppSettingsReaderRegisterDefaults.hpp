#pragma once

#include "platform/core/Value.hpp"

#include <string>
#include <vector>

// Collects the default values of every page reachable from "Root", depth
// first, and registers them with the settings store on creation.
class InAppSettingsReaderRegisterDefaults {
public:
    InAppSettingsReaderRegisterDefaults();

    // Reads one page and, at once, the child panes it opens; a page already
    // read is skipped, which also ends panes that open each other.
    void loadFile(const std::string& file);

    const std::vector<std::string>& files() const { return m_files; }
    const plat::Dictionary& values() const { return m_values; }

private:
    std::vector<std::string> m_files;
    plat::Dictionary m_values;
};
