/*
 * Holds the one current system driver and routes the free functions to it, with a neutral answer
 * when there is none. PumpSystem and WaitAndPump share a flag with the driver's state, so a pump
 * started from inside another does nothing. The rest works without a driver: RaiseEvent builds and
 * emits an event, ResolveURL turns a text into a URL, and the date and time texts come from the
 * local clock.
 */
#include "system/system_driver.h"

#include <ctime>

#include "runtime/errors.h"
#include "runtime/filesystem.h"
#include "runtime/platform.h"
#include "system/event.h"

namespace kestrel {

namespace {

struct DriverState {
    Ref<TSystemDriver> current;
    bool pumping = false;
};
DriverState driverState;

// Clears the pumping flag however the pump ends, an error raised by a hook included.
class PumpingScope {
public:
    // Sets and clears the flag without saving its old value, so make a scope only after seeing the
    // flag false; a nested one would clear it while the outer pump still runs.
    PumpingScope() { driverState.pumping = true; }
    ~PumpingScope() { driverState.pumping = false; }
    PumpingScope(const PumpingScope&) = delete;
    PumpingScope& operator=(const PumpingScope&) = delete;
};

bool HasPrefixIgnoringCase(const String& text, const char* prefix) { return text.ToLower().StartsWith(prefix); }

String FormatNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::LocalTime(now, local);
    char buffer[256];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return String::FromCharArray(buffer, static_cast<int>(n));
}

}  // namespace

// These throw instead of being pure virtual, so a driver that misses an override still compiles
// and fails only when that operation is called.
void TSystemDriver::Poll() { throw TNullMethodException(); }
void TSystemDriver::Wait() { throw TNullMethodException(); }
void TSystemDriver::MoveMouse(int32_t, int32_t) { throw TNullMethodException(); }
void TSystemDriver::SetMouseVisible(bool) { throw TNullMethodException(); }
int TSystemDriver::Notify(const String&, bool) { throw TNullMethodException(); }
int TSystemDriver::Confirm(const String&, bool) { throw TNullMethodException(); }
int TSystemDriver::Proceed(const String&, bool) { throw TNullMethodException(); }
String TSystemDriver::RequestFile(const String&, const String&, bool, const String&) { throw TNullMethodException(); }
String TSystemDriver::RequestDir(const String&, const String&) { throw TNullMethodException(); }
int TSystemDriver::OpenURL(const String&) { throw TNullMethodException(); }

Ref<TSystemDriver> CurrentSystemDriver() { return driverState.current; }
void SetCurrentSystemDriver(const Ref<TSystemDriver>& driver) { driverState.current = driver; }

int PumpSystem() {
    if (driverState.pumping || !driverState.current) return 0;
    PumpingScope scope;
    driverState.current->Poll();
    return 0;
}

int WaitAndPump() {
    if (driverState.pumping || !driverState.current) return 0;
    PumpingScope scope;
    // A driver's Wait has to handle what it waited for through its own Poll; PumpSystem would find
    // the flag set and return.
    driverState.current->Wait();
    return 0;
}

int RaiseEvent(int32_t id, const Ref<Object>& source, int32_t data, int32_t mods, int32_t x, int32_t y,
               const Ref<Object>& extra) {
    TEvent::Create(id, source, data, mods, x, y, extra)->Emit();
    return 0;
}

int MoveMouse(int32_t x, int32_t y) {
    if (driverState.current) driverState.current->MoveMouse(x, y);
    return 0;
}

int SetMouseVisible(bool visible) {
    if (driverState.current) driverState.current->SetMouseVisible(visible);
    return 0;
}

int ShowPointer() { return SetMouseVisible(true); }
int HidePointer() { return SetMouseVisible(false); }

int Notify(const String& text, bool serious) {
    return driverState.current ? driverState.current->Notify(text, serious) : 0;
}

int Confirm(const String& text, bool serious) {
    return driverState.current ? driverState.current->Confirm(text, serious) : 0;
}

int Proceed(const String& text, bool serious) {
    // No driver means -1 here, since 0 already means "no".
    return driverState.current ? driverState.current->Proceed(text, serious) : -1;
}

String RequestFile(const String& title, const String& extensions, bool save, const String& initial) {
    return driverState.current ? driverState.current->RequestFile(title, extensions, save, initial) : String();
}

String RequestDir(const String& title, const String& initial) {
    return driverState.current ? driverState.current->RequestDir(title, initial) : String();
}

int OpenURL(const String& url) { return driverState.current ? driverState.current->OpenURL(url) : 0; }

String ResolveURL(const String& url) {
    if (HasPrefixIgnoringCase(url, "http:") || HasPrefixIgnoringCase(url, "file:") ||
        HasPrefixIgnoringCase(url, "https:"))
        return url;
    // The fragment comes off before the disk lookup, which would otherwise search for a name
    // containing it. "a.html#top" splits into "a.html" and "#top"; if /d/a.html exists the result
    // is "file:/d/a.html#top", else "http:a.html#top", built from the path as given.
    const int hash = url.Find("#");
    const String fragment = hash >= 0 ? url.Slice(hash, url.Length()) : String();
    const String path = hash >= 0 ? url.Slice(0, hash) : url;
    const String absolute = AbsolutePath(path);
    if (PathKind(absolute) != 0) return "file:" + absolute + fragment;
    return "http:" + path + fragment;
}

String DateText() { return FormatNow("%d %b %Y"); }
String TimeText() { return FormatNow("%H:%M:%S"); }

}  // namespace kestrel
