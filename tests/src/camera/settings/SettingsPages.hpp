/*
 * Builds a Settings.bundle of the test's own in a resources folder beside the test home and points
 * LENSCREST_RESOURCES at it. Writers then save pages as property lists, or raw files, into that
 * bundle, and the free helpers build the specifier dictionaries those pages hold.
 */
#pragma once

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/Value.hpp"
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A resources folder of the test's own, made the main bundle before anything
// reads it (each test runs in its own process).
class SettingsPages {
public:
    SettingsPages()
        : m_resources(lctest::testHome().parent_path() / "resources")
    {
        // en.lproj is made up front so that strings files can be written into it without creating
        // folders.
        std::filesystem::create_directories(m_resources / "Settings.bundle" / "en.lproj");
        // The final 1 replaces any value already set.
        setenv("LENSCREST_RESOURCES", m_resources.c_str(), 1);
    }

    std::filesystem::path settingsFolder() const { return m_resources / "Settings.bundle"; }

    // Saves the specifiers under PreferenceSpecifiers in name.plist, adding StringsTable only when
    // one is given.
    void writePage(const std::string& name, plat::Array specifiers, std::optional<std::string> stringsTable = std::nullopt) const
    {
        plat::Dictionary page { { "PreferenceSpecifiers", plat::Value(std::move(specifiers)) } };
        if (stringsTable)
            page.set("StringsTable", plat::Value(*stringsTable));
        writeValue(name, plat::Value(std::move(page)));
    }

    void writeValue(const std::string& name, const plat::Value& contents) const
    {
        plat::PropertyList::writeFile(contents, settingsFolder() / (name + ".plist"));
    }

    void writeFile(const std::filesystem::path& relative, const std::string& bytes) const
    {
        // Written in binary so the bytes land unchanged. The path is relative to the bundle, and
        // its folder must already exist.
        std::ofstream(settingsFolder() / relative, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_resources;
};

inline plat::Value specifier(std::initializer_list<plat::Dictionary::Entry> entries)
{
    return plat::Value(plat::Dictionary(entries));
}

inline plat::Value group(const char* title)
{
    return specifier({ { "Type", "PSGroupSpecifier" }, { "Title", title } });
}

// A switch that defaults to the text "NO" unless another default is given.
inline plat::Value toggle(const char* key, const char* title, plat::Value defaultValue = plat::Value("NO"))
{
    return specifier({ { "Type", "PSToggleSwitchSpecifier" }, { "Key", key }, { "Title", title }, { "DefaultValue", defaultValue } });
}

inline plat::Value strings(std::initializer_list<const char*> items)
{
    plat::Array array;
    for (const char* item : items)
        array.emplace_back(item);
    return plat::Value(std::move(array));
}
