/*
 * Checks that a Result holds either a value or an error text and converts to bool accordingly, for
 * int, for void and for a type that can only be moved.
 */
#include "engine/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using raro::Error;
using raro::Result;

namespace {

// half(8) gives 4, while half(7) gives the error "7 is odd".
Result<int> half(int number)
{
    if (number % 2)
        return Error { std::to_string(number) + " is odd" };
    return number / 2;
}

Result<void> even(int number)
{
    if (number % 2)
        return Error { "odd" };
    return {};
}

}

TEST(ResultTest, HoldsTheValueOrTheTextOfWhyNot)
{
    const Result<int> four = half(8);
    ASSERT_TRUE(four);
    EXPECT_EQ(*four, 4);
    // A success has an empty error text, so error() may be read without asking first.
    EXPECT_EQ(four.error(), "");

    const Result<int> none = half(7);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.error(), "7 is odd");

    EXPECT_EQ(four.valueOr(-1), 4);
    EXPECT_EQ(none.valueOr(-1), -1);

    EXPECT_TRUE(even(2).ok());
    EXPECT_EQ(even(3).error(), "odd");
    EXPECT_FALSE(even(3));
}

TEST(ResultTest, AValueOnlyMovedIsMovedOut)
{
    Result<std::unique_ptr<std::string>> made = std::make_unique<std::string>("kept");
    ASSERT_TRUE(made);
    std::unique_ptr<std::string> taken = std::move(made.value());
    EXPECT_EQ(*taken, "kept");
    // The Result still exists after the move, but holds the emptied pointer.
    EXPECT_EQ((*made).get(), nullptr);
    Result<std::unique_ptr<std::string>> again = std::make_unique<std::string>("again");
    // On an rvalue, valueOr() has to move the value out, as a unique_ptr cannot be copied.
    EXPECT_EQ(*std::move(again).valueOr(nullptr), "again");
    EXPECT_EQ(Result<std::unique_ptr<std::string>>(Error { "none" }).valueOr(nullptr), nullptr);
    // A string value and an error text stay apart.
    const Result<std::string> text = std::string("a value");
    const Result<std::string> failed = Error { "a value" };
    EXPECT_TRUE(text);
    EXPECT_EQ(text->size(), 7u);
    EXPECT_FALSE(failed);
}
