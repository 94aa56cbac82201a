#pragma once

// A convolution kernel: three vectors of three floats, uploaded to a mat3
// uniform as they are declared, so vector `one` (the kernel's top row) is
// the matrix's first column.
struct GPUVector3 {
    float one { 0 };
    float two { 0 };
    float three { 0 };

    bool operator==(const GPUVector3&) const = default;
};

struct GPUMatrix3x3 {
    GPUVector3 one;
    GPUVector3 two;
    GPUVector3 three;

    static GPUMatrix3x3 identity() { return { { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }; }
    // The 9 floats in declaration order.
    const float* data() const { return &one.one; }

    bool operator==(const GPUMatrix3x3&) const = default;
};

static_assert(sizeof(GPUMatrix3x3) == 9 * sizeof(float), "uploaded as 9 packed floats");
