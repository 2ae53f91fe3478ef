/*
 * Builds a zip archive in memory by appending to a single string, so the length of that string is
 * at each moment the offset of the next record. Each file is deflated or stored behind its local
 * header, and an Entry remembers what was written. A second pass turns those entries into the
 * central directory, and the end record then states where the directory starts and how long it is.
 * Entries point into the caller's vector, which must therefore stay unchanged during the call.
 */
#include "generator/zip_archive.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kestrel {
namespace {

constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kVersion = 20;            // 2.0: deflate and folders
constexpr uint16_t kUtf8Names = 1u << 11;

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04.
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Throws instead of letting a size or offset wrap: 4294967295 passes, 4294967296 does not.
uint32_t Checked32(size_t value) {
    if (value > std::numeric_limits<uint32_t>::max()) throw std::length_error("zip archive larger than 4 GiB");
    return static_cast<uint32_t>(value);
}

// Raw deflate (no zlib header), as zip stores it.
std::string Deflated(const std::string& bytes) {
    z_stream stream{};
    // The minus sign on the window bits is what selects raw deflate.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot start deflating");
    }
    // deflateBound gives the worst-case size for the settings just chosen, so the single Z_FINISH
    // call below has room to end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Runs before the result is checked, so that zlib's state is freed on the failing path too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot deflate a file for the zip archive");
    return out;
}

struct Entry {
    const ArchiveFile* file;
    uint16_t method;
    uint32_t crc, packedSize, offset;
};

// The fields that the local header and the central directory share, from "version needed" on.
void PutCommon(std::string& out, const Entry& entry, uint16_t time, uint16_t date) {
    Put16(out, kVersion);
    Put16(out, kUtf8Names);
    Put16(out, entry.method);
    Put16(out, time);
    Put16(out, date);
    Put32(out, entry.crc);
    Put32(out, entry.packedSize);
    Put32(out, Checked32(entry.file->bytes.size()));
    Put16(out, Checked32(entry.file->name.size()));
    Put16(out, 0);   // no extra field
}

}  // namespace

std::string ZipArchive(const std::vector<ArchiveFile>& files, const std::tm& modified) {
    if (files.size() > 0xFFFF) throw std::length_error("zip archive of more than 65535 files");
    // MS-DOS time: two-second steps, years from 1980.
    const uint16_t time = static_cast<uint16_t>((modified.tm_hour << 11) | (modified.tm_min << 5) | (modified.tm_sec / 2));
    const int year = modified.tm_year + 1900 < 1980 ? 0 : modified.tm_year + 1900 - 1980;
    // tm_mon counts from 0, hence the + 1. 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
    const uint16_t date = static_cast<uint16_t>((year << 9) | ((modified.tm_mon + 1) << 5) | modified.tm_mday);

    std::string out;
    std::vector<Entry> entries;
    for (const ArchiveFile& file : files) {
        const std::string deflated = Deflated(file.bytes);
        // Equal sizes are stored as well. An empty file deflates to two bytes, so it is stored
        // with a packed size of 0.
        const bool store = deflated.size() >= file.bytes.size();
        const std::string& packed = store ? file.bytes : deflated;
        // The checksum covers the unpacked bytes, whichever method is used. The offset is taken
        // before the header is appended, so it points at the header itself.
        Entry entry{&file, store ? kStored : kDeflated,
                    static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.bytes.data()),
                                                static_cast<uInt>(file.bytes.size()))),
                    Checked32(packed.size()), Checked32(out.size())};
        Put32(out, 0x04034B50);
        PutCommon(out, entry, time, date);
        out += file.name;
        out += packed;
        entries.push_back(entry);
    }
    const uint32_t directory = Checked32(out.size());
    for (const Entry& entry : entries) {
        Put32(out, 0x02014B50);
        Put16(out, kVersion);   // made by: MS-DOS attributes, none set
        PutCommon(out, entry, time, date);
        Put16(out, 0);          // comment
        Put16(out, 0);          // disk
        Put16(out, 0);          // internal attributes
        Put32(out, 0);          // external attributes
        Put32(out, entry.offset);
        out += entry.file->name;
    }
    // Measured before the end record is appended, because that record is not part of the
    // directory.
    const uint32_t directorySize = Checked32(out.size() - directory);
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive; with a single disk both
    // are the same.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, directorySize);
    Put32(out, directory);
    Put16(out, 0);
    Checked32(out.size());
    return out;
}

}  // namespace kestrel
