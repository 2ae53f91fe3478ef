// The file-system library: path normalisation and roots, file status, creating,
// deleting, renaming and copying files and directories, directory listing, and the
// path-string functions.
//
// Paths use "/" ("\" is read as "/"); every operation except CopyFile and DiskCasePath
// first normalises its paths with FixPath, and the directory operations also drop a
// trailing "/". Drive ("X:") and network ("//server/") roots are understood as such.
// Paths go to the platform as UTF-8. Failures are results (0, -1, "" or an empty list),
// never errors. Nothing here follows symbolic links when deleting or walking a tree.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

// ---- path text ----------------------------------------------------------------------

// "\" becomes "/"; "//server" gains its "/"; "X:" and "X:dir" become "X:/" and "X:/dir"
// ("proto::path" stays); with directory set, a trailing "/" goes unless the path is a root.
String FixPath(const String& path, bool directory = false);
// "//server/", "X:/", "/" or "".
String PathRoot(const String& path);
bool IsRootPath(const String& path);
bool IsAbsolutePath(const String& path);

String StripDirectory(const String& path);              // after the last "/"
String StripExtension(const String& path);              // cut at the last "." not followed by a "/"
String StripDirectoryAndExtension(const String& path);
String StripTrailingSlash(const String& path);          // one "/", unless the path is a root
String DirectoryOf(const String& path);                 // before the last "/"; "." ".." and roots unchanged
String ExtensionOf(const String& path);                 // after the last "." not followed by a "/"
// Absolute and free of empty, "." and ".." components, against the working directory.
String AbsolutePath(const String& path);
// The path with the letter case stored on disk, each missing component matched without
// regard to case in its directory; "" when a component has no match.
String DiskCasePath(const String& path);

// ---- status -------------------------------------------------------------------------
// A path containing "<" or ">" is refused before the platform is asked, as if missing.

int PathKind(const String& path);     // 0 missing or not examinable, 1 regular file, 2 directory
int64_t FileSize(const String& path); // -1 when missing
int64_t FileTime(const String& path); // last modification, seconds since 1970; 0 when missing
int FileMode(const String& path);     // permission bits (mode & 0777), -1 when missing
int SetFileMode(const String& path, int mode);  // 1 when set

// ---- files --------------------------------------------------------------------------

int CreateFile(const String& path);   // replaces with an empty file; 1 when a regular file exists
int DeleteFile(const String& path);   // 1 when nothing exists at the path afterwards
int RenameFile(const String& from, const String& to);  // 1 on success
// Through streams in 4096-byte pieces; 0 when either open fails, when writing fails, or
// when both paths name the same file (copying it onto itself would empty it).
int CopyFile(const String& from, const String& to);

// ---- directories --------------------------------------------------------------------

int CreateDir(const String& path, bool recurse = false);  // 1 when the directory exists afterwards
int DeleteDir(const String& path, bool recurse = false);  // 1 when nothing exists afterwards
int CopyDir(const String& from, const String& to);        // 1 when every entry was copied
int ChangeDir(const String& path);                         // 1 when the working directory changed
String CurrentDir();

// An open directory; it is closed by CloseDir or, at the latest, when the last Ref goes.
class TDirHandle : public Object {
public:
    ~TDirHandle() override;

private:
    friend Ref<TDirHandle> OpenDir(const String& path);
    friend String NextDirEntry(const Ref<TDirHandle>& dir);
    friend void CloseDir(const Ref<TDirHandle>& dir);
    explicit TDirHandle(void* dir) : _dir(dir) {}
    void* _dir;  // the platform's directory stream; null once closed
};

Ref<TDirHandle> OpenDir(const String& path);    // null when the directory cannot be opened
String NextDirEntry(const Ref<TDirHandle>& dir); // "" after the last entry; "." and ".." included
void CloseDir(const Ref<TDirHandle>& dir);
// Entry names in the platform's order, without "." and ".." when skipDots is set.
std::vector<String> ListDir(const String& path, bool skipDots = false);

// Starts the file-system module once (after the stream module).
void StartFileSystemModule();

}  // namespace kestrel
