#include "src/feedback/Ideawell.hpp"

#include "platform/core/Log.hpp"

void Ideawell::presentIdeawellInterfaceForParentViewController(plat::ViewController&, const std::shared_ptr<FdConfig>&)
{
    // The feedback screens are not part of the application yet.
    plat::log("feedback client not available");
}
