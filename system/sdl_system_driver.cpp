/*
 * Connects SDL to the event chain and implements the system driver: pumping, pointer control,
 * message boxes, file requests and opening URLs. Poll and Wait take events from SDL and hand each
 * to DispatchSystemEvent, which runs a posted main-thread call or passes the event to the
 * procedure registered for its window. TranslateWindowMessage turns such an event into the
 * program's own events. Focus, modifier keys, the tracked pointer and the registered windows live
 * in the one systemState. StartSystemModule has to run before PostMainThreadCall can succeed, as
 * the driver's constructor registers the SDL event type it uses.
 */
#include "system/sdl_system_driver.h"

#include <SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/app.h"
#include "system/desktop_chooser.h"
#include "system/event.h"

namespace kestrel {

namespace {

// A registered window: where its SDL events go and its client size, which TranslateMotion needs to
// tell whether the pointer is inside.
struct SystemWindow {
    uint32_t id = 0;
    WindowProcedure procedure = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
};

// Travels through the SDL queue as a raw pointer. The reference in argument keeps the object alive
// until the call has run.
struct MainThreadCall {
    MainThreadFunction function;
    Ref<Object> argument;
    void* context;
};

struct SystemState {
    bool started = false;
    bool pointerVisible = true;
    bool pointerShown = true;     // what was last asked of SDL
    uint32_t trackedWindow = 0;   // SDL window ids start at 1
    Ref<Object> trackedSource;
    int32_t pointerX = 0;         // last pointer position in the tracked window
    int32_t pointerY = 0;
    int32_t modifiers = 0;
    bool appActive = false;       // one of our windows has the keyboard focus
    uint32_t mainCallEvent = 0;   // SDL event type of main-thread calls, 0 until registered
    std::vector<SystemWindow> windows;
};
SystemState systemState;

// The result points into the windows vector, so registering or unregistering a window can
// invalidate it. An unknown id gives null.
SystemWindow* FindWindow(uint32_t id) {
    for (SystemWindow& window : systemState.windows)
        if (window.id == id) return &window;
    return nullptr;
}


// Relies on SDL numbering the eight modifier keys, left and right Control, Shift, Alt and GUI, in
// one unbroken run.
bool IsModifierKey(SDL_Scancode scancode) {
    return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

int32_t ModifierBits(uint16_t sdlModifiers) {
    int32_t bits = 0;
    if (sdlModifiers & KMOD_SHIFT) bits |= ModShift;
    if (sdlModifiers & KMOD_CTRL) bits |= ModControl;
    if (sdlModifiers & KMOD_ALT) bits |= ModAlt;
    if (sdlModifiers & KMOD_GUI) bits |= ModSystem;
    return bits;
}

void Emit(int32_t id, const Ref<Object>& source, int32_t data, int32_t x, int32_t y) {
    RaiseEvent(id, source, data, systemState.modifiers, x, y, nullptr);
}

// Hiding applies only while the pointer is inside one of our windows; outside, show is true
// whatever SetMouseVisible asked for. trackedWindow must therefore be up to date before the call.
void UpdatePointerVisibility() {
    const bool show = systemState.pointerVisible || systemState.trackedWindow == 0;
    if (show == systemState.pointerShown) return;
    systemState.pointerShown = show;
    // SDL's cursor state is a flag, not a counter, so asking twice is harmless.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The pointer has moved into window (0: out of all of ours) at x, y.
void TrackPointer(uint32_t window, int32_t x, int32_t y, const Ref<Object>& source) {
    // Motion within the same window ends here, so enter and leave events come only on a change.
    // Going straight from window A to B raises leave for A, then enter for B.
    if (window == systemState.trackedWindow) return;
    if (systemState.trackedWindow != 0) {
        // The local reference keeps the source alive through the callbacks, and the leave event
        // carries the last position known in that window.
        const Ref<Object> left = std::move(systemState.trackedSource);
        systemState.trackedSource = nullptr;
        RaiseEvent(EventMouseLeave, left, 0, 0, systemState.pointerX, systemState.pointerY, nullptr);
    }
    systemState.trackedWindow = window;
    UpdatePointerVisibility();
    if (window != 0) {
        systemState.trackedSource = source;
        systemState.pointerX = x;
        systemState.pointerY = y;
        RaiseEvent(EventMouseEnter, source, 0, 0, x, y, nullptr);
    }
}

bool IsMinimised(uint32_t windowId) {
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr;
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
}

// Whether a focus-gained event of another of our windows is already queued:
// then a focus loss is a move between our own windows.
bool FocusStaysWithUs(uint32_t losingWindow) {
    SDL_Event pending[64];
    // SDL_PEEKEVENT copies the events and leaves them queued, so they are still dispatched in
    // their turn. On an error count is negative and the loop is skipped.
    const int count = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
        const SDL_WindowEvent& window = pending[i].window;
        if (window.event == SDL_WINDOWEVENT_FOCUS_GAINED && window.windowID != losingWindow &&
            FindWindow(window.windowID))
            return true;
    }
    return false;
}

// appActive turns SDL's focus events per window into suspend and resume for the program as a
// whole. Moving from window A to B, the loss on A finds the gain on B queued and does nothing; the
// gain on B then finds appActive still true and does nothing either.
void TranslateWindowEvent(const SDL_WindowEvent& event, const Ref<Object>& source) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (systemState.appActive || IsMinimised(event.windowID)) return;
            systemState.appActive = true;
            Emit(EventAppResume, source, 0, 0, 0);
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!systemState.appActive || FocusStaysWithUs(event.windowID)) return;
            systemState.appActive = false;
            Emit(EventAppSuspend, source, 0, 0, 0);
            return;
        case SDL_WINDOWEVENT_CLOSE: Emit(EventAppTerminate, source, 0, 0, 0); return;
        case SDL_WINDOWEVENT_LEAVE:
            if (event.windowID == systemState.trackedWindow) TrackPointer(0, 0, 0, nullptr);
            return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Keeps the size current for the inside test in TranslateMotion.
            if (SystemWindow* window = FindWindow(event.windowID)) {
                window->width = event.data1;
                window->height = event.data2;
            }
            return;
        default: return;
    }
}

// The character that Return, Backspace, Tab, Escape and Control+letter type;
// SDL sends no text for them.
int32_t ControlCharacter(int32_t keyCode) {
    switch (keyCode) {
        case 8:
        case 9:
        case 13:
        case 27: return keyCode;
        default: break;
    }
    // Control together with Alt is excluded, so it types no control character here. Control+C
    // gives 'C' - 'A' + 1 = 3.
    const bool control = (systemState.modifiers & (ModControl | ModAlt)) == ModControl;
    if (control && keyCode >= 'A' && keyCode <= 'Z') return keyCode - 'A' + 1;
    return 0;
}

void TranslateKey(const SDL_KeyboardEvent& event, const Ref<Object>& source) {
    const int32_t code = VirtualKeyCode(event.keysym.scancode, event.keysym.sym, event.keysym.mod);
    // Keys without a virtual code come back as 0 and raise nothing.
    if (code < 1 || code > 255) return;
    if (event.type == SDL_KEYUP) {
        Emit(EventKeyUp, source, code, 0, 0);
        return;
    }
    // Repeats get their own event id, which polled input doesn't count as a press, yet a repeated
    // Return or Control+letter still types its character each time.
    Emit(event.repeat ? EventKeyRepeat : EventKeyDown, source, code, 0, 0);
    if (const int32_t character = ControlCharacter(code)) Emit(EventKeyChar, source, character, 0, 0);
}

// One KeyChar per UTF-16 unit; bytes that are not UTF-8 are skipped.
void TranslateText(const char* text, const Ref<Object>& source) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t code = *p;
        // The lead byte gives the number of continuation bytes. Stray continuation bytes, 0xC0 and
        // 0xC1 give -1; bytes from 0xF5 up fall into the 2 branch and are caught by the next test.
        int extra = code < 0x80 ? 0 : code >= 0xF0 && code < 0xF5 ? 3 : code >= 0xE0 ? 2 : code >= 0xC2 ? 1 : -1;
        if (extra < 0 || code >= 0xF5) {
            ++p;
            continue;
        }
        // Strips the length marker: the mask is 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9.
        if (extra > 0) code &= 0x3Fu >> extra;
        int i = 1;
        // Stops at the first byte that isn't a continuation, the terminating zero included, so a
        // cut-off sequence never reads past the end of the text.
        for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3Fu);
        if (i <= extra) {
            // Resumes at the byte that broke the sequence, which may itself start a valid
            // character.
            p += i;
            continue;
        }
        p += extra + 1;
        if (code > 0xFFFF) {
            // Splits into a surrogate pair, high half first: 0x1F600 becomes 0xF600, whose upper
            // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            code -= 0x10000;
            Emit(EventKeyChar, source, static_cast<int32_t>(0xD800 + (code >> 10)), 0, 0);
            Emit(EventKeyChar, source, static_cast<int32_t>(0xDC00 + (code & 0x3FF)), 0, 0);
        } else {
            Emit(EventKeyChar, source, static_cast<int32_t>(code), 0, 0);
        }
    }
}

void TranslateMotion(const SDL_MouseMotionEvent& event, const Ref<Object>& source) {
    const SystemWindow* window = FindWindow(event.windowID);
    // Coordinates can lie outside the client area while a button is held, so they are compared
    // with the stored size. An unregistered window counts as outside.
    const bool inside = window && event.x >= 0 && event.x < window->width && event.y >= 0 && event.y < window->height;
    // Stored before TrackPointer, so a leave event raised there reports this newest position.
    if (event.windowID == systemState.trackedWindow) {
        systemState.pointerX = event.x;
        systemState.pointerY = event.y;
    }
    // Comes before the move event, so the enter event precedes the first MouseMove inside the
    // window.
    TrackPointer(inside ? event.windowID : 0, event.x, event.y, source);

    int32_t held = 0;
    // Only one held button is reported, right before middle before left.
    if (event.state & SDL_BUTTON_RMASK) held = 2;
    else if (event.state & SDL_BUTTON_MMASK) held = 4;
    else if (event.state & SDL_BUTTON_LMASK) held = 1;
    Emit(EventMouseMove, source, held, event.x, event.y);
}

void TranslateButton(const SDL_MouseButtonEvent& event, const Ref<Object>& source) {
    // Not SDL's numbering, in which middle is 2 and right is 3. Other buttons are ignored.
    int32_t button = 0;
    switch (event.button) {
        case SDL_BUTTON_LEFT: button = 1; break;
        case SDL_BUTTON_RIGHT: button = 2; break;
        case SDL_BUTTON_MIDDLE: button = 3; break;
        default: return;
    }
    // SDL keeps delivering pointer events to the window while a button is held
    // (its automatic capture), so nothing is captured here.
    Emit(event.type == SDL_MOUSEBUTTONDOWN ? EventMouseDown : EventMouseUp, source, button, event.x, event.y);
}

void TranslateWheel(const SDL_MouseWheelEvent& event, const Ref<Object>& source) {
    float notches = event.preciseY != 0.0f ? event.preciseY : static_cast<float>(event.y);
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // The delta is counted in 120ths of a notch; only whole notches are reported.
    const auto delta = static_cast<int32_t>(std::lround(notches * 120.0f));
    // The integer division drops the fraction towards zero: 1.5 notches make 180 and report 1, and
    // 0.5 makes 60 and reports 0.
    Emit(EventMouseWheel, source, delta / 120, event.mouseX, event.mouseY);
}

void RunMainThreadCall(const SDL_Event& event) {
    // Takes back the ownership PostMainThreadCall gave up, so the call is freed even if the
    // function throws.
    std::unique_ptr<MainThreadCall> call(static_cast<MainThreadCall*>(event.user.data1));
    if (call && call->function) call->function(call->argument, call->context);
}

int ShowBox(const String& text, bool serious, const std::vector<SDL_MessageBoxButtonData>& buttons, int failed) {
    const std::string caption = ApplicationTitle.ToUtf8Buffer();
    const std::string message = text.ToUtf8Buffer();
    SDL_Window* owner = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;

    SDL_MessageBoxData box{};
    box.flags = serious ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    box.window = owner;
    box.title = caption.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();
    int pressed = failed;
    // A box that can't be shown answers with failed, which Confirm and Proceed set to their Cancel
    // value.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) pressed = failed;
    if (owner) SDL_RaiseWindow(owner);  // the focus goes back where it was
    return pressed;
}

// Shows a processor fault where one of our windows is open; best effort, from
// the fault handler.
void ReportFault(const char* name) {
    if (systemState.windows.empty() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Windows exception", name, nullptr);
}

void ShutDownSDL() { SDL_Quit(); }

}  // namespace

// Maps an SDL key to the virtual-key code that key events carry, or 0 if it has none. The layout's
// letter is tried first: the key that types 'a' on a French layout gives 'A' although its scancode
// is that of Q. A keycode outside a to z falls back to the key's position.
int32_t VirtualKeyCode(int scancode, int32_t keycode, uint16_t modifiers) {
    // Letters follow the keyboard layout, as their virtual keys do.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return scancode - SDL_SCANCODE_A + 'A';
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return scancode - SDL_SCANCODE_1 + '1';
    // F1 to F12 give 112 to 123 and F13 to F24 continue with 124 to 135. SDL's two scancode runs
    // aren't adjacent, hence two tests.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return scancode - SDL_SCANCODE_F1 + 112;
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return scancode - SDL_SCANCODE_F13 + 124;
    // With Num Lock off the keypad is a second set of navigation keys.
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        // Indexed by keypad digit minus one. Keypad 7 has index 6 and gives 36, the code of Home
        // below; with Num Lock on it gives 97 + 6 = 103.
        static constexpr int32_t kNavigation[9] = {35, 40, 34, 37, 12, 39, 36, 38, 33};
        const int digit = scancode - SDL_SCANCODE_KP_1;
        return numLock ? 97 + digit : kNavigation[digit];
    }
    switch (scancode) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_RETURN: return 13;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_SPACE: return 32;
        case SDL_SCANCODE_MINUS: return 189;
        case SDL_SCANCODE_EQUALS: return 187;
        case SDL_SCANCODE_LEFTBRACKET: return 219;
        case SDL_SCANCODE_RIGHTBRACKET: return 221;
        case SDL_SCANCODE_BACKSLASH: return 220;
        case SDL_SCANCODE_NONUSHASH: return 220;
        case SDL_SCANCODE_SEMICOLON: return 186;
        case SDL_SCANCODE_APOSTROPHE: return 222;
        case SDL_SCANCODE_GRAVE: return 192;
        case SDL_SCANCODE_COMMA: return 188;
        case SDL_SCANCODE_PERIOD: return 190;
        case SDL_SCANCODE_SLASH: return 191;
        case SDL_SCANCODE_NONUSBACKSLASH: return 226;
        case SDL_SCANCODE_CAPSLOCK: return 20;
        case SDL_SCANCODE_PRINTSCREEN: return 44;
        case SDL_SCANCODE_SCROLLLOCK: return 145;
        case SDL_SCANCODE_PAUSE: return 19;
        case SDL_SCANCODE_INSERT: return 45;
        case SDL_SCANCODE_HOME: return 36;
        case SDL_SCANCODE_PAGEUP: return 33;
        case SDL_SCANCODE_DELETE: return 46;
        case SDL_SCANCODE_END: return 35;
        case SDL_SCANCODE_PAGEDOWN: return 34;
        case SDL_SCANCODE_RIGHT: return 39;
        case SDL_SCANCODE_LEFT: return 37;
        case SDL_SCANCODE_DOWN: return 40;
        case SDL_SCANCODE_UP: return 38;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
        case SDL_SCANCODE_KP_DIVIDE: return 111;
        case SDL_SCANCODE_KP_MULTIPLY: return 106;
        case SDL_SCANCODE_KP_MINUS: return 109;
        case SDL_SCANCODE_KP_PLUS: return 107;
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_KP_0: return numLock ? 96 : 45;
        case SDL_SCANCODE_KP_PERIOD: return numLock ? 110 : 46;
        case SDL_SCANCODE_APPLICATION: return 93;
        // Left and right modifiers keep separate codes here, unlike in ModifierBits.
        case SDL_SCANCODE_LCTRL: return 162;
        case SDL_SCANCODE_LSHIFT: return 160;
        case SDL_SCANCODE_LALT: return 164;
        case SDL_SCANCODE_LGUI: return 91;
        case SDL_SCANCODE_RCTRL: return 163;
        case SDL_SCANCODE_RSHIFT: return 161;
        case SDL_SCANCODE_RALT: return 165;
        case SDL_SCANCODE_RGUI: return 92;
        case SDL_SCANCODE_MUTE: return 173;
        case SDL_SCANCODE_VOLUMEDOWN: return 174;
        case SDL_SCANCODE_VOLUMEUP: return 175;
        case SDL_SCANCODE_AUDIONEXT: return 176;
        case SDL_SCANCODE_AUDIOPREV: return 177;
        case SDL_SCANCODE_AUDIOSTOP: return 178;
        case SDL_SCANCODE_AUDIOPLAY: return 179;
        default: return 0;
    }
}

TSDLSystemDriver::TSDLSystemDriver() {
    SystemState& state = systemState;
    state.pointerVisible = true;
    state.pointerShown = true;
    // Leave SIGINT and SIGTERM to their defaults: nothing here reads SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The program starts at its own main, not at SDL's (SDL_main), which
    // SDL on some systems refuses to start without being told.
    SDL_SetMainReady();
    // The event subsystem is started on its own, without video, so main-thread calls can be posted
    // before a window exists.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        // SDL_RegisterEvents returns -1 when no type is left; mainCallEvent then stays 0 and
        // PostMainThreadCall refuses every call.
        if (type != static_cast<Uint32>(-1)) state.mainCallEvent = type;
    }
    // Sleeping already has millisecond resolution here, so there is no timer
    // resolution to raise; the exit handler that would restore it shuts SDL down.
    RegisterExitHandler(ShutDownSDL);
    SetFaultReporter(ReportFault);
}

void TSDLSystemDriver::Poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) DispatchSystemEvent(event);
}

void TSDLSystemDriver::Wait() {
    SDL_Event event;
    // Blocks for one event; the Poll after it takes whatever else has arrived. A call pushed by
    // PostMainThreadCall ends the wait too.
    if (SDL_WaitEvent(&event)) DispatchSystemEvent(event);
    Poll();
}

void TSDLSystemDriver::MoveMouse(int32_t x, int32_t y) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // x and y are relative to the focused window, or to the screen when none of our windows has
    // the focus.
    if (SDL_Window* active = SDL_GetKeyboardFocus()) SDL_WarpMouseInWindow(active, x, y);
    else SDL_WarpMouseGlobal(x, y);
}

void TSDLSystemDriver::SetMouseVisible(bool visible) {
    systemState.pointerVisible = visible;
    UpdatePointerVisibility();
}

int TSDLSystemDriver::Notify(const String& text, bool serious) {
    ShowBox(text, serious, {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}},
            0);
    return 0;
}

int TSDLSystemDriver::Confirm(const String& text, bool serious) {
    return ShowBox(text, serious,
                   {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
                    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"}},
                   0);
}

// Answers 1 for Yes, 0 for No and -1 for Cancel, Escape or a box that couldn't be shown.
int TSDLSystemDriver::Proceed(const String& text, bool serious) {
    return ShowBox(text, serious,
                   {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                    {0, 0, "No"},
                    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Cancel"}},
                   -1);
}

String TSDLSystemDriver::RequestFile(const String& title, const String& extensions, bool save,
                                     const String& initial) {
    return ChooseFile(title, extensions, save, initial);
}

String TSDLSystemDriver::RequestDir(const String& title, const String& initial) {
    return ChooseDirectory(title, initial);
}

int TSDLSystemDriver::OpenURL(const String& url) {
    // SDL hands the text to the desktop's opener as one argument, without a shell.
    return SDL_OpenURL(ResolveURL(url).ToUtf8Buffer().c_str()) == 0 ? 1 : 0;
}

uint32_t WindowOfEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

void RegisterWindowProcedure(uint32_t windowId, WindowProcedure procedure, void* context, int clientWidth,
                             int clientHeight) {
    // Registering an id again replaces its entry, so an id occurs at most once in the list.
    SystemWindow entry{windowId, procedure, context, clientWidth, clientHeight};
    if (SystemWindow* existing = FindWindow(windowId)) *existing = entry;
    else systemState.windows.push_back(entry);
}

void UnregisterWindowProcedure(uint32_t windowId) {
    std::erase_if(systemState.windows, [windowId](const SystemWindow& window) { return window.id == windowId; });
    // The tracked window goes without a leave event; the pointer counts as outside from here on
    // and is shown again if it was hidden.
    if (systemState.trackedWindow == windowId) {
        systemState.trackedWindow = 0;
        systemState.trackedSource = nullptr;
        UpdatePointerVisibility();
    }
}

void DispatchSystemEvent(const SDL_Event& event) {
    if (systemState.mainCallEvent != 0 && event.type == systemState.mainCallEvent) {
        RunMainThreadCall(event);
        return;
    }
    // Updated before the procedure runs, so the events it raises carry the new modifiers, and
    // updated even when the key's window isn't registered.
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && IsModifierKey(event.key.keysym.scancode))
        systemState.modifiers = ModifierBits(event.key.keysym.mod);

    // A copy: the procedure may unregister its own window.
    const SystemWindow* window = FindWindow(WindowOfEvent(event));
    if (!window || !window->procedure) return;
    const SystemWindow entry = *window;
    entry.procedure(event, entry.context);
}

// Turns one SDL event into zero or more events raised for source. It relies on DispatchSystemEvent
// having refreshed the modifiers first. Text editing events pass through without effect.
int TranslateWindowMessage(const SDL_Event& event, const Ref<Object>& source) {
    switch (event.type) {
        case SDL_WINDOWEVENT: TranslateWindowEvent(event.window, source); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(event.key, source); break;
        case SDL_TEXTINPUT: TranslateText(event.text.text, source); break;
        case SDL_MOUSEMOTION: TranslateMotion(event.motion, source); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateButton(event.button, source); break;
        case SDL_MOUSEWHEEL: TranslateWheel(event.wheel, source); break;
        default: break;
    }
    return 0;
}

bool PointerShown() { return systemState.pointerShown; }

// Queues a function to run on the thread that pumps, and returns false if it couldn't be queued.
// The unique_ptr frees the call when the push fails or SDL filters the event out.
bool PostMainThreadCall(MainThreadFunction function, const Ref<Object>& argument, void* context) {
    if (systemState.mainCallEvent == 0) return false;
    auto call = std::make_unique<MainThreadCall>(MainThreadCall{function, argument, context});
    SDL_Event event{};
    event.type = systemState.mainCallEvent;
    event.user.data1 = call.get();
    if (SDL_PushEvent(&event) != 1) return false;
    // By now the pumping thread may already have run and freed the call, so nothing here may read
    // through the pointer.
    call.release();  // the pump takes it over
    return true;
}

void StartSystemModule() {
    if (systemState.started) return;
    // Set before the two starts, so that a nested call returns at once.
    systemState.started = true;
    StartEventModule();
    SetCurrentSystemDriver(MakeRef<TSDLSystemDriver>());
}

}  // namespace kestrel
