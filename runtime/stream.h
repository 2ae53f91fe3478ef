// Streams: the byte-stream layer that every file read or write goes through.
//
// A stream is opened from a URL by OpenStream: a plain path becomes a file stream
// (TCStream, always binary, path handed to the platform as UTF-8); "protocol::path"
// is offered to the registered stream factories, newest first; an existing stream
// comes back wrapped in a TStreamStream whose Close leaves the original open.
// Opening never raises, it returns null. Short transfers raise TStreamReadException
// or TStreamWriteException. TRamStream reads and writes a block of memory that it
// does not own. The "incbin" protocol over embedded data is in runtime/embedded.h;
// path handling and the file-system functions are in runtime/filesystem.h.
//
// Everything here runs on one thread; the factory list is process-wide and unlocked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/errors.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

// ---- errors ----------------------------------------------------------------

class TStreamException : public TCoreException {};

class TStreamReadException : public TStreamException {
public:
    String ToString() const override { return "Error reading from stream"; }
};

class TStreamWriteException : public TStreamException {
public:
    String ToString() const override { return "Error writing to stream"; }
};

// ---- stream classes ---------------------------------------------------------

// Abstract input/output: the primitive operations. Positions and sizes are 32-bit.
class TIO : public Object {
public:
    virtual int Eof();                            // 1 when Pos() == Size()
    virtual int Pos();                            // -1: position not known
    virtual int Size();                           // 0
    virtual int Seek(int position);               // -1
    virtual int Flush();                          // 0
    virtual int Close();                          // 0
    // Read/Write move up to count bytes and return how many moved (0 at the end).
    virtual int Read(void* buffer, int count);         // raises "Stream is not readable"
    virtual int Write(const void* buffer, int count);  // raises "Stream is not writeable"
};

// Typed and line operations, all built on Read and Write. Numbers are little-endian.
class TStream : public TIO {
public:
    // Exactly count bytes, or TStreamReadException / TStreamWriteException.
    virtual int ReadBytes(void* buffer, int count);
    virtual int WriteBytes(const void* buffer, int count);
    virtual int SkipBytes(int count);

    virtual int ReadByte();                       // 0..255
    virtual int WriteByte(int value);             // low 8 bits; returns 0
    virtual int ReadShort();                      // 0..65535
    virtual int WriteShort(int value);            // low 16 bits; returns 0
    virtual int ReadInt();
    virtual int WriteInt(int value);
    virtual int64_t ReadLong();
    virtual int WriteLong(int64_t value);
    virtual float ReadFloat();
    virtual int WriteFloat(float value);
    virtual double ReadDouble();
    virtual int WriteDouble(double value);

    // One line of 8-bit text: LF or NUL ends it, every CR is dropped, each byte is one
    // character 0..255. Never raises; at the end of the stream returns what it has.
    virtual String ReadLine();
    // The low byte of each character, then CR LF; 1 when everything was written.
    virtual int WriteLine(const String& text);
    virtual String ReadString(int count);         // count bytes, one character each
    virtual int WriteString(const String& text);  // the low byte of each character; returns 0
    virtual Ref<Object> ReadObject();             // raises "Unable to read object"
    virtual int WriteObject(const Ref<Object>& object);  // raises "Unable to write object"
};

// A stream over a C-library FILE. Destroying it closes the file.
class TCStream : public TStream {
public:
    static constexpr int MODE_READ = 1;
    static constexpr int MODE_WRITE = 2;

    // Opens path ("\" read as "/") in binary mode: "r+b" for both flags (the file must
    // exist), "wb" for writing only (created or truncated), "rb" otherwise. Null on failure.
    static Ref<TCStream> OpenFile(const String& path, int readable, int writeable);
    // Takes over an open file; its current position and size are measured now.
    static Ref<TCStream> CreateWithCStream(std::FILE* file, int mode);

    TCStream(std::FILE* file, int mode);
    ~TCStream() override;

    int Pos() override { return _pos; }
    int Size() override { return _size; }
    int Seek(int position) override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Flush() override;
    // MODE_READ, MODE_WRITE or both, as opened; reads and writes do not check it.
    int Mode() const { return _mode; }
    int Close() override;  // flushes and closes; afterwards Pos and Size are 0

private:
    int _pos = 0;
    int _size = 0;
    std::FILE* _cstream = nullptr;
    int _mode = 0;
    // The C library needs a seek between a read and a following write (and a flush or
    // seek the other way round) on an update stream; this remembers the last direction.
    enum class Direction { None, Reading, Writing } _last = Direction::None;
};

// Forwards every operation to an inner stream (null when detached).
class TStreamWrapper : public TStream {
public:
    explicit TStreamWrapper(Ref<TStream> stream = nullptr) : _stream(std::move(stream)) {}

    int Eof() override;
    int Pos() override;
    int Size() override;
    int Seek(int position) override;
    int Flush() override;
    int Close() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int ReadByte() override;
    int WriteByte(int value) override;
    int ReadShort() override;
    int WriteShort(int value) override;
    int ReadInt() override;
    int WriteInt(int value) override;
    float ReadFloat() override;
    int WriteFloat(float value) override;
    double ReadDouble() override;
    int WriteDouble(double value) override;
    String ReadLine() override;
    int WriteLine(const String& text) override;
    String ReadString(int count) override;
    int WriteString(const String& text) override;
    Ref<Object> ReadObject() override;
    int WriteObject(const Ref<Object>& object) override;

    virtual int SetStream(Ref<TStream> stream);
    const Ref<TStream>& Stream() const { return _stream; }

protected:
    // The inner stream; raises TNullObjectException when detached.
    TStream& Inner();

    Ref<TStream> _stream;
};

// What OpenStream gives for a stream: closing it detaches, the inner stream stays open.
class TStreamStream : public TStreamWrapper {
public:
    static Ref<TStreamStream> Create(Ref<TStream> stream);
    using TStreamWrapper::TStreamWrapper;
    int Close() override;
};

// A stream over a block of memory that it does not own; the block must outlive it.
class TRamStream : public TStream {
public:
    static Ref<TRamStream> Create(void* buffer, int size, int readable, int writeable);
    TRamStream(void* buffer, int size, int readable, int writeable);

    int Pos() override { return _pos; }
    int Size() override { return _size; }
    int Seek(int position) override;  // clamped into 0 .. Size()
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

private:
    int _pos = 0;
    int _size = 0;
    uint8_t* _buf = nullptr;
    int _read = 0;
    int _write = 0;
};

// ---- opening ------------------------------------------------------------------

// What a stream is opened from: a path or "protocol::path" text, an existing stream,
// or another object that only a factory can accept.
struct StreamUrl {
    StreamUrl(const String& text) : text(text) {}
    StreamUrl(const char* text) : text(text) {}
    template <class T>
    StreamUrl(const Ref<T>& object) : object(object) {}

    String text;
    Ref<Object> object;
};

// A URL protocol handler. Register one with RegisterStreamFactory; the newest is asked first.
class TStreamFactory : public Object {
public:
    // protocol is lower case; protocol and path are "" for an object URL. Null to decline.
    virtual Ref<TStream> CreateStream(const StreamUrl& url, const String& protocol, const String& path,
                                      int readable, int writeable) = 0;
    // The next older factory in the list.
    const Ref<TStreamFactory>& Next() const { return _succ; }

private:
    friend void RegisterStreamFactory(Ref<TStreamFactory> factory);
    Ref<TStreamFactory> _succ;
};

// Puts the factory at the head of the process-wide list; it stays for the whole run.
void RegisterStreamFactory(Ref<TStreamFactory> factory);

Ref<TStream> OpenStream(const StreamUrl& url, int readable, int writeable);
Ref<TStream> ReadStream(const StreamUrl& url);
Ref<TStream> WriteStream(const StreamUrl& url);
// As OpenStream; a stream without a position (Pos -1) opened for reading only is read
// whole into memory and a seekable memory stream over that copy is returned instead.
Ref<TStream> OpenFileStream(const StreamUrl& url, int readable, int writeable);
Ref<TStream> OpenFileRead(const StreamUrl& url);
Ref<TStream> OpenFileWrite(const StreamUrl& url);
int CloseStream(const Ref<TStream>& stream);
int CloseFileStream(const Ref<TStream>& stream);

// ---- the operations as free functions (a null stream raises TNullObjectException) ----

int Eof(const Ref<TStream>& stream);
int Pos(const Ref<TStream>& stream);
int Size(const Ref<TStream>& stream);
int Seek(const Ref<TStream>& stream, int position);
int Flush(const Ref<TStream>& stream);
int Close(const Ref<TStream>& stream);
int Read(const Ref<TStream>& stream, void* buffer, int count);
int Write(const Ref<TStream>& stream, const void* buffer, int count);
int ReadBytes(const Ref<TStream>& stream, void* buffer, int count);
int WriteBytes(const Ref<TStream>& stream, const void* buffer, int count);
int SkipBytes(const Ref<TStream>& stream, int count);
int ReadByte(const Ref<TStream>& stream);
int WriteByte(const Ref<TStream>& stream, int value);
int ReadShort(const Ref<TStream>& stream);
int WriteShort(const Ref<TStream>& stream, int value);
int ReadInt(const Ref<TStream>& stream);
int WriteInt(const Ref<TStream>& stream, int value);
int64_t ReadLong(const Ref<TStream>& stream);
int WriteLong(const Ref<TStream>& stream, int64_t value);
float ReadFloat(const Ref<TStream>& stream);
int WriteFloat(const Ref<TStream>& stream, float value);
double ReadDouble(const Ref<TStream>& stream);
int WriteDouble(const Ref<TStream>& stream, double value);
String ReadLine(const Ref<TStream>& stream);
int WriteLine(const Ref<TStream>& stream, const String& text);
String ReadString(const Ref<TStream>& stream, int count);
int WriteString(const Ref<TStream>& stream, const String& text);
Ref<Object> ReadObject(const Ref<TStream>& stream);
int WriteObject(const Ref<TStream>& stream, const Ref<Object>& object);

// ---- whole-stream operations ----------------------------------------------------

// Until the source's Eof: Read up to bufferSize bytes, WriteBytes them to the target.
// A source that gives nothing before its end raises TStreamReadException.
void CopyStream(const Ref<TStream>& from, const Ref<TStream>& to, int bufferSize);
// Exactly count bytes in pieces of at most bufferSize.
void CopyBytes(const Ref<TStream>& from, const Ref<TStream>& to, int count, int bufferSize);
// Raise TStreamReadException when the URL cannot be opened or read.
std::vector<uint8_t> ReadByteFile(const StreamUrl& url);
String ReadTextFile(const StreamUrl& url);  // one character 0..255 per byte
// Raise TStreamWriteException when the URL cannot be opened or written.
void WriteByteFile(const std::vector<uint8_t>& bytes, const StreamUrl& url);
void WriteTextFile(const String& text, const StreamUrl& url);  // the low byte of each character

// Starts the stream module once: registers the "incbin" protocol.
void StartStreamModule();

}  // namespace kestrel
