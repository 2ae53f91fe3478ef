/*
 * Exercises streams over files, memory blocks, embedded data and other streams, mostly through the
 * free functions that take a stream reference. Each test builds its own source or target, moves
 * bytes through it, then checks the values together with the position, the size or the bytes left
 * behind. Two kinds of failure are kept apart: opening returns an empty reference, while a
 * transfer that comes up short throws a read or write exception. Files live in a temporary
 * directory, but registered embedded blocks are shared by the whole program, so those tests use
 * different names.
 */
#include "runtime/stream.h"

#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/embedded.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using testing_support::TempDir;

String Units(std::u16string units) { return String(std::move(units)); }

// A stream that knows no position, like standard input.
class TPositionlessStream : public TStream {
public:
    explicit TPositionlessStream(std::string bytes) : bytes_(std::move(bytes)) {}
    // The end is reported as soon as the last byte has been taken, not after a further read that
    // fails.
    int Eof() override { return at_ == bytes_.size() ? 1 : 0; }
    int Read(void* buffer, int count) override {
        // A negative count is raised to 0 before the cast; as a size_t it would be huge and the
        // read would hand out all the remaining bytes.
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<String> lines;  // each ReadLine until Eof
};

TEST(ReadLine, SplitsFilesAndReportsTheEnd) {
    // The NUL row gives its length, because a plain literal would stop at the NUL and lose "cd".
    const std::vector<LineCase> cases = {
        {"empty file gives one empty line", "", {""}},
        {"last line without LF is returned", "one\ntwo", {"one", "two"}},
        {"file ending in LF has no extra empty line", "one\ntwo\n", {"one", "two"}},
        {"CR LF reads like LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"CR alone is dropped, not a line end", "a\rb\rc", {"abc"}},
        {"CR dropped anywhere in a line", "\ra\r\rb\r", {"ab"}},
        {"NUL ends a line", std::string("ab\0cd", 5), {"ab", "cd"}},
        {"empty lines in between are kept", "a\n\n\nb", {"a", "", "", "b"}},
        {"high bytes become U+0080..U+00FF", "\x80\xe9\xff", {Units(u"\u0080\u00e9\u00ff")}},
    };
    TempDir dir;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TStream> stream = OpenFileRead(String(dir.Write("lines.txt", c.bytes).c_str()));
        ASSERT_TRUE(stream);
        std::vector<String> lines;
        // The line is read before the end is tested, which is how an empty file yields one empty
        // line. The limit of ten keeps a stream that never reports its end from looping for ever.
        do {
            lines.push_back(ReadLine(stream));
        } while (!Eof(stream) && lines.size() < 10);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(Eof(stream), 1);
        CloseFileStream(stream);
    }
}

TEST(ReadLine, LongLineGrowsBeyondTheFirstBuffer) {
    TempDir dir;
    const std::string longLine(5000, 'x');
    Ref<TStream> stream = ReadStream(String(dir.Write("long.txt", longLine + "\nend").c_str()));
    ASSERT_TRUE(stream);
    // The long line must come back whole, and the next read must start just after its LF.
    EXPECT_EQ(ReadLine(stream).Length(), 5000);
    EXPECT_EQ(ReadLine(stream), String("end"));
}

TEST(WriteLine, WritesLowBytesAndCrLf) {
    TempDir dir;
    Ref<TStream> stream = WriteStream(String((dir / "out.txt").c_str()));
    ASSERT_TRUE(stream);
    EXPECT_EQ(WriteLine(stream, Units(u"a\u00e9\u0141")), 1);
    EXPECT_EQ(WriteLine(stream, ""), 1);
    Close(stream);
    // Each unit is cut to its low byte, so U+0141 is written as 0x41. An empty line is still a CR
    // LF. The file is read only after Close, since written bytes may wait in a buffer until then.
    EXPECT_EQ(dir.Read("out.txt"), "a\xe9\x41\r\n\r\n");
}

TEST(TypedValues, AreLittleEndianAndRoundTrip) {
    std::vector<uint8_t> block(64);
    // The stream works on the caller's block itself, without a copy, so the bytes written here
    // show up in block and can be read back through a second stream. The last two arguments allow
    // reading and writing.
    Ref<TRamStream> out = TRamStream::Create(block.data(), 64, 0, 1);
    WriteByte(out, 0x1FF);
    WriteShort(out, 0x12345);
    WriteInt(out, -2);
    WriteLong(out, 0x0102030405060708LL);
    WriteFloat(out, 1.5f);
    WriteDouble(out, -0.25);
    WriteString(out, Units(u"A\u0142"));
    // The string adds just its two bytes, with no length or terminator, so a reader has to know
    // the count, as ReadString(in, 2) does below.
    EXPECT_EQ(Pos(out), 1 + 2 + 4 + 8 + 4 + 8 + 2);
    const std::vector<uint8_t> head(block.begin(), block.begin() + 15);
    // Values too wide for their type lose their high bits: 0x1FF is stored as FF and 0x12345 as 45
    // 23.
    EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, 0x45, 0x23, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));

    Ref<TRamStream> in = TRamStream::Create(block.data(), 64, 1, 0);
    EXPECT_EQ(ReadByte(in), 255);
    EXPECT_EQ(ReadShort(in), 0x2345);
    EXPECT_EQ(ReadInt(in), -2);
    EXPECT_EQ(ReadLong(in), 0x0102030405060708LL);
    EXPECT_EQ(ReadFloat(in), 1.5f);
    EXPECT_EQ(ReadDouble(in), -0.25);
    // U+0142 was cut to 0x42 on writing and so comes back as B.
    EXPECT_EQ(ReadString(in, 2), String("AB"));
}

TEST(TypedValues, ReadShortIsUnsigned) {
    uint8_t bytes[2] = {0xFF, 0xFF};
    EXPECT_EQ(ReadShort(TRamStream::Create(bytes, 2, 1, 0)), 65535);
}

TEST(ShortTransfers, RaiseTheStreamErrorsAndKeepThePosition) {
    TempDir dir;
    Ref<TStream> file = ReadStream(String(dir.Write("two.bin", "ab").c_str()));
    ASSERT_TRUE(file);
    try {
        ReadInt(file);
        FAIL() << "no error raised";
    } catch (const TStreamReadException& error) {
        EXPECT_EQ(error.ToString(), String("Error reading from stream"));
    }
    // ReadInt wanted four bytes and found two. Those two stay consumed when it throws, so a caller
    // that catches the error does not stand where the read began.
    EXPECT_EQ(Pos(file), 2);
    EXPECT_THROW(SkipBytes(file, 1), TStreamReadException);
    EXPECT_THROW(ReadString(file, 1), TStreamReadException);

    uint8_t block[3] = {};
    Ref<TStream> ram = TRamStream::Create(block, 3, 0, 1);
    try {
        WriteInt(ram, 7);
        FAIL() << "no error raised";
    } catch (const TStreamWriteException& error) {
        EXPECT_EQ(error.ToString(), String("Error writing to stream"));
    }
    EXPECT_EQ(Pos(ram), 3);
    // Three of the four bytes of 7 fit before the error, and they stay in the block, lowest first.
    EXPECT_EQ(block[0], 7);
}

TEST(ShortTransfers, WriteToAFullDeviceIsReported) {
    // The C library holds the bytes in its buffer; only the flush finds the disk full.
    Ref<TStream> full = WriteStream("/dev/full");
    if (!full) GTEST_SKIP() << "/dev/full is not available";
    WriteBytes(full, "abc", 3);
    // The throw still leaves the stream closed, so the second Close has nothing to flush and
    // returns 0.
    EXPECT_THROW(Close(full), TStreamWriteException);
    EXPECT_EQ(Close(full), 0);  // already closed
}

TEST(UnsupportedOperations, RaiseRuntimeErrorsWithTheirTexts) {
    // Overrides nothing, so the calls below reach the base class's own behaviour.
    struct TBare : TStream {};
    Ref<TStream> bare = MakeRef<TBare>();
    uint8_t b = 0;
    // Returns the text of the runtime exception that the call throws. Another kind of exception
    // passes through and fails the test.
    auto textOf = [](auto&& call) -> String {
        try {
            call();
        } catch (const TRuntimeException& error) {
            return error.error;
        }
        return "nothing raised";
    };
    EXPECT_EQ(textOf([&] { Read(bare, &b, 1); }), String(ErrorText::StreamNotReadable));
    EXPECT_EQ(textOf([&] { Write(bare, &b, 1); }), String(ErrorText::StreamNotWriteable));
    EXPECT_EQ(textOf([&] { ReadObject(bare); }), String(ErrorText::UnableToReadObject));
    EXPECT_EQ(textOf([&] { WriteObject(bare, bare); }), String(ErrorText::UnableToWriteObject));
    EXPECT_EQ(Pos(bare), -1);
    EXPECT_EQ(Size(bare), 0);
    EXPECT_EQ(Eof(bare), 0);
    // The free functions check the reference themselves, so a null stream gives an exception
    // rather than a crash.
    EXPECT_THROW(Eof(nullptr), TNullObjectException);
}

TEST(OpenStream, OfAStreamGivesAWrapperWhoseCloseLeavesTheStreamOpen) {
    TempDir dir;
    Ref<TStream> first = ReadStream(String(dir.Write("a.txt", "one\ntwo\n").c_str()));
    ASSERT_TRUE(first);
    Ref<TStream> wrapper = ReadStream(first);
    ASSERT_TRUE(wrapper);
    EXPECT_NE(wrapper, first);
    EXPECT_TRUE(std::dynamic_pointer_cast<TStreamStream>(wrapper));
    EXPECT_EQ(ReadLine(wrapper), String("one"));
    // The wrapper reads straight from the first stream and shares its position, so "two" is next
    // there. Closing the wrapper only cuts its link: reading through it then throws, while the
    // first stream goes on.
    Close(wrapper);
    EXPECT_THROW(ReadLine(wrapper), TNullObjectException);
    EXPECT_EQ(ReadLine(first), String("two"));
    EXPECT_EQ(Eof(first), 1);
}

TEST(OpenStream, FileModes) {
    TempDir dir;
    const std::string path = dir.Write("existing.txt", "old contents");
    Ref<TStream> truncated = WriteStream(String(path.c_str()));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(Size(truncated), 0);
    WriteString(truncated, "new");
    Close(truncated);
    EXPECT_EQ(dir.Read("existing.txt"), "new");

    EXPECT_FALSE(OpenStream(String((dir / "missing.txt").c_str()), 1, 1));
    EXPECT_FALSE(ReadStream(String((dir / "missing.txt").c_str())));
    EXPECT_FALSE(ReadStream(String(dir.Path().c_str())));  // a directory has no bytes to give
    // Handed on as a C string, this path would be cut at the NUL and name the file "a"; it is
    // refused instead.
    EXPECT_FALSE(ReadStream(Units(std::u16string(u"a\0b", 3))));
    EXPECT_FALSE(ReadStream("nothing::registered"));

    // Both flags: the file must exist; reads and writes may alternate.
    Ref<TStream> both = OpenStream(String(path.c_str()), 1, 1);
    ASSERT_TRUE(both);
    EXPECT_EQ(Size(both), 3);
    // "new" is read and changed in place: n is read, E replaces e, w is read, and !! goes past the
    // end, making five bytes. The caller does not seek between reads and writes, so the stream has
    // to handle the switch.
    EXPECT_EQ(ReadByte(both), 'n');
    WriteByte(both, 'E');
    EXPECT_EQ(ReadByte(both), 'w');
    WriteString(both, "!!");
    EXPECT_EQ(Size(both), 5);
    EXPECT_EQ(Seek(both, 0), 0);
    EXPECT_EQ(ReadString(both, 5), String("nEw!!"));
    Close(both);
    // A closed file stream answers 0 here instead of throwing.
    EXPECT_EQ(Pos(both), 0);
    EXPECT_EQ(Size(both), 0);
}

TEST(OpenStream, BackslashesInAPathAreSlashes) {
    TempDir dir;
    dir.Write("b.txt", "found");
    Ref<TStream> stream = OpenFileRead(String((dir.Path() + "\\b.txt").c_str()));
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadLine(stream), String("found"));
}

TEST(OpenStream, PathsGoToThePlatformAsUtf8) {
    TempDir dir;
    dir.Write("caf\xc3\xa9.txt", "x");
    // The file was made with the two bytes C3 A9. The path holds the single unit U+00E9, so
    // cutting it to its low byte would not find the file.
    const String path = String((dir.Path() + "/caf").c_str()) + Units(u"\u00e9.txt");
    EXPECT_TRUE(ReadStream(path));
}

TEST(OpenFileStream, CopiesAStreamWithoutAPositionIntoMemory) {
    struct TNoEof : TPositionlessStream {
        using TPositionlessStream::TPositionlessStream;
        int Eof() override { return 0; }  // the end shows only as a Read that gives nothing
    };
    for (Ref<TStream> source : {Ref<TStream>(MakeRef<TPositionlessStream>("line\nrest")),
                                Ref<TStream>(MakeRef<TNoEof>("line\nrest"))}) {
        Ref<TStream> stream = OpenFileRead(source);
        ASSERT_TRUE(stream);
        EXPECT_EQ(Pos(stream), 0);
        // A stream without a position cannot seek or tell its size, so these answers come from the
        // copy: 4 + 1 + 4 bytes.
        EXPECT_EQ(Size(stream), 9);
        EXPECT_EQ(ReadLine(stream), String("line"));
        EXPECT_EQ(Seek(stream, 0), 0);
        EXPECT_EQ(ReadString(stream, 4), String("line"));
    }
    // A stream opened for writing stays itself: a memory copy would swallow the bytes.
    Ref<TStream> target = MakeRef<TPositionlessStream>("");
    Ref<TStream> written = OpenFileWrite(target);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::dynamic_pointer_cast<TStreamStream>(written)->Stream(), target);
}

TEST(RamStream, ReadsWritesAndClampsSeeks) {
    char block[4] = {'a', 'b', 'c', 'd'};
    Ref<TRamStream> ram = TRamStream::Create(block, 4, 1, 0);
    char out[8] = {};
    // Called directly, Read and Write report a refused or short transfer by their count and do not
    // throw.
    EXPECT_EQ(ram->Write("zz", 2), 0);  // not writeable
    EXPECT_EQ(ram->Read(out, 0), 0);
    EXPECT_EQ(ram->Read(out, 8), 4);
    EXPECT_EQ(ram->Read(out, 1), 0);
    EXPECT_EQ(Eof(ram), 1);
    EXPECT_EQ(Seek(ram, -3), 0);
    EXPECT_EQ(Seek(ram, 99), 4);
}

TEST(Incbin, OpensRegisteredBlocksForReadingOnly) {
    StartStreamModule();
    // Registration keeps the pointer and does not copy the bytes, so the block must outlive its
    // entry; hence static.
    static const uint8_t block[] = {'h', 'i', '\n', 0xF0};
    RegisterEmbeddedData("incbin-test.bin", block, sizeof block);

    // The case of the prefix does not matter, unlike that of the block name.
    Ref<TStream> upper = ReadStream("INCBIN::incbin-test.bin");
    ASSERT_TRUE(upper);
    EXPECT_EQ(Size(upper), 4);
    EXPECT_EQ(ReadLine(upper), String("hi"));
    EXPECT_EQ(ReadByte(upper), 0xF0);
    EXPECT_EQ(Eof(upper), 1);

    EXPECT_FALSE(WriteStream("incbin::incbin-test.bin"));
    EXPECT_FALSE(OpenStream("incbin::incbin-test.bin", 1, 1));
    EXPECT_FALSE(ReadStream("incbin::not-registered.bin"));
    EXPECT_FALSE(ReadStream("incbin::Incbin-Test.bin"));  // names are exact
}

TEST(Incbin, FirstRegistrationWins) {
    static const uint8_t first[] = {1, 2, 3};
    static const uint8_t second[] = {9};
    EXPECT_EQ(RegisterEmbeddedData("twice.bin", first, 3), 1);
    EXPECT_EQ(RegisterEmbeddedData("twice.bin", second, 1), 0);
    EXPECT_EQ(EmbeddedDataPtr("twice.bin"), first);
    EXPECT_EQ(EmbeddedDataSize("twice.bin"), 3);
    EXPECT_EQ(EmbeddedDataPtr("never.bin"), nullptr);
    EXPECT_EQ(EmbeddedDataSize("never.bin"), 0);
}

TEST(WholeStream, ReadAndWriteFiles) {
    TempDir dir;
    const String path((dir / "whole.bin").c_str());
    std::vector<uint8_t> bytes(5000);
    // 7 is odd, so the products run through all 256 byte values, including CR, LF and 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    WriteByteFile(bytes, path);
    EXPECT_EQ(ReadByteFile(path), bytes);

    WriteTextFile(Units(u"a\u00ff\r\n"), path);
    EXPECT_EQ(ReadTextFile(path), Units(u"a\u00ff\r\n"));

    EXPECT_THROW(ReadByteFile(String((dir / "missing").c_str())), TStreamReadException);
    EXPECT_THROW(WriteTextFile("x", String((dir / "no/such/dir").c_str())), TStreamWriteException);
}

TEST(WholeStream, CopyStreamAndCopyBytes) {
    std::string source(10000, '\0');
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i);
    std::vector<char> target(10000);
    Ref<TStream> from = TRamStream::Create(source.data(), 10000, 1, 0);
    // 30 chunks of 333 make 9990 bytes, so the last chunk holds only 10 and must not count as an
    // error.
    CopyStream(from, TRamStream::Create(target.data(), 10000, 0, 1), 333);
    EXPECT_EQ(std::string(target.begin(), target.end()), source);

    Seek(from, 0);
    std::vector<char> small(10);
    // Chunks of 4, 4 and 4 meet a block of 10, and the third write can place only two bytes.
    EXPECT_THROW(CopyStream(from, TRamStream::Create(small.data(), 10, 0, 1), 4), TStreamWriteException);

    Seek(from, 0);
    // The chunks are 3, 3, 3 and 1. The last one must shrink to the count, or the write would
    // overrun the ten-byte target.
    CopyBytes(from, TRamStream::Create(small.data(), 10, 0, 1), 10, 3);
    EXPECT_EQ(std::string(small.begin(), small.end()), source.substr(0, 10));
    EXPECT_THROW(CopyBytes(from, TRamStream::Create(target.data(), 10000, 0, 1), 10000, 512), TStreamReadException);

    // A source whose Read gives up before its end is an error, not an endless loop.
    struct TStuck : TStream {
        int Pos() override { return 0; }
        int Size() override { return 10; }
        int Read(void*, int) override { return 0; }
    };
    EXPECT_THROW(CopyStream(MakeRef<TStuck>(), TRamStream::Create(target.data(), 10, 0, 1), 4), TStreamReadException);
}

}  // namespace
}  // namespace kestrel
