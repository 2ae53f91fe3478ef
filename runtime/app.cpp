#include "runtime/app.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <limits.h>
#include <unistd.h>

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
    alignas(16) char altStack[64 * 1024];
};
FaultState faultState;

void OnFault(int signal, siginfo_t* info, void*) {
    const char* name = FaultName(signal, info ? info->si_code : 0);
    // Only async-signal-safe calls before the best-effort reporter.
    (void)!write(STDERR_FILENO, name, std::strlen(name));
    (void)!write(STDERR_FILENO, "\n", 1);
    if (faultState.reporter) faultState.reporter(name);
    if (DebugStopHook) DebugStopHook();
    // Exit handlers are not run: after a fault the process state cannot be trusted.
    _exit(FaultExitCode(signal));
}

// A file that SIGINT, SIGTERM or SIGHUP removes before ending the process.
struct TerminationState {
    char path[PATH_MAX + 1] = {};
    volatile sig_atomic_t armed = 0;
    bool installed = false;
};
TerminationState terminationState;

void OnTermination(int signal) {
    if (terminationState.armed) unlink(terminationState.path);
    // The handler was reset on entry: the signal, raised again once this returns,
    // ends the process with the status it would have had anyway.
    raise(signal);
}

void InstallTerminationHandler() {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the process was started to ignore stays ignored.
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

void InstallFaultHandler() {
    stack_t stack{};
    stack.ss_sp = faultState.altStack;
    stack.ss_size = sizeof faultState.altStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigaction(signal, &action, nullptr);
}

// The executable's path as the bytes the system gives.
std::string ExecutablePath(const char* argv0) {
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
    if (!argv0) return std::string();
    if (argv0[0] == '/') return argv0;
    char* absolute = realpath(argv0, nullptr);
    if (!absolute) return argv0;
    std::string path = absolute;
    std::free(absolute);
    return path;
}

}  // namespace

String DirectoryOfExecutable(const String& path) {
    const String slashed = path.Replace("\\", "/");
    const int last = slashed.FindLast("/");
    if (last <= 0) return String();
    if (slashed[last - 1] == u':') return slashed.Slice(0, last + 1);
    return slashed.Slice(0, last);
}

int32_t Milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void Delay(int32_t milliseconds) {
    if (milliseconds < 0) return;
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int LogDebugMessage(const String& message) {
    if (DebugLogHook) DebugLogHook(message);
    return 0;
}

void RegisterExitHandler(void (*handler)()) { std::atexit(handler); }

void RemoveOnTermination(const char* path) {
    terminationState.armed = 0;
    if (!path || std::strlen(path) > PATH_MAX) return;
    if (!terminationState.installed) {
        InstallTerminationHandler();
        terminationState.installed = true;
    }
    std::strcpy(terminationState.path, path);
    terminationState.armed = 1;
}

void SetFaultReporter(FaultReporter reporter) { faultState.reporter = reporter; }

const char* FaultName(int signal, int code) {
    switch (signal) {
        case SIGSEGV: return "EXCEPTION_ACCESS_VIOLATION";
        case SIGBUS: return code == BUS_ADRALN ? "EXCEPTION_DATATYPE_MISALIGNMENT" : "EXCEPTION_IN_PAGE_ERROR";
        case SIGILL:
            return code == ILL_PRVOPC || code == ILL_PRVREG ? "EXCEPTION_PRIV_INSTRUCTION"
                                                            : "EXCEPTION_ILLEGAL_INSTRUCTION";
        case SIGTRAP: return code == TRAP_TRACE ? "EXCEPTION_SINGLE_STEP" : "EXCEPTION_BREAKPOINT";
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
                case FPE_INTOVF: return "EXCEPTION_INT_OVERFLOW";
                case FPE_FLTDIV: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
                case FPE_FLTOVF: return "EXCEPTION_FLT_OVERFLOW";
                case FPE_FLTUND: return "EXCEPTION_FLT_UNDERFLOW";
                case FPE_FLTRES: return "EXCEPTION_FLT_INEXACT_RESULT";
                case FPE_FLTINV: return "EXCEPTION_FLT_INVALID_OPERATION";
                case FPE_FLTSUB: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
                default: return "EXCEPTION_UNKNOWN";
            }
        default: return "EXCEPTION_UNKNOWN";
    }
}

void StartApplication(int argc, char** argv) {
    InstallFaultHandler();

    char cwd[PATH_MAX + 1];
    LaunchDirectory = getcwd(cwd, sizeof cwd) ? PlatformText(cwd).Replace("\\", "/") : String();

    const std::string executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
    AppFilePath = PlatformText(executable.c_str()).Replace("\\", "/");
    AppDirectory = DirectoryOfExecutable(AppFilePath);
    // By the bytes the system gave: a folder name that is not UTF-8 does not
    // survive the way through String. Working anywhere else would read the
    // wrong settings and write the files in the wrong place.
    if (const size_t slash = executable.rfind('/'); slash != std::string::npos && slash > 0) {
        const std::string directory = executable.substr(0, slash);
        if (chdir(directory.c_str()) != 0) {
            RaiseRuntimeError("Cannot work in the folder of the program, " + PlatformText(directory.c_str()) + ": " +
                              PlatformText(std::strerror(errno)));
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
        UnhandledErrorHook(error);
        std::exit(-1);
    } catch (const std::exception& error) {
        UnhandledErrorHook(TRuntimeException(String::FromCharBuffer(error.what())));
        std::exit(-1);
    }
}

}  // namespace kestrel
