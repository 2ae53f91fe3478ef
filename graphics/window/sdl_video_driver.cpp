#include "graphics/window/video_driver.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "graphics/window/display_connection.h"

namespace kestrel {
namespace {

constexpr const char* kOffscreen = "offscreen";

std::string desktopFailure;
int displayLossExitCode = 0;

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
    desktopFailure.clear();
    if (!VideoRunning()) {
        const DesktopDisplays named = FindDesktopDisplays();
        // Without any display named there is nothing to try; asking SDL anyway
        // only adds the complaints of every driver it probes.
        if (!Set("SDL_VIDEODRIVER") && named.names.empty()) return false;
        // Left to itself SDL would fall back to its offscreen driver and forget
        // why the named display failed; an SDL_VIDEODRIVER set still wins.
        if (!named.drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, named.drivers.c_str());
        ExcuseEventsToGoneWindows();
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (!started) {
            if (!named.names.empty()) desktopFailure = named.names + ": " + SDL_GetError();
            return false;
        }
        // Once SDL has opened the display, so that a handler SDL sets while it starts cannot replace it.
        if (displayLossExitCode != 0) WatchDisplayConnection(SDL_GetCurrentVideoDriver(), displayLossExitCode);
    }
    return DriverShowsWindows(SDL_GetCurrentVideoDriver());
}

const std::string& DesktopVideoFailure() { return desktopFailure; }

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

void SetDisplayLossExitCode(int exitCode) { displayLossExitCode = exitCode; }

void ShowRunStatus(const std::string&) {}

bool BetweenGalaxies() { return false; }

bool DesktopShowsWindowOf(int32_t, int32_t) { return true; }

bool VideoIsOffscreen() {
    const char* name = VideoRunning() ? SDL_GetCurrentVideoDriver() : nullptr;
    return name && std::strcmp(name, kOffscreen) == 0;
}

}  // namespace kestrel
