#include "runtime/filesystem.h"

#include <optional>
#include <string>

#include "runtime/platform.h"
#include "runtime/stream.h"

namespace kestrel {

namespace {

struct FileSystemState {
    bool started = false;
};
FileSystemState fileSystemState;

// The platform reads a path up to its first zero byte, so a path with one inside would
// name a different file: such a path names nothing.
std::optional<std::string> PlatformPath(const String& path) {
    std::string bytes = path.ToUtf8Buffer();
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return bytes;
}

// File status for a path already normalised, links followed. "<" and ">" are
// refused up front: the platform the layer was made for cannot have them in a name.
platform::FileStatus StatusOf(const String& fixed) {
    if (fixed.Contains("<") || fixed.Contains(">")) return {};
    const auto path = PlatformPath(fixed);
    return path ? platform::StatusOf(*path) : platform::FileStatus();
}

// What is at a normalised path, a symbolic link as itself.
platform::FileKind KindOfEntry(const String& fixed) {
    const auto path = PlatformPath(fixed);
    return path ? platform::StatusOf(*path, false).kind : platform::FileKind::Missing;
}

// Whether anything, a dangling symbolic link included, exists at a normalised path.
bool Exists(const String& fixed) { return KindOfEntry(fixed) != platform::FileKind::Missing; }
bool IsLink(const String& fixed) { return KindOfEntry(fixed) == platform::FileKind::Link; }

String Join(const String& directory, const String& name) {
    if (directory.IsEmpty()) return name;
    return directory.EndsWith("/") ? directory + name : directory + "/" + name;
}

bool IsDots(const String& name) { return name == "." || name == ".."; }

// The path-string rules on text that is already normalised.
String DirectoryPart(const String& path) {
    if (path == "." || path == ".." || IsRootPath(path)) return path;
    const int slash = path.FindLast("/");
    if (slash < 0) return String();
    const String withSlash = path.Slice(0, slash + 1);
    return IsRootPath(withSlash) ? withSlash : path.Slice(0, slash);
}

String NamePart(const String& path) {
    const int slash = path.FindLast("/");
    return slash < 0 ? path : path.Slice(slash + 1, path.Length());
}

// The index of the "." that starts the extension, or -1.
int ExtensionDot(const String& path) {
    const int dot = path.FindLast(".");
    if (dot < 0 || path.Find("/", dot) >= 0) return -1;
    return dot;
}

// The entry names of a directory, or nothing when it cannot be opened.
std::optional<std::vector<String>> EntriesOf(const String& path, bool skipDots) {
    Ref<TDirHandle> dir = OpenDir(path);
    if (!dir) return std::nullopt;
    std::vector<String> names;
    for (String name = NextDirEntry(dir); !name.IsEmpty(); name = NextDirEntry(dir)) {
        if (!skipDots || !IsDots(name)) names.push_back(name);
    }
    CloseDir(dir);
    return names;
}

}  // namespace

// ---- path text ----------------------------------------------------------------------

String FixPath(const String& path, bool directory) {
    String fixed = path.Replace("\\", "/");
    if (fixed.StartsWith("//")) {
        if (fixed.Find("/", 2) < 0) fixed = fixed + "/";
    } else {
        const int colon = fixed.Find(":");
        if (colon >= 0) {
            const bool single = colon + 1 == fixed.Length() || fixed[colon + 1] != u':';
            const int slash = fixed.Find("/");
            if (single && (slash < 0 || slash > colon + 1)) {
                fixed = fixed.Slice(0, colon + 1) + "/" + fixed.Slice(colon + 1, fixed.Length());
            }
        }
    }
    if (directory && fixed.EndsWith("/") && !IsRootPath(fixed)) fixed = fixed.Slice(0, fixed.Length() - 1);
    return fixed;
}

String PathRoot(const String& path) {
    if (path.StartsWith("//")) {
        const int slash = path.Find("/", 2);
        return slash < 0 ? String() : path.Slice(0, slash + 1);
    }
    const int colon = path.Find(":");
    if (colon >= 0 && colon + 1 < path.Length() && path[colon + 1] == u'/') return path.Slice(0, colon + 2);
    if (path.StartsWith("/")) return "/";
    return String();
}

bool IsRootPath(const String& path) { return !path.IsEmpty() && path == PathRoot(path); }

bool IsAbsolutePath(const String& path) { return !PathRoot(path).IsEmpty(); }

String StripDirectory(const String& path) { return NamePart(FixPath(path)); }

String StripExtension(const String& path) {
    const String fixed = FixPath(path);
    const int dot = ExtensionDot(fixed);
    return dot < 0 ? fixed : fixed.Slice(0, dot);
}

String StripDirectoryAndExtension(const String& path) { return StripDirectory(StripExtension(path)); }

String StripTrailingSlash(const String& path) {
    const String fixed = FixPath(path);
    if (fixed.EndsWith("/") && !IsRootPath(fixed)) return fixed.Slice(0, fixed.Length() - 1);
    return fixed;
}

String DirectoryOf(const String& path) { return DirectoryPart(FixPath(path)); }

String ExtensionOf(const String& path) {
    const String fixed = FixPath(path);
    const int dot = ExtensionDot(fixed);
    return dot < 0 ? String() : fixed.Slice(dot + 1, fixed.Length());
}

String AbsolutePath(const String& path) {
    String rest = path;
    if (rest.StartsWith("/") && !rest.StartsWith("//")) {
        // A path from the root of the current drive. Without drives (a working directory
        // with no ":") there is nothing to put in front.
        const String cwd = CurrentDir();
        const int colon = cwd.Find(":");
        if (colon >= 0) rest = cwd.Slice(0, colon + 1) + rest;
    }
    rest = FixPath(rest);
    String root = PathRoot(rest);
    if (!root.IsEmpty()) {
        rest = rest.Slice(root.Length(), rest.Length());
    } else {
        root = CurrentDir();
    }
    for (const String& part : rest.Split("/")) {
        if (part.IsEmpty() || part == ".") continue;
        if (part == "..") {
            // Up one level, never above the root, and keeping the root's own "/".
            if (!IsRootPath(root)) root = DirectoryPart(root);
            continue;
        }
        root = Join(root, part);
    }
    return root;
}

String DiskCasePath(const String& path) {
    if (path.IsEmpty()) return String();
    // Where names ignore case (Windows), a path found as given may still be
    // stored in another case, so every other component is looked up.
    if (IsRootPath(path) || IsDots(NamePart(path))) return PathKind(path) != 0 ? path : String();
    const String parent = DirectoryPart(path);
    const String name = NamePart(path);
    if (name.IsEmpty()) {  // "dir/": the case of dir, with its slash
        const String cased = DiskCasePath(parent);
        return cased.IsEmpty() ? cased : Join(cased, "");
    }
    const String casedParent = parent.IsEmpty() ? String() : DiskCasePath(parent);
    if (!parent.IsEmpty() && casedParent.IsEmpty()) return String();
    // A folder that can be passed through but not listed (mode 711), or a
    // listing that does not show a name that is there (an emulator's view of
    // "/"), keeps a component found as given.
    const String asGiven = PathKind(path) != 0 ? Join(casedParent, name) : String();
    const String wanted = name.ToLower();
    const auto entries = EntriesOf(casedParent.IsEmpty() ? String(".") : casedParent, true);
    if (!entries) return asGiven;
    // The exact spelling first: where case counts, "Beta" and "beta" can both be there.
    String found;
    for (const String& entry : *entries) {
        if (entry == name) return Join(casedParent, entry);
        if (found.IsEmpty() && entry.ToLower() == wanted) found = Join(casedParent, entry);
    }
    return found.IsEmpty() ? asGiven : found;
}

// ---- status -------------------------------------------------------------------------

int PathKind(const String& path) {
    switch (StatusOf(FixPath(path)).kind) {
        case platform::FileKind::Regular: return 1;
        case platform::FileKind::Directory: return 2;
        default: return 0;
    }
}

int64_t FileSize(const String& path) {
    const platform::FileStatus status = StatusOf(FixPath(path));
    return status.kind == platform::FileKind::Missing ? -1 : status.size;
}

int64_t FileTime(const String& path) { return StatusOf(FixPath(path)).time; }

int FileMode(const String& path) {
    const platform::FileStatus status = StatusOf(FixPath(path));
    return status.kind == platform::FileKind::Missing ? -1 : status.mode & 0777;
}

int SetFileMode(const String& path, int mode) {
    const auto fixed = PlatformPath(FixPath(path));
    return fixed && platform::SetMode(*fixed, mode) ? 1 : 0;
}

// ---- files --------------------------------------------------------------------------

int CreateFile(const String& path) {
    const String fixed = FixPath(path);
    DeleteFile(fixed);
    Ref<TCStream> stream = TCStream::OpenFile(fixed, 0, 1);
    if (!stream) return 0;
    try {
        stream->Close();
    } catch (const TStreamException&) {
        return 0;
    }
    return PathKind(fixed) == 1 ? 1 : 0;
}

// Removing a file needs no permission on the file itself here (only on its directory),
// so the read-only flag that must be cleared elsewhere has no counterpart: nothing is
// chmod-ed, which also leaves the target of a symbolic link untouched.
int DeleteFile(const String& path) {
    const String fixed = FixPath(path);
    if (const auto path = PlatformPath(fixed)) platform::RemoveFile(*path);
    return Exists(fixed) ? 0 : 1;
}

int RenameFile(const String& from, const String& to) {
    const auto source = PlatformPath(FixPath(from));
    const auto target = PlatformPath(FixPath(to));
    return source && target && platform::RenameFile(*source, *target) ? 1 : 0;
}

int CopyFile(const String& from, const String& to) {
    // Opening the target truncates it: when it is the source, the copy would destroy it.
    const auto source = PlatformPath(from);
    const auto target = PlatformPath(to);
    if (source && target) {
        const platform::FileStatus a = platform::StatusOf(*source), b = platform::StatusOf(*target);
        if (a.kind != platform::FileKind::Missing && b.kind != platform::FileKind::Missing && a.device == b.device &&
            a.node == b.node) {
            return 0;
        }
    }
    Ref<TStream> in = ReadStream(from);
    if (!in) return 0;
    Ref<TStream> out = WriteStream(to);
    if (!out) {
        in->Close();
        return 0;
    }
    int result = 1;
    try {
        CopyStream(in, out, 4096);
    } catch (const TStreamWriteException&) {
        result = 0;
    } catch (...) {
        in->Close();
        try {
            out->Close();
        } catch (const TStreamException&) {
        }
        throw;
    }
    in->Close();
    try {
        out->Close();
    } catch (const TStreamWriteException&) {
        result = 0;
    }
    return result;
}

// ---- directories --------------------------------------------------------------------

int CreateDir(const String& path, bool recurse) {
    const String fixed = FixPath(path, true);
    if (!recurse) {
        if (const auto path = PlatformPath(fixed)) platform::MakeDirectory(*path);
        return PathKind(fixed) == 2 ? 1 : 0;
    }
    const String absolute = AbsolutePath(fixed);
    String current = PathRoot(absolute);
    for (const String& part : absolute.Slice(current.Length(), absolute.Length()).Split("/")) {
        if (part.IsEmpty()) continue;
        current = Join(current, part);
        const int kind = PathKind(current);
        if (kind == 2) continue;
        if (kind == 1) return 0;
        const auto path = PlatformPath(current);
        if (!path || !platform::MakeDirectory(*path)) return 0;
    }
    return 1;
}

int DeleteDir(const String& path, bool recurse) {
    const String fixed = FixPath(path, true);
    // A symbolic link is removed as what it is, never walked: deleting through it would
    // empty a directory that lies outside the tree being deleted.
    if (recurse && !IsLink(fixed)) {
        const auto entries = EntriesOf(fixed, true);
        if (!entries) return 0;
        for (const String& name : *entries) {
            const String child = Join(fixed, name);
            if (PathKind(child) == 2 && !IsLink(child)) {
                DeleteDir(child, true);
            } else {
                DeleteFile(child);
            }
        }
    }
    if (const auto path = PlatformPath(fixed)) platform::RemoveDirectory(*path);
    return Exists(fixed) ? 0 : 1;
}

int CopyDir(const String& from, const String& to) {
    const String source = FixPath(from, true);
    const String target = FixPath(to, true);
    if (PathKind(source) != 2) return 0;
    if (PathKind(target) == 0) CreateDir(target);
    const auto entries = EntriesOf(source, true);
    if (!entries) return 0;
    for (const String& name : *entries) {
        const String child = Join(source, name);
        const int kind = PathKind(child);
        // Anything that is neither file nor directory (a pipe, a device, a dangling link)
        // is not opened: reading a pipe could wait forever.
        const int copied = kind == 2 ? CopyDir(child, Join(target, name))
                           : kind == 1 ? CopyFile(child, Join(target, name))
                                       : 0;
        if (!copied) return 0;
    }
    return 1;
}

int ChangeDir(const String& path) {
    const auto fixed = PlatformPath(FixPath(path, true));
    return fixed && platform::ChangeDirectory(*fixed) ? 1 : 0;
}

String CurrentDir() {
    const std::string cwd = platform::CurrentDirectory();
    return cwd.empty() ? String() : FixPath(PlatformText(cwd.c_str()), true);
}

TDirHandle::~TDirHandle() {
    if (_dir) platform::CloseDirectory(_dir);
}

Ref<TDirHandle> OpenDir(const String& path) {
    const auto fixed = PlatformPath(FixPath(path, true));
    void* dir = fixed ? platform::OpenDirectory(*fixed) : nullptr;
    if (!dir) return nullptr;
    return Ref<TDirHandle>(new TDirHandle(dir));
}

String NextDirEntry(const Ref<TDirHandle>& dir) {
    std::string name;
    if (!dir || !dir->_dir || !platform::NextEntry(dir->_dir, name)) return String();
    return PlatformText(name.c_str());
}

void CloseDir(const Ref<TDirHandle>& dir) {
    if (!dir || !dir->_dir) return;
    platform::CloseDirectory(dir->_dir);
    dir->_dir = nullptr;
}

std::vector<String> ListDir(const String& path, bool skipDots) {
    return EntriesOf(path, skipDots).value_or(std::vector<String>());
}

void StartFileSystemModule() {
    if (fileSystemState.started) return;
    fileSystemState.started = true;
    StartStreamModule();
}

}  // namespace kestrel
