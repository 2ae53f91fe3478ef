#include "generator/zip_archive.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrel {
namespace {

TEST(ZipArchive, MoreFilesThanTheDirectoryCanCountAreRefused) {
    const std::vector<ArchiveFile> files(65536, ArchiveFile{"a", ""});
    EXPECT_THROW(ZipArchive(files, std::tm{}), std::length_error);
}

}  // namespace
}  // namespace kestrel
