// A private X server (Xvfb) for tests that need a real window: started on a
// free display number, its screen readable as pixels, keys sent with xdotool.
// Every program is spawned with an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Pixels as 0xRRGGBB, rows top to bottom.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of that size; throws std::runtime_error when it cannot.
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return name_; }      // ":N"
    std::string Environment() const { return "DISPLAY=" + name_; }
    // What the screen shows now.
    ScreenImage Capture() const;
    // Runs xdotool on this display.
    ProcessResult XdoTool(const std::vector<std::string>& args) const;

private:
    StartedProcess server_;
    std::string name_;
    kestrel::testing_support::TempDir frameBufferDir_;   // Xvfb keeps its screen in a file here
};

// The full path of a program found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);
