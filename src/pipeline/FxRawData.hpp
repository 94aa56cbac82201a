#pragma once

#include "platform/graphics/Point.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/GLProgram.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class FxRawData;

// Told when a new frame can be read from a raw-data output.
class FxRawDataProcessor {
public:
    virtual ~FxRawDataProcessor() = default;
    virtual void newImageFrameAvailableFromDataSource(FxRawData& rawDataOutput) = 0;
};

// Four bytes of a colour: red, green, blue, alpha.
struct GPUByteColorVector {
    std::uint8_t red { 0 };
    std::uint8_t green { 0 };
    std::uint8_t blue { 0 };
    std::uint8_t alpha { 0 };

    bool operator==(const GPUByteColorVector&) const = default;
};

// A sink that renders its input at a fixed size into an offscreen buffer
// and hands out the pixels: RGBA bytes, the bottom row first. A frame is
// rendered on the first read after it arrives, and only once.
class FxRawData : public FxInput {
public:
    explicit FxRawData(plat::Size imageSize);
    ~FxRawData() override;
    FxRawData(const FxRawData&) = delete;
    FxRawData& operator=(const FxRawData&) = delete;

    // width × height × 4 bytes; all zero until a frame has arrived.
    const std::uint8_t* rawBytesForImage();
    // The pixel at a point counted in pixels from the top left; points
    // outside are clamped to the nearest edge.
    GPUByteColorVector colorAtLocation(plat::Point location);

    plat::Size imageSize() const { return m_imageSize; }
    std::shared_ptr<FxRawDataProcessor> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FxRawDataProcessor> delegate) { m_delegate = std::move(delegate); }

    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    void setInputTexture(GLuint texture, int textureIndex) override { m_inputTextureForDisplay = texture; }
    int nextAvailableTextureIndex() const override { return 0; }
    void setInputSize(plat::Size, int) override { }
    void setInputRotation(int rotationMode, int) override { m_inputRotation = rotationMode; }
    plat::Size maximumOutputSize() const override { return m_imageSize; }
    void endProcessing() override { }
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }

private:
    void createDataFBO();
    void destroyDataFBO();
    void setFilterFBO();
    void renderAtInternalSize();

    plat::Size m_imageSize;
    int m_width { 0 };
    int m_height { 0 };
    GLuint m_dataFramebuffer { 0 };
    GLuint m_dataRenderbuffer { 0 };
    int m_inputRotation { 0 };
    bool m_hasReadFromTheCurrentFrame { false };
    bool m_hasReceivedFrame { false };
    GLuint m_inputTextureForDisplay { 0 };
    std::unique_ptr<GLProgram> m_dataProgram;
    GLint m_dataPositionAttribute { 0 };
    GLint m_dataTextureCoordinateAttribute { 1 };
    GLint m_dataInputTextureUniform { -1 };
    std::vector<std::uint8_t> m_rawBytes;
    std::weak_ptr<FxRawDataProcessor> m_delegate;
};
