#include "graphics/window/window.h"

#include <algorithm>

#include <SDL.h>

#include "runtime/app.h"
#include "runtime/errors.h"
#include "system/sdl_system_driver.h"

namespace kestrel {

namespace {

struct WindowState {
    WindowRecord* head = nullptr;
    WindowRecord* current = nullptr;
    WindowRecord* fullScreen = nullptr;
    bool useFramebuffers = true;
    bool started = false;
};

WindowState windowState;

// Starts SDL's video subsystem (our "window class") when it is not up; a
// failure (no display) is tried again next time.
bool StartVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

// The context and surface attributes for the flags; each count of 1 means
// "at least one bit", the closest match decides. No profile is asked for, so
// the context is a compatibility one and OpenGL 1.1 calls work.
void FillPixelFormat(int32_t flags) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, (flags & GRAPHICS_ALPHABUFFER) ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, (flags & GRAPHICS_DEPTHBUFFER) ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, (flags & GRAPHICS_STENCILBUFFER) ? 1 : 0);
    const int accum = (flags & GRAPHICS_ACCUMBUFFER) ? 1 : 0;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (flags & GRAPHICS_BACKBUFFER) ? 1 : 0);
}

// Makes the context that the layer counts as current current again (after
// making a context for a new window, which SDL makes current on its own).
void RestoreCurrentContext() {
    WindowRecord* current = windowState.current;
    if (current && current->context) {
        SDL_GL_MakeCurrent(current->window, current->context);
    } else if (SDL_GL_GetCurrentContext()) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
}

// Bits per pixel as the display reports them: 32 for the 4-byte formats whose
// colour fills 24 bits.
int32_t DisplayModeBits(Uint32 format) {
    const int bits = SDL_BITSPERPIXEL(format);
    return (bits == 24 && SDL_BYTESPERPIXEL(format) == 4) ? 32 : bits;
}

// Builds the record's drawing surface on its context, which must be current.
// Without a complete framebuffer object the record draws into the window.
void CreateSurface(WindowRecord& r) {
    if (!windowState.useFramebuffers || r.width <= 0 || r.height <= 0) return;
    const GLFramebufferApi api = LoadGLFramebufferApi();
    if (!api.Complete()) return;
    // Without an alpha buffer reads give alpha 1, as from a window without alpha bits.
    const GLenum colorFormat = (r.flags & GRAPHICS_ALPHABUFFER) ? GL_RGBA8 : GL_RGB8;
    GLuint framebuffer = 0, color = 0, depthStencil = 0;
    api.GenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.GenRenderbuffers(1, &color);
    api.BindRenderbuffer(GL_RENDERBUFFER, color);
    api.RenderbufferStorage(GL_RENDERBUFFER, colorFormat, r.width, r.height);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (r.flags & (GRAPHICS_DEPTHBUFFER | GRAPHICS_STENCILBUFFER)) {
        api.GenRenderbuffers(1, &depthStencil);
        api.BindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        api.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, r.width, r.height);
        api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    }
    api.BindRenderbuffer(GL_RENDERBUFFER, 0);
    const bool complete = api.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        api.BindFramebuffer(GL_FRAMEBUFFER, 0);
        api.DeleteFramebuffers(1, &framebuffer);
        api.DeleteRenderbuffers(1, &color);
        if (depthStencil) api.DeleteRenderbuffers(1, &depthStencil);
        return;
    }
    // A new surface starts defined: cleared to transparent black.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    r.framebufferApi = api;
    r.framebuffer = framebuffer;
    r.colorBuffer = color;
    r.depthStencilBuffer = depthStencil;
}

// Copies the surface into the window's back buffer and swaps. The surface's
// top-left corner goes to the window's; a window smaller than the surface
// shows what fits.
void PresentFramebuffer(WindowRecord& r) {
    const GLFramebufferApi& api = r.framebufferApi;
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(r.window, &windowWidth, &windowHeight);
    const int w = std::min(r.width, windowWidth);
    const int h = std::min(r.height, windowHeight);
    // The scissor box applies to blits; the renderer's viewport must not clip the copy.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    api.BindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    api.BlitFramebuffer(0, r.height - h, w, r.height, 0, windowHeight - h, w, windowHeight, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    SDL_GL_SwapWindow(r.window);
    api.BindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// Both matrices set aside and made identity, for a copy in window pixels; PopMatrices restores them.
void PushIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PopMatrices() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

// Without a framebuffer object: the back buffer is copied to the front buffer
// instead of swapped, so it keeps its contents. Every state that would alter
// the copied pixels is set aside for the copy.
void PresentByCopy(WindowRecord& r) {
    if (!(r.flags & GRAPHICS_BACKBUFFER)) {
        glFlush();   // single-buffered: drawing already went to the front buffer
        return;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT |
                 GL_TRANSFORM_BIT);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D,
                       GL_FOG, GL_COLOR_LOGIC_OP, GL_DITHER}) {
        glDisable(cap);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelZoom(1, 1);
    glViewport(0, 0, r.width, r.height);
    PushIdentityMatrices();
    glRasterPos2i(-1, -1);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_FRONT);
    glCopyPixels(0, 0, r.width, r.height, GL_COLOR);
    PopMatrices();
    glPopAttrib();
    glFlush();
}

// Copies rows y0 .. y1 - 1 of the picture into the window's surface. A new
// surface (the first, or one SDL made again after a mode change) starts
// undefined, so it takes the whole picture.
void CopyRowsToWindowSurface(WindowRecord& r, const uint8_t* rgba, int32_t width, int32_t y0, int32_t y1) {
    SDL_Surface* surface = SDL_GetWindowSurface(r.window);
    if (!surface) return;
    if (surface != r.windowSurface) {
        r.windowSurface = surface;
        y0 = 0;
        y1 = r.height;
    }
    y0 = std::max(y0, 0);
    y1 = std::min({y1, r.height, surface->h});
    const int32_t w = std::min({width, r.width, surface->w});
    if (y1 <= y0 || w <= 0) return;
    uint8_t* rows = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y0) * surface->pitch;
    SDL_ConvertPixels(w, y1 - y0, SDL_PIXELFORMAT_RGBA32, rgba + static_cast<size_t>(y0) * width * 4, width * 4,
                      surface->format->format, rows, surface->pitch);
    r.changedFrom = r.changedTo > r.changedFrom ? std::min(r.changedFrom, y0) : y0;
    r.changedTo = std::max(r.changedTo, y1);
}

// Shows the rows copied into the window's surface since the last time.
void PresentWindowSurface(WindowRecord& r) {
    if (r.changedTo > r.changedFrom) {
        const SDL_Rect band{0, r.changedFrom, r.width, r.changedTo - r.changedFrom};
        SDL_UpdateWindowSurfaceRects(r.window, &band, 1);
    }
    r.changedFrom = r.changedTo = 0;
}

bool InList(const WindowRecord* record) {
    for (WindowRecord* r = windowState.head; r; r = r->next) {
        if (r == record) return true;
    }
    return false;
}

WindowRecord* RecordOfWindowId(Uint32 id) {
    for (WindowRecord* r = windowState.head; r; r = r->next) {
        if (SDL_GetWindowID(r->window) == id) return r;
    }
    return nullptr;
}

// Sets the display mode width x height at depth bits (and hertz when given)
// for the record's window and makes it full screen. The mode must exist as
// asked: SDL would otherwise settle for the closest one.
bool SetDisplayMode(WindowRecord& r, int32_t hertz) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(r.window));
    SDL_DisplayMode want{};
    want.w = r.width;
    want.h = r.height;
    want.refresh_rate = hertz;
    SDL_DisplayMode got{};
    if (!SDL_GetClosestDisplayMode(display, &want, &got)) return false;
    if (got.w != r.width || got.h != r.height || DisplayModeBits(got.format) != r.depth) return false;
    if (hertz != 0 && got.refresh_rate != hertz) return false;
    return SDL_SetWindowDisplayMode(r.window, &got) == 0 &&
           SDL_SetWindowFullscreen(r.window, SDL_WINDOW_FULLSCREEN) == 0;
}

// What gaining the focus does for a full-screen window: the display mode is
// changed, with one more try without the refresh rate.
void EnterFullScreen(WindowRecord& r) {
    WindowState& s = windowState;
    bool set = SetDisplayMode(r, r.hertz);
    bool withoutHertz = false;
    if (!set && r.hertz != 0) {
        set = SetDisplayMode(r, 0);
        withoutHertz = true;
    }
    if (set) s.fullScreen = &r;
    r.windowSurface = nullptr;   // SDL makes the window's surface again at a new size
    if (!set && !s.fullScreen) RaiseRuntimeError(ErrorText::DisplayModeFailed);
    SetSwapInterval((r.hertz == 0 || (set && withoutHertz)) ? 0 : 1);
}

// What losing the focus or closing does for the full-screen window.
void LeaveFullScreen(WindowRecord& r) {
    WindowState& s = windowState;
    if (s.fullScreen != &r) return;
    SDL_SetWindowFullscreen(r.window, 0);
    SDL_MinimizeWindow(r.window);
    r.windowSurface = nullptr;
    SetSwapInterval(0);
    s.fullScreen = nullptr;
}

// Focus changes of full-screen windows. A close request only becomes an event
// (the translation did that); the window stays open. Exposure redraws
// nothing: the window shows what was last presented.
void HandleWindowEvent(const SDL_Event& event, WindowRecord& r) {
    TranslateWindowMessage(event, nullptr);
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (r.kind == WINDOW_FULLSCREEN && windowState.fullScreen != &r) EnterFullScreen(r);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: LeaveFullScreen(r); break;
        default: break;
    }
}

// The pump hands over the record it was registered with.
void OnWindowEvent(const SDL_Event& event, void* record) {
    HandleWindowEvent(event, *static_cast<WindowRecord*>(record));
}

// Makes the context for a window (with openGL) and links its record; null
// (and the window destroyed) when no context could be made.
WindowRecord* LinkNewRecord(SDL_Window* window, int32_t kind, int32_t width, int32_t height, int32_t depth,
                               int32_t hertz, int32_t flags, bool openGL) {
    SDL_GLContext context = openGL ? SDL_GL_CreateContext(window) : nullptr;
    // A window without a context shows its surface from memory of its own
    // with the platform's image calls: SDL would otherwise draw the surface
    // through an OpenGL renderer, loading the very library it does without.
    if (!openGL) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (openGL && !context) {
        SDL_DestroyWindow(window);
        RestoreCurrentContext();
        return nullptr;
    }
    auto* r = new WindowRecord;
    r->kind = kind;
    r->width = width;
    r->height = height;
    r->depth = depth;
    r->hertz = hertz;
    r->flags = flags;
    r->window = window;
    r->context = context;
    if (context) CreateSurface(*r);   // SDL made the new context current
    RestoreCurrentContext();
    r->next = windowState.head;
    windowState.head = r;
    // Windows made here hear from the pump; an attached window keeps its owner's procedure.
    if (kind != WINDOW_ATTACHED) {
        int clientWidth = 0, clientHeight = 0;
        SDL_GetWindowSize(window, &clientWidth, &clientHeight);
        RegisterWindowProcedure(SDL_GetWindowID(window), OnWindowEvent, r, clientWidth, clientHeight);
    }
    return r;
}

}  // namespace

// ---- window layer ----

WindowRecord* OpenWindow(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags,
                                bool openGL) {
    if (!StartVideo()) return nullptr;
    const int32_t kind = depth != 0 ? WINDOW_FULLSCREEN : WINDOW_MADE;
    int left = 0, top = 0;
    Uint32 windowFlags = (openGL ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_HIDDEN;
    if (kind == WINDOW_MADE) {
        // The client area is centred with truncating divisions; the desktop's
        // left and top count as 0. SDL places the client area, so the frame
        // needs no adjusting here.
        SDL_Rect desktop{0, 0, 0, 0};
        SDL_GetDisplayBounds(0, &desktop);
        left = (desktop.x + desktop.w) / 2 - width / 2;
        top = (desktop.y + desktop.h) / 2 - height / 2;
    } else {
        windowFlags |= SDL_WINDOW_BORDERLESS;
    }
    if (openGL) FillPixelFormat(flags);
    SDL_Window* window = SDL_CreateWindow(ApplicationTitle.ToUtf8Buffer().c_str(), left, top, width, height,
                                          windowFlags);
    if (!window) return nullptr;

    // A window the platform had to shrink reports its real size unless the
    // drawing surface is a framebuffer object of the asked size.
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(window, &clientWidth, &clientHeight);
    WindowRecord* r = LinkNewRecord(window, kind, width, height, depth, hertz, flags, openGL);
    if (!r) return nullptr;
    if (!r->framebuffer) {
        r->width = clientWidth;
        r->height = clientHeight;
    }

    SDL_DisableScreenSaver();
    SDL_ShowWindow(window);
    if (r->framebuffer) {
        // The window shows the cleared surface from the start, and the first
        // presentation's one-off cost (large on a software renderer) is paid
        // here rather than by the first paced frame.
        SDL_GL_MakeCurrent(r->window, r->context);
        PresentFramebuffer(*r);
        RestoreCurrentContext();
    }
    if (kind == WINDOW_FULLSCREEN && windowState.fullScreen != r) {
        // Showing gives the window the focus, which sets the display mode; a
        // mode that cannot be set must not leave the window behind.
        try {
            EnterFullScreen(*r);
        } catch (...) {
            CloseWindow(r);
            throw;
        }
    }
    return r;
}

WindowRecord* AttachWindow(NativeWindowHandle native, int32_t flags, bool openGL) {
    if (!native || !StartVideo()) return nullptr;
    if (openGL) FillPixelFormat(flags);
    // SDL makes a foreign window usable for OpenGL only when told to.
    if (openGL) SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(native);
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, nullptr);
    if (!window) return nullptr;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // Destroying the SDL wrapper of a foreign window leaves the window itself alone.
    return LinkNewRecord(window, WINDOW_ATTACHED, width, height, 0, 0, flags, openGL);
}

void GetWindowSettings(WindowRecord* record, int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz,
                          int32_t& flags) {
    if (!record) {
        width = height = depth = hertz = flags = 0;
        return;
    }
    if (record->kind == WINDOW_ATTACHED) {
        SDL_GetWindowSize(record->window, &record->width, &record->height);
    }
    width = record->width;
    height = record->height;
    depth = record->depth;
    hertz = record->hertz;
    flags = record->flags;
}

void MakeWindowCurrent(WindowRecord* record) {
    WindowState& s = windowState;
    if (record == s.current) return;
    s.current = record;
    RestoreCurrentContext();
    if (record && record->framebuffer) record->framebufferApi.BindFramebuffer(GL_FRAMEBUFFER, record->framebuffer);
}

WindowRecord* CurrentWindow() { return windowState.current; }

void PresentWindow(int32_t sync) {
    WindowRecord* r = windowState.current;
    if (!r) return;
    if (!r->context) return PresentWindowSurface(*r);
    SetSwapInterval(sync != 0 ? 1 : 0);
    if (r->framebuffer) {
        PresentFramebuffer(*r);
    } else {
        PresentByCopy(*r);
    }
}

void DrawWindowRows(const uint8_t* rgba, int32_t width, int32_t y0, int32_t y1) {
    WindowRecord* r = windowState.current;
    if (!r) return;
    if (!r->context) return CopyRowsToWindowSurface(*r, rgba, width, y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, r->height);
    const int32_t w = std::min(width, r->width);
    if (y1 <= y0 || w <= 0) return;
    // Every state that would alter the written pixels is set aside for the copy.
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D,
                       GL_FOG, GL_COLOR_LOGIC_OP, GL_DITHER}) {
        glDisable(cap);
    }
    glViewport(0, 0, r->width, r->height);
    PushIdentityMatrices();
    // The bottom-left corner, then up to the top edge of row y0; rows go down from there.
    glRasterPos2i(-1, -1);
    glBitmap(0, 0, 0, 0, 0, static_cast<float>(r->height - y0), nullptr);
    glPixelZoom(1, -1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDrawPixels(w, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rgba + static_cast<size_t>(y0) * width * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1, 1);
    PopMatrices();
    glPopAttrib();
}

void SetSwapInterval(int32_t interval) {
    // SDL looks the platform's swap control up itself; without one, or without
    // a current context (a window made without one), nothing happens.
    if (SDL_GL_GetCurrentContext()) SDL_GL_SetSwapInterval(interval);
}

void CloseWindow(WindowRecord* record) {
    WindowState& s = windowState;
    if (!record || !InList(record)) return;
    if (s.current == record) MakeWindowCurrent(nullptr);
    LeaveFullScreen(*record);
    // Deleting the context frees its framebuffer object too: contexts share nothing.
    if (record->context) SDL_GL_DeleteContext(record->context);
    if (record->kind != WINDOW_ATTACHED) UnregisterWindowProcedure(SDL_GetWindowID(record->window));
    SDL_DestroyWindow(record->window);
    RestoreCurrentContext();
    for (WindowRecord** link = &s.head; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    delete record;
}

int32_t ListDisplayModes(int32_t* buffer, int32_t max) {
    if (!StartVideo()) return 0;
    int32_t count = 0;
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes && count < max; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
        const int32_t bits = DisplayModeBits(mode.format);
        if (bits <= 15) continue;
        int32_t* out = buffer + 4 * count++;
        out[0] = mode.w;
        out[1] = mode.h;
        out[2] = bits;
        out[3] = mode.refresh_rate;
    }
    return count;
}

void SelectGLBackBufferForReading() {
    WindowRecord* r = windowState.current;
    if (!r) return;
    if (r->framebuffer) {
        r->framebufferApi.BindFramebuffer(GL_READ_FRAMEBUFFER, r->framebuffer);
    } else {
        glReadBuffer((r->flags & GRAPHICS_BACKBUFFER) ? GL_BACK : GL_FRONT);
    }
}

int32_t WindowProc(const SDL_Event& event) {
    WindowRecord* r = RecordOfWindowId(WindowOfEvent(event));
    if (!r) return -1;
    HandleWindowEvent(event, *r);
    return 0;
}

void UseGLFramebuffers(bool use) { windowState.useFramebuffers = use; }

std::vector<TGraphicsMode> DisplayModes() {
    constexpr int32_t kMaxModes = 1024;
    std::vector<int32_t> buffer(4 * kMaxModes);
    const int32_t count = ListDisplayModes(buffer.data(), kMaxModes);
    std::vector<TGraphicsMode> modes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* m = &buffer[static_cast<size_t>(4 * i)];
        modes.push_back(TGraphicsMode{m[0], m[1], m[2], m[3]});
    }
    return modes;
}

namespace {

// Windows that nobody closed go at exit, while SDL and the pump's window table
// still stand (the graphics objects holding them may be destroyed later).
void CloseAllWindows() {
    while (windowState.head) CloseWindow(windowState.head);
}

}  // namespace

void StartWindowModule() {
    if (windowState.started) return;
    windowState.started = true;
    RegisterExitHandler(CloseAllWindows);
}

}  // namespace kestrel
