// Lenscrest's entry point: hands the application delegate to the platform's loop.

#include "platform/host/ApplicationMain.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"

#ifdef LENSCREST_MIMALLOC
#include <mimalloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef LENSCREST_MIMALLOC
    // A re-render of the largest clips frees frame-sized blocks on one
    // thread while others allocate; pages handed back at once, rather than
    // a moment later, keep the program's footprint to what it holds.
    mi_option_set(mi_option_decommit_delay, 0);
#endif
    LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
    return plat::applicationMain(argc, argv, [] {
        return std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
    });
}
