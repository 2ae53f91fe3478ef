/*
 * Fills a table of framebuffer functions through SDL from whichever source the driver offers: core
 * OpenGL 3.0, the ARB extension or the EXT pair. Version and extension queries pick the source,
 * then a completeness check decides whether the table is handed out. An OpenGL context must be
 * current first, since the queries ask that context.
 */
#include "graphics/opengl/gl_api.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include <SDL.h>

namespace kestrel {

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool HasGLExtension(const char* name) { return SDL_GL_ExtensionSupported(name) == SDL_TRUE; }

void GetGLVersion(int& major, int& minor) {
    major = minor = 0;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // "4.6.0" gives 4 and 6; null or text without a leading number leaves 0.0, so the loader
    // relies on extensions alone.
    if (version) std::sscanf(version, "%d.%d", &major, &minor);
}

bool GLFramebufferApi::Complete() const {
    return GenFramebuffers && DeleteFramebuffers && BindFramebuffer && CheckFramebufferStatus &&
           FramebufferRenderbuffer && GenRenderbuffers && DeleteRenderbuffers && BindRenderbuffer &&
           RenderbufferStorage && BlitFramebuffer;
}

GLFramebufferApi LoadGLFramebufferApi() {
    int major = 0, minor = 0;
    GetGLVersion(major, minor);
    std::string suffix;
    if (major >= 3 || HasGLExtension("GL_ARB_framebuffer_object")) {
        suffix = "";
    } else if (HasGLExtension("GL_EXT_framebuffer_object") && HasGLExtension("GL_EXT_framebuffer_blit")) {
        // EXT entry points carry the suffix in their names, as in glBindFramebufferEXT; blitting
        // is a separate extension there, hence two checks.
        suffix = "EXT";
    } else {
        return {};
    }
    auto load = [&suffix](auto& entry, const char* name) {
        entry = LoadGLFunction<std::remove_reference_t<decltype(entry)>>((name + suffix).c_str());
    };
    GLFramebufferApi api;
    load(api.GenFramebuffers, "glGenFramebuffers");
    load(api.DeleteFramebuffers, "glDeleteFramebuffers");
    load(api.BindFramebuffer, "glBindFramebuffer");
    load(api.CheckFramebufferStatus, "glCheckFramebufferStatus");
    load(api.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    load(api.GenRenderbuffers, "glGenRenderbuffers");
    load(api.DeleteRenderbuffers, "glDeleteRenderbuffers");
    load(api.BindRenderbuffer, "glBindRenderbuffer");
    load(api.RenderbufferStorage, "glRenderbufferStorage");
    load(api.BlitFramebuffer, "glBlitFramebuffer");
    // One missing entry point discards the whole table, never returning a partial one.
    return api.Complete() ? api : GLFramebufferApi{};
}

}  // namespace kestrel
