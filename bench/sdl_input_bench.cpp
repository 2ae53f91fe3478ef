// The input path without a display: an event through the event chain with
// polled input and the event queue attached, one pump of an empty SDL queue,
// the pump of a burst of key events through translation, and the 255-key scan
// that WaitForKeyPress makes after each wake (every KeyHits pumps).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "system/event_queue.h"
#include "system/polled_input.h"
#include "system/sdl_system_driver.h"

namespace kestrel {
namespace {

constexpr Uint32 kWindow = 4242;

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

void SetUpInput() {
    StartPolledInputModule();
    StartEventQueueModule();
    RegisterWindowProcedure(kWindow, Procedure, nullptr, 512, 512);
    StartInputPolling(nullptr);
}

void BM_EmitKeyDownThroughTheChain(benchmark::State& state) {
    SetUpInput();
    for (auto _ : state) {
        RaiseEvent(EventKeyDown, nullptr, 65, 0, 0, 0, nullptr);
        RaiseEvent(EventKeyUp, nullptr, 65, 0, 0, 0, nullptr);
        state.PauseTiming();
        while (PollEvent() != 0) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EmitKeyDownThroughTheChain);

void BM_PumpEmptyQueue(benchmark::State& state) {
    SetUpInput();
    for (auto _ : state) PumpSystem();
}
BENCHMARK(BM_PumpEmptyQueue);

void BM_PumpKeyBurst(benchmark::State& state) {
    SetUpInput();
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < keys; ++i) {
            SDL_Event e{};
            e.key.type = i % 2 ? SDL_KEYUP : SDL_KEYDOWN;
            e.key.windowID = kWindow;
            e.key.keysym.scancode = SDL_SCANCODE_A;
            e.key.keysym.sym = SDLK_a;
            SDL_PushEvent(&e);
        }
        state.ResumeTiming();
        PumpSystem();
        state.PauseTiming();
        while (PollEvent() != 0) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_PumpKeyBurst)->Arg(100);

void BM_ScanAllKeyHits(benchmark::State& state) {
    SetUpInput();
    for (auto _ : state) {
        int32_t found = 0;
        for (int32_t key = 1; key < 256 && !found; ++key)
            if (KeyHits(key)) found = key;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ScanAllKeyHits);

}  // namespace
}  // namespace kestrel
