// The heaviest look live: the synthetic camera at 1280 × 720 through the
// tilt-shift look (a two-pass 9-tap blur and the mix: three passes) into a
// view of 1280 × 720 pixels (a fourth pass), each frame finished on the GPU
// (glFinish, no read-back). Its peer is a raw-GL program doing the same
// work with plain GL calls on one context: the camera's test pattern drawn
// into a BGRA buffer and uploaded, the same two blur passes with the same
// shaders and weights, the same mix, and a pass into a 1280 × 720
// framebuffer standing for the view, finished the same way. Set-up (shader
// compiling, the first frame) is out of both clocks. Alternating rounds of
// 20 frames; prints "project / peer" with its spread at the end. Also the
// chain alone and the raw-GL limit with four cheap colour passes and a
// read-back, for reference only: that is not the same work. Mesa's
// rasteriser gets two threads, as on a small machine: LP_NUM_THREADS=2 is
// set before the first context.

#include "bench/BenchPeers.hpp"
#include "bench/BenchRatios.hpp"
#include "platform/gl/GL.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "platform/ui/Screen.hpp"
#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxShaders.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

// The camera through the tilt-shift look into a view of 1280 × 720 pixels.
struct TiltShiftIntoView {
    std::shared_ptr<FxVideoCamera> camera;
    std::shared_ptr<FxTiltShiftFilter> tiltShift;
    std::shared_ptr<FxView> view;

    TiltShiftIntoView()
        : camera(FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back))
        , tiltShift(std::make_shared<FxTiltShiftFilter>())
    {
        const double scale = plat::Screen::mainScreen().scale();
        view = std::make_shared<FxView>(plat::Rect(0, 0, 1280 / scale, 720 / scale));
        camera->addTarget(tiltShift);
        tiltShift->addTarget(view);
        camera->captureSession()->setManualStepping(true);
        camera->startCameraCapture();
    }
    ~TiltShiftIntoView() { camera->stopCameraCapture(); }

    // Each frame finished on the GPU, as a view shows it.
    bool deliverFrame()
    {
        const bool delivered = camera->captureSession()->deliverNextVideoFrame();
        glFinish();
        return delivered;
    }

    double secondsFor(int frames)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame)
            deliverFrame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_TiltShiftLiveIntoView1280x720TwoThreads(benchmark::State& state)
{
    TiltShiftIntoView chain;
    for (auto _ : state) {
        if (!chain.deliverFrame())
            state.SkipWithError("no frame delivered");
    }
    if (chain.view->sizeInPixels() != plat::Size { 1280, 720 })
        state.SkipWithError("the view is not 1280 x 720 pixels");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TiltShiftLiveIntoView1280x720TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tilt-shift's passes in plain GL: upload, horizontal and vertical blur,
// the mix of sharp and blurred, the pass into the view's framebuffer.
class RawGlTiltShift {
public:
    static constexpr int W = 1280;
    static constexpr int H = 720;

    RawGlTiltShift()
        : m_frame(plat::PixelBuffer::create(W, H))
    {
        FxOpenGLESContext::useImageProcessingContext();
        m_blurProgram[0] = link(kFxGaussianBlurVertexShaderString, kFxGaussianBlurFragmentShaderString);
        m_blurProgram[1] = link(kFxGaussianBlurVertexShaderString, kFxGaussianBlurFragmentShaderString);
        m_mixProgram = link(kFxTwoInputVertexShaderString, kFxTiltShiftFragmentShaderString);
        m_viewProgram = link(kFxVertexShaderString, kFxPassthroughFragmentShaderString);
        // The blur's settings as the tilt-shift look makes them.
        const float weights[9] = { 0.05f, 0.09f, 0.12f, 0.15f, 0.18f, 0.15f, 0.12f, 0.09f, 0.05f };
        const float offsets[2][2] = { { 1.0f / W, 0 }, { 0, 1.0f / H } };
        for (int pass = 0; pass < 2; ++pass) {
            glUseProgram(m_blurProgram[pass]);
            glUniform1f(glGetUniformLocation(m_blurProgram[pass], "blurSize"), 2.0f);
            glUniform1fv(glGetUniformLocation(m_blurProgram[pass], "gaussianValues"), 9, weights);
            glUniform1f(glGetUniformLocation(m_blurProgram[pass], "texelWidthOffset"), offsets[pass][0]);
            glUniform1f(glGetUniformLocation(m_blurProgram[pass], "texelHeightOffset"), offsets[pass][1]);
            glUniform1i(glGetUniformLocation(m_blurProgram[pass], "inputImageTexture"), 0);
        }
        glUseProgram(m_mixProgram);
        glUniform1f(glGetUniformLocation(m_mixProgram, "topFocusLevel"), 0.4f);
        glUniform1f(glGetUniformLocation(m_mixProgram, "bottomFocusLevel"), 0.6f);
        glUniform1f(glGetUniformLocation(m_mixProgram, "focusFallOffRate"), 0.2f);
        glUniform1i(glGetUniformLocation(m_mixProgram, "inputImageTexture"), 0);
        glUniform1i(glGetUniformLocation(m_mixProgram, "inputImageTexture2"), 1);
        glUseProgram(m_viewProgram);
        glUniform1i(glGetUniformLocation(m_viewProgram, "inputImageTexture"), 0);

        glGenTextures(5, m_textures);
        glGenFramebuffers(4, m_framebuffers);
        for (int i = 0; i < 5; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            // The blurs read between texels; the mix and the view read one
            // texel a pixel, as the pipeline's do.
            const GLint filter = i < 2 ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (i == kCamera)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, W, H, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            if (i > 0) {
                glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[i - 1]);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[i], 0);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The first frame compiles llvmpipe's code for each pass.
        secondsFor(1);
    }

    ~RawGlTiltShift()
    {
        FxOpenGLESContext::useImageProcessingContext();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        glDeleteTextures(5, m_textures);
        glDeleteFramebuffers(4, m_framebuffers);
        for (GLuint program : { m_blurProgram[0], m_blurProgram[1], m_mixProgram, m_viewProgram })
            glDeleteProgram(program);
    }

    RawGlTiltShift(const RawGlTiltShift&) = delete;
    RawGlTiltShift& operator=(const RawGlTiltShift&) = delete;

    double secondsFor(int frames)
    {
        FxOpenGLESContext::useImageProcessingContext();
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) {
            m_frame->lockBaseAddress();
            plat::CameraTestPattern::render(*m_frame, m_frameNumber++);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, m_textures[kCamera]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_BGRA_EXT, GL_UNSIGNED_BYTE, m_frame->baseAddress());
            m_frame->unlockBaseAddress();
            draw(m_blurProgram[0], kHorizontal, m_textures[kCamera]);
            draw(m_blurProgram[1], kVertical, m_textures[kHorizontal]);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, m_textures[kVertical]);
            draw(m_mixProgram, kMixed, m_textures[kCamera]);
            draw(m_viewProgram, kView, m_textures[kMixed]);
            glFinish();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return seconds;
    }

private:
    enum Texture {
        kCamera = 0,
        kHorizontal = 1,
        kVertical = 2,
        kMixed = 3,
        kView = 4
    };
    static constexpr float kQuad[8] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    static constexpr float kCoordinates[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };

    static GLuint link(const char* vertexSource, const char* fragmentSource)
    {
        auto compile = [](GLenum type, const char* source) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            return shader;
        };
        GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "position");
        glBindAttribLocation(program, 1, "inputTextureCoordinate");
        glBindAttribLocation(program, 2, "inputTextureCoordinate2");
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return program;
    }

    // One pass of `program` reading `input` on unit 0 into `target`.
    void draw(GLuint program, Texture target, GLuint input)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[target - 1]);
        glViewport(0, 0, W, H);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kCoordinates);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, kCoordinates);
        glEnableVertexAttribArray(2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    std::shared_ptr<plat::PixelBuffer> m_frame;
    std::uint64_t m_frameNumber { 0 };
    GLuint m_blurProgram[2] {};
    GLuint m_mixProgram { 0 };
    GLuint m_viewProgram { 0 };
    GLuint m_textures[5] {};
    GLuint m_framebuffers[4] {};
};

// The chain and its raw-GL peer in alternating rounds of 20 frames.
void BM_TiltShiftLiveIntoViewAgainstRawGlTiltShiftTwoThreads(benchmark::State& state)
{
    constexpr int kRounds = 15;
    constexpr int kFramesPerRound = 20;
    TiltShiftIntoView chain;
    RawGlTiltShift peer;
    chain.secondsFor(3);
    for (auto _ : state) {
        auto rounds = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return chain.secondsFor(kFramesPerRound); }, [&] { return peer.secondsFor(kFramesPerRound); });
        bench::reportComparison(state,
            "the tilt-shift look live at 1280 x 720 (camera pattern uploaded, two 9-tap blur passes, the mix, the view "
            "pass, glFinish; 20 frames)",
            "a raw-GL program doing the same passes with the same shaders", rounds);
    }
    if (chain.view->sizeInPixels() != plat::Size { 1280, 720 })
        state.SkipWithError("the view is not 1280 x 720 pixels");
}
BENCHMARK(BM_TiltShiftLiveIntoViewAgainstRawGlTiltShiftTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RawGlLimitFourPassesTwoThreads(benchmark::State& state)
{
    bench::runRawGlLimit(state, 4);
}
BENCHMARK(BM_RawGlLimitFourPassesTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
