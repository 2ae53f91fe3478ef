#include "graphics/video_driver.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace kestrel {
namespace {

constexpr const char* kOffscreen = "offscreen";

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A driver that can put a window on a screen.
bool DriverShowsWindows(const char* name) {
    return name && std::strcmp(name, kOffscreen) != 0 && std::strcmp(name, "dummy") != 0;
}

}  // namespace

bool StartDesktopVideo() {
    if (!VideoRunning()) {
        // Without any display named there is nothing to try; asking SDL anyway
        // only adds the complaints of every driver it probes.
        if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return false;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    return DriverShowsWindows(SDL_GetCurrentVideoDriver());
}

bool StartOffscreenVideo() {
    if (VideoIsOffscreen()) return true;
    if (VideoRunning()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Override: SDL_VIDEODRIVER in the environment would otherwise win over the
    // hint. The hint is read only here, so it goes again right after.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, kOffscreen, SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started && VideoIsOffscreen();
}

bool VideoIsOffscreen() {
    const char* name = VideoRunning() ? SDL_GetCurrentVideoDriver() : nullptr;
    return name && std::strcmp(name, kOffscreen) == 0;
}

}  // namespace kestrel
