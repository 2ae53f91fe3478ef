// Events: the record of something that happened outside the program's own
// control flow (a key, the pointer, the window, the application), delivered by
// running the event hook chain (system/hook.h) with the event as data.
//
// Whoever wants events attaches a callback to EventHookId(); nothing receives
// them otherwise. Event ids have registered names (DescriptionForId) that
// ToString uses; programs can take their own ids with NewUserEventId.
// Main thread only. The queue that keeps the last events is system/event_queue.h.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

// Event ids; the high byte groups the kinds. The system driver emits the
// application, keyboard and mouse kinds; the others are registered names only.
constexpr int32_t EventAppSuspend = 0x101;
constexpr int32_t EventAppResume = 0x102;
constexpr int32_t EventAppTerminate = 0x103;
constexpr int32_t EventAppOpenFile = 0x104;
constexpr int32_t EventAppIdle = 0x105;
constexpr int32_t EventKeyDown = 0x201;
constexpr int32_t EventKeyUp = 0x202;
constexpr int32_t EventKeyChar = 0x203;
constexpr int32_t EventKeyRepeat = 0x204;
constexpr int32_t EventMouseDown = 0x401;
constexpr int32_t EventMouseUp = 0x402;
constexpr int32_t EventMouseMove = 0x403;
constexpr int32_t EventMouseWheel = 0x404;
constexpr int32_t EventMouseEnter = 0x405;
constexpr int32_t EventMouseLeave = 0x406;
constexpr int32_t EventTimerTick = 0x801;
constexpr int32_t EventHotkeyHit = 0x1001;
constexpr int32_t EventGadgetAction = 0x2001;
constexpr int32_t EventGadgetPaint = 0x2002;
constexpr int32_t EventGadgetSelect = 0x2003;
constexpr int32_t EventGadgetMenu = 0x2004;
constexpr int32_t EventGadgetOpen = 0x2005;
constexpr int32_t EventGadgetClose = 0x2006;
constexpr int32_t EventGadgetDone = 0x2007;
constexpr int32_t EventGadgetLostFocus = 0x2008;
constexpr int32_t EventGadgetShape = 0x2009;
constexpr int32_t EventWindowMove = 0x4001;
constexpr int32_t EventWindowSize = 0x4002;
constexpr int32_t EventWindowClose = 0x4003;
constexpr int32_t EventWindowActivate = 0x4004;
constexpr int32_t EventWindowAccept = 0x4005;
constexpr int32_t EventMenuAction = 0x8001;
constexpr int32_t EventStreamEof = 0x10001;
constexpr int32_t EventStreamAvail = 0x10002;
constexpr int32_t EventProcessExit = 0x20001;

// A String held as an object, for an event's extra (ToString and the event
// queue's text accessor read it).
class TStringObject : public Object {
public:
    explicit TStringObject(String value) : value(std::move(value)) {}
    String ToString() const override { return value; }

    String value;
};

class TEvent : public Object, public std::enable_shared_from_this<TEvent> {
public:
    int32_t id = 0;
    Ref<Object> source;  // Null when the system cannot tell (every window-message event)
    int32_t data = 0;    // key code, character code, mouse button, wheel steps
    int32_t mods = 0;    // modifier bits: 1 Shift, 2 Control, 4 Alt, 8 Windows key
    int32_t x = 0;       // client coordinates of the window
    int32_t y = 0;
    Ref<Object> extra;

    // "KeyDown: data=82, mods=0, x=0, y=0, extra=\"\"" and the like; unnamed ids
    // read "UserEvent<n>" (user ids) or "Unknown Event, id=<id>".
    String ToString() const override;
    // Runs the event chain with this event; the chain's result is dropped.
    // The event must be held by a Ref (as Create makes it). Returns 0; does
    // nothing before the event module has started.
    virtual int Emit();

    static Ref<TEvent> Create(int32_t id, const Ref<Object>& source, int32_t data, int32_t mods, int32_t x,
                              int32_t y, const Ref<Object>& extra);
    // User ids count up from 0x80000000: the first is 0x80000001 (negative as int32_t).
    static int32_t AllocUserId();
    // Records the name of an id; an id registered twice keeps its first name. Returns 0.
    static int RegisterId(int32_t id, const String& name);
    // The registered name, or the empty string.
    static String DescriptionForId(int32_t id);
};

// AllocUserId, then RegisterId unless the description is empty.
int32_t NewUserEventId(const String& description);

// The hook id of the event chain (taken when the event module starts; -1 before).
int32_t EventHookId();

// Starts the event module once: takes the event hook id and registers the
// names of the built-in ids.
void StartEventModule();

}  // namespace kestrel
