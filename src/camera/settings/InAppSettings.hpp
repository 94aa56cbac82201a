#pragma once

#include "platform/core/Bundle.hpp"

#include <filesystem>
#include <optional>

// The process-wide manager of the in-application settings, and where their
// pages live: the resource folder "Settings.bundle" of the main bundle.
class InAppSettings {
public:
    static constexpr const char* kNotification = "SettingsNotification";

    static InAppSettings& sharedManager();
    // Reads every page from "Root" and registers the defaults they give.
    static void registerDefaults();

    // The settings folder, nullopt when the application has none.
    static std::optional<std::filesystem::path> settingsBundlePath();
    // The settings folder as a bundle, for its strings tables; one per path.
    static const plat::Bundle& settingsBundle();

    InAppSettings(const InAppSettings&) = delete;
    InAppSettings& operator=(const InAppSettings&) = delete;

private:
    InAppSettings() = default;
};
