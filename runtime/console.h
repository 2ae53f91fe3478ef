// Console output: the process's standard input and output as one stream, and
// PrintLine, which writes a line of text to standard output as UTF-8.
//
// Debug messages are not console output: LogDebugMessage (runtime/app.h) goes to a
// replaceable hook that shows nothing by default. One thread; nothing is locked.
#pragma once

#include "runtime/stream.h"
#include "runtime/string.h"

namespace kestrel {

// Read takes from standard input, Write and Flush go to standard output, Eof is the
// end-of-file state of standard input. A failed write or flush raises TStreamWriteException.
class TStdioStream : public TStream {
public:
    int Eof() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Flush() override;
};

// The one standard input/output stream, made when the console module starts.
Ref<TStream> StandardIOStream();

// The text as UTF-8 (each UTF-16 unit on its own: surrogates become three bytes each),
// then CR LF, then a flush of standard output.
void PrintLine(const String& text);

// Starts the console module once (after the stream module).
void StartConsoleModule();

}  // namespace kestrel
