/*
 * Creates OpenGL ES contexts on one process-wide surfaceless EGL display and tracks which context
 * each thread has made current. create() fetches the display once, binds the ES API and builds a
 * context with no config, so it is made current without surfaces. Failures in creation are stored
 * as text for lastFailure() rather than logged. setCurrent() switches or releases the thread's
 * context, and the destructor releases a context current on the destroying thread before
 * destroying it.
 */
#include "platform/gl/GLContext.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#include <string>

namespace plat {

namespace {

// Set only by setCurrent() and cleared by the destructor; null when this thread has no context
// current.
thread_local GLContext* t_current = nullptr;

std::mutex g_failureMutex;
// Only the latest reason; each failure replaces the one before.
std::string g_lastFailure;

// Kept rather than logged: whoever gives up for want of a context says so
// once, with this as the reason.
void noteFailure(std::string reason)
{
    std::lock_guard lock(g_failureMutex);
    g_lastFailure = std::move(reason);
}

// The one surfaceless display of the process, initialised on first use and
// kept until exit. Null when EGL cannot give one.
EGLDisplay surfacelessDisplay()
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    std::call_once(once, [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            noteFailure("EGL: eglGetPlatformDisplayEXT is missing");
            return;
        }
        // The default display with no attributes; a failure here leaves display as EGL_NO_DISPLAY
        // for every later call.
        EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) {
            noteFailure(format("EGL: no surfaceless display (error 0x%x)", eglGetError()));
            return;
        }
        display = candidate;
    });
    return display;
}

}

std::shared_ptr<GLContext> GLContext::create(API api)
{
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        noteFailure(format("EGL: cannot bind OpenGL ES (error 0x%x)", eglGetError()));
        return nullptr;
    }
    // The API's value is passed as the context's major version.
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, static_cast<EGLint>(api), EGL_NONE };
    // EGL_NO_CONFIG_KHR gives a context without a framebuffer config, fitting the surfaceless
    // display.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        noteFailure(format("EGL: cannot create an OpenGL ES %d context (error 0x%x)", static_cast<int>(api), eglGetError()));
        return nullptr;
    }
    return std::shared_ptr<GLContext>(new GLContext(display, context, api));
}

GLContext::GLContext(void* display, void* context, API api)
    : m_display(display)
    , m_context(context)
    , m_api(api)
{
}

GLContext::~GLContext()
{
    // Released from this thread first so t_current never points to a destroyed context.
    if (t_current == this) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_current = nullptr;
    }
    eglDestroyContext(m_display, m_context);
}

bool GLContext::setCurrent(const std::shared_ptr<GLContext>& context)
{
    // The same context, including null when none is current, returns true without an EGL call.
    if (t_current == context.get())
        return true;
    bool done;
    if (context)
        done = eglMakeCurrent(context->m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->m_context);
    else
        done = eglMakeCurrent(t_current->m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!done) {
        logErrorf("EGL: cannot make the context current (error 0x%x)", eglGetError());
        return false;
    }
    t_current = context.get();
    return true;
}

std::string GLContext::lastFailure()
{
    std::lock_guard lock(g_failureMutex);
    return g_lastFailure;
}

GLContext* GLContext::current()
{
    return t_current;
}

}
