/*
 * Runs a private Xvfb server and talks to it in three ways: a pipe brings its display number, a
 * frame buffer file shows its screen, and xdotool sends it input. The constructor returns only
 * once the number has arrived, so the name and environment entry are usable from then on. The
 * server is stopped through the same StopProcess as other children.
 */
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// An empty PATH entry means the current directory: "/a::/b" tries /a, then ".", then /b. The loop
// condition includes dirs.size() so that an empty entry after a final colon is tried too.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

VirtualDisplay::VirtualDisplay(int width, int height) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) throw std::runtime_error("Xvfb is not installed");

    // Xvfb picks a free display number itself and writes it to the descriptor given.
    int ready[2];
    // Close-on-exec keeps the pipe's own descriptors out of the server. The copy made as
    // descriptor 3 below does not inherit the flag and stays open for -displayfd.
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: by default the server resets whenever its last client leaves and
    // drops whoever connects meanwhile, such as the tool starting while a test
    // polls for its window with one short xdotool call after another.
    std::vector<std::string> args{xvfb,     "-displayfd",           "3",         "-screen", "0",       screen,
                                  "-fbdir", frameBufferDir_.Path(), "-nolisten", "tcp",     "-noreset"};
    // These pointers lead into the strings of args, which must not change before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that dies early ends the read below at once
    // instead of using up the whole wait.
    close(ready[1]);
    if (rc != 0) {
        close(ready[0]);
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(rc));
    }
    server_.pid = pid;

    std::string number;
    pollfd fd{ready[0], POLLIN, 0};
    // The number may come in pieces, and only the newline shows that it is complete: "1" followed
    // by "2\n" is display 12. The 15 seconds apply to each wait, not to the total.
    while (number.find('\n') == std::string::npos && poll(&fd, 1, 15000) > 0) {
        char buffer[32];
        const ssize_t n = read(ready[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(ready[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        // A constructor that throws gets no destructor call, so the server has to be stopped here.
        StopProcess(server_);
        throw std::runtime_error("Xvfb did not report a display");
    }
    // Formatted, not concatenated: GCC 12 warns falsely about string concatenation here at -O3.
    char name[32];
    // atoi stops at the newline, so "99\n" becomes ":99".
    std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
    name_ = name;
}

VirtualDisplay::~VirtualDisplay() {
    // The members are destroyed after this body, so the server has ended before its frame buffer
    // directory is removed.
    StopProcess(server_);
}

ScreenImage VirtualDisplay::Capture() const {
    // Xvfb keeps its screen in an XWD file: a big-endian header, a colour map,
    // then rows of pixels in the server's byte order.
    const std::string file = frameBufferDir_.Read("Xvfb_screen0");
    const std::vector<unsigned char> data(file.begin(), file.end());
    // The fields read below all lie within the first 100 bytes, as 4-byte words.
    if (data.size() < 100) throw std::runtime_error("no frame buffer file");
    const uint32_t headerSize = BigEndian32(&data[0]);
    const uint32_t byteOrder = BigEndian32(&data[28]);
    const uint32_t bitsPerPixel = BigEndian32(&data[44]);
    const uint32_t bytesPerLine = BigEndian32(&data[48]);
    const uint32_t colours = BigEndian32(&data[76]);
    ScreenImage image;
    image.width = static_cast<int>(BigEndian32(&data[16]));
    image.height = static_cast<int>(BigEndian32(&data[20]));
    // Each colour map entry takes 12 bytes: a header of 160 bytes and 256 colours put the first
    // pixel at 160 + 3072 = 3232.
    const size_t start = headerSize + size_t{colours} * 12;
    if (bitsPerPixel != 32 || data.size() < start + size_t{bytesPerLine} * image.height)
        throw std::runtime_error("unexpected frame buffer layout");
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Rows are stepped by bytesPerLine and not by width * 4, since a row may end in
            // padding.
            const unsigned char* p = &data[start + size_t{bytesPerLine} * y + size_t{4} * x];
            // Byte order 0 means least significant byte first: 30 20 10 00 is then 0x102030. The
            // mask below drops the byte above the 24 colour bits.
            const uint32_t value = byteOrder == 0 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                                                        (uint32_t{p[1]} << 8) | p[0]
                                                  : BigEndian32(p);
            image.pixels[static_cast<size_t>(y) * image.width + x] = value & 0xFFFFFF;
        }
    }
    return image;
}

ProcessResult VirtualDisplay::XdoTool(const std::vector<std::string>& args) const {
    // Looked up once per process, so a later change of PATH has no effect, even after a failed
    // search.
    static const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) throw std::runtime_error("xdotool is not installed");
    // The entry replaces an inherited DISPLAY for this child alone; the test's own environment
    // stays as it is.
    return RunProcess(xdotool, args, "", {Environment()});
}
