#pragma once

#include "platform/media/CaptureSession.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

namespace cameratest {

// The camera screen builds cameras that deliver a frame only when a test
// steps them.
inline void useSteppedCameras()
{
    LenscrestViewController::setCameraFactory([](const std::string& preset, plat::CaptureDevicePosition position) {
        auto camera = FxVideoCamera::create(preset, position);
        camera->captureSession()->setManualStepping(true);
        return camera;
    });
}

}
