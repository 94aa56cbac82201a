/*
 * A graph sink that keeps only the name of the last texture it was given and tells its delegate
 * each time a frame arrives. The delegate is held weakly, so frames reaching it after the delegate
 * is gone are dropped without notice; the delegate reads texture() during the callback.
 */
#pragma once

#include "src/pipeline/FxInput.hpp"

#include <memory>

// A forward declaration, because the delegate interface names the sink before the sink is defined.
class FxTextureOutput;

// Told of each frame that reaches a texture output.
class FxTextureOutputDelegate {
public:
    virtual ~FxTextureOutputDelegate() = default;
    virtual void newFrameReadyFromTextureOutput(FxTextureOutput& textureOutput) = 0;
};

// A sink that hands the texture it receives to its delegate, frame by frame.
class FxTextureOutput : public FxInput {
public:
    GLuint texture() const { return m_texture; }
    std::shared_ptr<FxTextureOutputDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FxTextureOutputDelegate> delegate) { m_delegate = std::move(delegate); }

    void newFrameReadyAtTime(const plat::MediaTime&) override
    {
        if (auto delegate = m_delegate.lock())
            delegate->newFrameReadyFromTextureOutput(*this);
    }
    // The index is ignored: nextAvailableTextureIndex always answers 0, so the sink takes a single
    // input.
    void setInputTexture(GLuint texture, int) override { m_texture = texture; }
    int nextAvailableTextureIndex() const override { return 0; }
    // Size and rotation are ignored, because the sink passes the texture on without drawing it.
    void setInputSize(plat::Size, int) override { }
    void setInputRotation(int, int) override { }
    plat::Size maximumOutputSize() const override { return plat::Size::zero(); }
    void endProcessing() override { }
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }

private:
    GLuint m_texture { 0 };
    std::weak_ptr<FxTextureOutputDelegate> m_delegate;
};
