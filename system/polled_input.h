// Polled input: answers "is this key held, how often was it pressed, wait for a
// key" from tables that a callback on the event chain keeps current.
//
// Every query pumps the system first (PumpSystem), so the answer includes every
// event queued until then; asking is also what keeps the window responsive.
// One physical press counts once: auto-repeat neither counts as a hit nor sets
// a key down. A key pressed and released between two queries shows as a hit
// but not as held. Key codes are Windows virtual-key codes 0-255, buttons 1 left,
// 2 right, 3 middle (0 is a valid, unused slot); any other code or button
// answers 0 and changes nothing. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/object.h"

namespace kestrel {

// Attaches the callback to the event chain (priority 0) with cleared tables;
// only events from source count (Null: every event). Nothing if already on.
int StartInputPolling(const Ref<Object>& source);
// Detaches the callback and clears the tables. Nothing if already off.
int StopInputPolling();

int IsKeyDown(int32_t key);        // 1 while held
int32_t KeyHits(int32_t key);      // presses since last asked; then 0
int32_t NextChar();                // oldest typed character (UTF-16 unit), 0 when none; 256 are kept
int ResetKeyState();               // pumps, then forgets held keys, hits and typed characters
// Forgets every key held or pressed so far, then blocks until a key is pressed
// and returns its code (the lowest code when several were pressed at once).
int32_t WaitForKeyPress();

// What ended a wait for a key or a button: one of key and button is set.
struct InputPress {
    int32_t key = 0;
    int32_t button = 0;
    int32_t x = 0, y = 0;   // where the pointer was when the button went down
};
// Blocks until a key or a button is pressed (a key first when both are
// waiting) and returns it. With forgetEarlier, every key and button pressed
// so far is forgotten first; without it, presses made while the caller was
// busy are answered in the order they came, each with its own place.
InputPress WaitForKeyOrButton(bool forgetEarlier);
// Forgets typed characters, then blocks until one is typed and returns it.
int32_t WaitForChar();

int IsButtonDown(int32_t button);
int32_t ButtonHits(int32_t button);
// Forgets the button state, then blocks until a button is pressed and returns it.
int32_t WaitButton();
int ClearMouseState();             // pumps, then forgets buttons and wheel steps

int32_t PointerX();                // of the last MouseMove, client coordinates
int32_t PointerY();
int32_t WheelPosition();           // accumulated wheel notches, positive away from the user
// The change since the previous call of the same function.
int32_t PointerXSpeed();
int32_t PointerYSpeed();
int32_t WheelSpeed();

int IsAppSuspended();              // another application has the focus
int TerminateRequested();          // a close was requested since last asked; then 0

// Starts the module once (after the system module); the callback is not attached yet.
void StartPolledInputModule();

}  // namespace kestrel
