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

// The name of a file without its directory: what the atlas data calls it.
String FileNameOf(const String& path) {
    const int slash = path.Replace("\\", "/").FindLast("/");
    return slash < 0 ? path : path.Slice(slash + 1, path.Length());
}

void Report(const String& fileName, const String& reason) {
    std::fprintf(stderr, "Could not write %s: %s\n", fileName.ToUtf8Buffer().c_str(), reason.ToUtf8Buffer().c_str());
}

// Where the files of one sheet go, and what goes beside each.
struct ExportTarget {
    String baseName;
    const AtlasSheet* atlas;
    std::vector<String>* written;
};

int32_t Write(const ExportTarget& target, const Ref<TPixmap>& pixmap, const char* suffix, AtlasScale scale) {
    int32_t failures = 0;
    const String pngName = target.baseName + suffix + ".png";
    const auto attempt = [&](const String& fileName, const String& reason) {
        if (reason.IsEmpty()) {
            if (target.written) target.written->push_back(fileName);
        } else {
            Report(fileName, reason);
            ++failures;
        }
    };
    attempt(pngName, WritePngFileSafely(pixmap, pngName));
    // Atlas data only for an image that is there to be cut.
    if (target.atlas && failures == 0) {
        const String jsonName = target.baseName + suffix + ".json";
        const std::string json =
            BuildAtlasJson(*target.atlas, FileNameOf(target.baseName), FileNameOf(pngName), pixmap->width,
                           pixmap->height, scale);
        attempt(jsonName, WriteTextFileSafely(json, jsonName));
    }
    return failures;
}

}  // namespace

String WritePngFileSafely(const Ref<TPixmap>& pixmap, const String& fileName) {
    return WriteFileSafely(fileName, [&](const String& temporaryName) -> String {
        try {
            if (!WritePixmapPNG(pixmap, temporaryName, kCompressionLevel)) return "the PNG encoder failed";
        } catch (const TCoreException& error) {
            return error.ToString();  // a write that fell short, such as a full disk
        }
        return String();
    });
}

String WriteTextFileSafely(const std::string& text, const String& fileName) {
    return WriteFileSafely(fileName, [&](const String& temporaryName) -> String {
        std::FILE* file = std::fopen(PlatformPath(temporaryName).c_str(), "wb");
        if (!file) return Reason(errno);
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        const int error = errno;
        if (std::fclose(file) != 0 || !written) return Reason(written ? errno : error);
        return String();
    });
}

String WriteFileSafely(const String& fileName, const std::function<String(const String& temporaryName)>& fill) {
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

    String failure = fill(temporaryName);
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

int32_t ExportSheet(const Ref<TPixmap>& sheet, int32_t rescaleMode, const String& baseName, const AtlasSheet* atlas,
                    std::vector<String>* written) {
    const int32_t width = sheet->width, height = sheet->height;
    const ExportTarget target{baseName, atlas, written};
    int32_t failures = 0;
    switch (rescaleMode) {
        case RescaleShrink:
            failures += Write(target, sheet, "-hd2", {1, 1});
            failures += Write(target, ResizePixmap(sheet, width / 2, height / 2), "-hd", {1, 2});
            // From the full sheet, not from the half.
            failures += Write(target, ResizePixmap(sheet, width / 4, height / 4), "", {1, 4});
            break;
        case RescaleGrow:
            failures += Write(target, sheet, "", {1, 1});
            failures += Write(target, ReplicatePixels(sheet, 2), "-hd", {2, 1});
            failures += Write(target, ReplicatePixels(sheet, 4), "-hd2", {4, 1});
            break;
        default:
            failures += Write(target, sheet, "", {1, 1});
            break;
    }
    return failures;
}

}  // namespace kestrel
