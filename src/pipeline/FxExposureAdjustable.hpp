#pragma once

// A look filter that answers the camera's exposure control. The control
// sets the exposure of whatever look is current when the look offers this;
// some looks answer with a setter that changes nothing.
class FxExposureAdjustable {
public:
    virtual ~FxExposureAdjustable() = default;
    virtual void setExposure(float exposure) = 0;
    virtual float exposure() const = 0;
};
