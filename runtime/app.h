// Process start-up and services: the application globals, the millisecond clock
// and sleeping, the debug hooks, exit handlers, the fault handler and the entry
// that runs a program body and turns an unhandled error into its text on
// standard error and exit code 255.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/string.h"

namespace kestrel {

// Set once by StartApplication; read-only afterwards.
extern String ApplicationTitle;   // "Kestrel Application"
extern String AppFilePath;        // the running executable, "/" separated
extern String AppDirectory;       // the directory part of AppFilePath
extern String LaunchDirectory;    // the working directory at start
extern std::vector<String> AppArguments;

// The directory part of an executable path: everything before the last "/",
// keeping that "/" after a drive letter ("C:/"); empty when the only "/" is the first character.
String DirectoryOfExecutable(const String& path);

// Milliseconds of the monotonic clock, wrapping modulo 2^32 and read as signed.
int32_t Milliseconds();
// Sleeps that long; a negative value returns at once, 0 yields the processor
// once. A pause of 1 ms or more does the pause work first and sleeps for what
// is left of it.
void Delay(int32_t milliseconds);
// Delay on a given clock and sleep, which a test can fake.
void DelayOn(int32_t milliseconds, int32_t (*clock)(), void (*sleep)(int32_t milliseconds));
// Pauses at a steady cadence, as a game loop keeps its frame rate: each pause
// ends period ms after the previous one ended, so that the work between two
// pauses is done inside the period, whatever its speed. When the work took
// the whole period or more, the pause returns at once and the cadence starts
// again from then: no burst of short pauses catches up. The first pause, and
// the first after Restart, lasts the whole period; a period of 0 or less is
// Delay's and restarts the cadence.
class Cadence {
public:
    using Clock = int32_t (*)();
    using Sleep = void (*)(int32_t milliseconds);
    explicit Cadence(Clock clock = Milliseconds, Sleep sleep = Delay) : clock_(clock), sleep_(sleep) {}
    void Pause(int32_t period);
    void Restart() { started_ = false; }

private:
    Clock clock_;
    Sleep sleep_;
    bool started_ = false;
    int32_t lastEnd_ = 0;   // when the previous pause ended, on the clock
};

// The pause work (null: none): what the program would otherwise leave to
// another thread, done in time it would idle anyway. The software renderer
// without a thread of its own rasterises what it has recorded. Main thread only.
void SetPauseWork(void (*work)());

// Replaceable hooks; each does nothing by default.
extern std::function<void(const String&)> DebugLogHook;
extern std::function<void()> DebugStopHook;
// Called with an error that nobody handled. The default writes its text to
// standard error (no line break) and ends the process through exit(-1).
extern std::function<void(const TCoreException&)> UnhandledErrorHook;

int LogDebugMessage(const String& message);

// Runs when the process exits normally: last registered, first run.
void RegisterExitHandler(void (*handler)());

// Names a file to remove if SIGINT, SIGTERM or SIGHUP ends the process, such
// as a temporary being written; null names none. The process still ends by
// that signal. Main thread only.
void RemoveOnTermination(const char* path);

// Shows the name of a processor fault to the user where a display is open. The
// system module installs one; it is called from the fault handler, best effort.
using FaultReporter = void (*)(const char* name);
void SetFaultReporter(FaultReporter reporter);
// The Win32-style name that the fault handler gives a signal ("EXCEPTION_ACCESS_VIOLATION");
// on Windows, code is the exception's own code, which alone names it.
const char* FaultName(int signal, int code);

// The exit code of a process ended by a processor fault (never 0, so a crash
// is not taken for success): 128 + the signal number, as shells report signals.
constexpr int FaultExitCode(int signal) { return 128 + signal; }

// main's arguments as UTF-8, whatever the system passed them as
// (platform::TakeArguments), with the standard streams readied. argv stays
// valid as long as this object.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Installs the fault handler, records the globals and makes AppDirectory the
// working directory; raises a runtime error when it cannot. Called once,
// before any module starts.
void StartApplication(int argc, char** argv);

// The whole process: StartApplication, then startModules, then body. Returns the
// body's exit code; an error nobody handled goes to UnhandledErrorHook.
int RunApplication(int argc, char** argv, void (*startModules)(), int (*body)());

}  // namespace kestrel
