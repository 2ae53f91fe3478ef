/*
 * Builds events, names them and hands them to the hook chain. Starting the module takes the
 * chain's hook id and enters the built-in names in a text registry; until then Emit reaches
 * nobody. That registry, the hook id and the user id counter sit in one file-level state with no
 * locking. Naming an id appends to the registry, and ToString searches it to label an event,
 * falling back to a label made from the number.
 */
#include "system/event.h"

#include "system/hook.h"

namespace kestrel {

namespace {

struct EventState {
    bool started = false;
    int32_t hookId = -1;
    // Incremented before use, so this starting value is itself never handed out.
    uint32_t lastUserId = 0x80000000u;
    // "}" then "<id>{<name>}" per registration: searching for "}<id>{" finds a
    // whole id, never the tail of a longer one.
    String registry = "}";
};
EventState eventState;

struct NamedId {
    int32_t id;
    const char* name;
};

constexpr NamedId kBuiltInNames[] = {
    {EventAppSuspend, "AppSuspend"},       {EventAppResume, "AppResume"},
    {EventAppTerminate, "AppTerminate"},   {EventAppOpenFile, "AppOpenFile"},
    {EventAppIdle, "AppIdle"},             {EventKeyDown, "KeyDown"},
    {EventKeyUp, "KeyUp"},                 {EventKeyChar, "KeyChar"},
    {EventKeyRepeat, "KeyRepeat"},         {EventMouseDown, "MouseDown"},
    {EventMouseUp, "MouseUp"},             {EventMouseMove, "MouseMove"},
    {EventMouseWheel, "MouseWheel"},       {EventMouseEnter, "MouseEnter"},
    {EventMouseLeave, "MouseLeave"},       {EventTimerTick, "TimerTick"},
    {EventHotkeyHit, "HotkeyHit"},         {EventGadgetAction, "GadgetAction"},
    {EventGadgetPaint, "GadgetPaint"},     {EventGadgetSelect, "GadgetSelect"},
    {EventGadgetMenu, "GadgetMenu"},       {EventGadgetOpen, "GadgetOpen"},
    {EventGadgetClose, "GadgetClose"},     {EventGadgetDone, "GadgetDone"},
    {EventGadgetLostFocus, "GadgetLostFocus"}, {EventGadgetShape, "GadgetShape"},
    {EventWindowMove, "WindowMove"},       {EventWindowSize, "WindowSize"},
    {EventWindowClose, "WindowClose"},     {EventWindowActivate, "WindowActivate"},
    {EventWindowAccept, "WindowAccept"},   {EventMenuAction, "MenuAction"},
    {EventStreamEof, "StreamEof"},         {EventStreamAvail, "StreamAvail"},
    {EventProcessExit, "ProcessExit"},
};

}  // namespace

String TEvent::ToString() const {
    String name = DescriptionForId(id);
    if (name.IsEmpty()) {
        // User ids have the top bit set; removing it leaves the count, so an unnamed 0x80000001
        // reads "UserEvent1".
        if (static_cast<uint32_t>(id) & 0x80000000u)
            name = "UserEvent" + String::FromInt(static_cast<int32_t>(static_cast<uint32_t>(id) - 0x80000000u));
        else
            name = "Unknown Event, id=" + String::FromInt(id);
    }
    // An extra that is null or of another type gives a null pointer here and prints as empty text.
    const auto text = std::dynamic_pointer_cast<TStringObject>(extra);
    return name + ": data=" + String::FromInt(data) + ", mods=" + String::FromInt(mods) +
           ", x=" + String::FromInt(x) + ", y=" + String::FromInt(y) + ", extra=\"" +
           (text ? text->value : String()) + "\"";
}

int TEvent::Emit() {
    // Before the module starts there is no chain, so nobody can be listening.
    if (eventState.hookId >= 0) RunHookChain(eventState.hookId, shared_from_this());
    return 0;
}

Ref<TEvent> TEvent::Create(int32_t id, const Ref<Object>& source, int32_t data, int32_t mods, int32_t x,
                           int32_t y, const Ref<Object>& extra) {
    auto event = MakeRef<TEvent>();
    event->id = id;
    event->source = source;
    event->data = data;
    event->mods = mods;
    event->x = x;
    event->y = y;
    event->extra = extra;
    return event;
}

int32_t TEvent::AllocUserId() { return static_cast<int32_t>(++eventState.lastUserId); }

// The closing "}" also opens the next entry's "}<id>{" key, so entries must stay back to back. A
// name ends at its first "}" when read back.
int TEvent::RegisterId(int32_t id, const String& name) {
    eventState.registry = eventState.registry + String::FromInt(id) + "{" + name + "}";
    return 0;
}

// With "}257{AppSuspend}258{AppResume}", id 258 finds "}258{" at 15, so the name is the slice from
// 20 to 29. Find returns the earliest match, which is why the first registration wins.
String TEvent::DescriptionForId(int32_t id) {
    const String key = "}" + String::FromInt(id) + "{";
    const int at = eventState.registry.Find(key);
    if (at < 0) return String();
    const int begin = at + key.Length();
    const int end = eventState.registry.Find("}", begin);
    if (end < 0) return String();
    return eventState.registry.Slice(begin, end);
}

int32_t NewUserEventId(const String& description) {
    const int32_t id = TEvent::AllocUserId();
    if (!description.IsEmpty()) TEvent::RegisterId(id, description);
    return id;
}

int32_t EventHookId() { return eventState.hookId; }

// Later calls must not take another hook id: callbacks attached to the first would no longer be
// run by Emit.
void StartEventModule() {
    if (eventState.started) return;
    eventState.started = true;
    eventState.hookId = NewHookId();
    for (const NamedId& named : kBuiltInNames) TEvent::RegisterId(named.id, named.name);
}

}  // namespace kestrel
