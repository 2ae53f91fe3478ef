// The zip archive read back by other readers, run as programs: Python's
// zipfile, which reads the central directory, and Info-ZIP's unzip, which
// also checks every local header against it.
#include "generator/zip_archive.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

// Python's zipfile reads the archive, checks every CRC and lists each entry
// as name, method, date and time, and the bytes in hex.
constexpr const char* kReader = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(json.dumps([[i.filename, i.compress_type, list(i.date_time), z.read(i).hex()] for i in z.infolist()]))
)";

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(ZipArchive, AnotherReaderGetsEveryFileBackWithItsNameAndTime) {
    std::mt19937 random(7);
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    for (int i = 0; i < 200; ++i) text += "{\"frame\": " + std::to_string(i) + ", \"w\": 64, \"h\": 64},\n";
    const std::vector<ArchiveFile> files = {
        {"Out.png", noise},                      // gains nothing from deflating: stored
        {"Out.json", text},                      // deflated
        {"galaxies-\xC3\x9F-\xE6\x98\x9F.png", "abc"},
        {"empty.txt", ""},
    };
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 20;
    when.tm_min = 41;
    when.tm_sec = 37;   // zip keeps even seconds

    testing_support::TempDir dir;
    const std::string archive = dir.Write("all.zip", ZipArchive(files, when));
    const ProcessResult read = RunProcess(KGS_PYTHON, {"-c", kReader, archive});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const nlohmann::json entries = nlohmann::json::parse(read.out);
    ASSERT_EQ(entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entries[i][0], files[i].name);
        EXPECT_EQ(entries[i][2], nlohmann::json({2026, 12, 15, 20, 41, 36}));
        EXPECT_EQ(entries[i][3], Hex(files[i].bytes));
    }
    EXPECT_EQ(entries[0][1], 0) << "random bytes are stored";
    EXPECT_EQ(entries[1][1], 8) << "text is deflated";

    const ProcessResult test = RunProcess(KGS_UNZIP, {"-t", archive});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;
}

}  // namespace
}  // namespace kestrel
