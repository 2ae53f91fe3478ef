// The web's system driver: the page's key and mouse events on its canvas
// (Module.canvas, "#canvas" to emscripten's html5 API) become the program's
// events. The browser hands them over only while the program has given it
// control (a pause, a frame's wait), so they are kept as they come and
// raised, in order, when the program pumps; waiting gives the browser control
// until one comes. Message boxes, choosers and links are not the page's to
// show: their text goes to standard error, which the page shows, and they
// answer as if cancelled.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/event.h"
#include "system/system_driver.h"

namespace kestrel {
namespace {

constexpr const char* kCanvas = "#canvas";
// How often a wait looks for events, in milliseconds; a key press lasts far longer.
constexpr int kWaitStep = 10;

struct PageEvent {
    int32_t id, data, modifiers, x, y;
};

struct PageState {
    bool listening = false;   // there is a canvas to hear
    std::vector<PageEvent> pending;
    int32_t modifiers = 0;
};
PageState pageState;

// The page waits for a key: what the run wrote is complete, so it may offer it.
EM_JS(void, kgs_page_waits, (), {
    if (Module['onWaitForInput']) Module['onWaitForInput']();
});

void Keep(int32_t id, int32_t data, int32_t x = 0, int32_t y = 0) {
    pageState.pending.push_back({id, data, pageState.modifiers, x, y});
}

int32_t Modifiers(bool shift, bool control, bool alt, bool meta) {
    return (shift ? ModShift : 0) | (control ? ModControl : 0) | (alt ? ModAlt : 0) | (meta ? ModSystem : 0);
}

// The browser's key codes are the Windows virtual keys the program counts in,
// but for the modifiers, which it gives one code for both sides.
int32_t VirtualKeyCode(const EmscriptenKeyboardEvent& event) {
    const bool right = event.location == DOM_KEY_LOCATION_RIGHT;
    switch (event.keyCode) {
        case 16: return right ? 161 : 160;
        case 17: return right ? 163 : 162;
        case 18: return right ? 165 : 164;
        default: return static_cast<int32_t>(event.keyCode);
    }
}

// The UTF-16 units a key types, from its name when that is one character;
// Return, Backspace, Tab and Escape type their control characters.
std::vector<int32_t> TypedUnits(const EmscriptenKeyboardEvent& event, int32_t code) {
    if (code == 8 || code == 9 || code == 13 || code == 27) return {code};
    const auto* p = reinterpret_cast<const unsigned char*>(event.key);
    const size_t length = std::strlen(event.key);
    const size_t extra = p[0] < 0x80 ? 0 : p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : 1;
    if (length == 0 || length != extra + 1 || event.ctrlKey || event.metaKey) return {};
    uint32_t unit = extra == 0 ? p[0] : p[0] & (0x3Fu >> extra);
    for (size_t i = 1; i <= extra; ++i) unit = (unit << 6) | (p[i] & 0x3Fu);
    if (unit <= 0xFFFF) return {static_cast<int32_t>(unit)};
    unit -= 0x10000;
    return {static_cast<int32_t>(0xD800 + (unit >> 10)), static_cast<int32_t>(0xDC00 + (unit & 0x3FF))};
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    pageState.modifiers = Modifiers(event->shiftKey, event->ctrlKey, event->altKey, event->metaKey);
    const int32_t code = VirtualKeyCode(*event);
    if (code < 1 || code > 255) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        Keep(EventKeyUp, code);
    } else {
        Keep(event->repeat ? EventKeyRepeat : EventKeyDown, code);
        for (int32_t unit : TypedUnits(*event, code)) Keep(EventKeyChar, unit);
    }
    // The browser's own shortcuts keep working.
    return event->ctrlKey || event->metaKey ? EM_FALSE : EM_TRUE;
}

// The canvas is scaled to fit the page: positions are counted in its pixels.
void CanvasPosition(const EmscriptenMouseEvent& event, int32_t& x, int32_t& y) {
    double cssWidth = 0, cssHeight = 0;
    int width = 0, height = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
    x = cssWidth > 0 ? static_cast<int32_t>(event.targetX * width / cssWidth) : 0;
    y = cssHeight > 0 ? static_cast<int32_t>(event.targetY * height / cssHeight) : 0;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void*) {
    pageState.modifiers = Modifiers(event->shiftKey, event->ctrlKey, event->altKey, event->metaKey);
    int32_t x = 0, y = 0;
    CanvasPosition(*event, x, y);
    // The page numbers buttons left 0, middle 1, right 2; the program left 1, right 2, middle 3.
    static constexpr int32_t kButtons[3] = {1, 3, 2};
    const int32_t button = event->button <= 2 ? kButtons[event->button] : 0;
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (button) Keep(EventMouseDown, button, x, y);
            break;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (button) Keep(EventMouseUp, button, x, y);
            break;
        case EMSCRIPTEN_EVENT_MOUSEENTER: Keep(EventMouseEnter, 0, x, y); break;
        case EMSCRIPTEN_EVENT_MOUSELEAVE: Keep(EventMouseLeave, 0, x, y); break;
        default: {
            // Held buttons as the desktop reports them: right before middle before left.
            const int32_t held = (event->buttons & 2) ? 2 : (event->buttons & 4) ? 4 : (event->buttons & 1) ? 1 : 0;
            Keep(EventMouseMove, held, x, y);
            break;
        }
    }
    return EM_FALSE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* event, void*) {
    int32_t x = 0, y = 0;
    CanvasPosition(event->mouse, x, y);
    // Down the page is towards the user: a negative notch, as on the desktop.
    if (event->deltaY != 0) Keep(EventMouseWheel, event->deltaY < 0 ? 1 : -1, x, y);
    return EM_TRUE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    Keep(type == EMSCRIPTEN_EVENT_FOCUS ? EventAppResume : EventAppSuspend, 0);
    return EM_FALSE;
}

void Listen() {
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(kCanvas, nullptr, EM_FALSE, OnKey);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseenter_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseleave_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_wheel_callback(kCanvas, nullptr, EM_FALSE, OnWheel);
    emscripten_set_focus_callback(kCanvas, nullptr, EM_FALSE, OnFocus);
    emscripten_set_blur_callback(kCanvas, nullptr, EM_FALSE, OnFocus);
}

class TWebSystemDriver : public TSystemDriver {
public:
    void Poll() override {
        // Raising may run hooks that pump again (which returns at once); the
        // events kept meanwhile wait for the next pump.
        const std::vector<PageEvent> events = std::move(pageState.pending);
        pageState.pending.clear();
        for (const PageEvent& e : events) RaiseEvent(e.id, nullptr, e.data, e.modifiers, e.x, e.y, nullptr);
    }
    // Without a canvas (under node) nothing would ever come: it returns at once.
    void Wait() override {
        kgs_page_waits();
        while (pageState.listening && pageState.pending.empty()) emscripten_sleep(kWaitStep);
        Poll();
    }
    void MoveMouse(int32_t, int32_t) override {}   // a page cannot move the pointer
    void SetMouseVisible(bool) override {}
    int Notify(const String& text, bool) override {
        Print(text);
        return 0;
    }
    int Confirm(const String& text, bool) override {
        Print(text);
        return 0;
    }
    int Proceed(const String& text, bool) override {
        Print(text);
        return -1;
    }
    String RequestFile(const String&, const String&, bool, const String&) override { return String(); }
    String RequestDir(const String&, const String&) override { return String(); }
    int OpenURL(const String&) override { return 0; }

private:
    static void Print(const String& text) { std::fprintf(stderr, "%s\n", text.ToUtf8Buffer().c_str()); }
};

bool started = false;

EM_JS(int, kgs_canvas_to_listen_to, (), { return Module['canvas'] ? 1 : 0; });

}  // namespace

// The page's way to end a run that waits for its key, to start another: a
// press and release of that key, as if typed on the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE void kgs_press_key(int code) {
    Keep(EventKeyDown, code);
    Keep(EventKeyUp, code);
}

// The page's long press on a touch screen, which the browser reports as no
// button: a press and release of that button at (x, y), in the canvas's pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void kgs_press_button(int button, int x, int y) {
    Keep(EventMouseDown, button, x, y);
    Keep(EventMouseUp, button, x, y);
}

// Calls from other threads cannot happen here: there is one.
bool PostMainThreadCall(MainThreadFunction, const Ref<Object>&, void*) { return false; }

void StartSystemModule() {
    if (started) return;
    started = true;
    StartEventModule();
    pageState.listening = kgs_canvas_to_listen_to() != 0;
    if (pageState.listening) Listen();
    SetCurrentSystemDriver(MakeRef<TWebSystemDriver>());
}

}  // namespace kestrel
