// The web's system driver, for now the windowless tool's: no window system
// sends events, and a page's message boxes, choosers and links are not wired
// yet. Every call answers as the desktop does when nothing can be shown.
#include <cstdio>

#include "system/event.h"
#include "system/system_driver.h"

namespace kestrel {
namespace {

class TWebSystemDriver : public TSystemDriver {
public:
    void Poll() override {}
    // Nothing would ever arrive: waiting returns at once instead of forever.
    void Wait() override {}
    void MoveMouse(int32_t, int32_t) override {}
    void SetMouseVisible(bool) override {}
    // Without a box the text still reaches the user, on standard error.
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

}  // namespace

// Nothing pumps, so nothing would ever run the call.
bool PostMainThreadCall(MainThreadFunction, const Ref<Object>&, void*) { return false; }

void StartSystemModule() {
    if (started) return;
    started = true;
    StartEventModule();
    SetCurrentSystemDriver(MakeRef<TWebSystemDriver>());
}

}  // namespace kestrel
