#include "platform/core/Bundle.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"

#include <cstdlib>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

fs::path executableDirectory()
{
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable.parent_path();
}

fs::path locateMainResources()
{
    if (const char* resources = std::getenv("LENSCREST_RESOURCES"); resources && *resources)
        return resources;
    if (const char* source = std::getenv("LENSCREST_SOURCE_DIR"); source && *source)
        return fs::path(source) / "resources";
    std::error_code error;
    if (fs::path executable = executableDirectory(); !executable.empty()) {
        fs::path installed = executable.parent_path() / "share/lenscrest/resources";
        if (fs::is_directory(installed, error))
            return installed;
    }
    return LENSCREST_BUILT_FROM_RESOURCES;
}

}

Bundle& Bundle::main()
{
    static Bundle* mainBundle = new Bundle(locateMainResources());
    return *mainBundle;
}

Bundle::Bundle(fs::path resourcePath)
    : m_resourcePath(std::move(resourcePath))
{
    fs::path infoFile = m_resourcePath / "Info.plist";
    std::error_code ignored;
    if (!fs::exists(infoFile, ignored))
        return;
    Error error;
    auto info = PropertyList::readFile(infoFile, &error);
    if (!info || !info->isDictionary()) {
        plat::logf("cannot read %s: %s %s", infoFile.c_str(), error.localizedDescription().c_str(),
            error.userInfo.get("NSDebugDescription").stringValue().value_or("").c_str());
        return;
    }
    m_info = info->asDictionary();
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    if (auto* identifier = m_info.get("CFBundleIdentifier").stringIf(); identifier && !identifier->empty())
        return *identifier;
    return std::nullopt;
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view directory) const
{
    if (name.empty())
        return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) {
        if (type.front() != '.')
            fileName += '.';
        fileName += type;
    }
    fs::path path = m_resourcePath / directory / fileName;
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    return path;
}

}
