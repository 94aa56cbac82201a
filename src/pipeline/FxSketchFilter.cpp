/*
 * A Sobel filter whose second pass draws with the sketch shader.
 */
#include "src/pipeline/FxSketchFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

FxSketchFilter::FxSketchFilter()
    : FxSobelEdgeDetectionFilter(kFxSketchFragmentShaderString)
{
}
