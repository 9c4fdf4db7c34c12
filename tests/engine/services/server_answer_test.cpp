#include "engine/services/server_answer.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

TEST(ServerAnswerTest, LooksMembersUpIgnoringCaseFirstMatchWinning)
{
    ServerAnswer answer = ServerAnswer::parse(R"({"Version":"2","VERSION":"3","count":4,"list":[1]})");
    ASSERT_TRUE(answer.isObject());
    EXPECT_EQ(answer.getString("version", "none"), "2");
    EXPECT_EQ(answer.getString("missing", "none"), "none");
    EXPECT_EQ(answer.getString("count", "none"), "none"); // not a string
    EXPECT_EQ(answer.getMember("COUNT"), Variant(4));
    EXPECT_TRUE(answer.hasMember("List"));
    EXPECT_TRUE(answer.getMember("absent").isNull());
}

TEST(ServerAnswerTest, SaysWhenABodyIsNotAnObject)
{
    struct Case {
        const char* body;
        ServerAnswer::Status status;
    };
    const Case cases[] = {
        { "[1,2]", ServerAnswer::Status::NotObject }, { "\"text\"", ServerAnswer::Status::NotObject },
        { "42", ServerAnswer::Status::NotObject },     { "", ServerAnswer::Status::Malformed },
        { "<html>", ServerAnswer::Status::Malformed }, { "{\"a\":1} trailing", ServerAnswer::Status::Malformed },
        { "{'a':1}", ServerAnswer::Status::Malformed },
    };
    for (const auto& row : cases) {
        ServerAnswer answer = ServerAnswer::parse(row.body);
        EXPECT_EQ(answer.getStatus(), row.status) << row.body;
        EXPECT_FALSE(answer.isObject());
        EXPECT_EQ(answer.getString("a", "d"), "d");
    }
}

TEST(ServerAnswerTest, DeepNestingIsRejectedWithoutExhaustingTheStack)
{
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(ServerAnswer::parse(deep).getStatus(), ServerAnswer::Status::Malformed);
}

}
