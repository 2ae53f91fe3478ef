/*
 * Turns the push-style event chain into a queue that callers drain at their own pace. OnEvent sits
 * on the chain and writes into a ring; PollEvent and WaitEvent move the oldest entry out into
 * queue.current, which the accessors then read until the next take. Nothing is queued before
 * StartEventQueueModule has attached OnEvent.
 */
#include "system/event_queue.h"

#include <array>

#include "system/hook.h"
#include "system/system_driver.h"

namespace kestrel {

namespace {

constexpr uint32_t kSlots = 256;

struct QueueState {
    bool started = false;
    std::array<Ref<TEvent>, kSlots> ring;
    // put and get count up without end and are reduced modulo kSlots only for indexing, so put -
    // get is the fill level, even across the 32-bit wrap, as 256 divides 2^32.
    uint32_t put = 0;
    uint32_t get = 0;
    // Never null, since OnEvent refuses null events; the accessors rely on this.
    Ref<TEvent> current = MakeRef<TEvent>();
};
QueueState queue;

bool IsEmpty() { return queue.put == queue.get; }

bool Coalesces(int32_t id) {
    return id == EventTimerTick || id == EventGadgetAction || id == EventWindowMove || id == EventWindowSize;
}

Ref<Object> OnEvent(int32_t, const Ref<Object>& data, const Ref<Object>&) {
    const auto event = std::dynamic_pointer_cast<TEvent>(data);
    if (!event) return nullptr;
    if (Coalesces(event->id)) {
        // The pending event keeps its place in the queue, and a reference obtained from PeekEvent
        // sees the new values.
        for (uint32_t i = queue.get; i != queue.put; ++i) {
            TEvent& pending = *queue.ring[i % kSlots];
            if (pending.id != event->id || pending.source != event->source) continue;
            pending.data = event->data;
            pending.mods = event->mods;
            pending.x = event->x;
            pending.y = event->y;
            pending.extra = event->extra;
            return event;
        }
    }
    if (queue.put - queue.get < kSlots) queue.ring[queue.put++ % kSlots] = event;
    return event;
}

int32_t Take() {
    Ref<TEvent>& slot = queue.ring[queue.get++ % kSlots];
    queue.current = std::move(slot);
    slot = nullptr;
    return queue.current->id;
}

}  // namespace

int32_t PollEvent() {
    if (IsEmpty()) PumpSystem();
    if (IsEmpty()) {
        queue.current = MakeRef<TEvent>();
        return 0;
    }
    return Take();
}

int32_t WaitEvent() {
    PumpSystem();
    while (IsEmpty()) WaitAndPump();
    return Take();
}

Ref<TEvent> PeekEvent() {
    if (IsEmpty()) PumpSystem();
    return IsEmpty() ? nullptr : queue.ring[queue.get % kSlots];
}

Ref<TEvent> CurrentEvent() { return queue.current; }
int32_t EventId() { return queue.current->id; }
int32_t EventData() { return queue.current->data; }
int32_t EventMods() { return queue.current->mods; }
int32_t EventX() { return queue.current->x; }
int32_t EventY() { return queue.current->y; }
Ref<Object> EventSource() { return queue.current->source; }
Ref<Object> EventExtra() { return queue.current->extra; }

String EventText() {
    const auto text = std::dynamic_pointer_cast<TStringObject>(queue.current->extra);
    return text ? text->value : String();
}

void StartEventQueueModule() {
    if (queue.started) return;
    queue.started = true;
    StartSystemModule();
    AttachHook(EventHookId(), OnEvent, nullptr, -10000);
}

}  // namespace kestrel
