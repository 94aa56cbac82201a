#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

void fdInstallScreenMakers()
{
    auto& makers = FdScreenMakers::shared();
    if (!makers.info)
        makers.info = [] { return std::make_shared<FdInfoViewController>(); };
}
