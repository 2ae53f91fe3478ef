/*
 * Keeps tables of held keys, press counts, typed characters and pointer state, fed by OnEvent on
 * the event chain and read by the query functions. A query first pumps through Poll, so that
 * pending system events reach OnEvent, and then reads its table; hit counts and characters are
 * consumed by reading. The blocking functions alternate WaitAndPump with the same tables. They all
 * share the one input record, which stays unfed until StartInputPolling attaches the callback.
 */
#include "system/polled_input.h"

#include <array>
#include <deque>

#include "system/event.h"
#include "system/hook.h"
#include "system/system_driver.h"

namespace kestrel {

namespace {

constexpr int kKeyCount = 256;
constexpr int kButtonCount = 4;
constexpr uint32_t kCharCapacity = 256;
constexpr size_t kPressCapacity = 64;   // button presses kept for WaitForKeyOrButton

struct InputState {
    bool started = false;
    bool enabled = false;
    bool autoPoll = true;  // never cleared: every query pumps first
    Ref<Object> source;
    bool suspended = false;
    bool terminateRequested = false;
    std::array<int32_t, kKeyCount> keyDown{};
    std::array<int32_t, kKeyCount> keyHits{};
    std::array<int32_t, kCharCapacity> chars{};
    // Free-running ring counters: charPut - charGet is the number of characters waiting, and an
    // index is taken modulo kCharCapacity.
    uint32_t charGet = 0;
    uint32_t charPut = 0;
    std::array<int32_t, kButtonCount> buttonDown{};
    std::array<int32_t, kButtonCount> buttonHits{};
    int32_t pointerX = 0, pointerY = 0, wheel = 0;
    std::deque<InputPress> presses;   // buttons pressed, oldest first, where they went down
    int32_t lastX = 0, lastY = 0, lastWheel = 0;
};
InputState input;

bool IsKey(int32_t key) { return key >= 0 && key < kKeyCount; }
bool IsButton(int32_t button) { return button >= 0 && button < kButtonCount; }

void Poll() {
    if (input.autoPoll) PumpSystem();
}

// Counts a press only on the change from up to down: two downs without an up between them give one
// hit. The caller has to check index against the table size.
template <size_t N>
void Press(std::array<int32_t, N>& down, std::array<int32_t, N>& hits, int32_t index) {
    if (down[static_cast<size_t>(index)]) return;  // already held: no new press
    down[static_cast<size_t>(index)] = 1;
    ++hits[static_cast<size_t>(index)];
}

Ref<Object> OnEvent(int32_t, const Ref<Object>& data, const Ref<Object>&) {
    const auto event = std::dynamic_pointer_cast<TEvent>(data);
    // The source filter covers every kind of event, suspend and terminate included. Returning data
    // unchanged lets later links see the event.
    if (!event || (input.source && input.source != event->source)) return data;
    const int32_t value = event->data;
    switch (event->id) {
        case EventKeyDown:
            if (IsKey(value)) Press(input.keyDown, input.keyHits, value);
            break;
        case EventKeyUp:
            if (IsKey(value)) input.keyDown[static_cast<size_t>(value)] = 0;
            break;
        case EventKeyChar:
            // A full ring drops the new character and keeps the older ones.
            if (input.charPut - input.charGet < kCharCapacity) input.chars[input.charPut++ % kCharCapacity] = value;
            break;
        case EventMouseDown:
            // Button 0 has a slot but is refused here, so it never counts as pressed.
            if (IsButton(value) && value != 0) {
                Press(input.buttonDown, input.buttonHits, value);
                // This list keeps order and place, which the hit counters can't; with 64 entries
                // waiting, a press still counts as a hit but isn't listed.
                if (input.presses.size() < kPressCapacity) input.presses.push_back({0, value, event->x, event->y});
            }
            break;
        case EventMouseUp:
            if (IsButton(value)) input.buttonDown[static_cast<size_t>(value)] = 0;
            break;
        case EventMouseMove:
            input.pointerX = event->x;
            input.pointerY = event->y;
            break;
        case EventMouseWheel: input.wheel += value; break;
        case EventAppSuspend:
        case EventAppResume:
            // Keys held across a focus change are never reported as held.
            ResetKeyState();
            ClearMouseState();
            input.suspended = event->id == EventAppSuspend;
            break;
        case EventAppTerminate: input.terminateRequested = true; break;
        default: break;
    }
    return data;
}

// For example, readings of 100 and then 130 give 30 on the second call; the very first call
// measures from 0.
int32_t Speed(int32_t now, int32_t& last) {
    const int32_t change = now - last;
    last = now;
    return change;
}

}  // namespace

int StartInputPolling(const Ref<Object>& source) {
    if (input.enabled) return 0;
    input.source = source;
    // Cleared before the callback is attached, so events delivered by these two pumps don't reach
    // the tables.
    ResetKeyState();
    ClearMouseState();
    AttachHook(EventHookId(), OnEvent, nullptr, 0);
    input.enabled = true;
    return 0;
}

int StopInputPolling() {
    if (!input.enabled) return 0;
    // Detached first for the same reason: the pumps inside the two resets can no longer fill the
    // tables.
    DetachHook(EventHookId(), OnEvent, nullptr);
    ResetKeyState();
    ClearMouseState();
    input.source = nullptr;
    input.enabled = false;
    return 0;
}

int IsKeyDown(int32_t key) {
    Poll();
    return IsKey(key) ? input.keyDown[static_cast<size_t>(key)] : 0;
}

int32_t KeyHits(int32_t key) {
    Poll();
    if (!IsKey(key)) return 0;
    const int32_t hits = input.keyHits[static_cast<size_t>(key)];
    input.keyHits[static_cast<size_t>(key)] = 0;
    return hits;
}

int32_t NextChar() {
    Poll();
    if (input.charGet == input.charPut) return 0;
    return input.chars[input.charGet++ % kCharCapacity];
}

int ResetKeyState() {
    // Pumping before clearing lets presses still waiting in the system arrive now and be wiped
    // with the rest, instead of turning up after the reset.
    PumpSystem();
    input.charGet = input.charPut = 0;
    input.keyDown.fill(0);
    input.keyHits.fill(0);
    return 0;
}

int32_t WaitForKeyPress() {
    ResetKeyState();
    for (;;) {
        WaitAndPump();
        for (int32_t key = 1; key < kKeyCount; ++key)
            if (KeyHits(key) != 0) return key;
    }
}

InputPress WaitForKeyOrButton(bool forgetEarlier) {
    if (forgetEarlier) {
        ResetKeyState();
        ClearMouseState();
    }
    for (;;) {
        // Looks before it waits, so a press already recorded is answered without blocking.
        for (int32_t key = 1; key < kKeyCount; ++key)
            if (KeyHits(key) != 0) return {key, 0, 0, 0};
        if (!input.presses.empty()) {
            const InputPress press = input.presses.front();
            input.presses.pop_front();
            // Zeroing the count keeps ButtonHits from reporting this press again; further listed
            // presses of the button stay in presses.
            input.buttonHits[static_cast<size_t>(press.button)] = 0;
            return press;
        }
        WaitAndPump();
    }
}

int32_t WaitForChar() {
    ResetKeyState();
    for (;;) {
        WaitAndPump();
        if (const int32_t c = NextChar()) return c;
    }
}

int IsButtonDown(int32_t button) {
    Poll();
    return IsButton(button) ? input.buttonDown[static_cast<size_t>(button)] : 0;
}

int32_t ButtonHits(int32_t button) {
    Poll();
    if (!IsButton(button)) return 0;
    const int32_t hits = input.buttonHits[static_cast<size_t>(button)];
    input.buttonHits[static_cast<size_t>(button)] = 0;
    return hits;
}

int32_t WaitButton() {
    ClearMouseState();
    for (;;) {
        WaitAndPump();
        for (int32_t button = 1; button <= 3; ++button)
            if (ButtonHits(button) != 0) return button;
    }
}

int ClearMouseState() {
    PumpSystem();
    input.buttonDown.fill(0);
    input.buttonHits.fill(0);
    input.presses.clear();
    input.wheel = 0;
    return 0;
}

int32_t PointerX() {
    Poll();
    return input.pointerX;
}

int32_t PointerY() {
    Poll();
    return input.pointerY;
}

int32_t WheelPosition() {
    Poll();
    return input.wheel;
}

int32_t PointerXSpeed() {
    Poll();
    return Speed(input.pointerX, input.lastX);
}

int32_t PointerYSpeed() {
    Poll();
    return Speed(input.pointerY, input.lastY);
}

int32_t WheelSpeed() {
    Poll();
    return Speed(input.wheel, input.lastWheel);
}

int IsAppSuspended() {
    Poll();
    return input.suspended ? 1 : 0;
}

int TerminateRequested() {
    Poll();
    const bool requested = input.terminateRequested;
    // Several requests between two queries are answered as one.
    input.terminateRequested = false;
    return requested ? 1 : 0;
}

void StartPolledInputModule() {
    if (input.started) return;
    input.started = true;
    StartSystemModule();
}

}  // namespace kestrel
