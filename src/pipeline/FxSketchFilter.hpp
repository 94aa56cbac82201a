#pragma once

#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"

// Sobel edges drawn dark on white, like a pencil sketch.
class FxSketchFilter : public FxSobelEdgeDetectionFilter {
public:
    FxSketchFilter();
};
