/*
 * Wraps C's stdin and stdout as a single shared stream, which StandardIOStream starts on first use
 * and PrintLine writes through.
 */
#include "runtime/console.h"

#include <cstdio>

namespace kestrel {

namespace {

struct ConsoleState {
    Ref<TStream> stdio;
    bool started = false;
};
ConsoleState consoleState;

}  // namespace

int TStdioStream::Eof() { return std::feof(stdin) ? 1 : 0; }

// A negative count would become a huge size_t, so it is answered with 0. A short result means end
// of file or a read error.
int TStdioStream::Read(void* buffer, int count) {
    if (count <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), stdin));
}

int TStdioStream::Write(const void* buffer, int count) {
    if (count <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), stdout));
}

int TStdioStream::Flush() {
    if (std::fflush(stdout) != 0) throw TStreamWriteException();
    return 0;
}

Ref<TStream> StandardIOStream() {
    StartConsoleModule();
    return consoleState.stdio;
}

void PrintLine(const String& text) {
    TStream& out = *StandardIOStream();
    // The line end is joined to the text first, so both go out in one write.
    const std::string line = text.ToUtf8Buffer() + "\r\n";
    out.WriteBytes(line.data(), static_cast<int>(line.size()));
    out.Flush();
}

void StartConsoleModule() {
    if (consoleState.started) return;
    // Set before the stream module starts, so a nested call returns at once instead of recursing.
    consoleState.started = true;
    StartStreamModule();
    consoleState.stdio = MakeRef<TStdioStream>();
}

}  // namespace kestrel
