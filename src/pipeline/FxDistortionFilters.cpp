/*
 * Builds five filters that warp the picture about a centre, each with its own shader and default
 * values, and lists their setters for the filter registry under string keys. Each setter stores
 * its value in a field, which the matching getter returns, and writes it to the shader uniform of
 * the same name through the base filter's typed setters. The new value is used from the next frame
 * drawn.
 */
#include "src/pipeline/FxDistortionFilters.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"

// Stores the value for center() and writes it to the shader's "center" uniform. Every constructor
// in this file calls this last, after setting the filter's other values.
void FxCenteredDistortionFilter::setCenter(plat::Point center)
{
    m_center = center;
    setPoint(center, "center");
}

// Defaults: radius 0.5 and angle 1, centred on the middle of the picture (0.5, 0.5 in texture
// units).
FxSwirlFilter::FxSwirlFilter()
    : FxCenteredDistortionFilter(kFxSwirlFragmentShaderString)
{
    setRadius(0.5f);
    setAngle(1.0f);
    setCenter({ 0.5, 0.5 });
}

void FxSwirlFilter::setRadius(float radius)
{
    m_radius = radius;
    setFloat(radius, "radius");
}

void FxSwirlFilter::setAngle(float angle)
{
    m_angle = angle;
    setFloat(angle, "angle");
}

// Defaults: radius 0.25 and scale 0.5, centred on the middle of the picture.
FxBulgeDistortionFilter::FxBulgeDistortionFilter()
    : FxCenteredDistortionFilter(kFxBulgeDistortionFragmentShaderString)
{
    setRadius(0.25f);
    setScale(0.5f);
    setCenter({ 0.5, 0.5 });
}

void FxBulgeDistortionFilter::setRadius(float radius)
{
    m_radius = radius;
    setFloat(radius, "radius");
}

void FxBulgeDistortionFilter::setScale(float scale)
{
    m_scale = scale;
    setFloat(scale, "scale");
}

// Defaults: radius 1 and scale 0.5, centred on the middle of the picture.
FxPinchDistortionFilter::FxPinchDistortionFilter()
    : FxCenteredDistortionFilter(kFxPinchDistortionFragmentShaderString)
{
    setRadius(1.0f);
    setScale(0.5f);
    setCenter({ 0.5, 0.5 });
}

void FxPinchDistortionFilter::setRadius(float radius)
{
    m_radius = radius;
    setFloat(radius, "radius");
}

void FxPinchDistortionFilter::setScale(float scale)
{
    m_scale = scale;
    setFloat(scale, "scale");
}

// Has no values of its own, so only the centre is set.
FxStretchDistortionFilter::FxStretchDistortionFilter()
    : FxCenteredDistortionFilter(kFxStretchDistortionFragmentShaderString)
{
    setCenter({ 0.5, 0.5 });
}

FxPolarPixellateFilter::FxPolarPixellateFilter()
    : FxCenteredDistortionFilter(kFxPolarPixellateFragmentShaderString)
{
    setPixelSize({ 0.05, 0.05 });
    setCenter({ 0.5, 0.5 });
}

// Written as a two-component uniform, one float for each side of the size.
void FxPolarPixellateFilter::setPixelSize(plat::Size pixelSize)
{
    m_pixelSize = pixelSize;
    setSize(pixelSize, "pixelSize");
}

// Registers each filter under its class name, with setters keyed by names that end in a colon. The
// stretch and polar pixellate filters are listed with setCenter: alone.
void fxRegisterDistortionFilters(FxFilterRegistry& registry)
{
    registry.add<FxSwirlFilter>("FxSwirlFilter",
        { { "setRadius:", &FxSwirlFilter::setRadius }, { "setAngle:", &FxSwirlFilter::setAngle },
            { "setCenter:", &FxSwirlFilter::setCenter } });
    registry.add<FxBulgeDistortionFilter>("FxBulgeDistortionFilter",
        { { "setRadius:", &FxBulgeDistortionFilter::setRadius }, { "setScale:", &FxBulgeDistortionFilter::setScale },
            { "setCenter:", &FxBulgeDistortionFilter::setCenter } });
    registry.add<FxPinchDistortionFilter>("FxPinchDistortionFilter",
        { { "setRadius:", &FxPinchDistortionFilter::setRadius }, { "setScale:", &FxPinchDistortionFilter::setScale },
            { "setCenter:", &FxPinchDistortionFilter::setCenter } });
    registry.add<FxStretchDistortionFilter>(
        "FxStretchDistortionFilter", { { "setCenter:", &FxStretchDistortionFilter::setCenter } });
    registry.add<FxPolarPixellateFilter>(
        "FxPolarPixellateFilter", { { "setCenter:", &FxPolarPixellateFilter::setCenter } });
}
