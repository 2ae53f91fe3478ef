#include "generator/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "generator/settings.h"
#include "images/png.h"
#include "images/resize.h"
#include "runtime/errors.h"

namespace kestrel {
namespace {

constexpr int32_t kCompressionLevel = 5;

String Reason(int error) { return String::FromCharBuffer(std::strerror(error)); }

// Why an existing file cannot be replaced, or the empty string when it can (or does not exist).
String WhyNotWritable(const std::string& path, struct stat& status, bool& exists) {
    exists = stat(path.c_str(), &status) == 0;
    if (!exists) return String();
    if (S_ISDIR(status.st_mode)) return "it is a directory";
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // opens without truncating
    if (fd < 0) return Reason(errno);
    close(fd);
    return String();
}

// The same spelling of a path as the file streams use.
std::string PlatformPath(const String& fileName) { return fileName.Replace("\\", "/").ToUtf8Buffer(); }

// A name of our own beside the target, hidden, that no other run of the tool picks.
String TemporaryBeside(const String& fileName) {
    const String path = fileName.Replace("\\", "/");
    const int slash = path.FindLast("/");
    const String dir = slash < 0 ? String() : path.Slice(0, slash + 1);
    const String file = slash < 0 ? path : path.Slice(slash + 1, path.Length());
    return dir + "." + file + "." + String::FromInt(static_cast<int32_t>(getpid())) + ".tmp";
}

void Report(const String& fileName, const String& reason) {
    std::fprintf(stderr, "Could not write %s: %s\n", fileName.ToUtf8Buffer().c_str(), reason.ToUtf8Buffer().c_str());
}

int32_t Write(const Ref<TPixmap>& pixmap, const String& fileName) {
    const String reason = WritePngFileSafely(pixmap, fileName);
    if (reason.IsEmpty()) return 0;
    Report(fileName, reason);
    return 1;
}

}  // namespace

String WritePngFileSafely(const Ref<TPixmap>& pixmap, const String& fileName) {
    const std::string path = PlatformPath(fileName);
    struct stat status {};
    bool exists = false;
    if (String why = WhyNotWritable(path, status, exists); !why.IsEmpty()) return why;

    const String temporaryName = TemporaryBeside(fileName);
    const std::string temporary = PlatformPath(temporaryName);
    // Opened here first for the reason of a failure, which the PNG writer does not give.
    std::FILE* probe = std::fopen(temporary.c_str(), "wb");
    if (!probe) return Reason(errno);
    std::fclose(probe);

    String failure;
    try {
        if (!WritePixmapPNG(pixmap, temporaryName, kCompressionLevel)) failure = "the PNG encoder failed";
    } catch (const TCoreException& error) {
        failure = error.ToString();  // a write that fell short, such as a full disk
    }
    if (failure.IsEmpty() && exists) chmod(temporary.c_str(), status.st_mode & 07777);
    if (failure.IsEmpty() && std::rename(temporary.c_str(), path.c_str()) != 0) failure = Reason(errno);
    if (!failure.IsEmpty()) std::remove(temporary.c_str());
    return failure;
}

Ref<TPixmap> ReplicatePixels(const Ref<TPixmap>& sheet, int32_t factor) {
    const int32_t width = sheet->width, height = sheet->height;
    auto result = CreatePixmap(width * factor, height * factor, PIXEL_RGBA8888, 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = sheet->PixelPtr(0, y);
        uint8_t* first = result->PixelPtr(0, y * factor);
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t a = 0; a < factor; ++a) std::memcpy(first + 4 * (x * factor + a), source + 4 * x, 4);
        }
        for (int32_t b = 1; b < factor; ++b) std::memcpy(result->PixelPtr(0, y * factor + b), first, 4 * width * factor);
    }
    return result;
}

int32_t ExportSheet(const Ref<TPixmap>& sheet, int32_t rescaleMode, const String& baseName) {
    const int32_t width = sheet->width, height = sheet->height;
    int32_t failures = 0;
    switch (rescaleMode) {
        case RescaleShrink:
            failures += Write(sheet, baseName + "-hd2.png");
            failures += Write(ResizePixmap(sheet, width / 2, height / 2), baseName + "-hd.png");
            // From the full sheet, not from the half.
            failures += Write(ResizePixmap(sheet, width / 4, height / 4), baseName + ".png");
            break;
        case RescaleGrow:
            failures += Write(sheet, baseName + ".png");
            failures += Write(ReplicatePixels(sheet, 2), baseName + "-hd.png");
            failures += Write(ReplicatePixels(sheet, 4), baseName + "-hd2.png");
            break;
        default:
            failures += Write(sheet, baseName + ".png");
            break;
    }
    return failures;
}

}  // namespace kestrel
