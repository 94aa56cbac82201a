// Lenscrest's entry point: hands the application delegate to the platform's loop.

#include "platform/host/ApplicationMain.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"

int main(int argc, char** argv)
{
    // The factory is set before the platform loop starts, so each gallery a
    // LenscrestViewController makes later is a ThumbNailViewController.
    LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
    // The delegate is built inside a callable handed to applicationMain, each one with its own
    // FBPlatformSessionFactory.
    return plat::applicationMain(argc, argv, [] {
        return std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
    });
}
