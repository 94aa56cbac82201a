#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class InAppSettingsTableCell;

// The settings row classes by name, as a specifier's cellName gives it.
namespace InAppSettingsCellRegistry {

using Factory = std::function<std::shared_ptr<InAppSettingsTableCell>(const std::string& reuseIdentifier)>;

// The factory of the named class; nullopt for a name no class has.
std::optional<Factory> factoryForName(const std::string& name);

}
