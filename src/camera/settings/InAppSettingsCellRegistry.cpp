/*
 * Maps each settings row class name to a factory that builds that class with a reuse identifier.
 * The table is built once, on the first lookup, from each class's kClassName constant, and names
 * must match exactly.
 */
#include "src/camera/settings/InAppSettingsCellRegistry.hpp"

#include "src/camera/settings/InAppSettingsPSChildPaneSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSSliderSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSTextFieldSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSTitleValueSpecifierCell.hpp"
#include "src/camera/settings/InAppSettingsPSToggleSwitchSpecifierCell.hpp"

#include <map>

namespace InAppSettingsCellRegistry {

namespace {

// Pairs the class's kClassName with a lambda that makes a new shared Cell for the given
// identifier.
template<typename Cell>
std::pair<const std::string, Factory> entry()
{
    return { Cell::kClassName, [](const std::string& identifier) -> std::shared_ptr<InAppSettingsTableCell> {
                return std::make_shared<Cell>(identifier);
            } };
}

}

std::optional<Factory> factoryForName(const std::string& name)
{
    // A function-local static, so it is initialised once, and thread-safely under C++ rules. The
    // base cell class is listed too, so a plain row can be named.
    static const std::map<std::string, Factory> factories {
        entry<InAppSettingsTableCell>(),
        entry<InAppSettingsPSToggleSwitchSpecifierCell>(),
        entry<InAppSettingsPSSliderSpecifierCell>(),
        entry<InAppSettingsPSTitleValueSpecifierCell>(),
        entry<InAppSettingsPSTextFieldSpecifierCell>(),
        entry<InAppSettingsPSMultiValueSpecifierCell>(),
        entry<InAppSettingsPSChildPaneSpecifierCell>(),
    };
    // An unknown name gives nullopt; a known one gives a copy of its factory.
    auto found = factories.find(name);
    if (found == factories.end())
        return std::nullopt;
    return found->second;
}

}
