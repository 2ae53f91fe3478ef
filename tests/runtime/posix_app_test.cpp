// The fault names of runtime/posix_platform.cpp: a signal and its code.
#include "runtime/app.h"

#include <csignal>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(FaultName, NamesSignalsLikeTheirWin32Exceptions) {
    EXPECT_STREQ(FaultName(SIGSEGV, 0), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(FaultName(SIGFPE, FPE_INTDIV), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(FaultName(SIGILL, ILL_ILLOPC), "EXCEPTION_ILLEGAL_INSTRUCTION");
    EXPECT_STREQ(FaultName(SIGTRAP, TRAP_BRKPT), "EXCEPTION_BREAKPOINT");
    EXPECT_STREQ(FaultName(SIGUSR1, 0), "EXCEPTION_UNKNOWN");
}

}  // namespace
}  // namespace kestrel
