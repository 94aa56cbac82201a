#pragma once

#include "platform/gl/GLContext.hpp"

#include <functional>
#include <memory>

// The OpenGL ES 2.0 context that every stage of the pipeline renders with:
// one shared context, created on first use and living for the whole
// process, except on a thread that holds a ThreadContext of its own.
class FxOpenGLESContext {
public:
    // While alive, a context of the calling thread's own, which every stage
    // made and used on this thread renders with: long work there (a whole
    // movie drawn, read back and encoded) never holds the main thread, nor
    // waits for it. Its objects are not shared: whatever stages were made on
    // this thread must be let go on it before this goes.
    class ThreadContext {
    public:
        // Stops with a FatalError when the driver gives no context.
        ThreadContext();
        ~ThreadContext();
        ThreadContext(const ThreadContext&) = delete;
        ThreadContext& operator=(const ThreadContext&) = delete;

    private:
        std::shared_ptr<plat::GLContext> m_context;
        std::shared_ptr<plat::GLContext> m_previous;
    };

    static FxOpenGLESContext& sharedImageProcessingOpenGLESContext();
    // Makes the pipeline's context current on the calling thread: its own
    // ThreadContext's if it has one, else the shared one. Every operation
    // that issues GL calls starts with this.
    static void useImageProcessingContext();
    static int maximumTextureSizeForThisDevice();
    static int maximumTextureUnitsForThisDevice();
    // Whether camera and movie frames can be mapped as textures without
    // copying. Never on this platform: frames are uploaded.
    static bool supportsFastTextureUpload() { return false; }

    // Creates the context on first call; stops with a FatalError when the
    // driver gives no OpenGL ES 2.0 context.
    const std::shared_ptr<plat::GLContext>& context();

private:
    FxOpenGLESContext() = default;
    std::shared_ptr<plat::GLContext> m_context;
};

// Runs `block` at once on the main thread; from any other thread, waits until
// the main thread has run it.
void runSynchronouslyOnMainQueue(const std::function<void()>& block);
