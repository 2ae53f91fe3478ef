// Hook chains: numbered chains of callbacks, each run in order of descending
// priority, links of equal priority in the order they were attached.
//
// A chain passes one object from link to link: each callback returns the data
// for the next one (the data unchanged to observe, Null to consume), and the
// last result is what RunHookChain returns. The event chain (system/event.h)
// and the graphics manager's flip chain are such chains.
//
// Main thread only; nothing here is locked. Hook ids are handed out by
// NewHookId, 0 to 255; any other id raises "Attempt to index array element
// beyond array length".
#pragma once

#include <cstdint>

#include "runtime/object.h"

namespace kestrel {

// A hook callback: (hook id, data, context) -> the data for the next link.
using HookFunction = Ref<Object> (*)(int32_t id, const Ref<Object>& data, const Ref<Object>& context);

// One link of a chain.
class THook : public Object {
public:
    Ref<THook> succ;
    int32_t priority = 0;
    HookFunction func = nullptr;
    Ref<Object> context;

    // Calls func; a link whose function was never set raises
    // "Attempt to call uninitialized function pointer".
    Ref<Object> Run(int32_t id, const Ref<Object>& data) const;
};

// The next free hook id. Raises "Too many hook ids" once all 256 are taken,
// and again on every later call.
int32_t NewHookId();

// Adds a link after every link of higher or equal priority. Returns 0.
int AttachHook(int32_t id, HookFunction func, const Ref<Object>& context, int32_t priority);

// Runs every link of the chain from the head, each with the previous link's
// result; an empty chain returns data unchanged. A link may attach or detach
// links (itself included) while the chain runs.
Ref<Object> RunHookChain(int32_t id, const Ref<Object>& data);

// Removes the first link with this function and (the same) context object;
// nothing happens when there is none. Returns 0.
int DetachHook(int32_t id, HookFunction func, const Ref<Object>& context);

}  // namespace kestrel
