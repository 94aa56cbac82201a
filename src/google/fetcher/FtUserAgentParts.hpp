#pragma once

#include "platform/core/Bundle.hpp"

#include <optional>
#include <string>
#include <string_view>

// Pieces of the user-agent texts that fetchers' clients send.

// " " becomes "_"; white space, line breaks and ()<>@,;:\"/[]?={} are removed.
std::optional<std::string> FtTokenSafeString(const std::optional<std::string>& text);
// "<system name>/<system release>" of the machine, each made token-safe;
// computed once.
std::string FtDeviceSystemVersionString();
// The bundle identifier (or "proc_<process name>"), then "/<version>" when the
// bundle has a short version or a bundle version, each made token-safe. The
// main bundle when `bundle` is null. Computed on the first call only:
// later calls get the same text whatever bundle they pass.
std::string FtAppIdentifierString(const plat::Bundle* bundle = nullptr);
