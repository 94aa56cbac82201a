// Lenscrest's entry point: hands the application delegate to the platform's
// loop. Until the camera screen is built, the delegate is a placeholder.

#include "apps/lenscrest/PlaceholderAppDelegate.hpp"
#include "platform/host/ApplicationMain.hpp"

int main(int argc, char** argv)
{
    return plat::applicationMain(argc, argv, [] { return std::make_shared<PlaceholderAppDelegate>(); });
}
