// galaxy-sheet's two renderers without a window: the software one needs no
// OpenGL at all, and the setting that chooses between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/png_file.h"
#include "tests/support/process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(KGS_BIN_DIR) + "/galaxy-sheet";

// A directory of its own with a copy of the tool, an empty folder and a settings file.
class RendererRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(tool, Path("galaxy-sheet"));
        fs::create_directory(Path("empty"));
    }
    std::string Path(const std::string& name) const { return dir_ / name; }
    void Settings(const std::string& settings) const {
        std::ofstream(Path("settings.ini"), std::ios::binary) << settings;
    }

    // Runs the tool with no display, Mesa's drivers looked for in an empty
    // folder, and the process's mapped files read every few milliseconds
    // while it runs. Returns the exit code.
    int RunWithoutMesa(std::string& mapped, std::string& err) {
        StartedProcess process =
            StartProcess(Path("galaxy-sheet"), {}, dir_.Path(),
                         {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "LIBGL_DRIVERS_PATH=" + Path("empty"),
                          "__EGL_VENDOR_LIBRARY_DIRS=" + Path("empty")},
                         Path("stdout.txt"), Path("stderr.txt"));
        int code = -1;
        for (int polls = 0; polls < 30000; ++polls) {
            const std::string maps = ReadFile("/proc/" + std::to_string(process.pid) + "/maps");
            std::istringstream lines(maps);
            std::string line;
            while (std::getline(lines, line)) {
                const size_t slash = line.find('/');
                if (slash != std::string::npos && mapped.find(line.substr(slash) + "\n") == std::string::npos)
                    mapped += line.substr(slash) + "\n";
            }
            if (WaitProcess(process, 5, code)) break;
        }
        StopProcess(process);
        err = ReadFile(Path("stderr.txt"));
        return code;
    }

    kestrel::testing_support::TempDir dir_;
};

bool LoadsOpenGL(const std::string& mapped) {
    return mapped.find("_dri.so") != std::string::npos || mapped.find("libEGL_mesa") != std::string::npos ||
           mapped.find("libLLVM") != std::string::npos;
}

TEST_F(RendererRun, WithoutAWindowTheSoftwareRendererNeedsNoOpenGLAndLoadsNone) {
    // Long enough to be looked at many times: three sheets with pauses.
    Settings("Window = off\nSeed = 3\nSheets = 3\nPause = 20\nSheet Width = 256\nSheet Height = 128\n");
    std::string mapped, err;
    ASSERT_EQ(RunWithoutMesa(mapped, err), 0) << err;
    EXPECT_NE(mapped.find("galaxy-sheet"), std::string::npos) << "the process was looked at while it ran";
    EXPECT_FALSE(LoadsOpenGL(mapped)) << mapped;
    for (const char* file : {"Out-1.png", "Out-2.png", "Out-3.png"}) EXPECT_EQ(ReadPngFile(Path(file)).width, 256);

    // The same conditions stop the OpenGL renderer: the folders really hide Mesa.
    Settings("Window = off\nSeed = 3\nSheet Width = 64\nSheet Height = 64\nRenderer = opengl\n");
    mapped.clear();
    EXPECT_EQ(RunWithoutMesa(mapped, err), 2) << err;
}

TEST_F(RendererRun, BothRenderersWriteTheSameBytesAndAnUnknownOneIsReported) {
    const std::string settings = "Window = off\nSeed = 1234\nSheet Width = 320\nSheet Height = 192\n";
    struct Run {
        const char* renderer;
        const char* environment;
    } runs[] = {
        {"Renderer = OpenGL\n", "KGS_RASTER_THREAD=1"},
        {"Renderer = software\n", "KGS_RASTER_THREAD=1"},
        {"Renderer = vulkan\n", "KGS_RASTER_THREAD=1"},
        // Rasterising on the main thread: the debug switch.
        {"Renderer = software\n", "KGS_RASTER_THREAD=0"},
        // glibc's sine and cosine without FMA, as on processors that lack it.
        {"Renderer = software\n", "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F"},
    };
    std::string bytes[std::size(runs)];
    for (size_t i = 0; i < std::size(runs); ++i) {
        Settings(settings + runs[i].renderer);
        const ProcessResult result =
            RunProcess(Path("galaxy-sheet"), {}, "", {"DISPLAY=", "WAYLAND_DISPLAY=", runs[i].environment});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        bytes[i] = ReadFile(Path("Out.png"));
        fs::remove(Path("Out.png"));
        if (i == 2) {
            EXPECT_EQ(result.err, "settings.ini: Renderer = vulkan cannot be used; using software (the other one is opengl)\n");
        } else {
            EXPECT_EQ(result.err, "") << runs[i].renderer;
        }
    }
    ASSERT_GT(bytes[0].size(), 1000u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << "OpenGL and software sheets differ";
    EXPECT_TRUE(bytes[1] == bytes[2]) << "the unknown renderer is not the software one";
    EXPECT_TRUE(bytes[1] == bytes[3]) << "rasterising on the main thread changes the sheet";
    EXPECT_TRUE(bytes[1] == bytes[4]) << "the sheet depends on which build of the maths library runs";
}

}  // namespace
