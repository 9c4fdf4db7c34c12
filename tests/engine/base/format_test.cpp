/*
 * Checks the printf-style format function through its returned strings: ordinary templates, flags
 * and widths, arguments of the wrong type, missing arguments and very large output. Bad input has
 * a defined result here instead of the undefined behaviour of the C functions.
 */
#include "engine/base/format.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using raro::format;

namespace {

TEST(FormatTest, FillsTheTemplatesTheAppUses)
{
    EXPECT_EQ(format("Male/%s/%s/%s.json", "Adult", "Begineers", std::string("Beauty")), "Male/Adult/Begineers/Beauty.json");
    EXPECT_EQ(format("%d%%", 42), "42%");
    EXPECT_EQ(format("Prority_%d", 3), "Prority_3");
    EXPECT_EQ(format("%s/%d.png", "Sun_Salutation", 12), "Sun_Salutation/12.png");
    EXPECT_EQ(format("gameId=%s", "14"), "gameId=14");
    EXPECT_EQ(format("%s/", "Raro"), "Raro/");
}

TEST(FormatTest, HonoursFlagsWidthAndPrecision)
{
    EXPECT_EQ(format("[%5d|%-4d|%03d]", 7, 8, 9), "[    7|8   |009]");
    EXPECT_EQ(format("%.2f", 3.14159), "3.14");
    EXPECT_EQ(format("%x %X %o %u", 255, 255, 8, 3u), "ff FF 10 3");
    EXPECT_EQ(format("%.3s", "abcdef"), "abc");
    EXPECT_EQ(format("%c", 'A'), "A");
    EXPECT_EQ(format("%ld %lld %zu", 1L, 2LL, std::size_t(3)), "1 2 3");
}

TEST(FormatTest, ConvertsMismatchedArgumentsInsteadOfMisreadingThem)
{
    // The conversion letter decides and the argument is converted to fit: "12abc" gives its
    // leading 12, 3.9 is cut to 3, and a null string prints as empty.
    EXPECT_EQ(format("%d", "12abc"), "12");
    EXPECT_EQ(format("%d", 3.9), "3");
    EXPECT_EQ(format("%s", 5), "5");
    EXPECT_EQ(format("%s", 2.5), "2.5");
    EXPECT_EQ(format("%f", 2), "2.000000");
    EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "");
}

TEST(FormatTest, MissingArgumentsPrintNothingAndAreLoggedOnce)
{
    raro::test::EventRecorder events;
    EXPECT_EQ(format("a%db%sc"), "abc");
    // Two arguments were missing, yet the call logs one entry.
    EXPECT_EQ(events.named("log").size(), 1u);
    // Surplus arguments are ignored; a lone percent sign and an unknown conversion are copied as
    // they stand.
    EXPECT_EQ(format("%d", 1, 2, 3), "1");
    EXPECT_EQ(format("100%"), "100%");
    EXPECT_EQ(format("%q"), "%q");
}

TEST(FormatTest, HugeWidthsAndLongTextCannotOverflow)
{
    std::string big(100000, 'x');
    // The two extra characters are the angle brackets, so long text is not cut.
    EXPECT_EQ(format("<%s>", big).size(), big.size() + 2);
    // A requested width is capped at 4096, unlike the length of inserted text above.
    EXPECT_EQ(format("%999999999d", 1).size(), 4096u);
}

}
