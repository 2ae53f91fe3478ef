// The system driver: where the window system's events enter the program, and a
// few desktop services (pointer, message boxes, choosers, opening a URL).
//
// Nothing pumps behind the caller's back: window events are taken only inside
// PumpSystem and WaitAndPump, which the polled-input queries and waits
// (system/polled_input.h) and the event-queue reads call. The concrete driver
// over SDL2, the translation of SDL events and the window-procedure table are in
// system/sdl_system_driver.h. Main thread only, except PostMainThreadCall.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/string.h"

namespace kestrel {

// The abstract driver. Every operation of this base class raises
// "Attempt to call abstract method"; drivers override all of them. The free
// functions below forward to the current driver.
class TSystemDriver : public Object {
public:
    virtual void Poll();   // handle every queued window-system event
    virtual void Wait();   // block until some event is queued, then Poll
    virtual void MoveMouse(int32_t x, int32_t y);
    virtual void SetMouseVisible(bool visible);
    virtual int Notify(const String& text, bool serious);
    virtual int Confirm(const String& text, bool serious);
    virtual int Proceed(const String& text, bool serious);
    virtual String RequestFile(const String& title, const String& extensions, bool save, const String& initial);
    virtual String RequestDir(const String& title, const String& initial);
    virtual int OpenURL(const String& url);
};

// Null until the system module starts.
Ref<TSystemDriver> CurrentSystemDriver();
// Replaces the current driver (tests install doubles this way).
void SetCurrentSystemDriver(const Ref<TSystemDriver>& driver);

// Poll (PumpSystem) or Wait (WaitAndPump) of the current driver. A call made while
// either is running (from an event hook, say) returns at once without pumping.
// Both do nothing while there is no current driver. Return 0.
int PumpSystem();
int WaitAndPump();

// TEvent::Create with these fields, then Emit. Returns 0.
int RaiseEvent(int32_t id, const Ref<Object>& source, int32_t data, int32_t mods, int32_t x, int32_t y,
               const Ref<Object>& extra);

// The modifier bits that events carry: 1 Shift, 2 Control, 4 Alt, 8 either Windows key.
constexpr int32_t ModShift = 1;
constexpr int32_t ModControl = 2;
constexpr int32_t ModAlt = 4;
constexpr int32_t ModSystem = 8;

// The functions below forward to the current driver; while there is none they
// do nothing and return 0, the empty string or -1 (Proceed).

// Moves the pointer to client coordinates of the active window (screen
// coordinates when no window of ours is active). Returns 0.
int MoveMouse(int32_t x, int32_t y);
// The pointer shows while it is visible or outside our windows. Return 0.
int SetMouseVisible(bool visible);
int ShowPointer();
int HidePointer();
// Modal message boxes captioned with ApplicationTitle; serious selects the
// warning icon, otherwise the information icon. Where no box can be shown,
// Notify returns 0, Confirm 0 and Proceed -1, as if cancelled.
int Notify(const String& text, bool serious);
int Confirm(const String& text, bool serious);   // 1 for OK, 0 for Cancel
int Proceed(const String& text, bool serious);   // 1 yes, 0 no, -1 cancel

// The desktop's file and folder choosers (system/desktop_chooser.h).
// Extensions are a list such as "png,bmp". A cancelled chooser gives the empty string.
String RequestFile(const String& title, const String& extensions, bool save, const String& initial);
String RequestDir(const String& title, const String& initial);

// Hands ResolveURL(url) to the desktop's opener; 1 on success, 0 otherwise.
int OpenURL(const String& url);

// A text that does not start (in any case) with "http:", "https:" or "file:" is
// taken as a path (any "#..." part set aside): "file:" + its absolute path when
// it exists, else "http:" + the text; the "#..." part is appended again.
String ResolveURL(const String& url);

// The local date ("15 Dec 2026") and time ("04:05:06").
String DateText();
String TimeText();

// Runs function(argument, context) on the main thread inside its next pump.
// Callable from any thread; returns false when the request could not be queued.
using MainThreadFunction = void (*)(const Ref<Object>& argument, void* context);
bool PostMainThreadCall(MainThreadFunction function, const Ref<Object>& argument, void* context);

// Starts the system module once (after the event module): creates the SDL
// system driver and makes it current.
void StartSystemModule();

}  // namespace kestrel
