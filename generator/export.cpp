#include "generator/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "generator/settings.h"
#include "images/png.h"
#include "images/resize.h"
#include "runtime/app.h"
#include "runtime/errors.h"

namespace kestrel {
namespace {

constexpr int32_t kCompressionLevel = 5;

String Reason(int error) { return String::FromCharBuffer(std::strerror(error)); }

// Why an existing file cannot be replaced, or the empty string when it can (or
// does not exist). Only a regular file is opened: opening a FIFO or a device
// could block or act on it.
String WhyNotWritable(const std::string& path, struct stat& status, bool& exists) {
    exists = stat(path.c_str(), &status) == 0;
    if (!exists) return errno == ENOENT ? String() : Reason(errno);
    if (S_ISDIR(status.st_mode)) return "it is a directory";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    // Without blocking and without truncating; checked again, as the name may have changed meanwhile.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return regular ? String() : "it is not a regular file";
}

// The same spelling of a path as the file streams use.
std::string PlatformPath(const String& fileName) { return fileName.Replace("\\", "/").ToUtf8Buffer(); }

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device random;
    std::string letters;
    for (int i = 0; i < 8; ++i) letters += kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

std::function<std::string()> temporaryLetters = RandomLetters;

// A new, hidden file beside path, opened for writing. It is created here and
// exclusively, never through a link planted at its name (another name is
// tried instead), and gets the permissions a new file gets (the umask
// applies). Its short name fits wherever the target's name fits. -1, with
// errno set, when it cannot be made.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".kgs-" + temporaryLetters() + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

void SetTemporaryLetters(std::function<std::string()> letters) {
    temporaryLetters = letters ? std::move(letters) : RandomLetters;
}

String WritePngFileSafely(const Ref<TPixmap>& pixmap, const String& fileName) {
    return WriteFileSafely(fileName, [&](const Ref<TStream>& file) -> String {
        return WritePixmapPNG(pixmap, file, kCompressionLevel) ? String() : "the PNG encoder failed";
    });
}

String WriteTextFileSafely(const std::string& text, const String& fileName) {
    return WriteFileSafely(fileName, [&](const Ref<TStream>& file) -> String {
        const int size = static_cast<int>(text.size());
        return file->Write(text.data(), size) == size ? String() : Reason(errno);
    });
}

String WriteFileSafely(const String& fileName, const std::function<String(const Ref<TStream>& file)>& fill) {
    const std::string path = PlatformPath(fileName);
    struct stat status {};
    bool exists = false;
    if (String why = WhyNotWritable(path, status, exists); !why.IsEmpty()) return why;

    std::string temporary;
    const int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) return Reason(errno);
    RemoveOnTermination(temporary.c_str());
    // A replaced file keeps its permissions.
    if (exists) fchmod(fd, status.st_mode & 07777);
    String failure;
    if (std::FILE* file = fdopen(fd, "wb")) {
        const Ref<TStream> stream = TCStream::CreateWithCStream(file, TCStream::MODE_WRITE);
        try {
            failure = fill(stream);
            stream->Close();
        } catch (const TCoreException& error) {
            if (failure.IsEmpty()) failure = error.ToString();  // a write that fell short, such as a full disk
        }
    } else {
        failure = Reason(errno);
        close(fd);
    }
    if (failure.IsEmpty() && std::rename(temporary.c_str(), path.c_str()) != 0) failure = Reason(errno);
    if (!failure.IsEmpty()) unlink(temporary.c_str());
    RemoveOnTermination(nullptr);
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

String WhyNotExportable(int32_t width, int32_t height, int32_t rescaleMode, const String& baseName) {
    // Shrunk copies are never larger than the sheet, which is the largest file unless copies grow.
    const std::pair<const char*, int64_t> files[] = {{rescaleMode == RescaleShrink ? "-hd2" : "", 1}, {"-hd", 2}, {"-hd2", 4}};
    for (const auto& [suffix, factor] : files) {
        if (factor > 1 && rescaleMode != RescaleGrow) break;
        const int64_t w = width * factor, h = height * factor;
        if (PixmapSizeFits(w, h, PIXEL_RGBA8888, 4)) continue;
        return baseName + suffix + ".png would be " + String::FromLong(w) + " x " + String::FromLong(h) +
               " pixels, more than an image can hold here (2 GiB)";
    }
    return String();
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
