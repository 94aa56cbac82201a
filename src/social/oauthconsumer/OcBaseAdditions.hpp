#pragma once

#include "platform/net/URL.hpp"

#include <string>

namespace OcBaseAdditions {

// The absolute URL text up to, not including, the first '?'.
std::string URLStringWithoutQuery(const plat::URL& url);

}
