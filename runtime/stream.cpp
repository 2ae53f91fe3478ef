/*
 * Opens, reads, writes and copies byte streams over C files, memory buffers and whatever
 * registered factories create. A URL goes to OpenStream, which wraps a given stream object, opens
 * a plain path as a file, or asks the factories in a shared list that StartStreamModule starts
 * off. Read and Write may move fewer bytes than asked; ReadBytes and WriteBytes repeat them until
 * the count is met or throw, and the typed values and counted strings rest on those two. The free
 * functions check for an empty Ref and forward to the stream, and the whole-file helpers open,
 * transfer and close in one call.
 */
#include "runtime/stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/embedded.h"
#include "runtime/platform.h"

namespace kestrel {

namespace {

// The module's only shared state: a chain of factories linked through their _succ fields, which
// OpenStream walks from the head.
struct StreamState {
    Ref<TStreamFactory> factories;  // newest first
    // Set by the first StartStreamModule, so that a repeated call does not register the memory
    // factory again.
    bool started = false;
};
StreamState streamState;

// Turns an empty Ref into an exception before a member is called through it. The reference is good
// only while the caller's Ref holds the stream.
TStream& Deref(const Ref<TStream>& stream) {
    if (!stream) throw TNullObjectException();
    return *stream;
}

// Stream positions are 32-bit: a file position beyond that range is reported as the
// largest one, and transfers stop there instead of wrapping the position around.
int ClampPosition(long position) {
    // ftell gives -1 where there is no position, as on a pipe; that value is kept as the mark for
    // "no position".
    if (position < 0) return -1;
    // Where long has 64 bits, position 3000000000 comes back as 2147483647.
    return position > INT_MAX ? INT_MAX : static_cast<int>(position);
}

// Limits a transfer so that pos + count stays within int: at pos 2147483640 a count of 100 becomes
// 7, and at INT_MAX it becomes 0, which Read and Write answer by moving nothing.
int RoomBefore(int pos, int count) {
    if (pos < 0) return count;  // no position kept (pipes)
    return std::min(count, INT_MAX - pos);
}

// The typed values: count bytes through ReadBytes / WriteBytes, least significant first.
uint64_t ReadLittleEndian(TStream& stream, int count) {
    // Room for the widest value, so count must be from 1 to 8.
    uint8_t bytes[8];
    stream.ReadBytes(bytes, count);
    uint64_t value = 0;
    // The bytes 34 12 (hex) give 0x34 | 0x12 << 8 = 0x1234. The cast to 64 bits comes before the
    // shift because a byte would otherwise be promoted to int, too narrow for shifts of 32 and
    // more.
    for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Bytes of value above count are dropped without an error. The result is 0 on success; a failed
// write shows as the exception from WriteBytes.
int WriteLittleEndian(TStream& stream, uint64_t value, int count) {
    uint8_t bytes[8];
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    stream.WriteBytes(bytes, count);
    return 0;
}

// The memory copy that OpenFileStream returns for a stream without a position.
// The bytes sit in a base that is built before TRamStream points at them.
struct OwnedBytes {
    explicit OwnedBytes(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    std::vector<uint8_t> bytes;
};

// The order of the bases matters: OwnedBytes is built first and destroyed last, so the pointer
// handed to TRamStream leads to live bytes throughout. The vector must not be resized afterwards,
// as that could move the bytes away from under the pointer.
class TBufferStream : private OwnedBytes, public TRamStream {
public:
    // The size is cast to int, so data must hold at most INT_MAX bytes; OpenFileStream cuts it to
    // that before the call.
    TBufferStream(std::vector<uint8_t> data, int readable, int writeable)
        : OwnedBytes(std::move(data)),
          TRamStream(bytes.data(), static_cast<int>(bytes.size()), readable, writeable) {}
};

// Reads a stream to its end, for streams whose size cannot be known in advance. A Read
// that gives nothing while the stream is not at its end is a failure, not the end:
// treating it as the end would loop forever or report a truncated copy as complete.
template <class Sink>
void ReadToEnd(TStream& from, int pieceSize, Sink&& sink) {
    // At least one byte: with an empty buffer each Read would give 0 and be taken for a failure.
    std::vector<uint8_t> piece(static_cast<size_t>(std::max(pieceSize, 1)));
    while (!from.Eof()) {
        const int n = from.Read(piece.data(), static_cast<int>(piece.size()));
        if (n <= 0) {
            // Eof is asked again because some streams learn that they are at their end only by
            // trying to read.
            if (from.Eof()) break;
            throw TStreamReadException();
        }
        sink(piece.data(), n);
    }
}

// std::bit_cast's work, with memcpy: the libc++ of Debian's emscripten
// (libc++ 13) has no std::bit_cast.
template <class To, class From>
To BitCast(const From& from) {
    // memcpy copies sizeof(To) bytes, so a larger To would read past the end of from.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace

// ---- TIO ------------------------------------------------------------------------

int TIO::Eof() { return Pos() == Size() ? 1 : 0; }
// -1 says that no position is kept; RoomBefore and OpenFileStream test for it. With Size's default
// of 0 it also makes the default Eof answer 0, so a stream that overrides none of the three never
// reports its end.
int TIO::Pos() { return -1; }
int TIO::Size() { return 0; }
int TIO::Seek(int) { return -1; }
int TIO::Flush() { return 0; }
int TIO::Close() { return 0; }
// A stream overrides just the directions it supports; the other one raises here. TRamStream
// differs: it answers a direction it was not opened for with 0.
int TIO::Read(void*, int) { RaiseRuntimeError(ErrorText::StreamNotReadable); }
int TIO::Write(const void*, int) { RaiseRuntimeError(ErrorText::StreamNotWriteable); }

// ---- TStream --------------------------------------------------------------------

int TStream::ReadBytes(void* buffer, int count) {
    // Asks again for the remainder after a short Read: for 10 bytes, a Read that gives 4 is
    // followed by one for 6. A count of zero or less returns at once without touching the stream.
    auto* p = static_cast<uint8_t*>(buffer);
    for (int left = count; left > 0;) {
        const int n = Read(p, left);
        // Zero counts as failure too, since asking again might never end. Bytes read before the
        // failure stay consumed and are already in the caller's buffer.
        if (n <= 0) throw TStreamReadException();
        p += n;
        left -= n;
    }
    return count;
}

int TStream::WriteBytes(const void* buffer, int count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (int left = count; left > 0;) {
        const int n = Write(p, left);
        // What earlier rounds wrote stays written; the exception does not say how much that was.
        if (n <= 0) throw TStreamWriteException();
        p += n;
        left -= n;
    }
    return count;
}

// Skips by reading and discarding, so it also works on streams that cannot seek. Skipping 2500
// bytes takes reads of at most 1024, 1024 and 452.
int TStream::SkipBytes(int count) {
    uint8_t scratch[1024];
    for (int left = count; left > 0;) {
        const int n = Read(scratch, std::min(left, static_cast<int>(sizeof scratch)));
        if (n <= 0) throw TStreamReadException();
        left -= n;
    }
    return count;
}

// Bytes and shorts are widened without a sign: results are 0 to 255 here and 0 to 65535 in
// ReadShort, so WriteShort(-1) reads back as 65535.
int TStream::ReadByte() { return static_cast<int>(ReadLittleEndian(*this, 1)); }
// Only the low byte is kept: 300 is 0x12C and is written as 0x2C, which is 44.
int TStream::WriteByte(int value) { return WriteLittleEndian(*this, static_cast<uint32_t>(value), 1); }
int TStream::ReadShort() { return static_cast<int>(ReadLittleEndian(*this, 2)); }
int TStream::WriteShort(int value) { return WriteLittleEndian(*this, static_cast<uint32_t>(value), 2); }
// Unlike ReadShort, all 32 bits are filled, so the sign survives: four FF bytes give -1.
int TStream::ReadInt() { return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(*this, 4))); }
int TStream::WriteInt(int value) { return WriteLittleEndian(*this, static_cast<uint32_t>(value), 4); }
int64_t TStream::ReadLong() { return static_cast<int64_t>(ReadLittleEndian(*this, 8)); }
int TStream::WriteLong(int64_t value) { return WriteLittleEndian(*this, static_cast<uint64_t>(value), 8); }

// Floating-point values travel as their bit patterns, not converted to integers: 1.0f is
// 0x3F800000 and is stored as 00 00 80 3F.
float TStream::ReadFloat() { return BitCast<float>(static_cast<uint32_t>(ReadLittleEndian(*this, 4))); }
int TStream::WriteFloat(float value) { return WriteLittleEndian(*this, BitCast<uint32_t>(value), 4); }
double TStream::ReadDouble() { return BitCast<double>(ReadLittleEndian(*this, 8)); }
int TStream::WriteDouble(double value) { return WriteLittleEndian(*this, BitCast<uint64_t>(value), 8); }

// Reads byte by byte so that nothing after the line end is consumed. An empty line and the end of
// the stream both give an empty string; a caller tells them apart with Eof.
String TStream::ReadLine() {
    std::vector<char> line;
    for (;;) {
        uint8_t byte;
        // A Read that gives nothing ends the line instead of throwing, so a last line without a
        // line end is still returned.
        if (Read(&byte, 1) != 1) break;
        if (byte == 0 || byte == '\n') break;
        // Carriage returns are dropped wherever they stand, not just before "\n", so the "\r\n" of
        // WriteLine reads back cleanly.
        if (byte == '\r') continue;
        line.push_back(static_cast<char>(byte));
    }
    return String::FromCharArray(line.data(), static_cast<int>(line.size()));
}

// Reports failure by its result, 1 or 0, where WriteString throws. It calls Write once for each
// part, so a short write counts as failure and is not continued.
int TStream::WriteLine(const String& text) {
    const std::string bytes = text.ToCharBuffer();
    const int count = static_cast<int>(bytes.size());
    if (Write(bytes.data(), count) != count) return 0;
    return Write("\r\n", 2) == 2 ? 1 : 0;
}

// count is in bytes. ReadBytes throws if the stream ends early, so a shortened string is never
// returned.
String TStream::ReadString(int count) {
    if (count <= 0) return String();
    std::vector<char> bytes(static_cast<size_t>(count));
    ReadBytes(bytes.data(), count);
    return String::FromCharArray(bytes.data(), count);
}

// Neither a length nor an end mark is written: whoever reads the text back with ReadString must
// know its byte count.
int TStream::WriteString(const String& text) {
    const std::string bytes = text.ToCharBuffer();
    WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    return 0;
}

Ref<Object> TStream::ReadObject() { RaiseRuntimeError(ErrorText::UnableToReadObject); }

int TStream::WriteObject(const Ref<Object>&) { RaiseRuntimeError(ErrorText::UnableToWriteObject); }

// ---- TCStream -------------------------------------------------------------------

Ref<TCStream> TCStream::OpenFile(const String& path, int readable, int writeable) {
    // Either slash works in a path: both separators reach the platform as "/".
    const std::string platformPath = path.Replace("\\", "/").ToUtf8Buffer();
    // The platform reads a path up to its first zero byte: a name with one inside would
    // open a different file than the one asked for.
    if (platformPath.find('\0') != std::string::npos) return nullptr;
    // Reading is the default, also when neither flag is set.
    const char* mode = "rb";
    int streamMode = MODE_READ;
    if (readable && writeable) {
        // "r+b" needs an existing file and keeps its content, whereas "wb" below creates the file
        // or empties it.
        mode = "r+b";
        streamMode = MODE_READ | MODE_WRITE;
    } else if (writeable) {
        mode = "wb";
        streamMode = MODE_WRITE;
    }
    // A directory holds no bytes a stream could give: it counts as not openable.
    return CreateWithCStream(platform::OpenFile(platformPath, mode), streamMode);
}

// Passes a failed open on as an empty Ref. Otherwise the new stream takes over file and closes it
// in Close or its destructor, so the caller must not close it.
Ref<TCStream> TCStream::CreateWithCStream(std::FILE* file, int mode) {
    if (!file) return nullptr;
    return MakeRef<TCStream>(file, mode);
}

TCStream::TCStream(std::FILE* file, int mode) : _cstream(file), _mode(mode) {
    _pos = ClampPosition(std::ftell(file));
    // The size is found by going to the end and back. Where there is no position, this is skipped
    // and the file is left untouched.
    if (_pos >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        _size = ClampPosition(std::ftell(file));
        std::fseek(file, _pos, SEEK_SET);
    }
    if (_size < 0) _size = 0;
}

TCStream::~TCStream() {
    // A destructor cannot report a failed flush; code that needs to know calls Close.
    if (_cstream) std::fclose(_cstream);
}

int TCStream::Seek(int position) {
    // fseek's result is not looked at; the position is asked for afresh, so the return value tells
    // where the file really stands.
    if (!_cstream) return -1;
    std::fseek(_cstream, position, SEEK_SET);
    _pos = ClampPosition(std::ftell(_cstream));
    // The fseek above already separates reading from writing, so the next transfer needs no extra
    // one.
    _last = Direction::None;
    return _pos;
}

int TCStream::Read(void* buffer, int count) {
    count = RoomBefore(_pos, count);
    if (!_cstream || count <= 0) return 0;
    // C requires a positioning call between writing and reading on one stream; a seek by 0
    // provides it without moving.
    if (_last == Direction::Writing) std::fseek(_cstream, 0, SEEK_CUR);
    _last = Direction::Reading;
    const int n = static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), _cstream));
    // An unknown position stays -1 and is not counted up.
    if (_pos >= 0) _pos += n;
    return n;
}

int TCStream::Write(const void* buffer, int count) {
    count = RoomBefore(_pos, count);
    if (!_cstream || count <= 0) return 0;
    if (_last == Direction::Reading) std::fseek(_cstream, 0, SEEK_CUR);
    _last = Direction::Writing;
    const int n = static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), _cstream));
    if (_pos >= 0) {
        _pos += n;
        // The size follows writes past the old end: with size 100, writing 20 bytes at 90 makes it
        // 110, while writing 5 there leaves it at 100.
        if (_pos > _size) _size = _pos;
    }
    return n;
}

// The C library buffers writes, so a full disk may only show here. Reporting it keeps a
// truncated file from passing for a complete one.
int TCStream::Flush() {
    if (_cstream && std::fflush(_cstream) != 0) throw TStreamWriteException();
    return 0;
}

int TCStream::Close() {
    if (!_cstream) return 0;
    // Both results are gathered before anything is thrown, so the file is closed and the fields
    // are reset even when the flush fails. A second Close then finds null and returns 0.
    const bool flushed = std::fflush(_cstream) == 0;
    const bool closed = std::fclose(_cstream) == 0;
    _cstream = nullptr;
    _pos = 0;
    _size = 0;
    if (!flushed || !closed) throw TStreamWriteException();
    return 0;
}

// ---- TStreamWrapper / TStreamStream -------------------------------------------------

TStream& TStreamWrapper::Inner() { return Deref(_stream); }

int TStreamWrapper::Eof() { return Inner().Eof(); }
int TStreamWrapper::Pos() { return Inner().Pos(); }
int TStreamWrapper::Size() { return Inner().Size(); }
int TStreamWrapper::Seek(int position) { return Inner().Seek(position); }
int TStreamWrapper::Flush() { return Inner().Flush(); }
int TStreamWrapper::Close() { return Inner().Close(); }
int TStreamWrapper::Read(void* buffer, int count) { return Inner().Read(buffer, count); }
int TStreamWrapper::Write(const void* buffer, int count) { return Inner().Write(buffer, count); }
// Typed calls are forwarded as such, not rebuilt here from Read, so an inner stream that overrides
// them keeps its own format.
int TStreamWrapper::ReadByte() { return Inner().ReadByte(); }
int TStreamWrapper::WriteByte(int value) { return Inner().WriteByte(value); }
int TStreamWrapper::ReadShort() { return Inner().ReadShort(); }
int TStreamWrapper::WriteShort(int value) { return Inner().WriteShort(value); }
int TStreamWrapper::ReadInt() { return Inner().ReadInt(); }
int TStreamWrapper::WriteInt(int value) { return Inner().WriteInt(value); }
float TStreamWrapper::ReadFloat() { return Inner().ReadFloat(); }
int TStreamWrapper::WriteFloat(float value) { return Inner().WriteFloat(value); }
double TStreamWrapper::ReadDouble() { return Inner().ReadDouble(); }
int TStreamWrapper::WriteDouble(double value) { return Inner().WriteDouble(value); }
String TStreamWrapper::ReadLine() { return Inner().ReadLine(); }
int TStreamWrapper::WriteLine(const String& text) { return Inner().WriteLine(text); }
String TStreamWrapper::ReadString(int count) { return Inner().ReadString(count); }
int TStreamWrapper::WriteString(const String& text) { return Inner().WriteString(text); }
Ref<Object> TStreamWrapper::ReadObject() { return Inner().ReadObject(); }
int TStreamWrapper::WriteObject(const Ref<Object>& object) { return Inner().WriteObject(object); }

// The previous stream is released but not closed, unless this was its last Ref and its destructor
// closes it. An empty Ref is accepted; forwarded calls then raise TNullObjectException.
int TStreamWrapper::SetStream(Ref<TStream> stream) {
    _stream = std::move(stream);
    return 0;
}

Ref<TStreamStream> TStreamStream::Create(Ref<TStream> stream) { return MakeRef<TStreamStream>(std::move(stream)); }

// Lets go of the inner stream without closing it, so its other holders can go on using it.
// OpenStream relies on this when it wraps a caller's stream.
int TStreamStream::Close() { return SetStream(nullptr); }

// ---- TRamStream -------------------------------------------------------------------

Ref<TRamStream> TRamStream::Create(void* buffer, int size, int readable, int writeable) {
    return MakeRef<TRamStream>(buffer, size, readable, writeable);
}

// The buffer is borrowed, not copied: it must outlive the stream. A negative size counts as 0.
TRamStream::TRamStream(void* buffer, int size, int readable, int writeable)
    : _size(std::max(size, 0)), _buf(static_cast<uint8_t*>(buffer)), _read(readable), _write(writeable) {}

int TRamStream::Seek(int position) {
    // Keeps _pos within 0 to _size, so _size - _pos in Read and Write cannot be negative. With
    // size 10, Seek(50) goes to 10 and Seek(-3) to 0.
    _pos = std::clamp(position, 0, _size);
    return _pos;
}

int TRamStream::Read(void* buffer, int count) {
    if (count <= 0 || !_read) return 0;
    count = std::min(count, _size - _pos);
    if (count <= 0) return 0;
    std::memcpy(buffer, _buf + _pos, static_cast<size_t>(count));
    _pos += count;
    return count;
}

int TRamStream::Write(const void* buffer, int count) {
    if (count <= 0 || !_write) return 0;
    // The buffer never grows: with 3 bytes of room, a Write of 8 stores 3 and the next one returns
    // 0, which WriteBytes turns into an exception.
    count = std::min(count, _size - _pos);
    if (count <= 0) return 0;
    std::memcpy(_buf + _pos, buffer, static_cast<size_t>(count));
    _pos += count;
    return count;
}

// ---- opening ----------------------------------------------------------------------

void RegisterStreamFactory(Ref<TStreamFactory> factory) {
    if (!factory) return;
    // Added at the head, so a later factory is asked before earlier ones and can take over their
    // protocol. A factory has a single link and must be registered just once; a second time would
    // close the chain into a ring.
    factory->_succ = streamState.factories;
    streamState.factories = std::move(factory);
}

Ref<TStream> OpenStream(const StreamUrl& url, int readable, int writeable) {
    // A stream given as the URL's object is wrapped and the access flags are not applied to it.
    // The wrapper keeps the caller's stream open when the result is closed.
    if (auto stream = std::dynamic_pointer_cast<TStream>(url.object)) return TStreamStream::Create(stream);
    // Any other object leaves protocol and path empty; the factories get the whole url and can
    // examine the object themselves.
    const String text = url.object ? String() : url.text;
    String protocol, path;
    if (!text.IsEmpty()) {
        const int separator = text.Find("::");
        // Text without "::" is a file path and nothing else: if the file cannot be opened, the
        // result is null and no factory is asked.
        if (separator < 0) return TCStream::OpenFile(text, readable, writeable);
        // "ABC::Dir/f" splits into protocol "abc" and path "Dir/f"; the path keeps its case.
        protocol = text.Slice(0, separator).ToLower();
        path = text.Slice(separator + 2, text.Length());
    }
    // A null from a factory means it does not handle this URL, and the next one is tried; the
    // first stream made wins.
    for (Ref<TStreamFactory> factory = streamState.factories; factory; factory = factory->Next()) {
        if (auto stream = factory->CreateStream(url, protocol, path, readable, writeable)) return stream;
    }
    return nullptr;
}

Ref<TStream> ReadStream(const StreamUrl& url) { return OpenStream(url, 1, 0); }
Ref<TStream> WriteStream(const StreamUrl& url) { return OpenStream(url, 0, 1); }

Ref<TStream> OpenFileStream(const StreamUrl& url, int readable, int writeable) {
    Ref<TStream> stream = OpenStream(url, readable, writeable);
    // Bytes written to a memory copy would reach nothing, so only a stream opened for
    // reading alone is replaced by one.
    if (!stream || stream->Pos() != -1 || !readable || writeable) return stream;
    // Without a position there is no size either: the stream ends where Read gives nothing.
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    // The limit is tested after each Read, so the last piece can overshoot it: 524288 full pieces
    // make 2147483648 bytes, one more than INT_MAX. The resize below cuts that off.
    for (int n; (n = stream->Read(piece, sizeof piece)) > 0 && bytes.size() < static_cast<size_t>(INT_MAX);) {
        bytes.insert(bytes.end(), piece, piece + n);
    }
    stream->Close();
    if (bytes.size() > static_cast<size_t>(INT_MAX)) bytes.resize(static_cast<size_t>(INT_MAX));
    return MakeRef<TBufferStream>(std::move(bytes), readable, writeable);
}

Ref<TStream> OpenFileRead(const StreamUrl& url) { return OpenFileStream(url, 1, 0); }
Ref<TStream> OpenFileWrite(const StreamUrl& url) { return OpenFileStream(url, 0, 1); }
int CloseStream(const Ref<TStream>& stream) { return Deref(stream).Close(); }
int CloseFileStream(const Ref<TStream>& stream) { return Deref(stream).Close(); }

// ---- free functions -----------------------------------------------------------------

int Eof(const Ref<TStream>& stream) { return Deref(stream).Eof(); }
int Pos(const Ref<TStream>& stream) { return Deref(stream).Pos(); }
int Size(const Ref<TStream>& stream) { return Deref(stream).Size(); }
int Seek(const Ref<TStream>& stream, int position) { return Deref(stream).Seek(position); }
int Flush(const Ref<TStream>& stream) { return Deref(stream).Flush(); }
int Close(const Ref<TStream>& stream) { return Deref(stream).Close(); }
// Read and Write may move fewer bytes than count and return how many; ReadBytes and WriteBytes
// move them all or throw.
int Read(const Ref<TStream>& stream, void* buffer, int count) { return Deref(stream).Read(buffer, count); }
int Write(const Ref<TStream>& stream, const void* buffer, int count) { return Deref(stream).Write(buffer, count); }
int ReadBytes(const Ref<TStream>& stream, void* buffer, int count) { return Deref(stream).ReadBytes(buffer, count); }
int WriteBytes(const Ref<TStream>& stream, const void* buffer, int count) {
    return Deref(stream).WriteBytes(buffer, count);
}
int SkipBytes(const Ref<TStream>& stream, int count) { return Deref(stream).SkipBytes(count); }
int ReadByte(const Ref<TStream>& stream) { return Deref(stream).ReadByte(); }
int WriteByte(const Ref<TStream>& stream, int value) { return Deref(stream).WriteByte(value); }
int ReadShort(const Ref<TStream>& stream) { return Deref(stream).ReadShort(); }
int WriteShort(const Ref<TStream>& stream, int value) { return Deref(stream).WriteShort(value); }
int ReadInt(const Ref<TStream>& stream) { return Deref(stream).ReadInt(); }
int WriteInt(const Ref<TStream>& stream, int value) { return Deref(stream).WriteInt(value); }
int64_t ReadLong(const Ref<TStream>& stream) { return Deref(stream).ReadLong(); }
int WriteLong(const Ref<TStream>& stream, int64_t value) { return Deref(stream).WriteLong(value); }
float ReadFloat(const Ref<TStream>& stream) { return Deref(stream).ReadFloat(); }
int WriteFloat(const Ref<TStream>& stream, float value) { return Deref(stream).WriteFloat(value); }
double ReadDouble(const Ref<TStream>& stream) { return Deref(stream).ReadDouble(); }
int WriteDouble(const Ref<TStream>& stream, double value) { return Deref(stream).WriteDouble(value); }
String ReadLine(const Ref<TStream>& stream) { return Deref(stream).ReadLine(); }
int WriteLine(const Ref<TStream>& stream, const String& text) { return Deref(stream).WriteLine(text); }
String ReadString(const Ref<TStream>& stream, int count) { return Deref(stream).ReadString(count); }
int WriteString(const Ref<TStream>& stream, const String& text) { return Deref(stream).WriteString(text); }
Ref<Object> ReadObject(const Ref<TStream>& stream) { return Deref(stream).ReadObject(); }
int WriteObject(const Ref<TStream>& stream, const Ref<Object>& object) {
    return Deref(stream).WriteObject(object);
}

// ---- whole-stream operations ----------------------------------------------------------

void CopyStream(const Ref<TStream>& from, const Ref<TStream>& to, int bufferSize) {
    // The target is checked before the source is read, so an empty Ref costs no input. Neither
    // stream is closed.
    TStream& target = Deref(to);
    ReadToEnd(Deref(from), bufferSize, [&target](const uint8_t* data, int n) { target.WriteBytes(data, n); });
}

void CopyBytes(const Ref<TStream>& from, const Ref<TStream>& to, int count, int bufferSize) {
    TStream& source = Deref(from);
    TStream& target = Deref(to);
    std::vector<uint8_t> piece(static_cast<size_t>(std::max(bufferSize, 1)));
    for (int left = count; left > 0;) {
        // Never asks for more than is left, so the source ends up exactly count bytes further on:
        // 10000 with a 4096 buffer goes as 4096, 4096 and 1808. If the source ends early, the
        // pieces already copied stay in the target.
        const int n = std::min(left, static_cast<int>(piece.size()));
        source.ReadBytes(piece.data(), n);
        target.WriteBytes(piece.data(), n);
        left -= n;
    }
}

std::vector<uint8_t> ReadByteFile(const StreamUrl& url) {
    Ref<TStream> stream = ReadStream(url);
    if (!stream) throw TStreamReadException();
    std::vector<uint8_t> bytes;
    bytes.reserve(1024);
    try {
        ReadToEnd(*stream, 4096, [&bytes](const uint8_t* data, int n) { bytes.insert(bytes.end(), data, data + n); });
    } catch (...) {
        stream->Close();
        throw;
    }
    // Outside the try block, so an exception from this Close does not lead to a second one.
    stream->Close();
    return bytes;
}

String ReadTextFile(const StreamUrl& url) {
    // A file that cannot be opened raises here, so it is not mistaken for an empty text.
    const std::vector<uint8_t> bytes = ReadByteFile(url);
    return String::FromCharArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

namespace {

void WriteWholeFile(const void* data, size_t size, const StreamUrl& url) {
    Ref<TStream> stream = WriteStream(url);
    if (!stream) throw TStreamWriteException();
    // WriteBytes counts in int; the cast below would distort a larger size.
    if (size > static_cast<size_t>(INT_MAX)) throw TStreamWriteException();
    try {
        stream->WriteBytes(data, static_cast<int>(size));
    } catch (...) {
        // Close may fail for the same reason as the write, such as a full disk. Its stream
        // exception is swallowed so that the throw below passes on the first error.
        try {
            stream->Close();
        } catch (const TStreamException&) {
        }
        throw;
    }
    // On success a failing Close does reach the caller: buffered bytes may get written only now,
    // and an error here means the file is incomplete.
    stream->Close();
}

}  // namespace

void WriteByteFile(const std::vector<uint8_t>& bytes, const StreamUrl& url) {
    WriteWholeFile(bytes.data(), bytes.size(), url);
}

void WriteTextFile(const String& text, const StreamUrl& url) {
    const std::string bytes = text.ToCharBuffer();
    WriteWholeFile(bytes.data(), bytes.size(), url);
}

// Until this has run, OpenStream finds no factory for a "::" URL unless one was registered
// separately. Factories registered later are asked before the memory one.
void StartStreamModule() {
    if (streamState.started) return;
    streamState.started = true;
    RegisterStreamFactory(MakeRef<TRamStreamFactory>());
}

}  // namespace kestrel
