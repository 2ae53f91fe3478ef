/*
 * Checks path handling in two groups: text functions, which are compared through tables of input
 * and expected output, and calls that touch the disk. The disk tests share a fixture that makes a
 * temporary directory the working directory, so their relative names resolve there and the
 * previous directory is restored afterwards. Files are planted and read back through the temporary
 * directory helper, which keeps the expected contents independent of the calls under test. Most
 * operations report 1 for success and 0 for refusal.
 */
#include "runtime/filesystem.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using testing_support::TempDir;

String S(const std::string& text) { return String(text.c_str()); }

struct PathCase {
    String in;
    String out;
};

TEST(FixPath, NormalisesSeparatorsRootsAndDirectories) {
    // A colon counts as a drive only as the second character: "X:dir" gains a slash, while "a/b:c"
    // and the double colon of "incbin::font" stay as they are. A bare "//srv" is completed to
    // "//srv/".
    const std::vector<PathCase> plain = {
        {"X:", "X:/"},           {"X:dir", "X:/dir"},         {"X:/dir", "X:/dir"},     {"X:\\dir\\f", "X:/dir/f"},
        {"//srv", "//srv/"},     {"//srv/share", "//srv/share"}, {"incbin::font", "incbin::font"},
        {"a/b:c", "a/b:c"},      {"a/b/", "a/b/"},            {"", ""},
    };
    for (const PathCase& c : plain) EXPECT_EQ(FixPath(c.in), c.out) << c.in;
    // With the flag set, one trailing slash is dropped, so "a//" keeps one of its two. Roots keep
    // theirs, since "C:" or an empty string would no longer name the root.
    const std::vector<PathCase> directory = {
        {"a\\b\\", "a/b"}, {"/tmp/", "/tmp"}, {"/", "/"}, {"C:\\", "C:/"}, {"//srv", "//srv/"}, {"a//", "a/"},
    };
    for (const PathCase& c : directory) EXPECT_EQ(FixPath(c.in, true), c.out) << c.in;
}

TEST(PathRoot, FindsNetworkDriveAndSlashRoots) {
    // A root counts only with its closing slash, so "//srv" and "C:x" have none until FixPath has
    // added it.
    const std::vector<PathCase> cases = {
        {"//srv/share/x", "//srv/"}, {"//srv", ""}, {"C:/x", "C:/"}, {"C:/", "C:/"}, {"C:x", ""},
        {"/x/y", "/"},               {"x/y", ""},   {"", ""},        {"a::b", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(PathRoot(c.in), c.out) << c.in;
    EXPECT_TRUE(IsRootPath("/"));
    EXPECT_TRUE(IsRootPath("C:/"));
    EXPECT_TRUE(IsRootPath("//srv/"));
    EXPECT_FALSE(IsRootPath(""));
    EXPECT_FALSE(IsRootPath("/a"));
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
}

TEST(PathText, SplitsDirectoriesNamesAndExtensions) {
    struct Case {
        String path, directory, name, stem, extension, noSlash;
    };
    // The extension starts after the last dot of the last component, so the dot in "a.d/c" is
    // ignored and "c.tar.gz" loses only "gz". "." and ".." get no special treatment in the stem:
    // cutting at the last dot leaves "" and ".". A trailing slash means an empty name, with the
    // whole path before it as the directory.
    const std::vector<Case> cases = {
        {"a/b/c.txt", "a/b", "c.txt", "a/b/c", "txt", "a/b/c.txt"},
        {"/c.tar.gz", "/", "c.tar.gz", "/c.tar", "gz", "/c.tar.gz"},
        {"C:/c", "C:/", "c", "C:/c", "", "C:/c"},
        {"a.d/c", "a.d", "c", "a.d/c", "", "a.d/c"},
        {"name", "", "name", "name", "", "name"},
        {"a/b/", "a/b", "", "a/b/", "", "a/b"},
        {"/", "/", "", "/", "", "/"},
        {".", ".", ".", "", "", "."},
        {"..", "..", "..", ".", "", ".."},
        {"x\\y.png", "x", "y.png", "x/y", "png", "x/y.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8Buffer());
        EXPECT_EQ(DirectoryOf(c.path), c.directory);
        EXPECT_EQ(StripDirectory(c.path), c.name);
        EXPECT_EQ(StripExtension(c.path), c.stem);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
        EXPECT_EQ(StripTrailingSlash(c.path), c.noSlash);
    }
    EXPECT_EQ(StripDirectoryAndExtension("a/b/c.txt"), String("c"));
}

class InTempDir : public testing::Test {
protected:
    // The working directory belongs to the whole process, so the old one is saved before the
    // change. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        previous_ = CurrentDir();
        ASSERT_EQ(ChangeDir(S(dir_.Path())), 1);
        // The working directory as the system sees it (the temp dir may sit behind a link).
        here_ = CurrentDir();
    }
    // Runs before dir_ is destroyed, so the process has left the temporary directory by then.
    void TearDown() override { ChangeDir(previous_); }

    TempDir dir_;
    String previous_;
    String here_;
};

TEST_F(InTempDir, CurrentDirFollowsChangeDir) {
    EXPECT_TRUE(IsAbsolutePath(here_));
    ASSERT_EQ(CreateDir("sub"), 1);
    EXPECT_EQ(ChangeDir("sub/"), 1);
    EXPECT_EQ(CurrentDir(), here_ + "/sub");
    EXPECT_EQ(ChangeDir(".."), 1);
    // A refused change leaves the working directory where it was, as the next line confirms.
    EXPECT_EQ(ChangeDir("missing"), 0);
    EXPECT_EQ(CurrentDir(), here_);
}

TEST_F(InTempDir, AbsolutePathCleansComponents) {
    // Neither x nor y exists on disk: the components are resolved as text.
    EXPECT_EQ(AbsolutePath("x/./y/../z"), here_ + "/x/z");
    EXPECT_EQ(AbsolutePath(""), here_);
    // From the root of the working directory's drive, where there are drives.
    const String drive = here_.Slice(0, PathRoot(here_).Length() - 1);
    // PathRoot ends in a slash, and drive is the root without it: "" for "/", "C:" for "C:/".
    // Appending "/a/b" therefore gives the right path in both cases.
    EXPECT_EQ(AbsolutePath("/a//b/"), drive + "/a/b");
    // A ".." at the root has nothing left to remove, so the surplus ones are dropped.
    EXPECT_EQ(AbsolutePath("/a/../../.."), drive + "/");
    EXPECT_EQ(AbsolutePath("/a/.."), drive + "/");
    EXPECT_EQ(AbsolutePath("C:/a/../b"), String("C:/b"));
    EXPECT_EQ(AbsolutePath("C:/a/.."), String("C:/"));
    // The root is "//srv/" alone; "share" is an ordinary component, which ".." removes.
    EXPECT_EQ(AbsolutePath("//srv/share/../x"), String("//srv/x"));
}

TEST_F(InTempDir, PathKindAndStatus) {
    dir_.Write("file.txt", "12345");
    ASSERT_EQ(CreateDir("dir"), 1);
    EXPECT_EQ(PathKind("file.txt"), 1);
    EXPECT_EQ(PathKind("dir"), 2);
    EXPECT_EQ(PathKind("dir\\"), 2);
    EXPECT_EQ(PathKind("missing"), 0);
    EXPECT_EQ(FileSize("file.txt"), 5);
    EXPECT_EQ(FileSize("missing"), -1);
    EXPECT_EQ(FileTime("missing"), 0);
    // Both sides are in seconds; the margin of a minute absorbs rounding and a slow run.
    EXPECT_LE(std::abs(FileTime("file.txt") - static_cast<int64_t>(std::time(nullptr))), 60);
    EXPECT_EQ(FileMode("missing"), -1);
    // As the system keeps them: all nine bits here, only "may be written" on Windows.
    const auto systemMode = [] {
        // Asks the system anew at each call, so it reflects the mode set just before. The mask
        // leaves out the file type.
        return static_cast<int>(std::filesystem::status("file.txt").permissions() & std::filesystem::perms::mask);
    };
    EXPECT_EQ(SetFileMode("file.txt", 0640), 1);
    EXPECT_EQ(FileMode("file.txt"), systemMode());
    EXPECT_EQ(FileMode("file.txt") & 0600, 0600);
    EXPECT_EQ(SetFileMode("file.txt", 0440), 1);
    EXPECT_EQ(FileMode("file.txt"), systemMode());
    EXPECT_EQ(FileMode("file.txt") & 0222, 0);
    EXPECT_EQ(SetFileMode("file.txt", 0640), 1);

    // Such names exist here but are refused as if missing.
    dir_.Write("a<b", "x");
    dir_.Write("a>b", "x");
    EXPECT_EQ(PathKind("a<b"), 0);
    EXPECT_EQ(PathKind("a>b"), 0);
    EXPECT_EQ(FileSize("a<b"), -1);
}

TEST_F(InTempDir, CreateDeleteRenameAndCopyFiles) {
    dir_.Write("f.txt", "old");
    EXPECT_EQ(CreateFile("f.txt"), 1);
    // Creating over an existing file empties it, so "old" is gone and the contents are written
    // anew below.
    EXPECT_EQ(FileSize("f.txt"), 0);
    EXPECT_EQ(CreateFile("no/such/dir/f.txt"), 0);

    dir_.Write("f.txt", "contents");
    EXPECT_EQ(RenameFile("f.txt", "g.txt"), 1);
    EXPECT_EQ(PathKind("f.txt"), 0);
    EXPECT_EQ(RenameFile("f.txt", "h.txt"), 0);

    EXPECT_EQ(CopyFile("g.txt", "copy.txt"), 1);
    EXPECT_EQ(dir_.Read("copy.txt"), "contents");
    EXPECT_EQ(CopyFile("missing.txt", "copy.txt"), 0);
    EXPECT_EQ(CopyFile("g.txt", "no/such/dir/copy.txt"), 0);
    // Onto itself, directly or through another spelling: refused, the file keeps its bytes.
    EXPECT_EQ(CopyFile("g.txt", "g.txt"), 0);
    EXPECT_EQ(CopyFile("g.txt", "./g.txt"), 0);
    EXPECT_EQ(dir_.Read("g.txt"), "contents");
    // On Linux /dev/full opens normally but fails every write for lack of space, so the copy must
    // notice a failed write and not just a failed open.
    EXPECT_EQ(CopyFile("g.txt", "/dev/full"), 0);

    EXPECT_EQ(DeleteFile("g.txt"), 1);
    EXPECT_EQ(PathKind("g.txt"), 0);
    EXPECT_EQ(DeleteFile("g.txt"), 1);  // nothing there afterwards either way
    ASSERT_EQ(CreateDir("keep"), 1);
    EXPECT_EQ(DeleteFile("keep"), 0);  // a directory is not a file
    EXPECT_EQ(PathKind("keep"), 2);
}

TEST_F(InTempDir, CreateListAndDeleteDirectories) {
    // Without the flag only the last component is made, so missing parents mean failure. With it
    // the parents are made too, and a directory that already exists counts as success.
    EXPECT_EQ(CreateDir("a/b/c"), 0);
    EXPECT_EQ(CreateDir("a/b/c/", true), 1);
    EXPECT_EQ(PathKind("a/b/c"), 2);
    EXPECT_EQ(CreateDir("a/b/c", true), 1);
    dir_.Write("a/file", "x");
    // A file stands where a parent directory is needed.
    EXPECT_EQ(CreateDir("a/file/d", true), 0);
    dir_.Write("a/b/one.txt", "1");
    dir_.Write("a/b/two.txt", "2");

    // The system lists entries in no fixed order, hence the sort. The flag leaves out "." and
    // "..".
    std::vector<String> names = ListDir("a/b", true);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<String>{"c", "one.txt", "two.txt"}));
    EXPECT_EQ(ListDir("a/b").size(), 5u);  // with "." and ".."
    EXPECT_TRUE(ListDir("missing").empty());

    Ref<TDirHandle> handle = OpenDir("a/b/c");
    ASSERT_TRUE(handle);
    std::vector<String> entries;
    // The empty string marks the end of the listing, which no real entry can be mistaken for. Even
    // an empty directory yields "." and "..".
    for (String e = NextDirEntry(handle); !e.IsEmpty(); e = NextDirEntry(handle)) entries.push_back(e);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<String>{".", ".."}));
    CloseDir(handle);
    // A closed handle answers like an exhausted one.
    EXPECT_EQ(NextDirEntry(handle), String());
    EXPECT_FALSE(OpenDir("missing"));

    EXPECT_EQ(DeleteDir("a/b"), 0);  // not empty
    EXPECT_EQ(DeleteDir("a/b", true), 1);
    EXPECT_EQ(PathKind("a/b"), 0);
    EXPECT_EQ(PathKind("a/file"), 1);
    // As with DeleteFile, a directory that is already absent counts as deleted.
    EXPECT_EQ(DeleteDir("missing"), 1);
}

TEST_F(InTempDir, DeletingATreeLeavesWhatItsLinksPointAt) {
    ASSERT_EQ(CreateDir("outside"), 1);
    dir_.Write("outside/precious.txt", "keep");
    // A known mode, so that the last check would show a change of permissions made through the
    // file link during the deletion.
    ASSERT_EQ(SetFileMode("outside/precious.txt", 0600), 1);
    ASSERT_EQ(CreateDir("tree/inner", true), 1);
    dir_.Write("tree/inner/f", "x");
    std::error_code error;
    // A relative target is resolved from the directory holding the link, so "../outside" seen from
    // tree is the directory made above.
    std::filesystem::create_directory_symlink("../outside", "tree/dirlink", error);
    if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    std::filesystem::create_symlink("../outside/precious.txt", "tree/filelink");
    std::filesystem::create_directory_symlink("outside", "toplink");

    EXPECT_EQ(DeleteDir("toplink", true), 0);  // a link is no directory to empty
    EXPECT_EQ(DeleteDir("tree", true), 1);
    EXPECT_EQ(PathKind("tree"), 0);
    EXPECT_EQ(dir_.Read("outside/precious.txt"), "keep");
    EXPECT_EQ(FileMode("outside/precious.txt"), 0600);
}

TEST_F(InTempDir, CopyDirCopiesTheTree) {
    ASSERT_EQ(CreateDir("src/sub", true), 1);
    dir_.Write("src/top.txt", "top");
    dir_.Write("src/sub/deep.txt", "deep");
    EXPECT_EQ(CopyDir("src", "dst"), 1);
    EXPECT_EQ(dir_.Read("dst/top.txt"), "top");
    EXPECT_EQ(dir_.Read("dst/sub/deep.txt"), "deep");
    // The source must be a directory; a single file is refused, as is a missing one.
    EXPECT_EQ(CopyDir("src/top.txt", "x"), 0);
    EXPECT_EQ(CopyDir("missing", "x"), 0);
}

TEST_F(InTempDir, DiskCasePathFindsTheStoredCase) {
    ASSERT_EQ(CreateDir("Alpha"), 1);
    dir_.Write("Alpha/Beta.txt", "x");
    EXPECT_EQ(DiskCasePath("Alpha/Beta.txt"), String("Alpha/Beta.txt"));
    // Each component is matched without regard to case and replaced by its stored spelling. If one
    // has no match, as below, the whole result is empty.
    EXPECT_EQ(DiskCasePath("alpha/BETA.TXT"), String("Alpha/Beta.txt"));
    EXPECT_EQ(DiskCasePath("ALPHA"), String("Alpha"));
    EXPECT_EQ(DiskCasePath(here_ + "/alpha/beta.txt"), here_ + "/Alpha/Beta.txt");
    EXPECT_EQ(DiskCasePath("alpha/gamma.txt"), String());
    EXPECT_EQ(DiskCasePath("missing/beta.txt"), String());
}

TEST_F(InTempDir, DiskCasePathKeepsTheExactSpellingWhereBothSpellingsExist) {
    ASSERT_EQ(CreateDir("Alpha"), 1);
    dir_.Write("Alpha/Beta.txt", "upper");
    dir_.Write("Alpha/beta.txt", "lower");
    // Where names ignore case, the second write replaced the contents of the first file, so
    // reading "Beta.txt" gives "lower".
    if (dir_.Read("Alpha/Beta.txt") == "lower") GTEST_SKIP() << "names ignore case here";
    // Both, as the listing's order decides which of the two a first match would take.
    EXPECT_EQ(DiskCasePath("Alpha/Beta.txt"), String("Alpha/Beta.txt"));
    // The choice is made per component: "alpha" has no exact entry and falls back to "Alpha",
    // while "beta.txt" has one and wins over "Beta.txt".
    EXPECT_EQ(DiskCasePath("alpha/beta.txt"), String("Alpha/beta.txt"));
}

}  // namespace
}  // namespace kestrel
