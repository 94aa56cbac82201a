/*
 * Permits autorotation only to orientations plat::isLandscape accepts.
 */
#include "src/camera/FramewickMoviePlayerViewController.hpp"

bool FramewickMoviePlayerViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}
