// The runtime's platform calls (runtime/platform.h) on Linux and other POSIX
// systems.
#include "runtime/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include "runtime/app.h"

namespace kestrel {

namespace {

struct FaultState {
    alignas(16) char altStack[64 * 1024];
};
FaultState faultState;

void OnFault(int signal, siginfo_t* info, void*) {
    const char* name = FaultName(signal, info ? info->si_code : 0);
    // Only async-signal-safe calls before the best-effort reporter.
    (void)!write(STDERR_FILENO, name, std::strlen(name));
    (void)!write(STDERR_FILENO, "\n", 1);
    platform::ReportFault(name);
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

platform::FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return platform::FileKind::Regular;
    if (S_ISDIR(mode)) return platform::FileKind::Directory;
    if (S_ISLNK(mode)) return platform::FileKind::Link;
    return platform::FileKind::Other;
}

}  // namespace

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

namespace platform {

// The streams are byte streams already, and the arguments the bytes given.
std::vector<std::string> TakeArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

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

std::string ErrorText(int error) { return std::strerror(error); }

FileStatus StatusOf(const std::string& path, bool followLinks) {
    struct stat status {};
    if ((followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return FileStatus();
    return {KindOf(status.st_mode), static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtime),
            static_cast<int>(status.st_mode & 07777), static_cast<uint64_t>(status.st_dev),
            static_cast<uint64_t>(status.st_ino)};
}

bool SetMode(const std::string& path, int mode) { return chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0; }
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
bool RenameFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
bool RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }
bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string CurrentDirectory() {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return std::string();
    std::string path = cwd;
    std::free(cwd);
    return path;
}

void* OpenDirectory(const std::string& path) { return opendir(path.c_str()); }

bool NextEntry(void* directory, std::string& name) {
    const dirent* entry = readdir(static_cast<DIR*>(directory));
    if (!entry) return false;
    name = entry->d_name;
    return true;
}

void CloseDirectory(void* directory) { closedir(static_cast<DIR*>(directory)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return nullptr;
    // fopen opens a directory for reading here; a stream on one reads nothing sensible.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::string WhyNotReplaceable(const std::string& path, bool& exists, int& mode) {
    struct stat status {};
    exists = stat(path.c_str(), &status) == 0;
    if (!exists) return errno == ENOENT ? std::string() : ErrorText(errno);
    mode = static_cast<int>(status.st_mode & 07777);
    if (S_ISDIR(status.st_mode)) return "it is a directory";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    // Without blocking and without truncating; checked again, as the name may have changed meanwhile.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return regular ? std::string() : "it is not a regular file";
}

std::FILE* CreateNewFile(const std::string& path, int mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (mode >= 0) fchmod(fd, static_cast<mode_t>(mode));
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        errno = error;
    }
    return file;
}

namespace {

// Waits until what was written to path is on the disk. A file system that
// keeps nothing to flush (EINVAL, EROFS) counts as flushed.
bool FlushToDisk(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

}  // namespace

// The new bytes reach the disk before the name leads to them, and the
// folder's new entry after: a power cut right after a run leaves the old
// file or the whole new one under the name, never an empty or short one.
bool ReplaceFile(const std::string& from, const std::string& to) {
    if (!FlushToDisk(from, 0) || std::rename(from.c_str(), to.c_str()) != 0) return false;
    const size_t slash = to.rfind('/');
    // The file is in place already; a folder that cannot be flushed takes nothing back.
    FlushToDisk(slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash), O_DIRECTORY);
    return true;
}

bool LocalTime(std::time_t time, std::tm& local) { return localtime_r(&time, &local) != nullptr; }

void Sleep(int32_t milliseconds) {
#if defined(__EMSCRIPTEN__)
    // A page's only thread: blocking it would freeze the page, so the call
    // returns to the browser and resumes here afterwards (ASYNCIFY). There
    // is no other thread to yield to. Builds run under node, which never
    // pause, link without ASYNCIFY.
    if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
#else
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
#endif
}

}  // namespace platform
}  // namespace kestrel
