// The system driver over SDL2, the translation of SDL events into events
// (system/event.h), and the table of window procedures through which the pump
// reaches our windows. Its .cpp is the only file of the system layer that calls
// SDL; it also installs the fault reporter (runtime/app.h), which shows a
// fault's name in a message box captioned "Windows exception" while one of our
// windows is registered.
//
// How a window joins the pump (for the graphics layer):
//   - After creating an SDL window, call RegisterWindowProcedure with its SDL
//     window id (SDL_GetWindowID), a procedure, a context pointer for it, and the
//     window's client size; call UnregisterWindowProcedure before destroying it.
//   - PumpSystem/WaitAndPump take every SDL event from SDL's queue and give it
//     to DispatchSystemEvent, which calls the registered procedure of the window
//     the event names (window, key, text, pointer and wheel events carry one).
//     Events of unregistered windows, and events naming no window, reach nobody.
//   - The procedure calls TranslateWindowMessage(event, nullptr) first, then does
//     the window's own handling (focus, close, full screen). It runs on the main
//     thread inside the pump; whatever it raises leaves through PumpSystem.
//
// Does not create windows or touch OpenGL. SDL's own SIGINT/SIGTERM handlers are
// switched off (SDL_HINT_NO_SIGNAL_HANDLERS) when the driver starts, so the process
// ends on those signals as usual instead of receiving an SDL_QUIT no one reads.
#pragma once

#include <cstdint>

#include "system/system_driver.h"

union SDL_Event;

namespace kestrel {

class TSDLSystemDriver : public TSystemDriver {
public:
    // Starts SDL's event subsystem and the system state; made once, by StartSystemModule.
    TSDLSystemDriver();

    void Poll() override;
    void Wait() override;
    void MoveMouse(int32_t x, int32_t y) override;
    void SetMouseVisible(bool visible) override;
    int Notify(const String& text, bool serious) override;
    int Confirm(const String& text, bool serious) override;
    int Proceed(const String& text, bool serious) override;
    String RequestFile(const String& title, const String& extensions, bool save, const String& initial) override;
    String RequestDir(const String& title, const String& initial) override;
    int OpenURL(const String& url) override;
};

// The id of the window an SDL event names (window, key, text, pointer and
// wheel events carry one); 0 for events that name none.
uint32_t WindowOfEvent(const SDL_Event& event);

// A window procedure: called by the pump for every SDL event that names the window.
using WindowProcedure = void (*)(const SDL_Event& event, void* context);

// Joins (or re-joins, replacing the entry) an SDL window to the pump. The client
// size tells pointer tracking where the window ends; SDL_WINDOWEVENT_SIZE_CHANGED
// events keep it current.
void RegisterWindowProcedure(uint32_t windowId, WindowProcedure procedure, void* context, int clientWidth,
                             int clientHeight);
// Leaves the pump. If the pointer was tracked in that window, tracking ends
// without a MouseLeave event.
void UnregisterWindowProcedure(uint32_t windowId);

// One step of the pump for one SDL event: runs a main-thread call, updates the
// modifier bits when a modifier key goes down or up (before the event is handed
// on, so the modifier's own event carries them), then calls the procedure of
// the event's window.
void DispatchSystemEvent(const SDL_Event& event);

// Emits the events that one SDL event of one of our windows means:
//   key down/up       KeyDown/KeyRepeat/KeyUp with the Windows virtual-key code
//                     (A-Z 65-90, left/right Shift 160/161, Control 162/163,
//                     Alt 164/165, Windows keys 91/92); codes outside 1-255 none;
//                     Return, Backspace, Tab, Escape and Control+letter also give
//                     the KeyChar that the key types (13, 8, 9, 27, 1-26)
//   text input        one KeyChar per UTF-16 unit of the text
//   pointer motion    MouseEnter/MouseLeave as the pointer enters or leaves the
//                     client area, then MouseMove (data 2 right, 4 middle,
//                     1 left button held, else 0)
//   button down/up    MouseDown/MouseUp with button 1 left, 2 right, 3 middle
//   wheel             MouseWheel with whole notches (delta/120, toward zero) at
//                     the pointer's client position
//   window leave      MouseLeave at the last pointer position, if tracked
//   focus gained/lost AppResume/AppSuspend, only when the focus comes from or
//                     goes to another application (a focus-gained of another of
//                     our windows already queued means it stays with us)
//   close request     AppTerminate (the window stays)
// Events carry the current modifier bits (pointer enter/leave carry 0) and the
// given source. Returns 0.
int TranslateWindowMessage(const SDL_Event& event, const Ref<Object>& source);

// The Windows virtual-key code of an SDL key, 0 for keys without one.
int32_t VirtualKeyCode(int scancode, int32_t keycode, uint16_t modifiers);

// Whether the pointer is being shown now (visible, or outside our windows).
bool PointerShown();

}  // namespace kestrel
