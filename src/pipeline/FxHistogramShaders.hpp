#pragma once

// The shaders of the histogram filter and its bar-chart generator. ESSL 1.00.

// One point per sampled pixel, carrying the colour factor of the channel
// counted, on the centre of column `value` of a 256-wide target: at
// (value + 0.5) / 128 − 1. Placed on the column's left edge instead, the
// rasteriser's edge rule decides the column, and value 0 may fall outside.
extern const char* const kFxRedHistogramSamplingVertexShaderString;
extern const char* const kFxGreenHistogramSamplingVertexShaderString;
extern const char* const kFxBlueHistogramSamplingVertexShaderString;
extern const char* const kFxLuminanceHistogramSamplingVertexShaderString;
// Adds 1/256 of the colour factor.
extern const char* const kFxHistogramAccumulationFragmentShaderString;

extern const char* const kFxHistogramGeneratorVertexShaderString;
extern const char* const kFxHistogramGeneratorFragmentShaderString;
