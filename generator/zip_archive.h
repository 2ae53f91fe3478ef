// One zip archive of the files a run wrote, so that a web page can offer them
// as a single download. Names are UTF-8 (flagged so); each file is deflated
// unless that would make it larger (PNG files are deflated already), and
// every entry carries the same modification time.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace kestrel {

struct ArchiveFile {
    std::string name;    // with "/" between folders
    std::string bytes;
};

// The archive's bytes. Raises std::length_error past the 4 GiB and 65 535
// entries that an archive without the zip64 extension can hold.
std::string ZipArchive(const std::vector<ArchiveFile>& files, const std::tm& modified);

}  // namespace kestrel
