// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/read_file.h"

namespace kestrel::testing_support {

// Test paths are UTF-8 text, as the tool's own are; a path made from a plain
// string would be read in the system's code page, which is not UTF-8 everywhere.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

class TempDir {
public:
    // Made afresh under a random name, for its owner only: a folder already
    // there is never taken over.
    TempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("kgs-test-" + std::to_string(random()));
            if (!std::filesystem::create_directory(candidate)) continue;
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
            path_ = Utf8(candidate);
        }
        if (path_.empty()) std::abort();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Utf8Path(path_), ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes the bytes exactly as given and returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = *this / name;
        std::ofstream(Utf8Path(file), std::ios::binary) << bytes;
        return file;
    }
    std::string Read(const std::string& name) const { return ReadFile(Utf8Path(*this / name)); }

private:
    std::string path_;
};

}  // namespace kestrel::testing_support
