#pragma once

#include "platform/gl/GLContext.hpp"

#include <functional>
#include <memory>

// The one OpenGL ES 2.0 context that every stage of the pipeline renders
// with. Created on first use; lives for the whole process.
class FxOpenGLESContext {
public:
    static FxOpenGLESContext& sharedImageProcessingOpenGLESContext();
    // Makes the shared context current on the calling thread. Every
    // operation that issues GL calls starts with this.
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
