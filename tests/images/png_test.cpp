/*
 * Tests saving and loading PNG files, both through the codec's own round trip and against files it
 * did not write. EncodeFixture uses libpng to make other kinds of PNG, while Chunk, Ihdr and
 * GreyZeros assemble files by hand where the header must be extreme or the data incomplete.
 * Failures are told apart by outcome: a path that cannot be opened gives 0 or null, a stream that
 * fails or runs dry raises an exception, and corrupt or oversized images give null. Each test
 * works in the fixture's folder, but registered pixmap loaders outlast the test that adds them.
 */
#include "images/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/images/png_fixture.h"

namespace kestrel {
namespace {


// ---- fixtures ---------------------------------------------------------------

struct PngLayout {
    // The defaults describe one opaque 8-bit RGB pixel, so a test sets just the fields that matter
    // to it. The rows must match width, height, depth and colour type, because nothing here checks
    // them against each other.
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<Bytes> rows;        // packed rows in the file's own layout
    std::vector<png_color> palette;
    Bytes transparency;             // tRNS for palette entries
    bool interlaced = false;
};

// libpng calls this for each piece of output. The io pointer is the one handed to
// png_set_write_fn, here the vector that collects the file.
void AppendTo(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Encodes a PNG of any kind with libpng directly, so the reading side meets files
// that our writer never makes (16-bit, palettes, low bit depths, interlacing).
Bytes EncodeFixture(const PngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // This vector and the output are constructed before setjmp, so a jump out of libpng does not
    // skip their construction or destruction. The pointers refer to the layout's own rows, which
    // therefore have to stay unchanged until the write is done.
    std::vector<png_bytep> rows;
    for (const Bytes& row : layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    // With no error handler set, libpng reports an error by jumping back here with a nonzero
    // value. The else branch then empties the partial output, so a failed encode returns no bytes.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, AppendTo, nullptr);
        png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                     layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
        if (!layout.transparency.empty())
            png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
        png_set_rows(png, info, rows.data());
        // The identity transform takes the rows as they would lie in the file: 16-bit samples high
        // byte first, and low bit depths packed from the top bit.
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

// A chunk with its length and CRC, for hand-made headers.
Bytes Chunk(const char* type, const Bytes& data) {
    const size_t n = data.size();
    // The 12 bytes beyond the data are the length, the type and the CRC, four bytes each.
    Bytes out(12 + n);
    auto put32 = [&out](size_t at, uint32_t v) {
        // Most significant byte first, as PNG stores its integers: i = 0 shifts by 24, i = 3 by 0.
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // The length counts the data alone, without the type or the CRC.
    put32(0, static_cast<uint32_t>(n));
    for (size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(type[i]);
    for (size_t i = 0; i < n; ++i) out[8 + i] = data[i];
    // The CRC covers the type and the data but not the length, so it starts over the four type
    // letters and continues over the data.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (n) crc = crc32(crc, data.data(), static_cast<uInt>(n));   // a null buffer resets it
    put32(8 + n, static_cast<uint32_t>(crc));
    return out;
}

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes Signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

// The values are not checked, which lets tests declare empty or enormous images. The data is 13
// bytes, ending in zeros for compression, filter and interlace method, so the whole chunk takes 25
// bytes; the corruption test relies on that size.
Bytes Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType) {
    Bytes data = Be32(width);
    const Bytes h = Be32(height);
    data.insert(data.end(), h.begin(), h.end());
    data.insert(data.end(), {bitDepth, colorType, 0, 0, 0});
    return Chunk("IHDR", data);
}

// A grey image of zeros, compressed: a few kilobytes that decode to width x height bytes.
Bytes GreyZeros(uint32_t width, uint32_t height) {
    // Zeroed allocator fields make zlib use its default allocation, and they have to be set before
    // deflateInit reads them.
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(width + 1, 0);   // filter byte 0 and the pixels
    Bytes compressed;
    Bytes buffer(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        // Only the last row asks zlib to finish, which writes out what it has buffered and the end
        // of the stream. A height of 0 would never reach that and would leave the data empty.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            // next_out has moved past the bytes just produced, so this appends only those. A
            // completely filled buffer means more output may be waiting, and the loop runs again
            // until some space is left over.
            compressed.insert(compressed.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    Bytes file = Signature();
    for (const Bytes& chunk : {Ihdr(width, height, 8, 0), Chunk("IDAT", compressed), Chunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// ---- writing ----------------------------------------------------------------

TEST_F(PngTest, EveryFormatRoundTripsToTheSameColours) {
    struct Case {
        int32_t format;
        // PNG has neither a blue-first order nor an alpha-only kind, so BGR and BGRA come back
        // with red first and A8 comes back as RGBA. That is why the test compares colours and not
        // stored bytes.
        int32_t loadedFormat;
    } cases[] = {
        {PIXEL_I8, PIXEL_I8},         {PIXEL_A8, PIXEL_RGBA8888},       {PIXEL_BGR888, PIXEL_RGB888},
        {PIXEL_RGB888, PIXEL_RGB888}, {PIXEL_BGRA8888, PIXEL_RGBA8888}, {PIXEL_RGBA8888, PIXEL_RGBA8888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto source = Pattern(13, 7, c.format);   // odd width: rows have pitch padding
        const String path = PathOf("f" + std::to_string(c.format) + ".png");
        ASSERT_EQ(WritePixmapPNG(source, path, 5), 1);
        auto loaded = ReadPixmapPNG(path);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->format, c.loadedFormat);
        EXPECT_EQ(loaded->width, 13);
        EXPECT_EQ(loaded->height, 7);
        EXPECT_EQ(RgbaBytes(loaded), RgbaBytes(source));
    }
}

// Noise over more than zlib's window, and runs that compress well, so that
// the deflate state carried from band to band and libpng's filter choices count.
TEST_F(PngTest, ARowEncoderFedInBandsMakesTheBytesOfTheWholeImagesFile) {
    auto image = CreatePixmap(173, 211, PIXEL_RGBA8888, 4);
    // A fixed seed gives the same image in each run. Every third row is a single colour and the
    // rest is noise, about 211 * 693 = 146 KB with filter bytes, several times zlib's 32 KB
    // window.
    std::mt19937 random(5);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            WritePixel(image, x, y, y % 3 == 0 ? 0x80FF2000u : static_cast<PackedColor>(random() & 0xFF3F7FFFu));
        }
    }
    ASSERT_EQ(WritePixmapPNG(image, PathOf("whole.png"), 5), 1);

    TPngRowEncoder encoder(image->width, image->height, 5);
    // The bands add up to 1 + 64 + 0 + 100 + 46 = 211 rows. The empty band in the middle must be
    // accepted without ending the file or disturbing the encoder's state.
    for (const auto& [top, rows] : {std::pair{0, 1}, {1, 64}, {65, 0}, {65, 100}, {165, 46}}) {
        // No bytes are handed out before the last row has arrived, so a caller cannot mistake a
        // partial file for a finished one.
        EXPECT_TRUE(encoder.Bytes().empty()) << "before row " << top;
        ASSERT_TRUE(encoder.AddRows(*PixmapWindow(image, 0, top, image->width, rows)));
    }
    EXPECT_EQ(encoder.RowsLeft(), 0);
    EXPECT_EQ(encoder.Bytes(), Load("whole.png"));
    EXPECT_FALSE(encoder.AddRows(*PixmapWindow(image, 0, 0, image->width, 1))) << "a row past the end";
    // The refused row also withdraws the bytes that were complete a moment ago, so they have to be
    // taken before another AddRows.
    EXPECT_TRUE(encoder.Bytes().empty());

    // This encoder expects rows one pixel wider than the window supplies; the mismatch must be
    // refused, not padded or read past the row's end.
    TPngRowEncoder narrow(image->width + 1, 2, 5);
    EXPECT_FALSE(narrow.AddRows(*PixmapWindow(image, 0, 0, image->width, 2)));
    EXPECT_TRUE(narrow.Bytes().empty());
}

TEST_F(PngTest, A8IsSavedAsWhiteWithItsAlpha) {
    auto alpha = CreatePixmap(2, 1, PIXEL_A8, 4);
    alpha->pixels[0] = 0x40;
    alpha->pixels[1] = 0x00;
    ASSERT_EQ(WritePixmapPNG(alpha, PathOf("a.png"), 5), 1);
    auto loaded = ReadPixmapPNG(PathOf("a.png"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ReadPixel(loaded, 0, 0), 0x40FFFFFFu);
    // Full transparency does not erase the colour: the pixel stays white with alpha 0 instead of
    // turning into 0x00000000.
    EXPECT_EQ(ReadPixel(loaded, 1, 0), 0x00FFFFFFu);
}

TEST_F(PngTest, BgraAndRgbaWithTheSameColoursGiveTheSameFile) {
    auto rgba = Pattern(31, 9, PIXEL_RGBA8888);
    ASSERT_EQ(WritePixmapPNG(rgba, PathOf("rgba.png"), 5), 1);
    ASSERT_EQ(WritePixmapPNG(ConvertPixmap(rgba, PIXEL_BGRA8888), PathOf("bgra.png"), 5), 1);
    // Equal files, not merely equal pixels, show that the channels are reordered before filtering
    // and compression see them.
    EXPECT_EQ(Load("rgba.png"), Load("bgra.png"));
    auto rgb = Pattern(31, 9, PIXEL_RGB888);
    ASSERT_EQ(WritePixmapPNG(rgb, PathOf("rgb.png"), 5), 1);
    ASSERT_EQ(WritePixmapPNG(ConvertPixmap(rgb, PIXEL_BGR888), PathOf("bgr.png"), 5), 1);
    EXPECT_EQ(Load("rgb.png"), Load("bgr.png"));
}

TEST_F(PngTest, FilesHoldOnlyTheCriticalChunks) {
    ASSERT_EQ(WritePixmapPNG(Pattern(4, 4, PIXEL_RGBA8888), PathOf("c.png"), 5), 1);
    const Bytes file = Load("c.png");
    std::vector<std::string> types;
    // The walk starts after the 8-byte signature and advances by 12 plus the data length of each
    // chunk. The condition makes sure that a whole length and type can be read.
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                                file[at + 3];
        types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        at += 12 + length;
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
    // Skipping the signature and the header chunk's length and type leads to its data at offset
    // 16. Width and height fill the first eight bytes, so depth is at 8, colour type at 9 and
    // interlacing at 12.
    EXPECT_EQ(file[8 + 8 + 8], 8);   // bit depth
    EXPECT_EQ(file[8 + 8 + 9], 6);   // RGBA
    EXPECT_EQ(file[8 + 8 + 12], 0);  // not interlaced
}

TEST_F(PngTest, CompressionLevelIsClampedToZeroToNine) {
    auto sheet = CreatePixmap(64, 64, PIXEL_RGBA8888, 4);
    ClearPixels(sheet, 0);
    for (int i = 0; i < 64; ++i) WritePixel(sheet, i, i, 0xFF808080);
    // Each pair holds a level out of range and the level it must act as. The extreme integers
    // would show a clamp that does arithmetic and overflows.
    const std::pair<int, int> same[] = {{-3, 0}, {12, 9}, {INT_MIN, 0}, {INT_MAX, 9}};
    for (auto [given, clamped] : same) {
        ASSERT_EQ(WritePixmapPNG(sheet, PathOf("given.png"), given), 1);
        ASSERT_EQ(WritePixmapPNG(sheet, PathOf("clamped.png"), clamped), 1);
        EXPECT_EQ(Load("given.png"), Load("clamped.png")) << given;
    }
    // The level reaches zlib: level 0 stores, level 9 squeezes.
    ASSERT_EQ(WritePixmapPNG(sheet, PathOf("0.png"), 0), 1);
    ASSERT_EQ(WritePixmapPNG(sheet, PathOf("9.png"), 9), 1);
    // Stored data cannot be smaller than its input: 64 * 64 * 4 = 16384 pixel bytes, plus a filter
    // byte per row and the chunk framing. The mostly empty sheet shrinks to under 2000 bytes at
    // level 9.
    EXPECT_GT(Load("0.png").size(), 64u * 64u * 4u);
    EXPECT_LT(Load("9.png").size(), 2000u);
}

TEST_F(PngTest, UnopenablePathGivesZero) {
    // The missing folders are not created, and a failed open is reported by the return value
    // without an exception.
    EXPECT_EQ(WritePixmapPNG(Pattern(2, 2, PIXEL_RGBA8888), PathOf("missing/dir/out.png"), 5), 0);
    EXPECT_EQ(ReadPixmapPNG(PathOf("missing.png")), nullptr);
}

TEST_F(PngTest, EmptyPixmapIsNotSavedAndLeavesAnEmptyFile) {
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        // The file is opened before the encoder refuses the empty size, so a 0 result does not
        // mean that nothing was created; the path then holds an empty file.
        EXPECT_EQ(WritePixmapPNG(CreatePixmap(w, h, PIXEL_RGBA8888, 4), PathOf("empty.png"), 5), 0);
        ASSERT_TRUE(std::filesystem::exists(NativePath("empty.png")));
        EXPECT_EQ(std::filesystem::file_size(NativePath("empty.png")), 0u);
    }
    // The codec is usable again after a libpng failure.
    EXPECT_EQ(WritePixmapPNG(Pattern(2, 2, PIXEL_RGBA8888), PathOf("next.png"), 5), 1);
}

// A stream that takes limit bytes and then refuses to write more.
class FailingStream : public TStream {
public:
    explicit FailingStream(size_t limit) : limit_(limit) {}
    int Write(const void* buffer, int count) override {
        // What has been written never exceeds the limit, so the subtraction cannot wrap. With a
        // limit of 100 and 90 bytes held, a write of 16 takes 10 and returns 10; later writes
        // return 0. That short count is how the caller learns of the failure.
        const size_t n = std::min(static_cast<size_t>(count), limit_ - written.size());
        written.insert(written.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return static_cast<int>(n);
    }
    Bytes written;

private:
    size_t limit_;
};

TEST_F(PngTest, FailedWriteRaisesTheStreamErrorAndKeepsThePartialFile) {
    auto sheet = Pattern(64, 64, PIXEL_RGBA8888);
    auto stream = MakeRef<FailingStream>(100);
    try {
        // Level 0 stores the pixels uncompressed, more than 16 KB here, so the output is sure to
        // run into the limit of 100 bytes.
        WritePixmapPNG(sheet, stream, 0);
        FAIL() << "no error";
    } catch (const TStreamWriteException& error) {
        EXPECT_EQ(error.ToString(), String("Error writing to stream"));
    }
    EXPECT_EQ(stream->written.size(), 100u);
    EXPECT_EQ(Bytes(stream->written.begin(), stream->written.begin() + 8), Signature());
    // A real file on a full device: the error surfaces whether the C library reports
    // it while writing or only when the file is flushed and closed.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(WritePixmapPNG(Pattern(4, 4, PIXEL_RGBA8888), "/dev/full", 5), TStreamWriteException);
    }
    // The codec is released: the next write works.
    EXPECT_EQ(WritePixmapPNG(sheet, PathOf("after.png"), 5), 1);
    EXPECT_NE(ReadPixmapPNG(PathOf("after.png")), nullptr);
}

// ---- reading ----------------------------------------------------------------

TEST_F(PngTest, SixteenBitRgbLoadsAsRgb888WithTheHighBytes) {
    PngLayout layout;
    layout.width = 2;
    layout.bitDepth = 16;
    // Samples are two bytes, high byte first: 0x1234, 0x5678, 0x9ABC for the first pixel. Only the
    // high byte survives, so 0x9ABC gives 0x9A, where rounding up on the low byte would give 0x9B.
    layout.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00}};
    auto p = ReadPixmapPNG(Save("rgb16.png", EncodeFixture(layout)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format, PIXEL_RGB888);
    EXPECT_EQ(ReadPixel(p, 0, 0), 0xFF12569Au);
    EXPECT_EQ(ReadPixel(p, 1, 0), 0xFFFF0080u);
}

TEST_F(PngTest, PaletteLoadsAsRgbOrWithTransparencyAsRgba) {
    PngLayout layout;
    layout.width = 3;
    layout.colorType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
    // At the default depth of 8 each byte is one palette index, so the pixels show entries 2, 0
    // and 1 in that order.
    layout.rows = {{2, 0, 1}};
    auto opaque = ReadPixmapPNG(Save("pal.png", EncodeFixture(layout)));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->format, PIXEL_RGB888);
    EXPECT_EQ(ReadPixel(opaque, 0, 0), 0xFF010203u);

    layout.transparency = {0x00, 0x80};   // entry 2 has no value: opaque
    auto clear = ReadPixmapPNG(Save("trns.png", EncodeFixture(layout)));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->format, PIXEL_RGBA8888);
    EXPECT_EQ(ReadPixel(clear, 0, 0), 0xFF010203u);
    // Entry 0 is fully transparent yet keeps its red, so the palette colour is not cleared along
    // with the alpha.
    EXPECT_EQ(ReadPixel(clear, 1, 0), 0x00FF0000u);
    EXPECT_EQ(ReadPixel(clear, 2, 0), 0x8000FF00u);
}

TEST_F(PngTest, OneBitGreyLoadsAsI8WithZeroAnd255) {
    PngLayout layout;
    layout.width = 10;
    layout.height = 2;
    layout.bitDepth = 1;
    layout.colorType = PNG_COLOR_TYPE_GRAY;
    // Bits are read from the top of each byte. The first row gives 1 0 1 1 0 0 0 0 and then 0 1;
    // the other six bits of its second byte are padding. A set bit is stretched to 255, not left
    // as 1.
    layout.rows = {{0b10110000, 0b01000000}, {0x00, 0xC0}};
    auto p = ReadPixmapPNG(Save("grey1.png", EncodeFixture(layout)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format, PIXEL_I8);
    const Bytes row0(p->PixelPtr(0, 0), p->PixelPtr(0, 0) + 10);
    EXPECT_EQ(row0, (Bytes{255, 0, 255, 255, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(p->PixelPtr(8, 1)[0], 255);
    EXPECT_EQ(p->PixelPtr(7, 1)[0], 0);
}

TEST_F(PngTest, GreyWithAlphaLoadsAsRgba) {
    PngLayout layout;
    layout.width = 2;
    layout.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Each pixel is a grey byte followed by an alpha byte. The grey is repeated in red, green and
    // blue, so 0x33 with 0x80 reads as 0x80333333.
    layout.rows = {{0x33, 0x80, 0xFE, 0x00}};
    auto p = ReadPixmapPNG(Save("ga.png", EncodeFixture(layout)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format, PIXEL_RGBA8888);
    EXPECT_EQ(ReadPixel(p, 0, 0), 0x80333333u);
    EXPECT_EQ(ReadPixel(p, 1, 0), 0x00FEFEFEu);
}

TEST_F(PngTest, InterlacedFileLoadsLikeAPlainOne) {
    PngLayout layout;
    // Nine pixels each way go just past the 8 x 8 tile of Adam7 interlacing, so the passes also
    // have to handle partly filled tiles. libpng takes the same full rows both times and splits
    // them into passes itself.
    layout.width = 9;
    layout.height = 9;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < 9; ++y) {
        Bytes row;
        for (int x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x ^ y), uint8_t(255 - x)});
        layout.rows.push_back(row);
    }
    auto plain = ReadPixmapPNG(Save("plain.png", EncodeFixture(layout)));
    layout.interlaced = true;
    auto adam7 = ReadPixmapPNG(Save("adam7.png", EncodeFixture(layout)));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(adam7, nullptr);
    EXPECT_EQ(RgbaBytes(adam7), RgbaBytes(plain));
}

TEST_F(PngTest, TruncatedFileRaisesAReadErrorThatLoadPixmapAbsorbs) {
    ASSERT_EQ(WritePixmapPNG(Pattern(40, 40, PIXEL_RGBA8888), PathOf("whole.png"), 5), 1);
    Bytes file = Load("whole.png");
    // The cuts fall inside the signature, inside the header chunk, halfway through the file, and
    // one byte before its end. In the last case the pixels are all present and only the closing
    // chunk's CRC is incomplete, which still has to count as a read error.
    for (size_t keep : {size_t{4}, size_t{20}, file.size() / 2, file.size() - 1}) {
        SCOPED_TRACE(keep);
        const String path = Save("cut.png", Bytes(file.begin(), file.begin() + static_cast<long>(keep)));
        EXPECT_THROW(ReadPixmapPNG(path), TStreamReadException);
        EXPECT_EQ(LoadPixmap(path), nullptr);
    }
    EXPECT_NE(ReadPixmapPNG(PathOf("whole.png")), nullptr);
}

TEST_F(PngTest, CorruptDataIsNullWithoutAnError) {
    ASSERT_EQ(WritePixmapPNG(Pattern(40, 40, PIXEL_RGBA8888), PathOf("whole.png"), 5), 1);
    Bytes file = Load("whole.png");
    // The signature takes 8 bytes and the header chunk 25, so 10 more passes the next chunk's
    // length and type and lands on its third data byte. The data is wrong but complete, hence null
    // and not a read exception.
    file[8 + 25 + 10] ^= 0x55;   // inside the first IDAT: its CRC no longer matches
    EXPECT_EQ(ReadPixmapPNG(Save("bad.png", file)), nullptr);
    Bytes zero = Signature();
    for (const Bytes& chunk : {Ihdr(0, 5, 8, 2), Chunk("IEND", {})}) zero.insert(zero.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(ReadPixmapPNG(Save("zero.png", zero)), nullptr);
}

TEST_F(PngTest, HeaderSizeIsCappedBeforeThePixels) {
    // 8192 x 8192 is the largest loadable image; one row more is refused although it decodes.
    auto atCap = ReadPixmapPNG(Save("cap.png", GreyZeros(8192, 8192)));
    ASSERT_NE(atCap, nullptr);
    // One operand is widened first so that the product is formed in 64 bits: 8192 * 8192 =
    // 67108864 pixels.
    EXPECT_EQ(atCap->width * int64_t{atCap->height}, kMaxPngPixels);
    // Releases the 64 MB image before the next large one is built.
    atCap.reset();
    EXPECT_EQ(ReadPixmapPNG(Save("over.png", GreyZeros(8192, 8193))), nullptr);
    // A 50-byte file that claims a billion pixels: refused while reading its header,
    // even though the data ends right after it.
    Bytes claim = Signature();
    const Bytes header = Ihdr(100000, 100000, 8, 6);
    claim.insert(claim.end(), header.begin(), header.end());
    // Announces ten bytes of pixel data and supplies none. Had the size been accepted, reading on
    // would raise a stream error as in the truncation test; null shows that the header alone
    // decided.
    claim.insert(claim.end(), {0, 0, 0, 10, 'I', 'D', 'A', 'T'});
    EXPECT_EQ(ReadPixmapPNG(Save("claim.png", claim)), nullptr);
}

// Holds the bytes as a base class because bases are constructed before members, in the order
// listed. As a member of WatchedStream the vector would not exist yet when TRamStream's
// constructor receives its data pointer.
struct HeldBytes {
    Bytes bytes;
};

// A memory stream over its own copy of the bytes that notes the largest read asked of it.
class WatchedStream : private HeldBytes, public TRamStream {
public:
    explicit WatchedStream(Bytes data)
        : HeldBytes{std::move(data)}, TRamStream(bytes.data(), static_cast<int>(bytes.size()), 1, 0) {}
    int Read(void* buffer, int count) override {
        // Notes the count asked for, not the count delivered, so an oversized request shows up
        // even when the stream holds only a few bytes.
        largestRead = std::max(largestRead, count);
        return TRamStream::Read(buffer, count);
    }
    int largestRead = 0;
};

TEST_F(PngTest, HugeChunkAllocationIsRefused) {
    // An iTXt chunk that declares 1 GB. Given the memory, libpng reads it in one piece;
    // refused, it skips the chunk in small reads and meets the end of the data.
    Bytes file = Signature();
    const Bytes header = Ihdr(1, 1, 8, 0);
    file.insert(file.end(), header.begin(), header.end());
    const Bytes length = Be32(1000000000);
    file.insert(file.end(), length.begin(), length.end());
    file.insert(file.end(), {'i', 'T', 'X', 't', 'k', 'e', 'y', 0, 0, 0});
    auto stream = MakeRef<WatchedStream>(file);
    // The exception would come either way once the data ends. The largest request, checked below
    // to be under 1 MB, is what shows whether the big allocation was refused.
    EXPECT_THROW(ReadPixmapPNG(stream), TStreamReadException);
    EXPECT_GT(stream->largestRead, 0);
    EXPECT_LT(stream->largestRead, 1 << 20);
}

// ---- the loader ---------------------------------------------------------------

// Declines after reading a little, so the next loader must start from the beginning;
// "FAKE" data is its own, "SHRT" runs out of data, "BOOM" fails otherwise.
class ProbeLoader : public TPixmapLoader {
public:
    Ref<TPixmap> LoadPixmap(const Ref<TStream>& stream) override {
        char tag[4];
        ReadBytes(stream, tag, 4);
        if (std::memcmp(tag, "FAKE", 4) == 0) return CreatePixmap(3, 3, PIXEL_I8, 4);
        // A loader that runs out of data is treated like one that declines, so LoadPixmap returns
        // null. The runtime error in the next branch is of another kind and must reach the caller.
        if (std::memcmp(tag, "SHRT", 4) == 0) throw TStreamReadException();
        if (std::memcmp(tag, "BOOM", 4) == 0) RaiseRuntimeError("boom");
        return nullptr;
    }
};

void RegisterProbeOnce() {
    // The registration outlives a single test, so the flag keeps a repeated call in the same
    // process from adding a second probe.
    static bool registered = false;
    if (!registered) {
        StartPngModule();
        RegisterPixmapLoader(MakeRef<ProbeLoader>());
        registered = true;
    }
}

TEST_F(PngTest, LoadPixmapAsksEachLoaderFromTheSameStart) {
    RegisterProbeOnce();
    ASSERT_EQ(WritePixmapPNG(Pattern(5, 4, PIXEL_RGB888), PathOf("p.png"), 5), 1);
    auto viaLoaders = LoadPixmap(PathOf("p.png"));   // the probe reads 4 bytes and declines
    ASSERT_NE(viaLoaders, nullptr);
    EXPECT_EQ(viaLoaders->format, PIXEL_RGB888);
    EXPECT_EQ(RgbaBytes(viaLoaders), RgbaBytes(Pattern(5, 4, PIXEL_RGB888)));

    EXPECT_EQ(LoadPixmap(Save("fake", Bytes{'F', 'A', 'K', 'E'}))->width, 3);
    EXPECT_EQ(LoadPixmap(Save("short", Bytes{'S', 'H', 'R', 'T'})), nullptr);
    // One byte is too short for the probe's tag and for a PNG signature, so the file must count as
    // unrecognised, not as an error.
    EXPECT_EQ(LoadPixmap(Save("tiny", Bytes{'x'})), nullptr);
    EXPECT_THROW(LoadPixmap(Save("boom", Bytes{'B', 'O', 'O', 'M'})), TRuntimeException);
    EXPECT_EQ(LoadPixmap(PathOf("absent.png")), nullptr);
}

TEST_F(PngTest, LoaderReadsFromAStreamItIsGiven) {
    // RegisterProbeOnce calls this too, so when the tests share a process, starting the module
    // again has to be harmless.
    StartPngModule();
    ASSERT_EQ(WritePixmapPNG(Pattern(6, 2, PIXEL_RGBA8888), PathOf("s.png"), 5), 1);
    Bytes file = Load("s.png");
    auto ram = TRamStream::Create(file.data(), static_cast<int>(file.size()), 1, 0);
    // Calls the PNG loader directly, so the result does not depend on which loaders are registered
    // or in what order they are asked.
    auto p = TPixmapLoaderPNG().LoadPixmap(ram);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RgbaBytes(p), RgbaBytes(Pattern(6, 2, PIXEL_RGBA8888)));
}

}  // namespace
}  // namespace kestrel
