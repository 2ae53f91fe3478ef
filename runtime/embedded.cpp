/*
 * Keeps a process-wide list of named memory blocks and serves them by pointer, by size or as
 * read-only streams under the "incbin" protocol. Lookups compare names one by one along the list.
 */
#include "runtime/embedded.h"

#include <memory>

namespace kestrel {

namespace {

struct EmbeddedEntry {
    std::unique_ptr<EmbeddedEntry> next;
    String name;
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

struct EmbeddedState {
    std::unique_ptr<EmbeddedEntry> entries;  // newest first
};
EmbeddedState embeddedState;

const EmbeddedEntry* FindEntry(const String& name) {
    for (const EmbeddedEntry* entry = embeddedState.entries.get(); entry; entry = entry->next.get()) {
        if (entry->name == name) return entry;
    }
    return nullptr;
}

}  // namespace

// The first block under a name wins: a second registration returns 0 and changes nothing. The
// bytes are not copied, so they must outlive every use of the entry.
int RegisterEmbeddedData(const String& name, const void* data, int32_t length) {
    if (FindEntry(name)) return 0;
    auto entry = std::make_unique<EmbeddedEntry>();
    entry->name = name;
    entry->data = static_cast<const uint8_t*>(data);
    entry->length = length;
    // The old list must move into the new entry before the entry becomes the head, or the earlier
    // entries would be lost.
    entry->next = std::move(embeddedState.entries);
    embeddedState.entries = std::move(entry);
    return 1;
}

const uint8_t* EmbeddedDataPtr(const String& name) {
    const EmbeddedEntry* entry = FindEntry(name);
    return entry ? entry->data : nullptr;
}

// An unknown name and an empty block both give 0.
int32_t EmbeddedDataSize(const String& name) {
    const EmbeddedEntry* entry = FindEntry(name);
    return entry ? entry->length : 0;
}

Ref<TStream> TRamStreamFactory::CreateStream(const StreamUrl&, const String& protocol, const String& path,
                                             int readable, int writeable) {
    // A request to write is refused outright, even if it also asks to read.
    if (protocol != "incbin" || writeable) return nullptr;
    const EmbeddedEntry* entry = FindEntry(path);
    if (!entry) return nullptr;
    // The block is never written: the stream is made with writing switched off.
    return TRamStream::Create(const_cast<uint8_t*>(entry->data), entry->length, readable, 0);
}

}  // namespace kestrel
