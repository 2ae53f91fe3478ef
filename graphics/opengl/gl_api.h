// OpenGL entry points beyond what libGL exports for OpenGL 1.1, looked up by
// name through SDL on the context that is current.
//
// OpenGL 1.1 calls (glBegin, glVertex2f, glReadPixels, glDrawArrays, ...) are
// called directly. Anything newer is loaded here: the framebuffer-object calls
// that keep the drawing surface alive across a flip are kept in GLApi, and
// other modules load what they need with LoadGLFunction. Pointers may differ
// per context on some platforms, so load them again after a context change.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace kestrel {

// The address of an OpenGL function by name, or null when the current
// context's implementation does not offer it.
void* GetGLProcAddress(const char* name);

// Typed form: auto p = LoadGLFunction<PFNGLWINDOWPOS2IPROC>("glWindowPos2i");
template <class F>
F LoadGLFunction(const char* name) {
    return reinterpret_cast<F>(GetGLProcAddress(name));
}

// True when the current context offers the extension (its name in full, "GL_ARB_...").
bool HasGLExtension(const char* name);
// The current context's major and minor version from GL_VERSION; 0.0 when none is current.
void GetGLVersion(int& major, int& minor);

// Framebuffer objects, from OpenGL 3.0, GL_ARB_framebuffer_object, or the
// GL_EXT_framebuffer_object and GL_EXT_framebuffer_blit pair (same enums).
struct GLFramebufferApi {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;

    // Every entry was found.
    bool Complete() const;
};

// Loads the framebuffer calls of the current context; all null when it has none.
GLFramebufferApi LoadGLFramebufferApi();

}  // namespace kestrel
