// A fresh working directory for one test of the settings reader.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/filesystem.h"
#include "tests/support/temp_dir.h"

namespace kestrel::testing_support {

// Runs the reader in a fresh directory holding the given settings.ini (none when absent).
class InDirectory {
public:
    explicit InDirectory(const std::optional<std::string>& settings) : previous_(CurrentDir()) {
        if (settings) dir_.Write("settings.ini", *settings);
        EXPECT_EQ(ChangeDir(String(dir_.Path().c_str())), 1);
    }
    ~InDirectory() { ChangeDir(previous_); }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    String previous_;
};

}  // namespace kestrel::testing_support
