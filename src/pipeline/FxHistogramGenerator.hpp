#pragma once

#include "src/pipeline/FxFilter.hpp"

// Turns a histogram strip into a bar chart of the input's size: in each
// column, a channel is lit up to the height its value in the strip's middle
// row gives; where no channel reaches, the background colour shows.
class FxHistogramGenerator : public FxFilter {
public:
    FxHistogramGenerator();

    // Sets the colour behind the bars (transparent black at first), not the
    // clear colour.
    void setBackgroundColorRed(float red, float green, float blue, float alpha) override;

private:
    GLint m_backgroundColorUniform { -1 };
};
