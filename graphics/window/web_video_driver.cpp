// The web's video driver: the page's canvas is the desktop. Under node there
// is none, and every run paints into memory alone.
#include <emscripten.h>

#include "graphics/window/video_driver.h"

namespace kestrel {
namespace {

EM_JS(int, kgs_page_has_canvas, (), { return Module['canvas'] ? 1 : 0; });

// The page shows the line where it keeps the run's status, if it has a place.
EM_JS(void, kgs_show_run_status, (const char* line), {
    if (Module['onRunStatus']) Module['onRunStatus'](UTF8ToString(line));
});

}  // namespace

bool StartDesktopVideo() { return kgs_page_has_canvas() != 0; }

const std::string& DesktopVideoFailure() {
    static const std::string none;
    return none;
}

bool StartOffscreenVideo() { return false; }

bool VideoIsOffscreen() { return false; }

// No display connection to lose.
void SetDisplayLossExitCode(int) {}

void ShowRunStatus(const std::string& line) { kgs_show_run_status(line.c_str()); }

}  // namespace kestrel
