/*
 * Lets a texture the caller owns act as a graph source: the source takes the texture's name in
 * place of its own and passes it on to the targets, each at its own input index.
 */
#include "src/pipeline/FxTextureInput.hpp"

FxTextureInput::FxTextureInput(GLuint texture, plat::Size textureSize)
    : m_textureSize(textureSize)
{
    // The base's own texture is deleted before the caller's is adopted, so it does not leak.
    deleteOutputTexture();
    m_outputTexture = texture;
}

FxTextureInput::~FxTextureInput()
{
    // Keeps the base from deleting the caller's texture.
    m_outputTexture = 0;
}

void FxTextureInput::processTexture()
{
    auto targets = this->targets();
    auto indices = targetTextureIndices();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The size is set before the frame is announced, so each target knows its input size when
        // it renders. The i-th target pairs with the i-th index.
        targets[i]->setInputSize(m_textureSize, indices[i]);
        targets[i]->newFrameReadyAtTime(plat::MediaTime::invalid());
    }
}
