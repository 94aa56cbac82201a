#pragma once

#include "platform/graphics/Point.hpp"
#include "platform/graphics/Size.hpp"
#include "src/pipeline/FxFilter.hpp"

// Filters that sample the input at a warped coordinate about `center` (in
// texture units).
class FxCenteredDistortionFilter : public FxFilter {
public:
    void setCenter(plat::Point center);
    plat::Point center() const { return m_center; }

protected:
    using FxFilter::FxFilter;

private:
    plat::Point m_center;
};

// Turns the picture within `radius` of the centre, most at the centre.
class FxSwirlFilter : public FxCenteredDistortionFilter {
public:
    FxSwirlFilter();
    void setRadius(float radius);
    float radius() const { return m_radius; }
    void setAngle(float angle);
    float angle() const { return m_angle; }

private:
    float m_radius { 0 };
    float m_angle { 0 };
};

// Magnifies the picture within `radius` of the centre.
class FxBulgeDistortionFilter : public FxCenteredDistortionFilter {
public:
    FxBulgeDistortionFilter();
    void setRadius(float radius);
    float radius() const { return m_radius; }
    void setScale(float scale);
    float scale() const { return m_scale; }

private:
    float m_radius { 0 };
    float m_scale { 0 };
};

// Draws the picture within `radius` towards the centre.
class FxPinchDistortionFilter : public FxCenteredDistortionFilter {
public:
    FxPinchDistortionFilter();
    void setRadius(float radius);
    float radius() const { return m_radius; }
    void setScale(float scale);
    float scale() const { return m_scale; }

private:
    float m_radius { 0 };
    float m_scale { 0 };
};

class FxStretchDistortionFilter : public FxCenteredDistortionFilter {
public:
    FxStretchDistortionFilter();
};

// Pixellates in rings and sectors about the centre.
class FxPolarPixellateFilter : public FxCenteredDistortionFilter {
public:
    FxPolarPixellateFilter();
    // Width of the rings and angle of the sectors.
    void setPixelSize(plat::Size pixelSize);
    plat::Size pixelSize() const { return m_pixelSize; }

private:
    plat::Size m_pixelSize;
};
