#include "system/hook.h"

#include <array>

#include "runtime/errors.h"

namespace kestrel {

namespace {

constexpr int kHookCount = 256;

struct HookState {
    int32_t lastId = -1;
    std::array<Ref<THook>, kHookCount> heads;
};
HookState hookState;

Ref<THook>& ChainHead(int32_t id) {
    if (id < 0 || id >= kHookCount) throw TArrayBoundsException();
    return hookState.heads[static_cast<size_t>(id)];
}

}  // namespace

Ref<Object> THook::Run(int32_t id, const Ref<Object>& data) const {
    if (!func) throw TNullFunctionException();
    return func(id, data, context);
}

int32_t NewHookId() {
    // The counter keeps counting past the limit, so every later call fails too.
    if (++hookState.lastId >= kHookCount) RaiseRuntimeError(ErrorText::TooManyHookIds);
    return hookState.lastId;
}

int AttachHook(int32_t id, HookFunction func, const Ref<Object>& context, int32_t priority) {
    Ref<THook>& head = ChainHead(id);
    auto hook = MakeRef<THook>();
    hook->priority = priority;
    hook->func = func;
    hook->context = context;

    Ref<THook> after;
    for (Ref<THook> link = head; link && link->priority >= priority; link = link->succ) after = link;
    if (after) {
        hook->succ = after->succ;
        after->succ = hook;
    } else {
        hook->succ = head;
        head = hook;
    }
    return 0;
}

Ref<Object> RunHookChain(int32_t id, const Ref<Object>& data) {
    Ref<Object> result = data;
    // Holding the current link keeps it and its successor reachable even when
    // the callback detaches it.
    for (Ref<THook> link = ChainHead(id); link; link = link->succ) result = link->Run(id, result);
    return result;
}

int DetachHook(int32_t id, HookFunction func, const Ref<Object>& context) {
    Ref<THook>* slot = &ChainHead(id);
    while (*slot) {
        Ref<THook>& link = *slot;
        if (link->func == func && link->context == context) {
            link = link->succ;  // the detached link keeps its succ for a chain running through it
            return 0;
        }
        slot = &link->succ;
    }
    return 0;
}

}  // namespace kestrel
