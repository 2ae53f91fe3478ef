/*
 * Stands in for the OpenGL modules: starting does nothing and the driver is null.
 */
#include "graphics/opengl_renderer.h"

namespace kestrel {

void StartOpenGLModules() {}

Ref<TVela2DDriver> OpenGLVela2DDriver() { return nullptr; }

}  // namespace kestrel
