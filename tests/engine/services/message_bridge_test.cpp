/*
 * Checks both directions of the message bridge between the engine and Java. Outgoing messages are
 * built as JSON text and handed to whatever endpoint is set, with a bridge_out event for the
 * trace. Incoming text goes in through receiveFromJava and reaches the registered callbacks when
 * SceneRunner steps a frame, so a test has to step one before it can expect a call. The tests that
 * send or receive use the shared bridge and shared scene runner instead of building their own.
 */
#include "engine/services/message_bridge.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <thread>

using namespace raro;

namespace {

TEST(MessageBridgeTest, OutgoingTextHasTheContractsForm)
{
    // The receiver joins the parameters in key order: "ndkIdentifier" comes before "network"
    // because 'd' sorts before 'e'.
    EXPECT_EQ(MessageBridge::buildOutgoingText("showVideoAd", VariantMap { { "network", "admob" } }, "ndk-receiver-ads-module"),
              R"({"calling_method_name":"showVideoAd","calling_method_params":{"ndkIdentifier":"ndk-receiver-ads-module","network":"admob"}})");
    // Null parameters still give a parameters object, holding the receiver alone. A value that is
    // not a map, such as the 5 below, is dropped the same way.
    EXPECT_EQ(MessageBridge::buildOutgoingText("share", Variant(), "r"),
              R"({"calling_method_name":"share","calling_method_params":{"ndkIdentifier":"r"}})");
    EXPECT_EQ(MessageBridge::buildOutgoingText("m", Variant(5), "r"),
              R"({"calling_method_name":"m","calling_method_params":{"ndkIdentifier":"r"}})");
}

// The text is the message written as one map would be, whatever the parameters hold: names on
// both sides of the receiver's, a receiver of their own that the real one replaces, nesting and
// characters that need escaping.
TEST(MessageBridgeTest, OutgoingTextIsTheMessageWrittenAsAMap)
{
    const Variant params[] = {
        VariantMap { { "a", 1 }, { "zeta", "z" }, { "ndkIdentifier", "forged" } },
        VariantMap { { "packageName", "com.example.app1234" } },
        VariantMap { { "nested", VariantMap { { "list", VariantVector { 1.5, true, Variant() } } } }, { "text", "q\"\\\n\u00e9" } },
        VariantMap {},
        Variant("not a map"),
    };
    for (const Variant& row : params) {
        VariantMap withReceiver = row.asMap();
        // Assigning overwrites a key the row already has, so "forged" becomes "ndk-receiver" and
        // the name appears once in the expected text.
        withReceiver["ndkIdentifier"] = "ndk-receiver";
        // The quote in the method name makes the name's own escaping part of the comparison, not
        // just that of the parameters.
        const std::string expected = toJsonText(VariantMap { { "calling_method_name", "m\"x" }, { "calling_method_params", withReceiver } });
        EXPECT_EQ(MessageBridge::buildOutgoingText("m\"x", row, "ndk-receiver"), expected) << expected;
    }
}

// The trace's event carries the parameters with the receiver; without a listener the message
// still goes out, the same text either way.
TEST(MessageBridgeTest, TheTraceSeesWhatIsSentAndAMessageGoesOutWithoutAListener)
{
    std::vector<std::string> sent;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { sent.push_back(text); });
    const VariantMap params { { "packageName", "com.x" }, { "ndkIdentifier", "forged" } };
    MessageBridge::shared().sendMessage("isGameInstalled", params, "r");
    {
        // The recorder lives only in this block, so the first send had no listener. That is why
        // one bridge_out event is expected here but two texts at the endpoint.
        test::EventRecorder events;
        MessageBridge::shared().sendMessage("isGameInstalled", params, "r");
        ASSERT_EQ(events.named("bridge_out").size(), 1u);
        const VariantMap fields = events.named("bridge_out")[0].fields;
        // The event must show "r", not "forged": the trace reports the parameters after the
        // receiver has been put in, as they go out.
        EXPECT_EQ(fields, (VariantMap { { "receiver", "r" }, { "method", "isGameInstalled" },
                                        { "params", VariantMap { { "packageName", "com.x" }, { "ndkIdentifier", "r" } } } }));
    }
    // The endpoint refers to the local vector and the bridge is shared, so it is taken out before
    // the vector goes away.
    MessageBridge::shared().setJavaEndpoint(nullptr);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], R"({"calling_method_name":"isGameInstalled","calling_method_params":{"ndkIdentifier":"r","packageName":"com.x"}})");
    EXPECT_EQ(sent[1], sent[0]);
}

TEST(MessageBridgeTest, SendsThroughTheEndpointAndAnEmptyMethodSendsNothing)
{
    test::EventRecorder events;
    std::vector<std::string> sent;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { sent.push_back(text); });
    // The empty method comes first, so the single text and single event expected below also prove
    // that it left no trace event.
    MessageBridge::shared().sendMessage("", VariantMap { { "a", 1 } }, "r");
    MessageBridge::shared().sendMessage("isGameInstalled", VariantMap { { "packageName", "com.x" } }, "r");
    ASSERT_EQ(sent.size(), 1u);
    const Result<Variant> parsed = parseJsonText(sent[0]);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->asMap().at("calling_method_params").asMap().at("packageName").asString(), "com.x");
    ASSERT_EQ(events.named("bridge_out").size(), 1u);
    EXPECT_EQ(events.named("bridge_out")[0].fields.at("method").asString(), "isGameInstalled");
}

// Callbacks are registered under a pair of names, but an incoming message carries only the method
// name. One setAdsCacheStatus message therefore calls both the "AdsSelector" and the "Other"
// callback.
TEST(MessageBridgeTest, IncomingMessagesReachEveryCallbackOfTheirNameInFrameStepTwo)
{
    test::EventRecorder events;
    MessageBridge& bridge = MessageBridge::shared();
    std::vector<std::string> heard;
    bridge.registerCallback("AdsSelector", "setAdsCacheStatus", [&](const Variant& p) { heard.push_back("ads " + p.asMap().at("k").asString()); });
    bridge.registerCallback("Other", "setAdsCacheStatus", [&](const Variant&) { heard.push_back("other"); });
    // A message without calling_method_params gives its callback a null value, not an empty map.
    bridge.registerCallback("AdsSelector", "adClosedCallback", [&](const Variant& p) { heard.push_back(p.isNull() ? "closed null" : "closed"); });

    bridge.receiveFromJava(R"({"calling_method_name":"setAdsCacheStatus","calling_method_params":{"k":"v"}})");
    bridge.receiveFromJava(R"({"calling_method_name":"adClosedCallback"})");
    EXPECT_TRUE(heard.empty()); // nothing before the frame
    SceneRunner::shared().stepFrame(1.0f / 60);
    // Messages are delivered in the order received. "AdsSelector" precedes "Other" both in
    // registration and alphabetically, so this does not settle which of the two orders callbacks
    // of one message.
    EXPECT_EQ(heard, (std::vector<std::string> { "ads v", "other", "closed null" }));
    // One event per message, not per callback: two messages made three calls.
    EXPECT_EQ(events.named("bridge_in").size(), 2u);
}

TEST(MessageBridgeTest, MalformedIncomingTextIsLoggedAndDropped)
{
    test::EventRecorder events;
    MessageBridge& bridge = MessageBridge::shared();
    int calls = 0;
    bridge.registerCallback("G", "m", [&](const Variant&) { ++calls; });
    // Each text fails differently: not JSON, a root that is not an object, no method name, a name
    // that is not a string, no text at all, and bytes that are not valid UTF-8 because they encode
    // surrogates one by one.
    const char* bad[] = { "not json", "[1]", R"({"calling_method_params":{}})", R"({"calling_method_name":7})", "",
                          "{\"calling_method_name\":\"m\",\"calling_method_params\":{\"title\":\"\xED\xA0\xBE\xED\xB7\x98\"}}" };
    for (const char* text : bad)
        bridge.receiveFromJava(text);
    // A good message after the bad ones shows that they do not block the queue; it must add a call
    // but no log line.
    bridge.receiveFromJava(R"({"calling_method_name":"m","calling_method_params":{}})");
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events.named("log").size(), std::size(bad));
}

// Java answers from threads of its own: messages queued from another thread while frames run
// all arrive, in order, on the frame thread.
TEST(MessageBridgeTest, MessagesQueuedFromAnotherThreadWhileFramesRunArriveInOrderOnTheFrameThread)
{
    MessageBridge& bridge = MessageBridge::shared();
    const int total = 200000;
    int next = 0;
    bool inOrder = true, onFrameThread = true;
    const std::thread::id frameThread = std::this_thread::get_id();
    bridge.registerCallback("G", "tick", [&](const Variant& params) {
        // next is the index expected now, so a lost, repeated or swapped message breaks the match,
        // and inOrder then stays false. Only the callback and the frame loop touch these
        // variables, which is why they need no lock as long as delivery stays on the frame thread.
        inOrder = inOrder && params.asMap().at("i").asInt() == next;
        onFrameThread = onFrameThread && std::this_thread::get_id() == frameThread;
        ++next;
    });
    std::thread sender([&] {
        for (int i = 0; i < total; ++i)
            bridge.receiveFromJava("{\"calling_method_name\":\"tick\",\"calling_method_params\":{\"i\":" + std::to_string(i) + "}}");
    });
    // Without a time limit, one lost message would keep next below total and the loop would never
    // end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (next < total && std::chrono::steady_clock::now() < deadline)
        SceneRunner::shared().stepFrame(1.0f / 60);
    // Once the sender has joined, no more messages can arrive, so one further frame delivers what
    // is left and would also expose extra deliveries.
    sender.join();
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(next, total);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(onFrameThread);
}

// The same pair of names holds one callback. Appending to one string shows both that the new one
// ran and that the old one did not.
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
