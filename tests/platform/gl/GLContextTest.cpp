/*
 * Exercises GLContext against a real EGL driver. It creates contexts, makes one current and sees
 * that GL objects stay with the context that made them, uploads BGRA pixels and reads them back
 * through a framebuffer, and reports why creation fails when no driver loads. The current context
 * is process-wide state: the first test expects none at its start and leaves none at its end.
 */
#include "platform/gl/GLContext.hpp"
#include "platform/core/Log.hpp"
#include "platform/gl/GL.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using plat::GLContext;

TEST(GLContext, GivesAnOpenGLESContextThatBecomesCurrent)
{
    auto first = GLContext::create();
    auto second = GLContext::create();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Creating a context does not make it current.
    EXPECT_EQ(GLContext::current(), nullptr);

    ASSERT_TRUE(GLContext::setCurrent(first));
    EXPECT_EQ(GLContext::current(), first.get());
    // glGetString needs a current context; rfind at position 0 checks that the version starts with
    // "OpenGL ES".
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES", 0), 0u) << version;

    // Objects belong to their own context.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(GLContext::setCurrent(second));
    EXPECT_EQ(GLContext::current(), second.get());
    // The name made in first is no texture while second is current, and is one again once first
    // returns.
    EXPECT_FALSE(glIsTexture(texture));
    ASSERT_TRUE(GLContext::setCurrent(first));
    EXPECT_TRUE(glIsTexture(texture));

    // Destroying the current context leaves none current, and setCurrent(nullptr) still succeeds
    // afterwards.
    first.reset();
    EXPECT_EQ(GLContext::current(), nullptr);
    ASSERT_TRUE(GLContext::setCurrent(nullptr));
}

TEST(GLContext, BgraPixelsUploadWithBgraAsTheInternalFormat)
{
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    GLContext::setCurrent(context);

    // Two pixels as blue, green, red, alpha bytes: opaque red, then teal.
    const GLubyte bgra[] = { 0, 0, 255, 255, 200, 100, 0, 255 };
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering without mipmaps keeps this single-level texture complete, since the
    // default minification filter expects mipmap levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 2, 1, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    GLubyte rgba[8] = {};
    // Reads the bound framebuffer as RGBA, so the red pixel reads 255,0,0 and the teal one
    // 0,100,200: red and blue swapped relative to the upload.
    glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLubyte expected[] = { 255, 0, 0, 255, 0, 100, 200, 255 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rgba[i], expected[i]) << i;
}

TEST(GLContext, NoDriverGivesNoContextAndSaysWhy)
{
    // A driver folder without drivers: EGL cannot load Mesa's renderer.
    auto empty = lctest::testHome() / "no-drivers";
    std::filesystem::create_directories(empty);
    // setenv overwrites any value and is not undone, so later context creation in this process
    // sees the empty folder too.
    setenv("LIBGL_DRIVERS_PATH", empty.c_str(), 1);
    // Expects no failure text yet, which holds only while nothing earlier in the process has
    // failed.
    EXPECT_EQ(GLContext::lastFailure(), "");
    EXPECT_FALSE(GLContext::create());
    // Only the fixed prefix is checked, because the hex error code that follows it varies.
    EXPECT_EQ(GLContext::lastFailure().rfind("EGL: no surfaceless display (error 0x", 0), 0u) << GLContext::lastFailure();
}
