#include "src/widgets/WkGlobal.hpp"

#include "platform/core/Bundle.hpp"

std::filesystem::path WkGlobal::fullBundlePath(std::string_view path)
{
    // Appended as a path component even when it starts with a slash.
    return plat::Bundle::main().resourcePath() / std::filesystem::path(path).relative_path();
}
