#pragma once

#include "platform/graphics/Point.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxOutput.hpp"
#include "src/pipeline/FxRotation.hpp"
#include "src/pipeline/GLProgram.hpp"

#include <memory>
#include <string>

// A stage that renders its one input texture through one shader program
// into a framebuffer of its own, then tells its targets about the frame.
// The output texture keeps its name for the filter's life, so targets
// attached once keep reading the right texture across size changes.
class FxFilter : public FxOutput, public FxInput {
public:
    // Passes the picture through unchanged.
    FxFilter();
    explicit FxFilter(const std::string& fragmentShader);
    FxFilter(const std::string& vertexShader, const std::string& fragmentShader);
    // The fragment shader from the shader resource `name`.fsh.
    static std::shared_ptr<FxFilter> createWithFragmentShaderFromFile(const std::string& name);
    ~FxFilter() override;

    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    void setInputTexture(GLuint texture, int textureIndex) override;
    int nextAvailableTextureIndex() const override { return 0; }
    void setInputSize(plat::Size size, int textureIndex) override;
    void setInputRotation(int rotationMode, int textureIndex) override;
    plat::Size maximumOutputSize() const override { return plat::Size::zero(); }
    void endProcessing() override;
    bool shouldIgnoreUpdatesToThisTarget() const override { return FxOutput::shouldIgnoreUpdatesToThisTarget(); }

    // Processes at exactly this size whatever arrives; zero turns it off.
    void forceProcessingAtSize(plat::Size size) override;
    // Processes at the largest size of the input's aspect ratio that fits
    // in this one; zero turns it off.
    void forceProcessingAtSizeRespectingAspectRatio(plat::Size size) override;
    // Nothing until a frame of the current size has been rendered.
    std::optional<plat::Image> imageFromCurrentlyProcessedOutputWithOrientation(
        plat::ImageOrientation orientation) override;
    std::optional<plat::Image> imageByFilteringImage(const plat::Image& image) override;
    void prepareForImageCapture() override;

    virtual void setBackgroundColorRed(float red, float green, float blue, float alpha);
    void setInteger(int value, const std::string& uniformName);
    void setFloat(float value, const std::string& uniformName);
    void setSize(plat::Size value, const std::string& uniformName);
    void setPoint(plat::Point value, const std::string& uniformName);
    void setFloatVec3(const float* vector, const std::string& uniformName);
    void setFloatVec4(const float* vector, const std::string& uniformName);
    void setFloatArray(const float* values, int length, const std::string& uniformName);

    // The size targets are told.
    virtual plat::Size outputFrameSize() const { return m_inputTextureSize; }
    // The size the framebuffer is to have: the input size, capped by
    // maximumOutputSize.
    virtual plat::Size sizeOfFBO() const;
    bool preventRendering() const { return m_preventRendering; }
    void setPreventRendering(bool prevent) { m_preventRendering = prevent; }
    bool isPreparedToCaptureImage() const { return m_preparedToCaptureImage; }
    // For a program that reads its inputs only at the pixel it draws: when
    // an input is as large as the output, each pixel is one texel, read at
    // its nearest texel for less work and the same colour. A program whose
    // shaders show this on their face needs no telling.
    void setReadsOneTexelPerPixel(bool reads) { m_readsOneTexelPerPixel = reads; }

protected:
    // For subclasses whose program needs their own attributes: construct
    // with this, then call setupFilterProgram from the subclass constructor.
    struct DeferProgramSetup { };
    explicit FxFilter(DeferProgramSetup);
    // Adds the attributes (initializeAttributes), links (stopping with
    // "Filter shader link failed" on failure) and looks up the inputs.
    void setupFilterProgram(std::unique_ptr<GLProgram> program);
    virtual void initializeAttributes();

    // Called right after the framebuffer has been made, with its size.
    virtual void setupFilterForSize(plat::Size filterFrameSize) { }
    virtual void createFilterFBOofSize(plat::Size size);
    virtual void destroyFilterFBO();
    // Binds the framebuffer, making it first when there is none or when
    // its size is not the one wanted now.
    virtual void setFilterFBO();
    // Binds the framebuffer whose texture targets read.
    virtual void setOutputFBO();
    virtual void recreateFilterFBO();
    virtual const FxQuadCoordinates& textureCoordinatesForRotation(int rotationMode) const;
    virtual void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates, GLuint sourceTexture);
    virtual void informTargetsAboutNewFrameAtTime(const plat::MediaTime& frameTime);
    // Draws the input through `textureCoordinates`, then tells the targets;
    // a frame without pixels (a detached or empty input) has nothing to show.
    void renderFrameAtTime(const float* textureCoordinates, const plat::MediaTime& frameTime);
    virtual plat::Size rotatedSize(plat::Size size, int textureIndex) const;
    // True while a frame is drawn whose input is read one texel per pixel.
    bool drawingTexelForPixel() const { return m_drawingTexelForPixel; }

    GLProgram& filterProgram() { return *m_filterProgram; }
    GLuint filterFramebuffer() const { return m_filterFramebuffer; }
    plat::Size filterFramebufferSize() const { return m_filterFramebufferSize; }

    GLuint m_filterSourceTexture { 0 };
    GLint m_filterPositionAttribute { 0 };
    GLint m_filterTextureCoordinateAttribute { 1 };
    GLint m_filterInputTextureUniform { -1 };
    float m_backgroundColorRed { 0 };
    float m_backgroundColorGreen { 0 };
    float m_backgroundColorBlue { 0 };
    float m_backgroundColorAlpha { 0 };
    int m_inputRotation { kFxNoRotation };

private:
    GLint useProgramForUniform(const std::string& uniformName);

    std::unique_ptr<GLProgram> m_filterProgram;
    bool m_readsOneTexelPerPixel { false };
    bool m_drawingTexelForPixel { false };
    GLuint m_filterFramebuffer { 0 };
    plat::Size m_filterFramebufferSize;
    bool m_preparedToCaptureImage { false };
    bool m_preventRendering { false };
};
