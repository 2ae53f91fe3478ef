/*
 * Captures standard output through gtest and compares the exact bytes, line endings included, that
 * string and stream printing leave there.
 */
#include "runtime/console.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(PrintLine, WritesUtf8UnitByUnitAndCrLf) {
    testing::internal::CaptureStdout();
    PrintLine(String(u"\u00e9"));
    PrintLine("");
    // D83D DE00 is a surrogate pair; each half becomes three bytes by itself, not one four-byte
    // sequence.
    PrintLine(String(u"A\u20ac\xD83D\xDE00"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\xC3\xA9\r\n"
              "\r\n"
              "A\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80\r\n");
}

TEST(StandardIOStream, IsOneStreamOverStandardOutput) {
    EXPECT_EQ(StandardIOStream(), StandardIOStream());
    testing::internal::CaptureStdout();
    WriteLine(StandardIOStream(), "plain");
    Flush(StandardIOStream());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain\r\n");
}

}  // namespace
}  // namespace kestrel
