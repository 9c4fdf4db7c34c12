#include "engine/services/message_bridge.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

TEST(MessageBridgeTest, OutgoingTextHasTheContractsForm)
{
    EXPECT_EQ(MessageBridge::buildOutgoingText("showVideoAd", VariantMap { { "network", "admob" } }, "ndk-receiver-ads-module"),
              R"({"calling_method_name":"showVideoAd","calling_method_params":{"ndkIdentifier":"ndk-receiver-ads-module","network":"admob"}})");
    EXPECT_EQ(MessageBridge::buildOutgoingText("share", Variant(), "r"),
              R"({"calling_method_name":"share","calling_method_params":{"ndkIdentifier":"r"}})");
    EXPECT_EQ(MessageBridge::buildOutgoingText("m", Variant(5), "r"),
              R"({"calling_method_name":"m","calling_method_params":{"ndkIdentifier":"r"}})");
}

TEST(MessageBridgeTest, SendsThroughTheEndpointAndAnEmptyMethodSendsNothing)
{
    test::EventRecorder events;
    std::vector<std::string> sent;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { sent.push_back(text); });
    MessageBridge::shared().sendMessage("", VariantMap { { "a", 1 } }, "r");
    MessageBridge::shared().sendMessage("isGameInstalled", VariantMap { { "packageName", "com.x" } }, "r");
    ASSERT_EQ(sent.size(), 1u);
    Variant parsed;
    std::string error;
    ASSERT_TRUE(parseJsonText(sent[0], parsed, error));
    EXPECT_EQ(parsed.asMap().at("calling_method_params").asMap().at("packageName").asString(), "com.x");
    ASSERT_EQ(events.named("bridge_out").size(), 1u);
    EXPECT_EQ(events.named("bridge_out")[0].fields.at("method").asString(), "isGameInstalled");
}

TEST(MessageBridgeTest, IncomingMessagesReachEveryCallbackOfTheirNameInFrameStepTwo)
{
    test::EventRecorder events;
    MessageBridge& bridge = MessageBridge::shared();
    std::vector<std::string> heard;
    bridge.registerCallback("AdsSelector", "setAdsCacheStatus", [&](const Variant& p) { heard.push_back("ads " + p.asMap().at("k").asString()); });
    bridge.registerCallback("Other", "setAdsCacheStatus", [&](const Variant&) { heard.push_back("other"); });
    bridge.registerCallback("AdsSelector", "adClosedCallback", [&](const Variant& p) { heard.push_back(p.isNull() ? "closed null" : "closed"); });

    bridge.receiveFromJava(R"({"calling_method_name":"setAdsCacheStatus","calling_method_params":{"k":"v"}})");
    bridge.receiveFromJava(R"({"calling_method_name":"adClosedCallback"})");
    EXPECT_TRUE(heard.empty()); // nothing before the frame
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(heard, (std::vector<std::string> { "ads v", "other", "closed null" }));
    EXPECT_EQ(events.named("bridge_in").size(), 2u);
}

TEST(MessageBridgeTest, MalformedIncomingTextIsLoggedAndDropped)
{
    test::EventRecorder events;
    MessageBridge& bridge = MessageBridge::shared();
    int calls = 0;
    bridge.registerCallback("G", "m", [&](const Variant&) { ++calls; });
    const char* bad[] = { "not json", "[1]", R"({"calling_method_params":{}})", R"({"calling_method_name":7})", "" };
    for (const char* text : bad)
        bridge.receiveFromJava(text);
    bridge.receiveFromJava(R"({"calling_method_name":"m","calling_method_params":{}})");
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events.named("log").size(), 5u);
}

TEST(MessageBridgeTest, RegisteringAgainReplacesTheCallback)
{
    MessageBridge& bridge = MessageBridge::shared();
    std::string heard;
    bridge.registerCallback("G", "m", [&](const Variant&) { heard += "old"; });
    bridge.registerCallback("G", "m", [&](const Variant&) { heard += "new"; });
    bridge.receiveFromJava(R"({"calling_method_name":"m"})");
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(heard, "new");
}

}
