// The event queue: keeps up to 256 of the events emitted on the event chain,
// for programs that read events one at a time instead of hooking the chain.
//
// Its callback runs last on the chain (priority -10000) and passes every event
// on. When the ring is full, further events are dropped, except that TimerTick,
// GadgetAction, WindowMove and WindowSize events never pile up: one that finds
// a pending event with the same id and source updates that event instead
// (data, mods, x, y, extra), full ring or not. Reads pump the system
// (system/system_driver.h) when they find the ring empty. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/string.h"
#include "system/event.h"

namespace kestrel {

// Takes the oldest event and makes it current; returns its id. When none is
// queued even after one pump, the current event becomes a blank one and 0 is returned.
int32_t PollEvent();
// Takes the oldest event, pumping and waiting until there is one; returns its id.
int32_t WaitEvent();
// The oldest event without taking it (after one pump if none is queued), or Null.
Ref<TEvent> PeekEvent();

// The event taken last (a blank event before the first read).
Ref<TEvent> CurrentEvent();
int32_t EventId();
int32_t EventData();
int32_t EventMods();
int32_t EventX();
int32_t EventY();
Ref<Object> EventSource();
Ref<Object> EventExtra();
// The current event's extra when it is a string (TStringObject), else empty.
String EventText();

// Starts the module once (after the system module): attaches the queue's
// callback to the event chain.
void StartEventQueueModule();

}  // namespace kestrel
