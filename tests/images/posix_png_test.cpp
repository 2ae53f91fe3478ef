// PNG codec tests that need a POSIX system: libpng's own function wrapped
// through the dynamic linker, and independent readers run as programs.
#include <dlfcn.h>
#include <png.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/images/png_fixture.h"
#include "tests/support/process.h"

// Counts the libpng read structures that the codec creates: this definition takes the
// place of libpng's own for the whole test program and hands the call on to it.
static int readStructsCreated = 0;
extern "C" png_structp png_create_read_struct_2(png_const_charp version, png_voidp errorPtr, png_error_ptr errorFn,
                                                png_error_ptr warnFn, png_voidp memPtr, png_malloc_ptr mallocFn,
                                                png_free_ptr freeFn) {
    using Create = png_structp (*)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr, png_voidp,
                                   png_malloc_ptr, png_free_ptr);
    static const auto libpngCreate = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "png_create_read_struct_2"));
    ++readStructsCreated;
    return libpngCreate(version, errorPtr, errorFn, warnFn, memPtr, mallocFn, freeFn);
}

namespace kestrel {
namespace {


TEST_F(PngTest, IndependentReadersAcceptOurFilesAndSeeTheSameBytes) {
    std::vector<std::string> paths;
    std::string expected;   // one line of hex RGBA bytes per file
    for (int32_t format : kAllFormats) {
        for (int level : {0, 5, 9}) {
            auto source = Pattern(37, 11, format);
            paths.push_back(NativePath("i" + std::to_string(format) + "-" + std::to_string(level) + ".png"));
            ASSERT_EQ(WritePixmapPNG(source, paths.back().c_str(), level), 1);
            for (uint8_t b : RgbaBytes(source)) {
                const char* digits = "0123456789abcdef";
                expected += digits[b >> 4];
                expected += digits[b & 15];
            }
            expected += '\n';
        }
    }
    const ProcessResult check = RunProcess("/usr/bin/pngcheck", paths);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    size_t ok = 0;
    for (size_t at = check.out.find("\nOK: "); at != std::string::npos; at = check.out.find("\nOK: ", at + 1)) ++ok;
    EXPECT_EQ(ok + (check.out.rfind("OK: ", 0) == 0 ? 1 : 0), paths.size()) << check.out;

    const std::string decode =
        "import sys\nfrom PIL import Image\n"
        "for path in sys.argv[1:]:\n"
        "    print(Image.open(path).convert('RGBA').tobytes().hex())\n";
    std::vector<std::string> args{"-c", decode};
    args.insert(args.end(), paths.begin(), paths.end());
    const ProcessResult pil = RunProcess("/usr/bin/python3", args);
    ASSERT_EQ(pil.exitCode, 0) << pil.err;
    EXPECT_TRUE(pil.out == expected) << "PIL decoded other bytes";
}

TEST_F(PngTest, NonPngDataIsNullBeforeLibpngIsAsked) {
    const int before = readStructsCreated;
    EXPECT_EQ(ReadPixmapPNG(Save("text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'})), nullptr);
    EXPECT_EQ(LoadPixmap(PathOf("text.png")), nullptr);
    EXPECT_EQ(readStructsCreated, before);
    ASSERT_EQ(WritePixmapPNG(Pattern(2, 2, PIXEL_I8), PathOf("real.png"), 5), 1);
    EXPECT_NE(ReadPixmapPNG(PathOf("real.png")), nullptr);
    EXPECT_EQ(readStructsCreated, before + 1);   // the count does see the codec's structures
}

}  // namespace
}  // namespace kestrel
