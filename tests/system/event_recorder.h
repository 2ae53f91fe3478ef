// Test helpers: a recorder of the events emitted on the event chain, and
// synthetic SDL events addressed to a fake window.
#pragma once

#include <SDL.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "system/event.h"
#include "system/hook.h"

namespace kestrel::testing {

// Holds the five integers of an event and leaves out its source and extra. The defaulted
// comparison lets a test check a whole vector of them in one EXPECT_EQ.
struct Seen {
    int32_t id, data, mods, x, y;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this operator through the namespace of Seen and prints readable events when a
// comparison fails. An id without a registered description prints with an empty name.
inline std::ostream& operator<<(std::ostream& out, const Seen& e) {
    return out << TEvent::DescriptionForId(e.id) << "(data=" << e.data << ", mods=" << e.mods << ", " << e.x << ","
               << e.y << ")";
}

// Attaches itself to the event chain (ahead of every other link) while it lives.
class EventRecorder {
public:
    // The module is started before its hook id is used. Clearing comes last because the list is
    // shared: events left behind by an earlier recorder must not show up in this one's first Take.
    EventRecorder() {
        StartEventModule();
        AttachHook(EventHookId(), Record, nullptr, 1000000);
        Events().clear();
    }
    // Detaching matches on function and context, so both must be the same as in the constructor.
    ~EventRecorder() { DetachHook(EventHookId(), Record, nullptr); }
    // A copy would detach the link a second time from its own destructor, and might take away the
    // link of a recorder still alive.
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // The events since the last call.
    std::vector<Seen> Take() {
        // Swapping with an empty vector hands over the events and empties the shared list in one
        // step.
        std::vector<Seen> taken;
        taken.swap(Events());
        return taken;
    }

private:
    // Record is a plain function without an object, so the list has to be static. The
    // function-local static is one list for the whole test program.
    static std::vector<Seen>& Events() {
        static std::vector<Seen> events;
        return events;
    }
    // Returns the data it was given, so links further down the chain still receive the event. Data
    // that is null or not a TEvent passes through unrecorded.
    static Ref<Object> Record(int32_t, const Ref<Object>& data, const Ref<Object>&) {
        if (auto event = std::dynamic_pointer_cast<TEvent>(data))
            Events().push_back({event->id, event->data, event->mods, event->x, event->y});
        return data;
    }
};

inline SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod, Uint32 window,
                          bool repeat = false) {
    SDL_Event e{};
    e.key.type = type;
    e.key.windowID = window;
    // The state follows from the type: whatever is not SDL_KEYDOWN counts as released.
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event TextEvent(const char* text, Uint32 window) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // Copies at most 31 bytes into SDL's 32-byte field, so a longer text is cut. Callers have to
    // split long input themselves.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

inline SDL_Event MotionEvent(Sint32 x, Sint32 y, Uint32 buttons, Uint32 window) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.state = buttons;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event ButtonEvent(Uint32 type, Uint8 button, Sint32 x, Sint32 y, Uint32 window) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event WheelEvent(float notches, Sint32 x, Sint32 y, Uint32 window, bool flipped = false) {
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    // The cast cuts toward zero: 0.5 notches give y = 0 while preciseY keeps 0.5.
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    // Flipping sets the direction flag and leaves the sign of the notches as passed in.
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
}

inline SDL_Event WindowEvent(SDL_WindowEventID what, Uint32 window, Sint32 data1 = 0, Sint32 data2 = 0) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = static_cast<Uint8>(what);
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

}  // namespace kestrel::testing
