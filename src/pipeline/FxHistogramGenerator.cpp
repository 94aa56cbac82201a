/*
 * Compiles the bar-chart program, finds its backgroundColor uniform and sets it to transparent
 * black.
 */
#include "src/pipeline/FxHistogramGenerator.hpp"

#include "src/pipeline/FxHistogramShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

FxHistogramGenerator::FxHistogramGenerator()
    : FxFilter(kFxHistogramGeneratorVertexShaderString, kFxHistogramGeneratorFragmentShaderString)
{
    m_backgroundColorUniform = filterProgram().uniformIndex("backgroundColor");
    setBackgroundColorRed(0, 0, 0, 0);
}

void FxHistogramGenerator::setBackgroundColorRed(float red, float green, float blue, float alpha)
{
    // glUniform4f writes to the program in use on the current context, so both are made current
    // first.
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniform4f(m_backgroundColorUniform, red, green, blue, alpha);
}
