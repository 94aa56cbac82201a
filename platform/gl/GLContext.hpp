#pragma once

// platform/gl: OpenGL ES 2.0 on Mesa's EGL; the one class below and GL.hpp,
// the headers every GL user includes.

#include <memory>
#include <string>

namespace plat {

// An OpenGL ES context on Mesa's EGL. Without a window it renders only into
// framebuffer objects (surfaceless), which is all offscreen work needs.
class GLContext {
public:
    enum class API {
        OpenGLES2 = 2,
    };

    // Nothing when the driver cannot give a context of that API; the reason
    // is then lastFailure().
    static std::shared_ptr<GLContext> create(API api = API::OpenGLES2);
    // Why the last context that could not be had was refused ("EGL: ..."),
    // empty while none was.
    static std::string lastFailure();

    // Makes `context` current on the calling thread (none when null).
    // Returns at once when it is current already.
    static bool setCurrent(const std::shared_ptr<GLContext>& context);
    static GLContext* current();

    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    API api() const { return m_api; }

private:
    GLContext(void* display, void* context, API api);

    void* m_display;
    void* m_context;
    API m_api;
};

}
