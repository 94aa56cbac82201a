#pragma once

// A colour matrix: four vectors of four floats, uploaded to a mat4 uniform
// as they are declared, so `one` is the matrix's first column and a colour
// c becomes (dot(c, one), dot(c, two), dot(c, three), dot(c, four)).
struct GPUVector4 {
    float one { 0 };
    float two { 0 };
    float three { 0 };
    float four { 0 };

    bool operator==(const GPUVector4&) const = default;
};

struct GPUMatrix4x4 {
    GPUVector4 one;
    GPUVector4 two;
    GPUVector4 three;
    GPUVector4 four;

    static GPUMatrix4x4 identity() { return { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } }; }
    // The 16 floats in declaration order.
    const float* data() const { return &one.one; }

    bool operator==(const GPUMatrix4x4&) const = default;
};

static_assert(sizeof(GPUMatrix4x4) == 16 * sizeof(float), "uploaded as 16 packed floats");
