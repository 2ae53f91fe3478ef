// The operating system's side of the runtime: every call the shared code
// makes into the system, behind plain functions. Each platform implements
// all of them, and FaultName and RemoveOnTermination of runtime/app.h, in one
// file named for it (runtime/posix_platform.cpp on Linux and other POSIX
// systems), which the build picks for the target; no shared file asks which
// platform it runs on.
//
// Paths are the bytes the system takes (UTF-8 where it has a choice), with
// "/" between components. Failures are results (false, null, -1 or an empty
// string) with errno set where a reason can be given (see ErrorText); none
// of these raise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace kestrel::platform {

// ---- start-up ------------------------------------------------------------------------

// Readies the standard streams (UTF-8 text, "\n" line ends, as everywhere)
// and returns the command line's arguments, argv[0] included, as UTF-8: main's
// argv where the system passes bytes, else the system's own Unicode command line.
std::vector<std::string> TakeArguments(int argc, char** argv);
// The running executable's path; argv0 where the system cannot say.
std::string ExecutablePath(const char* argv0);
// Installs the handler of processor faults: it writes the fault's name
// (FaultName) and a line end to standard error, calls ReportFault, and ends
// the process with FaultExitCode, running no exit handler.
void InstallFaultHandler();
// The shared part of handling a fault (runtime/app.cpp): the reporter set
// with SetFaultReporter, then DebugStopHook.
void ReportFault(const char* name);
// The text of a C library error number.
std::string ErrorText(int error);

// ---- files and directories -----------------------------------------------------------

enum class FileKind { Missing, Regular, Directory, Link, Other };

struct FileStatus {
    FileKind kind = FileKind::Missing;
    int64_t size = 0;
    int64_t time = 0;          // last modification, seconds since 1970
    int mode = 0;              // permission bits
    uint64_t device = 0, node = 0;   // equal pairs: the same file
};

// What is at path: with followLinks, what a link leads to; without, a link
// as itself (Link). Missing when nothing can be examined there.
FileStatus StatusOf(const std::string& path, bool followLinks = true);
bool SetMode(const std::string& path, int mode);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool MakeDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);
bool ChangeDirectory(const std::string& path);
std::string CurrentDirectory();   // empty when unknown

// A directory's entries, "." and ".." included, in the system's order.
void* OpenDirectory(const std::string& path);   // null when it cannot be opened
bool NextEntry(void* directory, std::string& name);   // false after the last one
void CloseDirectory(void* directory);

// A C stream on a file, with fopen's modes; a directory is refused (null, EISDIR).
std::FILE* OpenFile(const std::string& path, const char* mode);
bool IsTerminal(std::FILE* stream);

// ---- replacing a file whole ------------------------------------------------------------

// Why the file at path cannot be replaced: "it is a directory", "it is not a
// regular file" or the system's reason; empty when it can be, or when
// nothing is there (exists says which; mode gets its permission bits). Only
// a regular file is ever opened, without blocking or truncating: opening a
// FIFO or a device could block or act on it.
std::string WhyNotReplaceable(const std::string& path, bool& exists, int& mode);
// A new file made at path for writing, exclusively: never through a link or
// over anything found at that name. Null with errno set (EEXIST: the name is
// taken, try another). mode >= 0 gives it those permission bits; otherwise
// it gets what a new file gets (the umask applies).
std::FILE* CreateNewFile(const std::string& path, int mode);
// Moves from over to in one step: whoever opens to sees the old file or the
// new one, never neither. The new one is on the disk when this returns.
bool ReplaceFile(const std::string& from, const std::string& to);

// ---- time ------------------------------------------------------------------------------

bool LocalTime(std::time_t time, std::tm& local);
// Gives the processor up for that many milliseconds (0: once, to whoever
// waits for it). In a web page the browser runs meanwhile: it shows what was
// drawn and hands the page's events over.
void Sleep(int32_t milliseconds);

}  // namespace kestrel::platform
