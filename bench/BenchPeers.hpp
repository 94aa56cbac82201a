#pragma once

// The peers the pipeline's figures are held against, run in the same process
// and the same run, so the ratio is fair on a shared, noisy machine:
// - the raw-GL limit (the shared reference program raw-gl-limit.c, its GL
//   calls unchanged, on the pipeline's own context and objects of its own);
// - alternating rounds of a project figure and its peer, for a ratio that
//   holds up while other work comes and goes on the machine;
// - a read-back end that reads a producer's texture into one reused buffer;
// - the reporter that keeps each benchmark's frames per second for ratios.

#include "platform/gl/GL.hpp"
#include "src/pipeline/FxInput.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The raw-GL limit: upload a 1280 × 720 frame, draw it through `passes`
// colour passes, read it back. Set up once, so that measuring it in rounds
// times the frames alone (llvmpipe compiles its code at the first draw).
class RawGlLimit {
public:
    static constexpr int W = 1280;
    static constexpr int H = 720;

    explicit RawGlLimit(int passes)
        : m_passes(passes)
    {
        FxOpenGLESContext::useImageProcessingContext();
        auto compile = [](GLenum type, const char* source) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            return shader;
        };
        const char* vs = "attribute vec4 p;attribute vec2 t;varying vec2 v;void main(){gl_Position=p;v=t;}";
        const char* fs = "precision mediump float;varying vec2 v;uniform sampler2D s;uniform float b;void main(){vec4 "
                         "c=texture2D(s,v);float l=dot(c.rgb,vec3(0.2125,0.7154,0.0721));c.rgb=mix(vec3(l),c.rgb,0.8)+b;"
                         "gl_FragColor=vec4((c.rgb-0.5)*1.2+0.5,c.a);}";
        m_vertex = compile(GL_VERTEX_SHADER, vs);
        m_fragment = compile(GL_FRAGMENT_SHADER, fs);
        m_program = glCreateProgram();
        glAttachShader(m_program, m_vertex);
        glAttachShader(m_program, m_fragment);
        glBindAttribLocation(m_program, 0, "p");
        glBindAttribLocation(m_program, 1, "t");
        glLinkProgram(m_program);
        m_pixels.resize(static_cast<std::size_t>(W) * H * 4);
        for (std::size_t i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = static_cast<unsigned char>(i * 7);
        glGenTextures(2, m_textures);
        glGenFramebuffers(2, m_framebuffers);
        auto parameters = [] {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        };
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            parameters();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[i], 0);
        }
        glGenTextures(1, &m_source);
        glBindTexture(GL_TEXTURE_2D, m_source);
        parameters();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The first frame compiles llvmpipe's code for the pass.
        secondsFor(1);
    }

    ~RawGlLimit()
    {
        FxOpenGLESContext::useImageProcessingContext();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        glDeleteTextures(1, &m_source);
        glDeleteTextures(2, m_textures);
        glDeleteFramebuffers(2, m_framebuffers);
        glDeleteProgram(m_program);
        glDeleteShader(m_vertex);
        glDeleteShader(m_fragment);
    }

    RawGlLimit(const RawGlLimit&) = delete;
    RawGlLimit& operator=(const RawGlLimit&) = delete;

    // The reference program's frame loop, its calls unchanged; the state it
    // sets before the loop is set again, as the pipeline may have moved it.
    double secondsFor(int frames)
    {
        FxOpenGLESContext::useImageProcessingContext();
        glUseProgram(m_program);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kCoordinates);
        glEnableVertexAttribArray(1);
        glViewport(0, 0, W, H);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) {
            glBindTexture(GL_TEXTURE_2D, m_source);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
            GLuint in = m_source;
            for (int pass = 0; pass < m_passes; ++pass) {
                glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[pass & 1]);
                glBindTexture(GL_TEXTURE_2D, in);
                glUniform1f(glGetUniformLocation(m_program, "b"), 0.01f);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                in = m_textures[pass & 1];
            }
            glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return seconds;
    }

private:
    static constexpr float kQuad[8] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    static constexpr float kCoordinates[8] = { 0, 0, 1, 0, 0, 1, 1, 1 };

    int m_passes;
    GLuint m_vertex { 0 };
    GLuint m_fragment { 0 };
    GLuint m_program { 0 };
    GLuint m_textures[2] {};
    GLuint m_framebuffers[2] {};
    GLuint m_source { 0 };
    std::vector<unsigned char> m_pixels;
};

// Frames per second of the limit over `frames` frames.
inline double rawGlLimitFramesPerSecond(int frames, int passes)
{
    RawGlLimit limit(passes);
    return frames / limit.secondsFor(frames);
}

// The project and its peer in alternating rounds of the same work, so that
// a burst of load on the shared machine falls on both alike. Each callable
// does one round and answers its seconds. Answers the median over the
// rounds of the peer's seconds over the project's: the project's speed as a
// share of the peer's.
template<typename Project, typename Peer>
double medianRatioInAlternatingRounds(int rounds, Project&& project, Peer&& peer)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double ours = project();
        const double theirs = peer();
        ratios.push_back(theirs / ours);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

// Runs the limit as one benchmark: `frames` frames per iteration.
inline void runRawGlLimit(benchmark::State& state, int passes)
{
    constexpr int kFrames = 60;
    double framesPerSecond = 0;
    for (auto _ : state)
        framesPerSecond = rawGlLimitFramesPerSecond(kFrames, passes);
    state.counters["fps"] = framesPerSecond;
}

// The end of a chain that reads each frame back into one buffer, as the
// movie writer does for a frame at its own size.
class ReadBackTarget : public FxInput {
public:
    ~ReadBackTarget() override
    {
        if (m_framebuffer) {
            FxOpenGLESContext::useImageProcessingContext();
            glDeleteFramebuffers(1, &m_framebuffer);
        }
    }
    void newFrameReadyAtTime(const plat::MediaTime&) override
    {
        FxOpenGLESContext::useImageProcessingContext();
        if (!m_framebuffer)
            glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        const int width = static_cast<int>(m_size.width);
        const int height = static_cast<int>(m_size.height);
        pixels.resize(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ++frames;
    }
    void setInputTexture(GLuint texture, int) override { m_texture = texture; }
    int nextAvailableTextureIndex() const override { return 0; }
    void setInputSize(plat::Size size, int) override { m_size = size; }
    void setInputRotation(int, int) override { }
    plat::Size maximumOutputSize() const override { return plat::Size::zero(); }
    void endProcessing() override { }
    bool shouldIgnoreUpdatesToThisTarget() const override { return false; }

    std::vector<unsigned char> pixels;
    int frames { 0 };

private:
    GLuint m_texture { 0 };
    GLuint m_framebuffer { 0 };
    plat::Size m_size;
};

// Keeps each benchmark's frames per second, then prints each ratio asked for.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (auto found = run.counters.find("fps"); found != run.counters.end() && !run.error_occurred)
                fps[run.run_name.function_name] = found->second.value;
            if (auto found = run.counters.find("ratio"); found != run.counters.end() && !run.error_occurred)
                medianRatios[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const std::string& project, const std::string& peer) const
    {
        const auto ours = fps.find(project);
        const auto theirs = fps.find(peer);
        if (ours == fps.end() || theirs == fps.end() || theirs->second <= 0)
            return;
        std::printf("%s / %s frames per second: %.1f / %.1f = %.2f\n", project.c_str(), peer.c_str(), ours->second,
            theirs->second, ours->second / theirs->second);
    }

    // The benchmarks that ran in alternating rounds ("ratio" counter).
    void printMedianRatios() const
    {
        for (const auto& [name, ratio] : medianRatios)
            std::printf("%s: median of the rounds' project / peer speed = %.2f\n", name.c_str(), ratio);
    }

    std::map<std::string, double> fps;
    std::map<std::string, double> medianRatios;
};

}
