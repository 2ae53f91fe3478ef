/*
 * Connects the OpenGL hooks to the real drivers, starting the 2D module last so its driver ends up
 * selected.
 */
#include "graphics/opengl_renderer.h"

#include "graphics/opengl/gl_graphics.h"
#include "graphics/opengl/gl_vela2d.h"

namespace kestrel {

void StartOpenGLModules() {
    StartGLGraphicsModule();
    StartGLVela2DModule();
}

Ref<TVela2DDriver> OpenGLVela2DDriver() { return GLVela2DDriverInstance(); }

}  // namespace kestrel
