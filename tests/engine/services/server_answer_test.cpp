#include "engine/services/server_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace raro;

namespace {

// The answer a body gives when it is a JSON object; the test fails, and the answer is empty, when
// it is not.
ServerAnswer objectAnswer(const std::string& body)
{
    Result<ServerAnswer> answer = ServerAnswer::parse(body);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? std::move(*answer) : ServerAnswer();
}

TEST(ServerAnswerTest, LooksMembersUpIgnoringCaseFirstMatchWinning)
{
    const ServerAnswer answer = objectAnswer(R"({"Version":"2","VERSION":"3","count":4,"list":[1]})");
    EXPECT_EQ(answer.getString("version", "none"), "2");
    EXPECT_EQ(answer.getString("missing", "none"), "none");
    EXPECT_EQ(answer.getString("count", "none"), "none"); // not a string
    EXPECT_EQ(answer.getMember("COUNT"), Variant(4));
    EXPECT_TRUE(answer.hasMember("List"));
    EXPECT_TRUE(answer.getMember("absent").isNull());
}

// Only ASCII capitals fold: every letter at every place of a long name is found in either case,
// while the characters just beside the letters, and bytes above ASCII, stay themselves.
TEST(ServerAnswerTest, LetterCaseIsIgnoredForASCIILettersOnly)
{
    const std::string name = "AbCdEfGhIjKlMnOpQrStUvWxYz_0123456789";
    const ServerAnswer answer = objectAnswer("{\"" + name + R"(":"letters","a@":"at","a`":"grave","a[":"bracket","a{":"brace",)"
                                             + "\"\xc3\x81\":\"high\",\"\xc3\xa1\":\"other high\"}");
    std::string lower = name, upper = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string name;
        const char* value;
    };
    const Case cases[] = {
        { lower, "letters" }, { upper, "letters" }, { "A@", "at" }, { "A`", "grave" }, { "A[", "bracket" }, { "A{", "brace" },
        { "\xc3\x81", "high" }, { "\xc3\xa1", "other high" }, { "\xe3\x81", "absent" }, { "A", "absent" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(answer.getString(row.name, "absent"), row.value) << row.name;
}

TEST(ServerAnswerTest, SaysWhenABodyIsNotAnObject)
{
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        { "[1,2]", "JSON but not an object" },
        { "\"text\"", "JSON but not an object" },
        { "42", "JSON but not an object" },
        { "", "The document is empty. at offset 0" },
        { "<html>", "Invalid value. at offset 0" },
        { "{\"a\":1} trailing", "The document root must not be followed by other values. at offset 8" },
        { "{'a':1}", "Missing a name for object member. at offset 1" },
    };
    for (const auto& row : cases) {
        const Result<ServerAnswer> answer = ServerAnswer::parse(row.body);
        EXPECT_FALSE(answer) << row.body;
        EXPECT_EQ(answer.error(), row.error) << row.body;
    }
}

TEST(ServerAnswerTest, DeepNestingIsRejectedWithoutExhaustingTheStack)
{
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(ServerAnswer::parse(deep).error(), "nested deeper than 256 levels");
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
    const ServerAnswer answer = objectAnswer(body);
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

// Numbered members found in one pass give what a lookup of each name gives: first match ignoring
// case, a number only as "%d" writes it, a first member of another kind hiding a later string,
// prefixes that share their start, a suffix, an empty prefix, a template without "%d".
TEST(ServerAnswerTest, NumberedMembersAreWhatALookupOfEachNameFinds)
{
    const ServerAnswer answer = objectAnswer(R"({"Item_1":"a","ITEM_1":"twin","item_2":"b","Item_02":"lead","Item_+3":"sign","Item_3 ":"blank",)"
                                            R"("Item_4":4,"Item_4":"later","Item_5":"five","Item_0":"zero","Item_99999999999999999999":"huge",)"
                                            R"("Items_1":"longer","It_1":"shorter","Iter_2":"other","x1y":"mid","X2Y":"mid2","x3":"no suffix",)"
                                            R"("1_z":"lead digit","2_Z":"empty prefix","Item_6":"past","Item_3":"escaped",)"
                                            R"("É_1":"high","é_1":"other high","plain":"p"})");
    const std::vector<std::string_view> templates { "Item_%d", "Items_%d", "It_%d", "x%dy", "%d_z", "plain", "\xc3\x89_%d", "iter_%d" };
    const std::size_t slots = 5;
    const ServerAnswer::NumberedStrings numbered = answer.findNumberedStrings(templates, slots);
    std::size_t found = 0;
    for (std::size_t at = 0; at < templates.size(); ++at) {
        const std::string nameTemplate(templates[at]);
        const std::size_t number = nameTemplate.find("%d");
        for (std::size_t slot = 0; slot <= slots + 1; ++slot) {
            std::optional<std::string_view> expected;
            if (number != std::string::npos && slot >= 1 && slot <= slots)
                expected = answer.findString(nameTemplate.substr(0, number) + std::to_string(slot) + nameTemplate.substr(number + 2));
            EXPECT_EQ(numbered.find(at, slot), expected) << nameTemplate << " " << slot;
            found += expected.has_value();
        }
    }
    EXPECT_EQ(numbered.find(templates.size(), 1), std::nullopt);
    EXPECT_EQ(found, 12u);
    EXPECT_EQ(numbered.find(0, 1), std::optional<std::string_view>("a"));
    EXPECT_EQ(numbered.find(0, 3), std::optional<std::string_view>("escaped"));
    EXPECT_EQ(numbered.find(0, 4), std::nullopt);
    EXPECT_EQ(numbered.find(4, 2), std::optional<std::string_view>("empty prefix"));
}
