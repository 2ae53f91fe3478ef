/*
 * Starts a program, paces it and routes its errors. RunApplication calls StartApplication, which
 * fills the globals and changes the working directory, then starts the modules and runs the body;
 * exceptions from any of these steps end in UnhandledErrorHook. Delay hands the real clock and
 * sleep to DelayOn, while Cadence works on the clock and sleep it was built with. The hooks, the
 * fault reporter and the pause work are process-wide and may be replaced at run time.
 */
#include "runtime/app.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/platform.h"

namespace kestrel {

String ApplicationTitle = "Kestrel Application";
String AppFilePath;
String AppDirectory;
String LaunchDirectory;
std::vector<String> AppArguments;

std::function<void(const String&)> DebugLogHook = [](const String&) {};
std::function<void()> DebugStopHook = [] {};
std::function<void(const TCoreException&)> UnhandledErrorHook = [](const TCoreException& error) {
    const std::string text = error.ToString().ToCharBuffer();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::exit(-1);
};

namespace {

struct FaultState {
    FaultReporter reporter = nullptr;
};
FaultState faultState;

}  // namespace

// The reporter runs before the stop hook, so the fault is shown before a debugger hook can halt
// the process. Both are tested first, as calling an empty std::function throws.
void platform::ReportFault(const char* name) {
    if (faultState.reporter) faultState.reporter(name);
    if (DebugStopHook) DebugStopHook();
}

// "C:\tools\a.exe" gives "C:/tools". "C:/a.exe" has its last slash at 2 with a colon before it, so
// three characters are kept: "C:/". "/a" has it at 0 and gives an empty string.
String DirectoryOfExecutable(const String& path) {
    const String slashed = path.Replace("\\", "/");
    const int last = slashed.FindLast("/");
    if (last <= 0) return String();
    if (slashed[last - 1] == u':') return slashed.Slice(0, last + 1);
    return slashed.Slice(0, last);
}

// The cast to 32 bits drops the high part, so the value turns negative after 2147483647 ms, about
// 24.9 days. Compare two readings by their unsigned difference, never with < or >.
int32_t Milliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

namespace {
void (*pauseWork)() = nullptr;
}  // namespace

void SetPauseWork(void (*work)()) { pauseWork = work; }

void Delay(int32_t milliseconds) { DelayOn(milliseconds, Milliseconds, platform::Sleep); }

// With a pause of 10 ms, work that takes 4 leaves a sleep of 6, and work that takes 12 returns
// without sleeping.
void DelayOn(int32_t milliseconds, int32_t (*clock)(), void (*sleep)(int32_t milliseconds)) {
    if (milliseconds < 0) return;
    if (milliseconds > 0 && pauseWork) {
        const int32_t start = clock();
        pauseWork();
        // Through the unsigned range: the clock wraps.
        milliseconds -= static_cast<int32_t>(static_cast<uint32_t>(clock()) - static_cast<uint32_t>(start));
        if (milliseconds <= 0) return;
    }
    sleep(milliseconds);
}

// With a period of 16 and a last end of 1000, a call at 1010 sleeps 6 and a call at 1020 returns
// at once with 1020 as the new end.
void Cadence::Pause(int32_t period) {
    if (period <= 0 || !started_) {
        sleep_(period);
        lastEnd_ = clock_();
        started_ = period > 0;
        return;
    }
    // Through the unsigned range: the clock wraps.
    const auto left = static_cast<int32_t>(static_cast<uint32_t>(lastEnd_) + static_cast<uint32_t>(period) -
                                           static_cast<uint32_t>(clock_()));
    if (left <= 0) {
        lastEnd_ = clock_();   // late: the cadence starts again from now
        return;
    }
    sleep_(left);
    // Moves on by the period instead of reading the clock, so oversleeping does not add up: waking
    // at 1018 instead of 1016 still aims the next pause at 1032.
    lastEnd_ = static_cast<int32_t>(static_cast<uint32_t>(lastEnd_) + static_cast<uint32_t>(period));
}

int LogDebugMessage(const String& message) {
    if (DebugLogHook) DebugLogHook(message);
    return 0;
}

void RegisterExitHandler(void (*handler)()) { std::atexit(handler); }

void SetFaultReporter(FaultReporter reporter) { faultState.reporter = reporter; }

// The pointers lead into the buffers of strings_, so that vector must not change afterwards. The
// closing null keeps the rule that argv[argc] is null.
Utf8Arguments::Utf8Arguments(int argc, char** argv) : strings_(platform::TakeArguments(argc, argv)) {
    for (std::string& argument : strings_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
}

void StartApplication(int argc, char** argv) {
    platform::InstallFaultHandler();

    // Read before the change of directory below, after which the launch directory could no longer
    // be asked for.
    LaunchDirectory = PlatformText(platform::CurrentDirectory().c_str()).Replace("\\", "/");

    const std::string executable = platform::ExecutablePath(argc > 0 ? argv[0] : nullptr);
    AppFilePath = PlatformText(executable.c_str()).Replace("\\", "/");
    AppDirectory = DirectoryOfExecutable(AppFilePath);
    // By the bytes the system gave: a folder name that is not UTF-8 does not
    // survive the way through String. Working anywhere else would read the
    // wrong settings and write the files in the wrong place.
    if (const size_t slash = executable.rfind('/'); slash != std::string::npos && slash > 0) {
        const std::string directory = executable.substr(0, slash);
        if (!platform::ChangeDirectory(directory)) {
            RaiseRuntimeError("Cannot work in the folder of the program, " + PlatformText(directory.c_str()) + ": " +
                              PlatformText(platform::ErrorText(errno).c_str()));
        }
    }

    ApplicationTitle = "Kestrel Application";
    AppArguments.clear();
    for (int i = 0; i < argc; ++i) AppArguments.push_back(String::FromCharBuffer(argv[i]));
}

int RunApplication(int argc, char** argv, void (*startModules)(), int (*body)()) {
    try {
        StartApplication(argc, argv);
        if (startModules) startModules();
        return body ? body() : 0;
    } catch (const TCoreException& error) {
        // The hook can be replaced by one that returns, so the exit after it makes sure that the
        // process ends with a failure code.
        UnhandledErrorHook(error);
        std::exit(-1);
    } catch (const std::exception& error) {
        UnhandledErrorHook(TRuntimeException(String::FromCharBuffer(error.what())));
        std::exit(-1);
    }
}

}  // namespace kestrel
