/*
 * Checks the hook chains: the order in which links run, what is passed from link to link, how
 * links are detached, and the limits of the id table. A Trace travels down the chain as the data,
 * and the Record function adds the text of its link's Name context to it, so the order of calls
 * can be read back afterwards. The chain tests take a fresh id from NewHookId, which keeps their
 * links apart. Ids are limited to 256, so the test that uses them up does so in a child process.
 */
#include "system/hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"

namespace kestrel {
namespace {

// Each link appends its context's name to the trace carried as data.
class Trace : public Object {
public:
    // The tests keep their own reference to the trace, so the calls can be read even when a link
    // returned null.
    std::vector<std::string> calls;
};

// Serves as the context of a link. Two of them with equal text are still different contexts when a
// link is detached.
class Name : public Object {
public:
    explicit Name(std::string text) : text(std::move(text)) {}
    std::string text;
};

// The cast fails on null, so a link that runs after Consume records nothing. The context is cast
// unchecked: it must be a Name whenever the data is a Trace.
Ref<Object> Record(int32_t, const Ref<Object>& data, const Ref<Object>& context) {
    if (auto trace = std::dynamic_pointer_cast<Trace>(data))
        trace->calls.push_back(std::static_pointer_cast<Name>(context)->text);
    return data;
}

// Records first and then returns null, which becomes the data of the next link.
Ref<Object> Consume(int32_t, const Ref<Object>& data, const Ref<Object>& context) {
    Record(0, data, context);
    return nullptr;
}

// Ignores the result of the chain and reads the trace through its own reference.
std::vector<std::string> RunTrace(int32_t id) {
    auto trace = MakeRef<Trace>();
    RunHookChain(id, trace);
    return trace->calls;
}

TEST(HookChain, RunsByDescendingPriorityThenAttachmentOrder) {
    const int32_t id = NewHookId();
    auto queue = MakeRef<Name>("queue");
    auto input = MakeRef<Name>("input");
    auto second = MakeRef<Name>("input2");
    auto top = MakeRef<Name>("top");
    AttachHook(id, Record, queue, -10000);
    AttachHook(id, Record, input, 0);
    AttachHook(id, Record, second, 0);
    AttachHook(id, Record, top, 5);
    // Links were attached from the lowest priority up, so the expected order 5, 0, 0, -10000
    // cannot come from attachment order. The two links at 0 keep theirs.
    EXPECT_EQ(RunTrace(id), (std::vector<std::string>{"top", "input", "input2", "queue"}));
}

TEST(HookChain, EmptyChainReturnsTheDataUnchanged) {
    const int32_t id = NewHookId();
    auto data = MakeRef<Trace>();
    EXPECT_EQ(RunHookChain(id, data), data);
    EXPECT_EQ(RunHookChain(id, nullptr), nullptr);
}

TEST(HookChain, EveryLinkRunsAfterOneConsumesAndTheLastResultIsReturned) {
    const int32_t id = NewHookId();
    AttachHook(id, Consume, MakeRef<Name>("a"), 1);
    AttachHook(id, Record, MakeRef<Name>("b"), 0);
    auto trace = MakeRef<Trace>();
    // The second link sees Null and passes Null on; only the first link recorded.
    EXPECT_EQ(RunHookChain(id, trace), nullptr);
    EXPECT_EQ(trace->calls, (std::vector<std::string>{"a"}));
}

TEST(HookChain, DetachRemovesTheFirstLinkWithThatFunctionAndContext) {
    const int32_t id = NewHookId();
    auto a = MakeRef<Name>("a");
    auto b = MakeRef<Name>("b");
    AttachHook(id, Record, a, 0);
    AttachHook(id, Record, b, 0);
    AttachHook(id, Record, a, 0);
    DetachHook(id, Consume, a);                 // other function: nothing
    DetachHook(id, Record, MakeRef<Name>("a"));  // equal name, other object: nothing
    EXPECT_EQ(RunTrace(id), (std::vector<std::string>{"a", "b", "a"}));
    // The chain is a, b, a. Taking away the first a leaves b, a; taking away the last one would
    // have left a, b.
    DetachHook(id, Record, a);
    EXPECT_EQ(RunTrace(id), (std::vector<std::string>{"b", "a"}));
    DetachHook(id, Record, b);
    DetachHook(id, Record, a);
    // The third detach of a finds no link and does nothing.
    DetachHook(id, Record, a);
    EXPECT_TRUE(RunTrace(id).empty());
}

// Detaches its own link before it records. The chain that is running must still go on to the next
// link, and the next run must leave this one out.
Ref<Object> RecordOnce(int32_t id, const Ref<Object>& data, const Ref<Object>& context) {
    DetachHook(id, RecordOnce, context);
    return Record(id, data, context);
}

TEST(HookChain, ALinkMayDetachItselfWhileTheChainRuns) {
    const int32_t id = NewHookId();
    auto once = MakeRef<Name>("once");
    AttachHook(id, RecordOnce, once, 1);
    AttachHook(id, Record, MakeRef<Name>("after"), 0);
    EXPECT_EQ(RunTrace(id), (std::vector<std::string>{"once", "after"}));
    EXPECT_EQ(RunTrace(id), (std::vector<std::string>{"after"}));
}

TEST(HookChain, ALinkWithoutAFunctionRaises) {
    // A default-built link has no function, and running it must raise rather than call through a
    // null pointer.
    THook hook;
    try {
        hook.Run(0, nullptr);
        FAIL() << "no error raised";
    } catch (const TCoreException& error) {
        EXPECT_EQ(error.ToString(), "Attempt to call uninitialized function pointer");
    }
}

TEST(HookChain, IdsOutsideTheTableAreRejected) {
    // The table holds ids 0 to 255, so 256 is the first one past its end.
    EXPECT_THROW(AttachHook(256, Record, nullptr, 0), TArrayBoundsException);
    EXPECT_THROW(RunHookChain(-1, nullptr), TArrayBoundsException);
    EXPECT_THROW(DetachHook(1000, Record, nullptr), TArrayBoundsException);
}

// Takes every id, so it runs in a child process to leave the others for the rest.
TEST(HookIds, The257thIdRaisesAndSoDoesEveryLaterOne) {
    EXPECT_EXIT(
        {
            // Earlier tests in this process may already hold some ids.
            int32_t last = -1;
            try {
                // The loop ends by the exception alone. The assignment is skipped when NewHookId
                // throws, so last keeps the highest id handed out, 255.
                for (;;) last = NewHookId();
            } catch (const TRuntimeException& error) {
                if (last != 255 || error.ToString() != ErrorText::TooManyHookIds) std::exit(1);
            }
            try {
                // Asks again after the table is full. Exit code 1 means the first error was wrong,
                // 2 that this one has the wrong text, and 3 that this call raised nothing.
                NewHookId();
            } catch (const TRuntimeException& error) {
                std::exit(error.ToString() == ErrorText::TooManyHookIds ? 0 : 2);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrel
