#pragma once

#include "platform/media/CaptureSession.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include <memory>
#include <string>

namespace pipelinetest {

// A camera whose frames and sound come only when a test steps it.
inline std::shared_ptr<FxVideoCamera> steppedCamera(const std::string& preset = plat::kCaptureSessionPreset640x480,
    plat::CaptureDevicePosition position = plat::CaptureDevicePosition::Back)
{
    auto camera = FxVideoCamera::create(preset, position);
    camera->captureSession()->setManualStepping(true);
    return camera;
}

inline bool stepFrame(FxVideoCamera& camera)
{
    return camera.captureSession()->deliverNextVideoFrame();
}

}
