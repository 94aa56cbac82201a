#include "src/camera/settings/InAppSettings.hpp"

#include "src/camera/settings/InAppSettingsReaderRegisterDefaults.hpp"

#include <map>
#include <memory>
#include <mutex>

InAppSettings& InAppSettings::sharedManager()
{
    static InAppSettings manager;
    return manager;
}

void InAppSettings::registerDefaults()
{
    InAppSettingsReaderRegisterDefaults registering;
}

std::optional<std::filesystem::path> InAppSettings::settingsBundlePath()
{
    return plat::Bundle::main().pathForResource("Settings", "bundle");
}

const plat::Bundle& InAppSettings::settingsBundle()
{
    // Tests point the main bundle elsewhere between cases, so the folder is
    // looked up each time and its bundle kept per path.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<plat::Bundle>> bundles;
    std::filesystem::path path = settingsBundlePath().value_or(plat::Bundle::main().resourcePath() / "Settings.bundle");
    std::lock_guard lock(mutex);
    auto& bundle = bundles[path];
    if (!bundle)
        bundle = std::make_unique<plat::Bundle>(path);
    return *bundle;
}
