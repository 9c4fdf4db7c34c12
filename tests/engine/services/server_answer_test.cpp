#include "engine/services/server_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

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

// A big answer looked up in the orders a reader uses (member order, backwards, scattered, absent
// names between), against a plain scan for the first member whose name matches ignoring case.
TEST(ServerAnswerTest, ABigAnswerFindsTheFirstMatchInAnyOrderOfLookups)
{
    std::vector<std::string> names;
    std::string body = "{";
    for (int slot = 0; slot < 3000; ++slot) {
        // Every 7th slot repeats an earlier name in another case; every 11th is a later twin of
        // its own name, close enough to be among the members tried first.
        std::string name = "Name_" + std::to_string(slot % 7 == 6 ? slot / 2 : slot);
        if (slot % 7 == 6)
            name[0] = 'n';
        if (slot % 11 == 10)
            name = names.back();
        names.push_back(name);
        body += (slot ? ",\"" : "\"") + name + "\":\"" + std::to_string(slot) + "\"";
    }
    body += "}";
    ServerAnswer answer = ServerAnswer::parse(body);
    ASSERT_EQ(answer.memberCount(), names.size());
    std::map<std::string, std::size_t> firstOfFolded;
    for (std::size_t at = 0; at < names.size(); ++at) {
        std::string folded = names[at];
        std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
        firstOfFolded.emplace(folded, at);
    }
    auto firstMatch = [&](std::string wanted) -> std::string {
        std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
        auto found = firstOfFolded.find(wanted);
        return found == firstOfFolded.end() ? "absent" : std::to_string(found->second);
    };
    std::vector<std::string> lookups;
    for (int slot = 0; slot < 3000; ++slot)
        lookups.push_back("NAME_" + std::to_string(slot));
    for (int slot = 2999; slot >= 0; slot -= 3)
        lookups.push_back("name_" + std::to_string(slot));
    for (int step = 0; step < 3000; ++step) {
        lookups.push_back("Name_" + std::to_string((step * 1237) % 3500));
        lookups.push_back("Name_" + std::to_string(step) + "x");
    }
    for (const std::string& name : lookups)
        ASSERT_EQ(answer.getString(name, "absent"), firstMatch(name)) << name;
}
