// The web's video driver, for now the windowless tool's: no desktop to show
// windows on and no offscreen OpenGL, so every run paints into memory alone.
#include "graphics/window/video_driver.h"

namespace kestrel {

bool StartDesktopVideo() { return false; }

const std::string& DesktopVideoFailure() {
    static const std::string none;
    return none;
}

bool StartOffscreenVideo() { return false; }

bool VideoIsOffscreen() { return false; }

// No display connection to lose.
void SetDisplayLossExitCode(int) {}

}  // namespace kestrel
