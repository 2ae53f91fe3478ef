/*
 * Tests the event queue from both ends: events are emitted, or pushed into SDL and translated, and
 * then read back with the peek, poll and wait calls. A poll takes one event, and the EventData
 * family then describes that event until the next poll. The queue outlives a single test, so the
 * fixture empties it first.
 */
#include "system/event_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "system/sdl_system_driver.h"
#include "tests/system/event_recorder.h"

namespace kestrel {
namespace {

// Leaves mods, x and y at 0 and gives no extra object, for tests where only id, source and data
// matter.
void Emit(int32_t id, const Ref<Object>& source, int32_t data) {
    TEvent::Create(id, source, data, 0, 0, 0, nullptr)->Emit();
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartEventQueueModule();
        // SDL's queue is flushed first because a poll pumps the system: what was left there could
        // otherwise turn into new events during the draining.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        while (PollEvent() != 0) {
        }
    }
};

TEST_F(EventQueueTest, EventsAreReadInOrderWithTheirFields) {
    auto source = MakeRef<TStringObject>("src");
    auto extra = MakeRef<TStringObject>("more");
    TEvent::Create(EventKeyDown, source, 82, 1, 2, 3, extra)->Emit();
    Emit(EventKeyUp, nullptr, 82);

    ASSERT_NE(PeekEvent(), nullptr);
    EXPECT_EQ(PeekEvent()->id, EventKeyDown);  // peeking takes nothing
    EXPECT_EQ(PollEvent(), EventKeyDown);
    EXPECT_EQ(EventData(), 82);
    EXPECT_EQ(EventMods(), 1);
    EXPECT_EQ(EventX(), 2);
    EXPECT_EQ(EventY(), 3);
    EXPECT_EQ(EventSource(), source);
    EXPECT_EQ(EventExtra(), extra);
    EXPECT_EQ(EventText(), "more");
    EXPECT_EQ(PollEvent(), EventKeyUp);
    // This event has no extra, so the text must not linger from the one before.
    EXPECT_EQ(EventText(), "");

    EXPECT_EQ(PeekEvent(), nullptr);
    // Polling an empty queue returns 0 and also resets the fields, including the source.
    EXPECT_EQ(PollEvent(), 0);
    EXPECT_EQ(EventId(), 0);
    EXPECT_EQ(EventData(), 0);
    EXPECT_EQ(EventSource(), nullptr);
}

TEST_F(EventQueueTest, AFullQueueDropsNewEventsButUpdatesAPendingWindowSize) {
    auto window = MakeRef<TStringObject>("window");
    auto otherWindow = MakeRef<TStringObject>("other");
    Emit(EventWindowSize, window, 1);
    // The window size event and these 255 keys make 256, which fills the queue.
    for (int i = 1; i < 256; ++i) Emit(EventKeyDown, nullptr, i);

    Emit(EventKeyDown, nullptr, 999);           // full: dropped
    Emit(EventWindowSize, otherWindow, 5);      // no pending one of its source: dropped
    // Accepted although the queue is full, because it takes no new place: it overwrites the event
    // already at the front, with all its fields.
    TEvent::Create(EventWindowSize, window, 640, 2, 3, 4, MakeRef<TStringObject>("new"))->Emit();

    ASSERT_EQ(PollEvent(), EventWindowSize);
    EXPECT_EQ(EventSource(), window);
    EXPECT_EQ(EventData(), 640);
    EXPECT_EQ(EventMods(), 2);
    EXPECT_EQ(EventX(), 3);
    EXPECT_EQ(EventY(), 4);
    EXPECT_EQ(EventText(), "new");
    // Keys 1 to 255 in unbroken order, then nothing, show that neither dropped event took a place.
    for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(PollEvent(), EventKeyDown);
        ASSERT_EQ(EventData(), i);
    }
    EXPECT_EQ(PollEvent(), 0);
}

TEST_F(EventQueueTest, CoalescingKindsUpdateThePendingEventOfTheirSource) {
    auto a = MakeRef<TStringObject>("a");
    auto b = MakeRef<TStringObject>("b");
    Emit(EventTimerTick, a, 1);
    Emit(EventTimerTick, b, 1);
    Emit(EventTimerTick, a, 2);
    Emit(EventWindowMove, a, 1);
    Emit(EventKeyDown, a, 65);
    Emit(EventKeyDown, a, 65);  // other kinds always queue
    // Six events go in and five come out: the second tick of a changes its data from 1 to 2 but
    // keeps its place ahead of b's tick, which stays at 1.
    const std::pair<int32_t, int32_t> expected[] = {
        {EventTimerTick, 2}, {EventTimerTick, 1}, {EventWindowMove, 1}, {EventKeyDown, 65}, {EventKeyDown, 65}};
    for (const auto& [id, data] : expected) {
        EXPECT_EQ(PollEvent(), id);
        EXPECT_EQ(EventData(), data);
    }
    EXPECT_EQ(PollEvent(), 0);
}

void Procedure(const SDL_Event& event, void*) { TranslateWindowMessage(event, nullptr); }

TEST_F(EventQueueTest, ReadsPumpTheSystem) {
    // No window with this id is created here; the number only ties the pushed events to the
    // registered procedure.
    constexpr Uint32 kWindow = 960;
    RegisterWindowProcedure(kWindow, Procedure, nullptr, 10, 10);
    SDL_Event close = testing::WindowEvent(SDL_WINDOWEVENT_CLOSE, kWindow);
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    // The close request lies only in SDL's queue, so it can be seen here only if the poll itself
    // pumps and translates it.
    EXPECT_EQ(PollEvent(), EventAppTerminate);

    // The delay lets WaitEvent normally start with nothing to read, so it has to keep pumping
    // until the key arrives.
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_Event key = testing::KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, 0, kWindow);
        SDL_PushEvent(&key);
    });
    EXPECT_EQ(WaitEvent(), EventKeyDown);
    // 81 is the code of the capital letter Q, not SDL's key code for q, which is 113.
    EXPECT_EQ(EventData(), 81);
    later.join();
    UnregisterWindowProcedure(kWindow);
}

}  // namespace
}  // namespace kestrel
