// The web's video driver: the page's canvas is the desktop. Under node there
// is none, and every run paints into memory alone.
#include <emscripten.h>

#include "graphics/window/video_driver.h"
#include "runtime/app.h"

namespace kestrel {
namespace {

EM_JS(int, kgs_page_has_canvas, (), { return Module['canvas'] ? 1 : 0; });

// The page shows the line where it keeps the run's status, if it has a place.
EM_JS(void, kgs_show_run_status, (const char* line), {
    if (Module['onRunStatus']) Module['onRunStatus'](UTF8ToString(line));
});

// Only the page's build can hand the browser control and resume (ASYNCIFY);
// the tool under node has no page to give it to.
EM_JS(int, kgs_can_pause, (), { return typeof Asyncify !== 'undefined' ? 1 : 0; });

// How long a run may keep the browser from the page, in milliseconds. Each
// turn costs a few milliseconds (the browser's shortest timeout), so a run of
// quick galaxies hands over every few galaxies rather than after each.
constexpr int32_t kLongestWithoutATurn = 50;

bool stopRequested = false;

// The largest canvas a run paints live: browsers draw no canvas beyond 2^28
// pixels (Chromium), and Firefox redraws one of 20000 x 20000 about once a
// second, so that the page would answer no click; 8192 x 8192 keeps up.
constexpr int64_t kLargestCanvas = int64_t{8192} * 8192;

}  // namespace

// The page's Stop: the run ends before its next galaxy.
extern "C" EMSCRIPTEN_KEEPALIVE void kgs_stop() { stopRequested = true; }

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

bool DesktopShowsWindowOf(int32_t width, int32_t height) { return int64_t{width} * height <= kLargestCanvas; }

bool BetweenGalaxies() {
    static int32_t lastTurn = Milliseconds();
    if (Milliseconds() - lastTurn >= kLongestWithoutATurn && kgs_can_pause()) {
        emscripten_sleep(0);
        lastTurn = Milliseconds();
    }
    return stopRequested;
}

}  // namespace kestrel
