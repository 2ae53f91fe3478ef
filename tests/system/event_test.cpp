/*
 * Checks how events are built, named, printed as text and sent down the event hook chain. The
 * fixture starts the event module before each test, which puts the built-in descriptions in place.
 * Ids and names registered by a test stay for the rest of the process, so tests use ids of their
 * own or run in a child. The last test attaches a plain function to the chain and has to detach it
 * again, or it would go on collecting events.
 */
#include "system/event.h"

#include <gtest/gtest.h>

#include <vector>

#include "system/hook.h"

namespace kestrel {
namespace {

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { StartEventModule(); }
};

TEST_F(EventTest, NewEventHasDefaults) {
    TEvent event;
    EXPECT_EQ(event.id, 0);
    EXPECT_EQ(event.data, 0);
    EXPECT_EQ(event.mods, 0);
    EXPECT_EQ(event.x, 0);
    EXPECT_EQ(event.y, 0);
    EXPECT_EQ(event.source, nullptr);
    EXPECT_EQ(event.extra, nullptr);
}

TEST_F(EventTest, DescriptionsOfBuiltInIds) {
    struct Case {
        int32_t id;
        const char* name;
    };
    // The last four ids have no registered name and must give the empty string, zero and negative
    // numbers included.
    for (const Case& c : {Case{257, "AppSuspend"}, Case{259, "AppTerminate"}, Case{513, "KeyDown"},
                          Case{516, "KeyRepeat"}, Case{1030, "MouseLeave"}, Case{2049, "TimerTick"},
                          Case{8201, "GadgetShape"}, Case{16386, "WindowSize"}, Case{131073, "ProcessExit"},
                          Case{999, ""}, Case{25, ""}, Case{0, ""}, Case{-1, ""}})
        EXPECT_EQ(TEvent::DescriptionForId(c.id), c.name) << "id " << c.id;
}

TEST_F(EventTest, ToStringForms) {
    auto keyDown = TEvent::Create(EventKeyDown, nullptr, 82, 0, 0, 0, nullptr);
    EXPECT_EQ(keyDown->ToString(), "KeyDown: data=82, mods=0, x=0, y=0, extra=\"\"");

    auto move = TEvent::Create(EventMouseMove, nullptr, 2, 5, -3, 40, MakeRef<TStringObject>("note"));
    EXPECT_EQ(move->ToString(), "MouseMove: data=2, mods=5, x=-3, y=40, extra=\"note\"");

    // An extra that is not a string shows as empty text.
    auto other = TEvent::Create(999, nullptr, 0, 0, 0, 0, MakeRef<TEvent>());
    // An id without a description is printed by its number, so the event can still be told apart.
    EXPECT_EQ(other->ToString(), "Unknown Event, id=999: data=0, mods=0, x=0, y=0, extra=\"\"");
}

// User ids have the top bit set and count up from 1, which makes them negative as int32_t. An
// empty name is replaced by one made from the count, here UserEvent1. The child reports its result
// through the exit code.
TEST_F(EventTest, UserIdsCountFromTheTopBit) {
    // Run in a child so the first id handed out is known.
    EXPECT_EXIT(
        {
            const int32_t first = NewUserEventId("");
            const int32_t second = NewUserEventId("Tick2");
            const bool ok = first == static_cast<int32_t>(0x80000001u) &&
                            second == static_cast<int32_t>(0x80000002u) &&
                            TEvent::Create(first, nullptr, 0, 0, 0, 0, nullptr)->ToString().Find("UserEvent1: ") == 0 &&
                            TEvent::Create(second, nullptr, 0, 0, 0, 0, nullptr)->ToString().Find("Tick2: ") == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The numbers are chosen to overlap as text: 7000 and 700 are both beginnings of 70001, and 1 is
// its end. A lookup that matched on part of the number would return a wrong name.
TEST_F(EventTest, AnIdRegisteredTwiceKeepsItsFirstNameAndNamesDoNotLeakAcrossIds) {
    TEvent::RegisterId(70001, "First");
    TEvent::RegisterId(70001, "Second");
    TEvent::RegisterId(7000, "Short");
    EXPECT_EQ(TEvent::DescriptionForId(70001), "First");
    EXPECT_EQ(TEvent::DescriptionForId(7000), "Short");
    EXPECT_EQ(TEvent::DescriptionForId(700), "");
    EXPECT_EQ(TEvent::DescriptionForId(1), "");
}

// Kept at file scope because See is a plain function and is attached without a context.
std::vector<Ref<Object>> seen;
Ref<Object> See(int32_t, const Ref<Object>& data, const Ref<Object>&) {
    seen.push_back(data);
    return nullptr;
}

TEST_F(EventTest, EmitRunsTheEventChainWithTheEvent) {
    seen.clear();
    AttachHook(EventHookId(), See, nullptr, 50);
    auto event = TEvent::Create(EventKeyUp, nullptr, 65, 1, 0, 0, nullptr);
    // Emit answers 0 even though See returned null.
    EXPECT_EQ(event->Emit(), 0);
    DetachHook(EventHookId(), See, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    // Compares references, so the link must have received the very event that was emitted.
    EXPECT_EQ(seen[0], event);
}

}  // namespace
}  // namespace kestrel
