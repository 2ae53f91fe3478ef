/*
 * Builds zip archives in memory and parses their raw bytes to prove that both ways of reading them
 * give the same entries. CheckBothWays moves two cursors in step, one over the central directory
 * and one over the local headers, and compares each entry with the input file of the same index.
 * The tests feed it contents that do and don't compress, a non-ASCII name, an empty file and the
 * largest count the format's 16-bit field can hold.
 */
#include "generator/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace kestrel {
namespace {

// Zip numbers are little-endian: bytes 34 12 give 0x1234. The casts stop a negative char from
// spreading its sign bits, and at() throws on a truncated archive rather than reading past its
// end.
uint32_t Get16(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8;
}
uint32_t Get32(const std::string& bytes, size_t at) { return Get16(bytes, at) | Get16(bytes, at + 2) << 16; }

// The fields of an entry that its local header and its central-directory
// record both carry.
struct EntryFields {
    uint32_t version, flags, method, time, date, crc, packedSize, size;
    std::string name;
    bool operator==(const EntryFields&) const = default;
};

// at: "version needed"; the name, whose length is at + 22, starts at nameAt.
EntryFields FieldsAt(const std::string& zip, size_t at, size_t nameAt) {
    // The shared fields have the same layout in both places, shifted by two bytes: they start at 4
    // in a local header and at 6 in a directory record. With at = 4 the name length is read from
    // offset 26.
    return {Get16(zip, at),      Get16(zip, at + 2),  Get16(zip, at + 4),  Get16(zip, at + 6),
            Get16(zip, at + 8),  Get32(zip, at + 10), Get32(zip, at + 14), Get32(zip, at + 18),
            zip.substr(nameAt, Get16(zip, at + 22))};
}

// Walks the archive both ways a reader may: through the central directory
// (most readers) and through the local headers in file order (streaming
// readers, and what repairs an archive). Each entry's two copies of its
// fields must agree, its data must follow its local header exactly and
// unpack to the file's bytes. Returns the entries' count.
size_t CheckBothWays(const std::string& zip, const std::vector<ArchiveFile>& files) {
    // The end record has 22 fixed bytes, so without a comment it starts exactly that far from the
    // end.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(Get32(zip, end), 0x06054B50u) << "end record, with no comment, last";
    const size_t count = Get16(zip, end + 10), directory = Get32(zip, end + 16);
    EXPECT_EQ(Get16(zip, end + 8), count);
    EXPECT_EQ(directory + Get32(zip, end + 12), end) << "the directory ends where the end record starts";
    size_t record = directory, local = 0;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(Get32(zip, record), 0x02014B50u);
        const EntryFields central = FieldsAt(zip, record + 6, record + 46);
        EXPECT_EQ(Get32(zip, record + 42), local) << "each local header follows the previous entry's data";
        EXPECT_EQ(Get32(zip, local), 0x04034B50u);
        const EntryFields header = FieldsAt(zip, local + 4, local + 30);
        EXPECT_TRUE(header == central) << "local header and central directory disagree";
        // With bit 3 set, the header's sizes could be zero, and packedSize would no longer lead to
        // the next entry.
        EXPECT_EQ(header.flags & 8, 0u) << "the sizes are in the header, not in a descriptor after the data";
        EXPECT_EQ(central.name, files.at(i).name);

        // The extra field's length comes from the local header, because the directory's copy may
        // differ. An entry at 0 named Out.json, with no extra field, has its data at 30 + 8 = 38.
        const size_t data = local + 30 + header.name.size() + Get16(zip, local + 28);
        const std::string packed = zip.substr(data, header.packedSize);
        std::string bytes = packed;
        if (header.method == 8) {
            bytes.assign(header.size, '\0');
            z_stream stream{};
            // Negative window bits select raw deflate: zip entries carry no zlib header or
            // checksum.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
            stream.avail_in = static_cast<uInt>(packed.size());
            stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
            stream.avail_out = static_cast<uInt>(bytes.size());
            EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
            EXPECT_EQ(stream.total_in, packed.size()) << "the packed size covers the deflated data exactly";
            inflateEnd(&stream);
        } else {
            EXPECT_EQ(header.method, 0u);
        }
        EXPECT_EQ(bytes, files.at(i).bytes);
        EXPECT_EQ(header.crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        local = data + header.packedSize;
        // A directory record is 46 fixed bytes followed by the name, an extra field and a comment,
        // all of variable length.
        record += 46 + central.name.size() + Get16(zip, record + 30) + Get16(zip, record + 32);
    }
    EXPECT_EQ(local, directory) << "the directory follows the last entry's data";
    EXPECT_EQ(record, end);
    return count;
}

TEST(ZipArchive, LocalHeadersAgreeWithTheCentralDirectory) {
    std::string text, noise;
    for (int i = 0; i < 300; ++i) text += "{\"frame\": " + std::to_string(i) + "},\n";
    // The top byte of a linear congruential generator, which wraps modulo 2^32. Deflate can't
    // shrink such bytes, so this entry exercises the stored branch, and the fixed seed keeps it
    // repeatable.
    for (uint32_t i = 0, state = 7; i < 3000; ++i) noise += static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
    const std::vector<ArchiveFile> files = {
        {"Out.json", text},                       // deflated
        {"Out.png", noise},                       // stored
        {"galaxies-\xC3\x9F-\xE6\x98\x9F/Out-hd.png", "abc"},
        {"empty.txt", ""},
    };
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mday = 1;
    EXPECT_EQ(CheckBothWays(ZipArchive(files, when), files), files.size());
}

TEST(ZipArchive, AsManyFilesAsTheDirectoryCanCountAreKeptAndOneMoreIsRefused) {
    // 65535 is the largest value of the 16-bit entry count. Empty files keep the archive small,
    // and the repeated name shows that duplicates are accepted.
    std::vector<ArchiveFile> files(65535, ArchiveFile{"a", ""});
    EXPECT_EQ(CheckBothWays(ZipArchive(files, std::tm{}), files), 65535u);
    files.push_back(files.back());
    EXPECT_THROW(ZipArchive(files, std::tm{}), std::length_error);
}

}  // namespace
}  // namespace kestrel
