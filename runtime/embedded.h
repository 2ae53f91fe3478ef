// Embedded data: named blocks of bytes built into the executable, and the "incbin"
// protocol that opens them as read-only memory streams ("incbin::kestrelfont.bin").
//
// The registry only records where a block lives: blocks are static, never copied,
// never freed, and entries are never removed. The component that carries a block
// registers it when it starts. One thread; the registry is process-wide and unlocked.
#pragma once

#include <cstdint>

#include "runtime/stream.h"
#include "runtime/string.h"

namespace kestrel {

// 1 when added; 0, changing nothing, when the name is already taken (the first block wins).
int RegisterEmbeddedData(const String& name, const void* data, int32_t length);
// Names are compared exactly, code unit by code unit. Null / 0 for an unknown name.
const uint8_t* EmbeddedDataPtr(const String& name);
int32_t EmbeddedDataSize(const String& name);

// Accepts the protocol "incbin" for reading only: a registered name gives a TRamStream
// over its block; writing or an unknown name gives null. Registered by StartStreamModule.
class TRamStreamFactory : public TStreamFactory {
public:
    Ref<TStream> CreateStream(const StreamUrl& url, const String& protocol, const String& path, int readable,
                              int writeable) override;
};

}  // namespace kestrel
