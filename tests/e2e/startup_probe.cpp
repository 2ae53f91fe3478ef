// A small program over the start-up services, driven by the end-to-end tests.
//   startup_probe where      prints the launch directory and the working directory
//   startup_probe raise TEXT raises TEXT and nobody handles it
//   startup_probe fault      dereferences a null pointer
#include <cstdio>
#include <cstring>

#include "runtime/app.h"
#include "runtime/platform.h"

namespace {

int argc_;
char** argv_;

int Body() {
    using namespace kestrel;
    RegisterExitHandler([] { std::printf("exit handler ran\n"); });
    const std::string mode = argc_ > 1 ? argv_[1] : "";
    if (mode == "where") {
        std::printf("launch=%s\ncwd=%s\n", LaunchDirectory.ToUtf8Buffer().c_str(), platform::CurrentDirectory().c_str());
    } else if (mode == "raise") {
        RaiseRuntimeError(argc_ > 2 ? argv_[2] : "");
    } else if (mode == "fault") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As galaxy-sheet starts: its standard streams and arguments readied first.
    kestrel::Utf8Arguments arguments(argc, argv);
    argc_ = arguments.argc();
    argv_ = arguments.argv();
    return kestrel::RunApplication(argc_, argv_, nullptr, Body);
}
