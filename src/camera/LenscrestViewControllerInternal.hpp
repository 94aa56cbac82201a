#pragma once

// What the camera screen's source files share: the settings store and the
// factories the tests replace. Only LenscrestViewController*.cpp include it.

#include "src/camera/LenscrestViewController.hpp"

namespace LenscrestViewControllerInternal {

inline plat::UserDefaults& standardDefaults() { return plat::UserDefaults::standardUserDefaults(); }

LenscrestViewController::CameraFactory& cameraFactory();
LenscrestViewController::GalleryFactory& galleryFactory();

}
