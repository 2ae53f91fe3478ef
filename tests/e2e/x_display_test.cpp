// The private X server itself: what the end-to-end tests rely on.
#include <gtest/gtest.h>

#include "tests/support/x_display.h"

namespace {

// An X server resets when its last client leaves, and drops a client that
// connects meanwhile: the tool, started while a test looks for its window with
// one short xdotool call after another, then found no display now and then.
TEST(VirtualDisplay, KeepsItsStateWhenTheLastClientLeaves) {
    const VirtualDisplay display(64, 64);
    const auto root = display.XdoTool({"search", "--maxdepth", "0", ""});
    ASSERT_EQ(root.exitCode, 0);
    const std::string window = root.out.substr(0, root.out.find('\n'));
    ASSERT_EQ(display.XdoTool({"set_window", "--name", "kgs-marker", window}).exitCode, 0);
    // Each xdotool call is a client of its own: the one above has left.
    EXPECT_EQ(display.XdoTool({"getwindowname", window}).out, "kgs-marker\n");
}

}  // namespace
