#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxRotation.hpp"
#include "src/pipeline/GLProgram.hpp"

#include <memory>
#include <optional>

// The on-screen sink: draws its input texture as a quad placed by the fill
// mode into a drawable of its own, then presents it. The drawable is an RGBA8
// renderbuffer of the bounds times the content scale factor, made on the
// first frame and again at once whenever the frame changes; what was last
// presented is the view's presented content, row 0 on top.
class FxView : public plat::View, public FxInput {
public:
    enum FillMode : int {
        kFillModeStretch = 0,
        // The whole frame visible, bars of the background colour where the
        // aspect ratios differ.
        kFillModePreserveAspectRatio = 1,
        // The view covered, the frame cut where it sticks out.
        kFillModePreserveAspectRatioAndFill = 2,
    };

    explicit FxView(const plat::Rect& frame = {});
    ~FxView() override;

    std::string className() const override { return "FxView"; }

    // The frame is drawn when someone looks at the view (presentedContent)
    // or before what it would be drawn from goes, not on the frame's road:
    // a frame nobody looks at costs nothing, and the input texture always
    // holds the newest frame. The program's first frame is drawn at once.
    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    void setInputTexture(GLuint texture, int textureIndex) override;
    int nextAvailableTextureIndex() const override { return 0; }
    // Taken turned for rotation modes 1, 2 and 5; a new size places the
    // quad anew.
    void setInputSize(plat::Size size, int textureIndex) override;
    void setInputRotation(int rotationMode, int textureIndex) override { m_inputRotation = rotationMode; }
    // The bounds in pixels.
    plat::Size maximumOutputSize() const override;
    void endProcessing() override { }
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }

    void setBackgroundColorRed(float red, float green, float blue, float alpha);
    // The drawable's size, or the bounds in pixels while there is none.
    plat::Size sizeInPixels() const;
    int fillMode() const { return m_fillMode; }
    void setFillMode(int fillMode);

    int inputRotation() const { return m_inputRotation; }
    plat::Size inputImageSize() const { return m_inputImageSize; }
    // The quad's corners as x, y pairs: (−x, −y), (x, −y), (−x, y), (x, y).
    const FxQuadCoordinates& imageVertices() const { return m_imageVertices; }
    // Texture coordinates that show the frame's first row at the top,
    // turned as the rotation mode says.
    static const FxQuadCoordinates& textureCoordinatesForRotation(int rotationMode);

    // The last presented frame; empty before the first.
    plat::Image presentedContent() const override;

protected:
    void createDisplayFramebuffer();
    void destroyDisplayFramebuffer();
    void setDisplayFramebuffer();
    void presentFramebuffer();
    void recalculateViewGeometry();

private:
    // False when there is nothing to draw into.
    bool drawFrame();
    // Draws the frame that came since the last was drawn, if any.
    void drawPendingFrame();
    plat::Image readDisplayFramebuffer() const;
    void frameDidChange();

    std::unique_ptr<GLProgram> m_displayProgram;
    GLint m_displayPositionAttribute { 0 };
    GLint m_displayTextureCoordinateAttribute { 1 };
    GLint m_displayInputTextureUniform { -1 };
    GLuint m_inputTextureForDisplay { 0 };
    GLuint m_displayRenderbuffer { 0 };
    GLuint m_displayFramebuffer { 0 };
    int m_inputRotation { kFxNoRotation };
    plat::Size m_inputImageSize;
    FxQuadCoordinates m_imageVertices { -1, -1, 1, -1, -1, 1, 1, 1 };
    float m_backgroundColorRed { 0 };
    float m_backgroundColorGreen { 0 };
    float m_backgroundColorBlue { 0 };
    float m_backgroundColorAlpha { 1 };
    std::optional<plat::Size> m_sizeInPixels;
    int m_fillMode { kFillModePreserveAspectRatio };
    ObserverToken m_frameObserver { 0 };

    // The drawable holds the presented frame until the next drawing; it is
    // read back only when someone asks, or before the drawable goes.
    bool m_framebufferHoldsPresentedFrame { false };
    bool m_framePending { false };
    mutable std::optional<plat::Image> m_presentedFrame;
};
