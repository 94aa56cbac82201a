#pragma once

// src/pipeline: the GPU frame graph: the camera and pictures that produce
// frames, the filters, the view and the movie writer that consume them.
// Start here, then FxFilter.hpp and FxVideoCamera.hpp.

#include "platform/gl/GL.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Size.hpp"
#include "src/pipeline/FxAudioEncodingTarget.hpp"
#include "src/pipeline/FxInput.hpp"

#include <memory>
#include <optional>
#include <vector>

// The base of every frame producer: one output texture that its targets
// read, and the targets in order of addition, each with the input slot it
// was attached at. Make producers with std::make_shared.
class FxOutput : public std::enable_shared_from_this<FxOutput> {
public:
    FxOutput();
    virtual ~FxOutput();
    FxOutput(const FxOutput&) = delete;
    FxOutput& operator=(const FxOutput&) = delete;

    virtual void setInputTextureForTarget(const std::shared_ptr<FxInput>& target, int textureIndex);
    // Attaches at the slot the target offers; a target that asks to be
    // ignored becomes targetToIgnoreForUpdates.
    void addTarget(const std::shared_ptr<FxInput>& target);
    // Does nothing for a target that is already attached.
    virtual void addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation);
    // Tells the target size zero and texture 0 at its slot, then forgets it.
    virtual void removeTarget(const std::shared_ptr<FxInput>& target);
    virtual void removeAllTargets();

    virtual void initializeOutputTexture();
    virtual void deleteOutputTexture();

    // Filters process at a forced size; producers here ignore these.
    virtual void forceProcessingAtSize(plat::Size size) { }
    virtual void forceProcessingAtSizeRespectingAspectRatio(plat::Size size) { }

    // The last result, oriented for the way the device is held.
    std::optional<plat::Image> imageFromCurrentlyProcessedOutput();
    virtual std::optional<plat::Image> imageFromCurrentlyProcessedOutputWithOrientation(plat::ImageOrientation)
    {
        return std::nullopt;
    }
    virtual std::optional<plat::Image> imageByFilteringImage(const plat::Image&) { return std::nullopt; }
    virtual void prepareForImageCapture() { }

    // Device orientation as the platform numbers it (1 portrait, 2 upside
    // down, 3 landscape left, 4 landscape right, 5 face up, 6 face down).
    static plat::ImageOrientation imageOrientationForDeviceOrientation(int deviceOrientation);

    const std::vector<std::shared_ptr<FxInput>>& targets() const { return m_targets; }
    const std::vector<int>& targetTextureIndices() const { return m_targetTextureIndices; }
    GLuint outputTexture() const { return m_outputTexture; }

    bool shouldSmoothlyScaleOutput() const { return m_shouldSmoothlyScaleOutput; }
    void setShouldSmoothlyScaleOutput(bool smoothly) { m_shouldSmoothlyScaleOutput = smoothly; }
    virtual bool shouldIgnoreUpdatesToThisTarget() const { return m_shouldIgnoreUpdatesToThisTarget; }
    void setShouldIgnoreUpdatesToThisTarget(bool ignore) { m_shouldIgnoreUpdatesToThisTarget = ignore; }

    // The writer that receives this source's sound; it is told to expect
    // an audio track.
    const std::shared_ptr<FxAudioEncodingTarget>& audioEncodingTarget() const { return m_audioEncodingTarget; }
    virtual void setAudioEncodingTarget(std::shared_ptr<FxAudioEncodingTarget> target);

    // One target that is not told about new frames. Held weakly, and
    // forgotten when that target is removed.
    std::shared_ptr<FxInput> targetToIgnoreForUpdates() const { return m_targetToIgnoreForUpdates.lock(); }
    void setTargetToIgnoreForUpdates(const std::shared_ptr<FxInput>& target) { m_targetToIgnoreForUpdates = target; }
    bool isTargetToIgnoreForUpdates(const FxInput* target) const;

    // Hands the last frame this source gave its targets to `target` alone,
    // again: a branch added while frames flow (a take's crops and writer)
    // makes its framebuffers now rather than on the next frame, which a live
    // take would otherwise have to drop one for. Nothing before a first
    // frame or for a target that is not this source's.
    void repeatLastFrameTo(const std::shared_ptr<FxInput>& target);

protected:
    // A new texture with linear filtering and clamped wrapping, as every
    // stage's output texture is made; on texture unit 0.
    static GLuint createOutputTexture();
    // Tells each target the frame's size, then that the frame is ready;
    // targetToIgnoreForUpdates is left out when `skipIgnoredTarget`.
    void informTargetsAboutNewFrame(plat::Size frameSize, const plat::MediaTime& frameTime, bool skipIgnoredTarget);
    // The same for a frame that is `region` of `texture` rather than this
    // stage's output; every target must take input regions.
    void informTargetsAboutNewRegion(GLuint texture, const FxTextureRegion& region, plat::Size frameSize,
        const plat::MediaTime& frameTime, bool skipIgnoredTarget);

    GLuint m_outputTexture { 0 };
    plat::Size m_inputTextureSize;
    plat::Size m_forcedMaximumSize;
    bool m_overrideInputSize { false };

private:
    void informTargets(plat::Size frameSize, const plat::MediaTime& frameTime, bool skipIgnoredTarget,
        GLuint regionTexture, const FxTextureRegion* region);

    std::vector<std::shared_ptr<FxInput>> m_targets;
    std::vector<int> m_targetTextureIndices;
    std::weak_ptr<FxInput> m_targetToIgnoreForUpdates;
    std::shared_ptr<FxAudioEncodingTarget> m_audioEncodingTarget;
    bool m_shouldSmoothlyScaleOutput { false };
    bool m_shouldIgnoreUpdatesToThisTarget { false };
    plat::Size m_lastFrameSize;
    plat::MediaTime m_lastFrameTime { plat::MediaTime::invalid() };
    GLuint m_lastRegionTexture { 0 };
    std::optional<FxTextureRegion> m_lastRegion;
    bool m_gaveAFrame { false };
};
