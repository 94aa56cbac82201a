#pragma once

// OpenGL ES 2.0 with its extension constants (GL_BGRA_EXT). Code that issues
// GL calls includes this and nothing newer: shaders are ESSL 1.00.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
