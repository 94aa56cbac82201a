/*
 * Renders the input through the "transformMatrix" uniform, which is set from a Transform3D or an
 * affine transform. Unless the aspect ratio is ignored, it draws a quad as tall as the
 * framebuffer's height-to-width ratio and sets "orthographicMatrix" to squeeze that quad back into
 * clip space. Each setter makes the image-processing context and the program current before it
 * writes its uniform, so a setter can run before any frame has been drawn.
 */
#include "src/pipeline/FxTransformFilter.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxShaders.hpp"

FxTransformFilter::FxTransformFilter()
    : FxFilter(kFxTransformVertexShaderString, kFxPassthroughFragmentShaderString)
{
    // Starting at identity gives transformMatrix a defined value before any caller sets one.
    setTransform3D(plat::Transform3D::identity());
}

void FxTransformFilter::setTransform3D(const plat::Transform3D& transform)
{
    m_transform3D = transform;
    // The sixteen components are narrowed to float in the order m11, m12 … m44 and uploaded
    // untransposed.
    const float matrix[16] = { static_cast<float>(transform.m11), static_cast<float>(transform.m12),
        static_cast<float>(transform.m13), static_cast<float>(transform.m14), static_cast<float>(transform.m21),
        static_cast<float>(transform.m22), static_cast<float>(transform.m23), static_cast<float>(transform.m24),
        static_cast<float>(transform.m31), static_cast<float>(transform.m32), static_cast<float>(transform.m33),
        static_cast<float>(transform.m34), static_cast<float>(transform.m41), static_cast<float>(transform.m42),
        static_cast<float>(transform.m43), static_cast<float>(transform.m44) };
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniformMatrix4fv(filterProgram().uniformIndex("transformMatrix"), 1, GL_FALSE, matrix);
}

void FxTransformFilter::setAffineTransform(const plat::AffineTransform& transform)
{
    setTransform3D(plat::Transform3D::makeAffineTransform(transform));
}

std::array<float, 16> FxTransformFilter::loadOrthoMatrix(
    float left, float right, float bottom, float top, float near, float far)
{
    std::array<float, 16> matrix {};
    // Only the diagonal scales and the translations in entries 3, 7 and 11 are set. For the
    // symmetric boxes this class uses, the translations come out 0. Example: bottom −0.75 and top
    // 0.75 give entry 5 = 2 / 1.5 ≈ 1.333.
    matrix[0] = 2.0f / (right - left);
    matrix[3] = -(right + left) / (right - left);
    matrix[5] = 2.0f / (top - bottom);
    matrix[7] = -(top + bottom) / (top - bottom);
    matrix[10] = 2.0f / (far - near);
    matrix[11] = -(far + near) / (far - near);
    matrix[15] = 1.0f;
    return matrix;
}

void FxTransformFilter::setOrthographicMatrix(const std::array<float, 16>& matrix)
{
    m_orthographicMatrix = matrix;
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniformMatrix4fv(filterProgram().uniformIndex("orthographicMatrix"), 1, GL_FALSE, matrix.data());
}

void FxTransformFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    if (m_ignoreAspectRatio || filterFrameSize.width <= 0)
        return;
    // For a 640×480 frame, aspect is 480 / 640 = 0.75, so y from −0.75 to 0.75 maps onto −1 to 1.
    // A zero or negative width has already returned, which avoids the division.
    const float aspect = static_cast<float>(filterFrameSize.height / filterFrameSize.width);
    setOrthographicMatrix(loadOrthoMatrix(-1, 1, -aspect, aspect, -1, 1));
}

void FxTransformFilter::setIgnoreAspectRatio(bool ignore)
{
    m_ignoreAspectRatio = ignore;
    if (ignore)
        setOrthographicMatrix(loadOrthoMatrix(-1, 1, -1, 1, -1, 1));
    else
        setupFilterForSize(sizeOfFBO());
}

void FxTransformFilter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    const plat::Size size = sizeOfFBO();
    if (m_ignoreAspectRatio || size.width <= 0) {
        FxFilter::newFrameReadyAtTime(frameTime);
        return;
    }
    const float aspect = static_cast<float>(size.height / size.width);
    const float vertices[8] = { -1.0f, -aspect, 1.0f, -aspect, -1.0f, aspect, 1.0f, aspect };
    // A zero height returns without rendering and without telling the targets, so no frame goes
    // out.
    if (size.height <= 0)
        return;
    renderToTextureWithVertices(vertices, textureCoordinatesForRotation(m_inputRotation).data(), m_filterSourceTexture);
    informTargetsAboutNewFrameAtTime(frameTime);
}
