/*
 * Checks how the video driver is chosen from the environment: the desktop start must fail when no
 * display can be reached, the offscreen start must then give a context that really paints, and the
 * failure text must name the display that was tried. SDL's video state and the environment are
 * shared by the whole process, so each case stops video first, sets its variables through
 * ScopedEnv, and only then starts a driver.
 */
#include "graphics/window/video_driver.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "graphics/opengl/gl_api.h"
#include "tests/graphics/opengl/gl_test_fixture.h"

namespace kestrel {
namespace {

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied into a string, since the pointer from getenv may no longer hold
        // once setenv or unsetenv runs.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class GLVideoDriver : public testing::GLTest {
protected:
    void TearDown() override {
        // The base fixture cleans up while its video driver is still running; stopping video first
        // would take that driver away from under it.
        testing::GLTest::TearDown();
        testing::StopVideo();   // the next test starts its own driver
    }
};

TEST_F(GLVideoDriver, WithoutADisplayTheOffscreenDriverPaints) {
    struct Case {
        const char* name;
        std::optional<std::string> driver, display;
    };
    // No display at all, an X display that does not exist, and the drivers that show nothing.
    const Case cases[] = {
        {"no display", std::nullopt, std::nullopt},
        {"a display nobody serves", "x11", ":987"},
        {"the dummy driver asked for", "dummy", std::nullopt},
        {"the offscreen driver asked for", "offscreen", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StopVideo();
        // These last until the end of the loop body, so the variables hold through both starts and
        // the drawing, and are put back before the next case.
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver), display("DISPLAY", c.display),
            wayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_FALSE(StartDesktopVideo());
        ASSERT_TRUE(StartOffscreenVideo()) << SDL_GetError();
        EXPECT_TRUE(VideoIsOffscreen());
        EXPECT_TRUE(StartOffscreenVideo());   // again: nothing to do

        ASSERT_TRUE(OpenGraphics(40, 30, 0, 60, 0));
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Flip(0);
        // Alpha is masked off, leaving magenta at the bottom right pixel of the 40 x 30 surface.
        EXPECT_EQ(testing::SurfacePixel(39, 29) & 0xFFFFFF, 0xFF00FFu);
        // Closed while its driver still runs, since the next round begins by stopping video.
        CloseOpenedGraphics();
    }
    // The hint is gone again: the environment decides the next start.
    testing::StopVideo();
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    // SDL is started directly here, without StartOffscreenVideo, so a hint left behind by the loop
    // would show as a driver other than dummy.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_FALSE(VideoIsOffscreen());
}

TEST_F(GLVideoDriver, ADisplayNamedButNotOpenedIsReportedWithSdlsReason) {
    struct Case {
        const char* name;
        std::optional<std::string> display, wayland;
        const char* expected;   // empty: nothing to report
    };
    const Case cases[] = {
        {"no display named", std::nullopt, std::nullopt, ""},
        {"an X display nobody serves", ":987", std::nullopt, "DISPLAY=:987: "},
        {"both named", ":987", "kgs-no-such-wayland", "DISPLAY=:987, WAYLAND_DISPLAY=kgs-no-such-wayland: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StopVideo();
        ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt), display("DISPLAY", c.display),
            wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_FALSE(StartDesktopVideo());
        const std::string failure = DesktopVideoFailure();
        if (*c.expected == 0) {
            EXPECT_EQ(failure, "");
        } else {
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // size check after it asks for some text beyond the prefix, whatever SDL's wording is.
            EXPECT_EQ(failure.rfind(c.expected, 0), 0u) << failure;
            EXPECT_GT(failure.size(), std::string(c.expected).size()) << "SDL's reason is missing";
        }
    }
}

}  // namespace
}  // namespace kestrel
