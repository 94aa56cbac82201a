#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/CaptureStillImageOutput.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include <functional>
#include <optional>

// A camera source at the photo preset that also takes full-size photos and
// runs each through the same graph as the live frames, reading the result
// from the filter the caller names. Handlers are called on the still
// output's queue once the graph has rendered the photo.
class FxStillCamera : public FxVideoCamera {
public:
    using ImageHandler = std::function<void(std::optional<plat::Image>, std::optional<plat::Error>)>;
    using DataHandler = std::function<void(std::optional<plat::Data>, std::optional<plat::Error>)>;

    // The back camera, with a BGRA still output added to its session.
    static std::shared_ptr<FxStillCamera> create();

    void removeInputsAndOutputs() override;

    // A failed capture hands over no image and the error, and sends nothing
    // through the graph.
    void capturePhotoAsImageProcessedUpToFilter(const std::shared_ptr<FxOutput>& finalFilter, ImageHandler handler);
    // JPEG at quality 0.8.
    void capturePhotoAsJPEGProcessedUpToFilter(const std::shared_ptr<FxOutput>& finalFilter, DataHandler handler);
    void capturePhotoAsPNGProcessedUpToFilter(const std::shared_ptr<FxOutput>& finalFilter, DataHandler handler);

    const std::shared_ptr<plat::CaptureStillImageOutput>& photoOutput() const { return m_photoOutput; }

private:
    FxStillCamera() = default;

    std::shared_ptr<plat::CaptureStillImageOutput> m_photoOutput;
};
