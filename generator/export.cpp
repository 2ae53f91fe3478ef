#include "generator/export.h"

#include <algorithm>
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
#include "runtime/platform.h"

namespace kestrel {
namespace {

constexpr int32_t kCompressionLevel = 5;

String Reason(int error) { return String::FromCharBuffer(platform::ErrorText(error).c_str()); }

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

// A new, hidden file beside path, opened for writing: made exclusively, never
// through a link planted at its name (another name is tried instead), with
// the permissions mode gives (mode < 0: those of a new file). Its short name
// fits wherever the target's name fits. Null, with errno set, when it cannot
// be made.
std::FILE* CreateTemporaryBeside(const std::string& path, int mode, std::string& temporary) {
    const size_t slash = path.rfind('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".kgs-" + temporaryLetters() + ".tmp";
        std::FILE* file = platform::CreateNewFile(temporary, mode);
        if (file || errno != EEXIST) return file;
    }
    return nullptr;
}

// The name of a file without its directory: what the atlas data calls it.
String FileNameOf(const String& path) {
    const int slash = path.Replace("\\", "/").FindLast("/");
    return slash < 0 ? path : path.Slice(slash + 1, path.Length());
}

void Report(const String& fileName, const String& reason) {
    std::fprintf(stderr, "Could not write %s: %s\n", fileName.ToUtf8Buffer().c_str(), reason.ToUtf8Buffer().c_str());
}

// A file of those bytes, written through a temporary as WriteFileSafely writes.
String WriteBytesSafely(const void* data, size_t size, const String& fileName) {
    return WriteFileSafely(fileName, [&](const Ref<TStream>& file) -> String {
        // A stream writes at most INT_MAX bytes a call.
        for (size_t done = 0; done < size;) {
            const int part = static_cast<int>(std::min<size_t>(size - done, size_t{1} << 30));
            if (file->Write(static_cast<const uint8_t*>(data) + done, part) != part) return Reason(errno);
            done += static_cast<size_t>(part);
        }
        return String();
    });
}

// Where the files of one sheet go, and what goes beside each.
struct ExportTarget {
    String baseName;
    const AtlasSheet* atlas;
    std::vector<String>* written;
    const ExportPalette* palette;
    const TPngRowEncoder* sheetPng;
};

int32_t Write(const ExportTarget& target, const Ref<TPixmap>& image, const char* suffix, AtlasScale scale) {
    const ExportPalette* palette = target.palette;
    const Ref<TPixmap> pixmap = palette ? MapToPalette(image, palette->colours, palette->dither) : image;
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
    // At scale 1 the image is the sheet itself, which may be compressed already.
    const bool sheetItself = scale.numerator == 1 && scale.denominator == 1;
    if (sheetItself && target.sheetPng && !palette && !target.sheetPng->Bytes().empty()) {
        const std::vector<uint8_t>& bytes = target.sheetPng->Bytes();
        attempt(pngName, WriteBytesSafely(bytes.data(), bytes.size(), pngName));
    } else {
        attempt(pngName, WritePngFileSafely(pixmap, pngName, palette ? &palette->colours : nullptr));
    }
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

String WritePngFileSafely(const Ref<TPixmap>& pixmap, const String& fileName, const std::vector<PackedColor>* palette) {
    return WriteFileSafely(fileName, [&](const Ref<TStream>& file) -> String {
        const int written = palette ? WritePixmapPNGIndexed(pixmap, *palette, file, kCompressionLevel)
                                    : WritePixmapPNG(pixmap, file, kCompressionLevel);
        return written ? String() : "the PNG encoder failed";
    });
}

String WriteTextFileSafely(const std::string& text, const String& fileName) {
    return WriteBytesSafely(text.data(), text.size(), fileName);
}

String WriteFileSafely(const String& fileName, const std::function<String(const Ref<TStream>& file)>& fill) {
    const std::string path = PlatformPath(fileName);
    bool exists = false;
    int mode = -1;
    if (const std::string why = platform::WhyNotReplaceable(path, exists, mode); !why.empty()) {
        return String::FromCharBuffer(why.c_str());
    }

    std::string temporary;
    // A replaced file keeps its permissions.
    std::FILE* file = CreateTemporaryBeside(path, exists ? mode : -1, temporary);
    if (!file) return Reason(errno);
    RemoveOnTermination(temporary.c_str());
    String failure;
    const Ref<TStream> stream = TCStream::CreateWithCStream(file, TCStream::MODE_WRITE);
    try {
        failure = fill(stream);
        stream->Close();
    } catch (const TCoreException& error) {
        if (failure.IsEmpty()) failure = error.ToString();  // a write that fell short, such as a full disk
    }
    if (failure.IsEmpty() && !platform::ReplaceFile(temporary, path)) failure = Reason(errno);
    if (!failure.IsEmpty()) platform::RemoveFile(temporary);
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

TPngRowEncoder SheetPngEncoder(int32_t width, int32_t height) { return TPngRowEncoder(width, height, kCompressionLevel); }

int32_t ExportSheet(const Ref<TPixmap>& sheet, int32_t rescaleMode, const String& baseName, const AtlasSheet* atlas,
                    std::vector<String>* written, const ExportPalette* palette, const TPngRowEncoder* sheetPng) {
    const int32_t width = sheet->width, height = sheet->height;
    const ExportTarget target{baseName, atlas, written, palette, sheetPng};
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
