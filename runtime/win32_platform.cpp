// The runtime's platform calls (runtime/platform.h) on Windows. Paths arrive
// as UTF-8 and go to the system as UTF-16 through its wide calls, so a name
// in any script works whatever the user's code page; errors of the system's
// own calls are turned into the C library's errno values, so that a reason
// reads as it does on other systems ("Permission denied").
#include "runtime/platform.h"

#include <windows.h>
#include <shellapi.h>
#include <timeapi.h>

#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "runtime/app.h"

// <windows.h> makes these names of the runtime's own into macros for its A and W calls.
#undef RemoveDirectory
#undef ReplaceFile

namespace kestrel {

namespace {

// The numbers Linux gives the signals that Windows has no number for, so that
// a fault ends the process with the same exit code everywhere.
constexpr int kSignalBus = 7, kSignalTrap = 5;

struct Fault {
    DWORD code;
    const char* name;
    int signal;
};
constexpr Fault kFaults[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION", SIGSEGV},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", SIGSEGV},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT", kSignalTrap},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT", kSignalBus},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND", SIGFPE},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO", SIGFPE},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT", SIGFPE},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION", SIGFPE},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW", SIGFPE},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK", SIGFPE},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW", SIGFPE},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION", SIGILL},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR", kSignalBus},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO", SIGFPE},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW", SIGFPE},
    {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION", SIGILL},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION", SIGILL},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION", SIGILL},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP", kSignalTrap},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW", SIGSEGV},
};

const Fault* FindFault(DWORD code) {
    for (const Fault& fault : kFaults)
        if (fault.code == code) return &fault;
    return nullptr;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    const Fault* fault = FindFault(code);
    const char* name = FaultName(0, static_cast<int>(code));
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    WriteFile(err, name, static_cast<DWORD>(std::strlen(name)), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
    platform::ReportFault(name);
    // No exit handler and no library's clean-up: after a fault the process
    // state cannot be trusted. An exception of a code no table names ends as
    // an illegal instruction would.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(FaultExitCode(fault ? fault->signal : SIGILL)));
    return EXCEPTION_CONTINUE_SEARCH;
}

// A file that Ctrl+C, Ctrl+Break or closing the console removes before the
// process ends. The handler runs on a thread of its own.
struct TerminationState {
    wchar_t path[32768] = {};
    volatile LONG armed = 0;
    bool installed = false;
};
TerminationState terminationState;

BOOL WINAPI OnTermination(DWORD) {
    if (terminationState.armed) DeleteFileW(terminationState.path);
    // Not handled here: the process still ends as it would have.
    return FALSE;
}

// The errno value of a system error code, for the reasons the tool reports.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

// False, with errno set from the last system error.
bool Failed() {
    errno = ErrnoOf(GetLastError());
    return false;
}

// UTF-16 for the system's wide calls; a path that is not UTF-8 names nothing
// (empty, errno ENOENT), where a lossy conversion could name another file.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        errno = ENOENT;
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A path the system gave, with "/" between components as everywhere in the runtime.
std::string PortablePath(const wchar_t* path) {
    std::string utf8 = Utf8(path);
    for (char& c : utf8) c = c == '\\' ? '/' : c;
    return utf8;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what is at path to read its attributes only, which neither blocks nor
// acts on a device; with asItself, a reparse point (a symbolic link, a
// junction) as itself.
HANDLE OpenForStatus(const std::wstring& path, bool asItself) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

platform::FileStatus StatusOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        // Devices such as NUL have no file information: something, but not a file.
        platform::FileStatus other;
        other.kind = platform::FileKind::Other;
        return other;
    }
    platform::FileStatus status;
    const DWORD attributes = info.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) status.kind = platform::FileKind::Link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) status.kind = platform::FileKind::Directory;
    else if (GetFileType(handle) == FILE_TYPE_DISK) status.kind = platform::FileKind::Regular;
    else status.kind = platform::FileKind::Other;
    status.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // 100-nanosecond steps since 1601.
    const uint64_t written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;
    status.time = static_cast<int64_t>(written / 10000000) - 11644473600LL;
    // The one permission Windows keeps in a file's attributes is whether it may be written.
    status.mode = 0444 | (attributes & FILE_ATTRIBUTE_READONLY ? 0 : 0222) |
                  (attributes & FILE_ATTRIBUTE_DIRECTORY ? 0111 : 0);
    status.device = info.dwVolumeSerialNumber;
    status.node = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return status;
}

struct ConsoleState {
    UINT outputCodePage = 0;
};
ConsoleState consoleState;

void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleState.outputCodePage); }

// The program is a GUI one, so that Explorer opens no console window beside
// its own. Started from a console all the same, it writes there: standard
// output and error that the parent did not redirect (to a file or a pipe,
// which they keep) go to the parent's console. Started from Explorer, there
// is none, and they go nowhere, as they would have gone into a console that
// closes with the program.
void WriteToTheParentsConsole() {
    const auto missing = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool out = missing(STD_OUTPUT_HANDLE), err = missing(STD_ERROR_HANDLE);
    if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The C streams and the system's handles both, for whatever asks for either.
    const auto reopen = [](FILE* stream, DWORD which) {
        if (!std::freopen("CONOUT$", "w", stream)) return;
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    };
    if (out) reopen(stdout, STD_OUTPUT_HANDLE);
    if (err) reopen(stderr, STD_ERROR_HANDLE);
}

}  // namespace

void RemoveOnTermination(const char* path) {
    terminationState.armed = 0;
    if (!path) return;
    const std::wstring wide = Wide(path);
    if (wide.empty() || wide.size() >= std::size(terminationState.path)) return;
    if (!terminationState.installed) {
        SetConsoleCtrlHandler(OnTermination, TRUE);
        terminationState.installed = true;
    }
    std::wcscpy(terminationState.path, wide.c_str());
    terminationState.armed = 1;
}

// On Windows the exception code alone says which fault it was.
const char* FaultName(int, int code) {
    const Fault* fault = FindFault(static_cast<DWORD>(code));
    return fault ? fault->name : "EXCEPTION_UNKNOWN";
}

namespace platform {

std::vector<std::string> TakeArguments(int argc, char** argv) {
    WriteToTheParentsConsole();
    // Text goes out as UTF-8, which the console shows as such once told;
    // "\n" stays "\n", so that the output is the same bytes as elsewhere.
    if (const UINT codePage = GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8) {
        consoleState.outputCodePage = codePage;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsoleCodePage);
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    // argv holds the arguments in the user's code page, which cannot spell
    // every name; the UTF-16 command line can.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::string ExecutablePath(const char* argv0) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return argv0 ? argv0 : std::string();
        if (n < buffer.size()) {
            buffer.resize(n);
            return PortablePath(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
}

void InstallFaultHandler() {
    // Room on the stack for the handler itself when the fault is a stack overflow.
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(OnFault);
}

std::string ErrorText(int error) { return std::strerror(error); }

FileStatus StatusOf(const std::string& path, bool followLinks) {
    const HANDLE handle = OpenForStatus(Wide(path), !followLinks);
    if (handle == INVALID_HANDLE_VALUE) return FileStatus();
    FileStatus status = StatusOfHandle(handle);
    CloseHandle(handle);
    return status;
}

bool SetMode(const std::string& path, int mode) {
    return _wchmod(Wide(path).c_str(), mode & 0200 ? _S_IREAD | _S_IWRITE : _S_IREAD) == 0;
}

bool RemoveFile(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (DeleteFileW(wide.c_str())) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return Failed();
    // Here a read-only file cannot be removed until the flag is cleared, as
    // removing needs no permission on the file itself elsewhere; a link's
    // flag is its own, so it is left as it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_READONLY ||
        !SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return Failed();
    }
    if (DeleteFileW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
    SetLastError(error);
    return Failed();
}

// rename() replaces an existing file on POSIX systems but not here.
bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) || Failed();
}

bool MakeDirectory(const std::string& path) { return _wmkdir(Wide(path).c_str()) == 0; }
bool RemoveDirectory(const std::string& path) { return _wrmdir(Wide(path).c_str()) == 0; }
bool ChangeDirectory(const std::string& path) { return _wchdir(Wide(path).c_str()) == 0; }

std::string CurrentDirectory() {
    wchar_t* cwd = _wgetcwd(nullptr, 0);
    if (!cwd) return std::string();
    std::string path = PortablePath(cwd);
    std::free(cwd);
    return path;
}

void* OpenDirectory(const std::string& path) { return _wopendir(Wide(path).c_str()); }

bool NextEntry(void* directory, std::string& name) {
    const _wdirent* entry = _wreaddir(static_cast<_WDIR*>(directory));
    if (!entry) return false;
    name = Utf8(entry->d_name);
    return true;
}

void CloseDirectory(void* directory) { _wclosedir(static_cast<_WDIR*>(directory)); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring wide = Wide(path);
    std::FILE* file = _wfopen(wide.c_str(), Wide(mode).c_str());
    // Here opening a directory fails as if access were denied; say what it is.
    if (!file && StatusOf(path).kind == FileKind::Directory) errno = EISDIR;
    return file;
}

bool IsTerminal(std::FILE* stream) {
    // _isatty also says yes for NUL and every other character device.
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

std::string WhyNotReplaceable(const std::string& path, bool& exists, int& mode) {
    const std::wstring wide = Wide(path);
    const HANDLE handle = OpenForStatus(wide, false);
    exists = handle != INVALID_HANDLE_VALUE;
    if (!exists) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::string()
                                                                              : ErrorText(ErrnoOf(error));
    }
    const FileStatus status = StatusOfHandle(handle);
    CloseHandle(handle);
    mode = status.mode;
    if (status.kind == FileKind::Directory) return "it is a directory";
    if (status.kind != FileKind::Regular) return "it is not a regular file";
    // For writing, without truncating; checked again, as the name may have changed meanwhile.
    const HANDLE writable = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writable == INVALID_HANDLE_VALUE) return ErrorText(ErrnoOf(GetLastError()));
    const bool regular = GetFileType(writable) == FILE_TYPE_DISK;
    CloseHandle(writable);
    return regular ? std::string() : "it is not a regular file";
}

std::FILE* CreateNewFile(const std::string& path, int mode) {
    // CREATE_NEW fails on any name that is taken, a link or a junction
    // included, and the flag keeps the system from following one. Shared for
    // deleting, so that Ctrl+C can remove the file while it is being written.
    const DWORD attributes = mode >= 0 && !(mode & 0200) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    const std::wstring wide = Wide(path);
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
        const int error = errno;
        if (fd >= 0) _close(fd);
        else CloseHandle(handle);
        DeleteFileW(wide.c_str());
        errno = error;
    }
    return file;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           Failed();
}

bool LocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

void Sleep(int32_t milliseconds) {
    if (milliseconds == 0) {
        SwitchToThread();
        return;
    }
    // The system's timer ticks every 15.6 ms unless asked for a finer one,
    // which would stretch each pause between galaxies by up to a tick.
    timeBeginPeriod(1);
    ::Sleep(static_cast<DWORD>(milliseconds));
    timeEndPeriod(1);
}

}  // namespace platform
}  // namespace kestrel
