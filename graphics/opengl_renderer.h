// The OpenGL renderer as code that offers it beside the software renderer
// sees it, so that such code builds unchanged where there is none (the web).
// graphics/opengl/gl_renderer.cpp provides these where the build has the
// OpenGL renderer (KGS_OPENGL), graphics/no_opengl.cpp where it has not.
#pragma once

#include "graphics/vela2d.h"

namespace kestrel {

// Starts the OpenGL renderer's modules; nothing where there is none.
void StartOpenGLModules();
// The OpenGL renderer's driver; null where there is none.
Ref<TVela2DDriver> OpenGLVela2DDriver();

}  // namespace kestrel
