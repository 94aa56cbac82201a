/*
 * Implements the base frame producer. It owns one output texture, made at construction and deleted
 * at destruction, and two parallel vectors of targets and their input slots, which every add and
 * remove changes together. informTargets announces each frame and records its size, time and
 * optional region, so repeatLastFrameTo can replay it to a single target later. Removing a target
 * tells it size zero and texture 0 at its slot. One target can be held weakly as ignored and
 * skipped when the caller asks.
 */
#include "src/pipeline/FxOutput.hpp"

#include "platform/ui/Device.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <algorithm>

FxOutput::FxOutput()
{
    // In a constructor, a virtual call reaches this class's version anyway. The qualified name
    // makes that explicit: no subclass override runs here.
    FxOutput::initializeOutputTexture();
}

FxOutput::~FxOutput()
{
    // Targets are told texture 0 before the texture itself is deleted.
    removeAllTargets();
    FxOutput::deleteOutputTexture();
}

void FxOutput::initializeOutputTexture()
{
    m_outputTexture = createOutputTexture();
}

GLuint FxOutput::createOutputTexture()
{
    FxOpenGLESContext::useImageProcessingContext();
    GLuint texture = 0;
    // Afterwards unit 0 is left active with no 2D texture bound, whatever it held before.
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Non-power-of-two textures need clamped wrapping in OpenGL ES 2.0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void FxOutput::deleteOutputTexture()
{
    FxOpenGLESContext::useImageProcessingContext();
    if (m_outputTexture) {
        glDeleteTextures(1, &m_outputTexture);
        m_outputTexture = 0;
    }
}

void FxOutput::setInputTextureForTarget(const std::shared_ptr<FxInput>& target, int textureIndex)
{
    target->setInputTexture(m_outputTexture, textureIndex);
}

void FxOutput::addTarget(const std::shared_ptr<FxInput>& target)
{
    if (!target)
        return;
    addTargetAtTextureLocation(target, target->nextAvailableTextureIndex());
    if (target->shouldIgnoreUpdatesToThisTarget())
        m_targetToIgnoreForUpdates = target;
}

void FxOutput::addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation)
{
    // Targets are compared by pointer identity. A null or already-attached target leaves both
    // vectors untouched, so they stay the same length.
    if (!target || std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end())
        return;
    // The target gets the texture before it is recorded as attached.
    setInputTextureForTarget(target, textureLocation);
    m_targets.push_back(target);
    m_targetTextureIndices.push_back(textureLocation);
}

void FxOutput::removeTarget(const std::shared_ptr<FxInput>& target)
{
    auto found = std::find(m_targets.begin(), m_targets.end(), target);
    if (found == m_targets.end())
        return;
    if (isTargetToIgnoreForUpdates(target.get()))
        m_targetToIgnoreForUpdates.reset();
    // The position is taken before the erase, because `found` is invalid afterwards.
    const auto position = found - m_targets.begin();
    const int textureIndex = m_targetTextureIndices[position];
    // Kept alive until it has been told, even if this was its last owner.
    std::shared_ptr<FxInput> removed = *found;
    m_targets.erase(found);
    m_targetTextureIndices.erase(m_targetTextureIndices.begin() + position);
    // Size first, then texture, in the same order removeAllTargets uses.
    removed->setInputSize(plat::Size::zero(), textureIndex);
    removed->setInputTexture(0, textureIndex);
}

void FxOutput::removeAllTargets()
{
    // Emptied first, so that a target reacting to the news sees a consistent producer.
    auto targets = std::move(m_targets);
    auto indices = std::move(m_targetTextureIndices);
    m_targets.clear();
    m_targetTextureIndices.clear();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i]->setInputSize(plat::Size::zero(), indices[i]);
        targets[i]->setInputTexture(0, indices[i]);
        // Only removing every target also resets the slot's rotation; removeTarget leaves it.
        targets[i]->setInputRotation(0, indices[i]);
    }
}

bool FxOutput::isTargetToIgnoreForUpdates(const FxInput* target) const
{
    // lock returns null once the ignored target is gone, so an expired entry matches no target.
    auto ignored = m_targetToIgnoreForUpdates.lock();
    return ignored && ignored.get() == target;
}

void FxOutput::informTargetsAboutNewFrame(plat::Size frameSize, const plat::MediaTime& frameTime, bool skipIgnoredTarget)
{
    informTargets(frameSize, frameTime, skipIgnoredTarget, 0, nullptr);
}

void FxOutput::informTargetsAboutNewRegion(GLuint texture, const FxTextureRegion& region, plat::Size frameSize,
    const plat::MediaTime& frameTime, bool skipIgnoredTarget)
{
    informTargets(frameSize, frameTime, skipIgnoredTarget, texture, &region);
}

void FxOutput::informTargets(plat::Size frameSize, const plat::MediaTime& frameTime, bool skipIgnoredTarget,
    GLuint regionTexture, const FxTextureRegion* region)
{
    // Recorded for repeatLastFrameTo. A frame with no region leaves m_lastRegion empty, so a
    // replay then sends only the size and the ready call.
    m_lastFrameSize = frameSize;
    m_lastFrameTime = frameTime;
    m_lastRegionTexture = regionTexture;
    m_lastRegion = region ? std::optional<FxTextureRegion>(*region) : std::nullopt;
    m_gaveAFrame = true;
    // Copies: a target may rewire the graph while it renders.
    auto targets = m_targets;
    auto indices = m_targetTextureIndices;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (skipIgnoredTarget && isTargetToIgnoreForUpdates(targets[i].get()))
            continue;
        // Each target is told its size, then the region if there is one, then that the frame is
        // ready.
        targets[i]->setInputSize(frameSize, indices[i]);
        if (region)
            targets[i]->setInputRegion(regionTexture, *region, indices[i]);
        targets[i]->newFrameReadyAtTime(frameTime);
    }
}

void FxOutput::repeatLastFrameTo(const std::shared_ptr<FxInput>& target)
{
    auto found = std::find(m_targets.begin(), m_targets.end(), target);
    // Nothing is replayed for a zero-size last frame, such as a 0×0 picture, just as before any
    // frame.
    if (found == m_targets.end() || !m_gaveAFrame || m_lastFrameSize.isZero())
        return;
    const int textureIndex = m_targetTextureIndices[std::size_t(found - m_targets.begin())];
    target->setInputSize(m_lastFrameSize, textureIndex);
    if (m_lastRegion)
        target->setInputRegion(m_lastRegionTexture, *m_lastRegion, textureIndex);
    target->newFrameReadyAtTime(m_lastFrameTime);
}

void FxOutput::setAudioEncodingTarget(std::shared_ptr<FxAudioEncodingTarget> target)
{
    m_audioEncodingTarget = std::move(target);
    // A null writer only clears the member; nothing is told that the audio track has gone.
    if (m_audioEncodingTarget)
        m_audioEncodingTarget->setHasAudioTrack(true);
}

plat::ImageOrientation FxOutput::imageOrientationForDeviceOrientation(int deviceOrientation)
{
    // Any value without a case here, such as 1 (portrait), 5 (face up), 6 (face down) or an
    // unknown number, maps to Up.
    switch (deviceOrientation) {
    case 4: // landscape right
        return plat::ImageOrientation::Right;
    case 3: // landscape left
        return plat::ImageOrientation::Left;
    case 2: // portrait upside down
        return plat::ImageOrientation::Down;
    default:
        return plat::ImageOrientation::Up;
    }
}

std::optional<plat::Image> FxOutput::imageFromCurrentlyProcessedOutput()
{
    // The orientation is read at the moment of the call, not when the frame was made.
    const auto deviceOrientation = plat::Device::currentDevice().orientation();
    return imageFromCurrentlyProcessedOutputWithOrientation(
        imageOrientationForDeviceOrientation(static_cast<int>(deviceOrientation)));
}
