#pragma once

#include <memory>

namespace plat {
class ViewController;
}

class FdConfig;

// The feedback client's entry point.
class Ideawell {
public:
    // Opens the feedback screens modally over `parent` with `config`.
    static void presentIdeawellInterfaceForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
};
