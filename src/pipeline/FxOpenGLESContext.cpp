/*
 * Gives the pipeline its OpenGL ES 2.0 contexts: one process-wide shared context, made on first
 * use, and per-thread contexts that ThreadContext puts in a thread_local slot.
 * useImageProcessingContext checks that slot first and falls back to the shared context, so later
 * GL calls go to the thread's own context where one exists. Each ThreadContext keeps the slot's
 * earlier value and puts it back when destroyed, so nested ones unwind in reverse order.
 */
#include "src/pipeline/FxOpenGLESContext.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/gl/GL.hpp"

#include <mutex>
#include <utility>

FxOpenGLESContext& FxOpenGLESContext::sharedImageProcessingOpenGLESContext()
{
    // Never destroyed: stages may outlive static destruction order.
    static FxOpenGLESContext* shared = nullptr;
    static std::once_flag once;
    // call_once means only one thread runs the allocation, even if several threads ask for the
    // shared context at the same moment.
    std::call_once(once, [] { shared = new FxOpenGLESContext; });
    return *shared;
}

namespace {

thread_local std::shared_ptr<plat::GLContext> t_ownContext;

std::shared_ptr<plat::GLContext> makeContext()
{
    auto context = plat::GLContext::create(plat::GLContext::API::OpenGLES2);
    if (!context)
        throw plat::FatalError(
            "Unable to create an OpenGL ES 2.0 context. The Fx framework requires OpenGL ES 2.0 support to work.");
    // The context is made current at once, so the glDisable below acts on this new context and not
    // on whatever was current before.
    plat::GLContext::setCurrent(context);
    glDisable(GL_DEPTH_TEST);
    return context;
}

}

FxOpenGLESContext::ThreadContext::ThreadContext()
    : m_context(makeContext())
    , m_previous(std::exchange(t_ownContext, m_context))
{
}

FxOpenGLESContext::ThreadContext::~ThreadContext()
{
    t_ownContext = m_previous;
    // Makes the outer context current again. With no outer ThreadContext this is the empty
    // pointer, and the next useImageProcessingContext on this thread picks the shared context.
    plat::GLContext::setCurrent(m_previous);
}

const std::shared_ptr<plat::GLContext>& FxOpenGLESContext::context()
{
    if (!m_context)
        m_context = makeContext();
    return m_context;
}

void FxOpenGLESContext::useImageProcessingContext()
{
    if (t_ownContext) {
        plat::GLContext::setCurrent(t_ownContext);
        return;
    }
    plat::GLContext::setCurrent(sharedImageProcessingOpenGLESContext().context());
}

int FxOpenGLESContext::maximumTextureSizeForThisDevice()
{
    useImageProcessingContext();
    GLint size = 0;
    // The limit comes from whichever context useImageProcessingContext just made current, so a
    // thread with its own context gets that context's answer.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

int FxOpenGLESContext::maximumTextureUnitsForThisDevice()
{
    useImageProcessingContext();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

void runSynchronouslyOnMainQueue(const std::function<void()>& block)
{
    plat::dispatchSyncMain(block);
}
