/*
 * Holds the process-wide graphics state and passes drawing-surface work on to the selected driver.
 * A driver arrives through SelectGraphicsDriver or along with a graphics given to SetGraphics,
 * which also copies that graphics' settings. OpenGraphics builds on both creation and SetGraphics,
 * then chooses how frames are paced; Flip reads that choice when it is called with -1. The opened
 * graphics and the current one are tracked apart and may differ. StartGraphicsModule has to run
 * before Flip, since it obtains the hook id that Flip uses.
 */
#include "graphics/graphics.h"

#include <exception>

#include "runtime/app.h"
#include "runtime/errors.h"
#include "system/event.h"
#include "system/hook.h"
#include "system/polled_input.h"
#include "system/system_driver.h"

namespace kestrel {

namespace {

// The settings next to current are a snapshot taken by SetGraphics, not live values. The pacing
// numbers mean something only while softSync is true, because OpenGraphics leaves them alone
// otherwise.
struct GraphicsState {
    Ref<TGraphicsDriver> driver;
    int32_t defaultFlags = 0;
    std::vector<TGraphicsMode> modes;   // empty: ask the driver next time

    Ref<TGraphics> current;
    int32_t width = 0, height = 0, depth = 0, hertz = 0, flags = 0;

    Ref<TGraphics> opened;
    // At most one of softSync and hardSync is true. With both false, Flip(-1) presents the opened
    // graphics without waiting.
    bool softSync = false;
    bool hardSync = false;
    int32_t pacingHertz = 0;
    int32_t framePeriod = 0;
    // Milliseconds per second that whole periods leave over: 60 hertz has a period of 16 and a
    // remainder of 1000 - 16 * 60 = 40.
    int32_t periodRemainder = 0;
    int32_t remainderAccumulator = 0;
    int32_t nextFrameTime = 0;

    int32_t sequence = 0;
    int32_t flipHook = 0;
    bool exitHandlerRegistered = false;
    bool started = false;
};

GraphicsState graphicsState;

void BumpGraphicsSequence() { graphicsState.sequence = NextGraphicsSequence(graphicsState.sequence); }

void ZeroCurrentSettings() {
    GraphicsState& s = graphicsState;
    s.width = s.height = s.depth = s.hertz = s.flags = 0;
}

// Tells the driver that its graphics is gone, when it has one.
void ReleaseDriverGraphics() {
    GraphicsState& s = graphicsState;
    // Callers run this before they replace driver or reset current, since it needs the old values
    // of both.
    if (s.driver && s.current) s.driver->SetGraphics(nullptr);
}

// Signed 32-bit sum and difference on the wrapping millisecond clock.
int32_t AddMilliseconds(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// The sign stays right across the wrap as long as the two times are less than 2^31 ms (about 24
// days) apart: from 2147483647 to -2147483648 is 1 ms.
int32_t MillisecondsBetween(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// Waits for the next frame slot: whole-millisecond periods with the remainder
// spread over the frames, so that 60 hertz gives 16, 17, 17 ms. A late frame
// restarts the schedule from now instead of being made up by shorter frames.
void WaitForNextFrame() {
    GraphicsState& s = graphicsState;
    s.nextFrameTime = AddMilliseconds(s.nextFrameTime, s.framePeriod);
    s.remainderAccumulator += s.periodRemainder;
    // At 60 hertz the accumulator goes 40, then 80 which becomes 20, then 60 which becomes 0. The
    // second and third frames each get the extra millisecond, so three frames take exactly 50 ms.
    if (s.remainderAccumulator >= s.pacingHertz) {
        s.remainderAccumulator -= s.pacingHertz;
        s.nextFrameTime = AddMilliseconds(s.nextFrameTime, 1);
    }
    const int32_t now = Milliseconds();
    const int32_t wait = MillisecondsBetween(s.nextFrameTime, now);
    if (wait > 0) {
        Delay(wait);
    } else {
        s.nextFrameTime = now;
    }
}

void DriverFlip(int32_t sync) {
    if (graphicsState.driver) graphicsState.driver->Flip(sync);
}

}  // namespace

// ---- abstract bases ----

Ref<TGraphicsDriver> TGraphics::Driver() { throw TNullMethodException(); }
void TGraphics::GetSettings(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&) { throw TNullMethodException(); }
void TGraphics::Close() { throw TNullMethodException(); }

String TGraphicsMode::ToString() const {
    return String::FromInt(width) + "," + String::FromInt(height) + "," + String::FromInt(depth) + " " +
           String::FromInt(hertz) + "Hz";
}

std::vector<TGraphicsMode> TGraphicsDriver::GraphicsModes() { throw TNullMethodException(); }
Ref<TGraphics> TGraphicsDriver::AttachGraphics(NativeWindowHandle, int32_t) { throw TNullMethodException(); }
Ref<TGraphics> TGraphicsDriver::CreateGraphics(int32_t, int32_t, int32_t, int32_t, int32_t) {
    throw TNullMethodException();
}
void TGraphicsDriver::SetGraphics(const Ref<TGraphics>&) { throw TNullMethodException(); }
void TGraphicsDriver::Flip(int32_t) { throw TNullMethodException(); }

// ---- driver selection ----

void SelectGraphicsDriver(const Ref<TGraphicsDriver>& driver, int32_t defaultFlags) {
    GraphicsState& s = graphicsState;
    BumpGraphicsSequence();
    if (driver != s.driver) {
        // Must come before the driver is replaced and before current is reset below, or the old
        // driver would never hear that its graphics is gone.
        ReleaseDriverGraphics();
        s.modes.clear();
        s.driver = driver;
    }
    s.defaultFlags = defaultFlags;
    s.current.reset();
    ZeroCurrentSettings();
}

Ref<TGraphicsDriver> CurrentGraphicsDriver() { return graphicsState.driver; }
int32_t DriverDefaultFlags() { return graphicsState.defaultFlags; }

// ---- display modes ----

std::vector<TGraphicsMode> ListGraphicsModes() {
    GraphicsState& s = graphicsState;
    // An empty list doubles as "not cached", so a driver that reports no modes is asked again on
    // each call.
    if (s.modes.empty() && s.driver) s.modes = s.driver->GraphicsModes();
    return s.modes;
}

int32_t GraphicsModeCount() { return static_cast<int32_t>(ListGraphicsModes().size()); }

void GraphicsModeAt(int32_t index, int32_t& width, int32_t& height, int32_t& depth, int32_t& hertz) {
    const std::vector<TGraphicsMode> modes = ListGraphicsModes();
    if (index < 0 || index >= static_cast<int32_t>(modes.size())) throw TArrayBoundsException();
    const TGraphicsMode& m = modes[static_cast<size_t>(index)];
    width = m.width;
    height = m.height;
    depth = m.depth;
    hertz = m.hertz;
}

int32_t HasGraphicsMode(int32_t width, int32_t height, int32_t depth, int32_t hertz) {
    for (const TGraphicsMode& m : ListGraphicsModes()) {
        // A zero argument matches anything: 1024, 768, 0, 0 accepts that size at any depth and
        // rate, and four zeros succeed as soon as there is one mode.
        if (width && m.width != width) continue;
        if (height && m.height != height) continue;
        if (depth && m.depth != depth) continue;
        if (hertz && m.hertz != hertz) continue;
        return 1;
    }
    return 0;
}

// ---- graphics objects ----

Ref<TGraphics> CreateGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags) {
    GraphicsState& s = graphicsState;
    if (!s.driver) return nullptr;
    try {
        // The default flags are ORed in, so a caller can add to them but not switch one off.
        return s.driver->CreateGraphics(width, height, depth, hertz, flags | s.defaultFlags);
    } catch (const std::exception&) {
        // A driver that could not make the window (a display mode that cannot
        // be set, for one) reports it as no graphics.
        return nullptr;
    }
}

Ref<TGraphics> AttachGraphics(NativeWindowHandle widget, int32_t flags) {
    GraphicsState& s = graphicsState;
    if (!s.driver) return nullptr;
    try {
        return s.driver->AttachGraphics(widget, flags | s.defaultFlags);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void SetGraphics(const Ref<TGraphics>& graphics) {
    GraphicsState& s = graphicsState;
    if (!graphics) {
        ReleaseDriverGraphics();
        s.current.reset();
        ZeroCurrentSettings();
        return;
    }
    Ref<TGraphicsDriver> driver = graphics->Driver();
    if (driver != s.driver) {
        // The old driver lets go first. The cached modes were its own, so they are emptied and the
        // new driver is asked when they are next needed.
        ReleaseDriverGraphics();
        s.modes.clear();
        s.driver = driver;
    }
    graphics->GetSettings(s.width, s.height, s.depth, s.hertz, s.flags);
    if (s.driver) s.driver->SetGraphics(graphics);
    s.current = graphics;
}

void CloseGraphics(const Ref<TGraphics>& graphicsRef) {
    GraphicsState& s = graphicsState;
    // A copy: the caller's reference may be one of the manager's own, released below.
    const Ref<TGraphics> graphics = graphicsRef;
    if (!graphics) return;
    if (graphics == s.opened) s.opened.reset();
    // The manager drops its references and the driver is told to let go while the graphics is
    // still open; Close comes last.
    if (graphics == s.current) SetGraphics(nullptr);
    graphics->Close();
}

Ref<TGraphics> CurrentGraphics() { return graphicsState.current; }

int32_t CurrentGraphicsWidth() { return graphicsState.width; }
int32_t CurrentGraphicsHeight() { return graphicsState.height; }
int32_t CurrentGraphicsDepth() { return graphicsState.depth; }
int32_t CurrentGraphicsHertz() { return graphicsState.hertz; }
int32_t CurrentGraphicsFlags() { return graphicsState.flags; }

// ---- the program's graphics ----

Ref<TGraphics> OpenGraphics(int32_t width, int32_t height, int32_t depth, int32_t hertz, int32_t flags) {
    GraphicsState& s = graphicsState;
    // The previous graphics goes first, so it is closed even when creating the new one fails.
    CloseOpenedGraphics();
    // CreateGraphics ORs the default flags in again, which changes nothing.
    Ref<TGraphics> graphics = CreateGraphics(width, height, depth, hertz, flags | s.defaultFlags);
    if (!graphics) return nullptr;

    BumpGraphicsSequence();
    SetGraphics(graphics);

    // A nonzero depth asks for full screen, where a refresh rate means vertical sync by the
    // driver. In a window the rate is kept by the clock instead.
    if (depth != 0) {
        s.softSync = false;
        s.hardSync = hertz != 0;
        MoveMouse(width / 2, height / 2);
    } else {
        s.hardSync = false;
        s.softSync = hertz != 0;
    }
    if (s.softSync) {
        s.pacingHertz = hertz;
        // hertz cannot be 0 here, because softSync is set only for a nonzero rate. 75 hertz gives
        // a period of 13 and a remainder of 25.
        s.framePeriod = 1000 / hertz;
        s.periodRemainder = 1000 - s.framePeriod * hertz;
        s.remainderAccumulator = 0;
        // The schedule starts now, so the first paced Flip is due one period later.
        s.nextFrameTime = Milliseconds();
    }

    StartInputPolling(nullptr);
    s.opened = graphics;
    // Registered once per process, however often a graphics is opened. The handler does nothing
    // when no graphics is open at exit.
    if (!s.exitHandlerRegistered) {
        RegisterExitHandler(CloseOpenedGraphics);
        s.exitHandlerRegistered = true;
    }
    return graphics;
}

void CloseOpenedGraphics() {
    GraphicsState& s = graphicsState;
    if (!s.opened) return;
    BumpGraphicsSequence();
    // Polling, which OpenGraphics started, ends while the graphics still exists.
    StopInputPolling();
    CloseGraphics(s.opened);
}

Ref<TGraphics> OpenedGraphics() { return graphicsState.opened; }

void Flip(int32_t sync) {
    GraphicsState& s = graphicsState;
    // The hooks run before the state is read, so a hook that changes the current graphics also
    // changes which branch below is taken.
    RunHookChain(s.flipHook, nullptr);
    if (sync != -1) {
        // An explicit sync goes straight to the driver and leaves the frame schedule untouched.
        DriverFlip(sync);
    } else if (!s.current || s.current != s.opened) {
        // The pacing values were worked out for the opened graphics, so with another one current,
        // or none, vertical sync is requested instead.
        DriverFlip(1);
    } else if (s.softSync) {
        WaitForNextFrame();
        // The clock has already done the waiting; asking for vertical sync too could hold the
        // frame a second time.
        DriverFlip(0);
    } else if (s.hardSync) {
        DriverFlip(1);
    } else {
        DriverFlip(0);
    }
}

int32_t GraphicsSequence() { return graphicsState.sequence; }

int32_t NextGraphicsSequence(int32_t sequence) {
    // Through the unsigned range, so that passing -1 is defined.
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(sequence) + 1u);
    // -1 is followed by 1, not 0, and 2147483647 by -2147483648.
    return next == 0 ? 1 : next;
}
int32_t FlipHookId() { return graphicsState.flipHook; }

void StartGraphicsModule() {
    if (graphicsState.started) return;
    // Set before the other modules start, so a call that comes back here returns at once.
    graphicsState.started = true;
    StartEventModule();
    StartSystemModule();
    StartPolledInputModule();
    graphicsState.flipHook = NewHookId();
}

}  // namespace kestrel
