#pragma once

#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Transform3D.hpp"
#include "src/pipeline/FxFilter.hpp"

#include <array>

// Draws the input through a 3D transform. Unless told to ignore the aspect
// ratio, the quad keeps the framebuffer's proportions and an orthographic
// matrix maps it back to the frame.
class FxTransformFilter : public FxFilter {
public:
    FxTransformFilter();

    void setTransform3D(const plat::Transform3D& transform);
    const plat::Transform3D& transform3D() const { return m_transform3D; }
    void setAffineTransform(const plat::AffineTransform& transform);
    plat::AffineTransform affineTransform() const { return m_transform3D.affineTransform(); }
    void setIgnoreAspectRatio(bool ignore);
    bool ignoreAspectRatio() const { return m_ignoreAspectRatio; }

    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;

    // The orthographic projection of the box (left … right, bottom … top,
    // near … far), as 16 floats in the order the shader multiplies them.
    static std::array<float, 16> loadOrthoMatrix(
        float left, float right, float bottom, float top, float near, float far);
    const std::array<float, 16>& orthographicMatrix() const { return m_orthographicMatrix; }

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    void setOrthographicMatrix(const std::array<float, 16>& matrix);

    std::array<float, 16> m_orthographicMatrix {};
    plat::Transform3D m_transform3D;
    bool m_ignoreAspectRatio { false };
};
