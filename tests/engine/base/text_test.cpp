/*
 * Checks with one table that leadingInt skips leading white space, takes at most one sign, stops
 * at the first character that is no digit, gives 0 when no digit was found and clamps to the range
 * of int.
 */
#include "engine/base/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

namespace {

TEST(TextTest, LeadingIntReadsAsStrtolClampedAndOnlyWithinTheView)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const struct {
        std::string_view text;
        int value;
    } cases[] = {
        { "42", 42 }, { " \t\n-7", -7 }, { "+3", 3 }, { "1x", 1 }, { " 1x", 1 }, { "007", 7 },
        { "", 0 }, { " ", 0 }, { "x1", 0 }, { "-", 0 }, { "+-5", 0 }, { "- 5", 0 }, { "3.9", 3 },
        { "2147483647", kMax }, { "2147483648", kMax }, { "99999999999999999999999", kMax },
        { "-2147483648", kMin }, { "-2147483649", kMin }, { "-99999999999999999999999", kMin },
        // Views into longer text: the digits past the view's end are not read.
        { std::string_view("12345", 2), 12 }, { std::string_view("7\0" "9", 1), 7 }, { std::string_view("-8", 1), 0 },
    };
    // The length is printed too, because the text alone does not show where a view ends or that it
    // holds a null byte.
    for (const auto& c : cases)
        EXPECT_EQ(raro::leadingInt(c.text), c.value) << std::string(c.text) << " (" << c.text.size() << " bytes)";
}

}
