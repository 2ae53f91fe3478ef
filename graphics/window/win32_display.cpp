// The window layer on Windows: one desktop, served by SDL's "windows" driver,
// unless nobody could see a window made here: the process runs where no
// desktop is shown (a service, a build server's agent), or the system cannot
// make a window at all (Wine without an X display). A window destroyed from
// outside reaches SDL as a message like any other, so there is no connection
// to watch.
#include "graphics/window/display_connection.h"

#include <windows.h>

namespace kestrel {

DesktopDisplays FindDesktopDisplays() {
    USEROBJECTFLAGS flags{};
    const HWINSTA station = GetProcessWindowStation();
    if (station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
        !(flags.dwFlags & WSF_VISIBLE)) {
        return {};
    }
    const HWND probe =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!probe) return {};
    DestroyWindow(probe);
    return {"the desktop", "windows"};
}

void WatchDisplayConnection(const char*, int) {}
void ExcuseEventsToGoneWindows() {}

}  // namespace kestrel
