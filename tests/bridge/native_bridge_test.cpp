/*
 * Exercises both routes from native code to Java. Direct calls name a class and a method and run
 * against a simulated Java environment, where JavaCalls logs what was reached; messages go as JSON
 * text to an endpoint set on the shared MessageBridge. The environment must be attached before a
 * class can be registered in it.
 */
#include "src/bridge/native_bridge.h"

#include "engine/services/simulated_java.h"
#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

// Registers one class with the same method name in static and instance form, so the log shows
// which form was reached. The handlers capture this, so the object must stay alive and in place
// while calls can arrive.
struct JavaCalls {
    std::vector<std::string> calls;
    void install()
    {
        SimulatedJavaEnvironment::attach();
        JavaClassDefinition definition;
        definition.staticMethods["initialize"] = [this] { calls.push_back("static initialize"); };
        definition.instanceMethods["initialize"] = [this](JavaObject& object) { calls.push_back("instance initialize on " + object.getClassPath()); };
        SimulatedJavaEnvironment::current()->registerClass("com/x/Module", std::move(definition));
    }
};

// The last argument picks the form: true calls the static method, false calls the method on an
// object of the class.
TEST(NativeBridgeTest, DirectCallsReachStaticAndInstanceMethodsAndReleaseTheClass)
{
    JavaCalls java;
    java.install();
    test::EventRecorder events;
    Utility::setupNativeBridge("com/x/Module", "initialize", true);
    Utility::setupNativeBridge("com/x/Module", "initialize", false);
    EXPECT_EQ(java.calls, (std::vector<std::string> { "static initialize", "instance initialize on com/x/Module" }));
    // No local reference may be left over, on either the static or the instance path.
    EXPECT_EQ(SimulatedJavaEnvironment::current()->localReferenceCount(), 0);
    auto calls = events.named("java_call");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fields.at("static"), Variant(true));
    EXPECT_EQ(calls[1].fields.at("static"), Variant(false));
    EXPECT_EQ(calls[1].fields.at("class").asString(), "com/x/Module");
}

TEST(NativeBridgeTest, MissingPiecesEndTheCallQuietly)
{
    test::EventRecorder events;
    Utility::setupNativeBridge("com/x/Module", "initialize", true); // no Java side attached
    JavaCalls java;
    java.install();
    Utility::setupNativeBridge("", "initialize", true);
    // From here each call fails one step later: first the class is unknown, then the class exists
    // but has no such method in instance or static form.
    Utility::setupNativeBridge("com/x/Missing", "initialize", true);
    Utility::setupNativeBridge("com/x/Module", "start", false);
    Utility::setupNativeBridge("com/x/Module", "start", true);
    EXPECT_TRUE(java.calls.empty());
    // Failed calls record no event at all, not even a log line.
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(SimulatedJavaEnvironment::current()->localReferenceCount(), 0);
}

TEST(NativeBridgeTest, MessagesGoToTheAdsModuleReceiver)
{
    std::vector<std::string> sent;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { sent.push_back(text); });
    NativeBridge::sendToAdsModule(NativeBridge::Message::showBannerAd, VariantMap { { NativeBridge::Param::network, "admob" } });
    NativeBridge::sendToAdsModule(NativeBridge::Message::share, VariantMap { { NativeBridge::Param::share, "Raro" } });
    ASSERT_EQ(sent.size(), 2u);
    // The text is compared exactly, so key order matters too. The caller passes one parameter, and
    // ndkIdentifier is added on the way.
    EXPECT_EQ(sent[0], R"({"calling_method_name":"showBannerAd","calling_method_params":{"ndkIdentifier":"ndk-receiver-ads-module","network":"admob"}})");
    EXPECT_EQ(sent[1], R"({"calling_method_name":"share","calling_method_params":{"ndkIdentifier":"ndk-receiver-ads-module","share":"Raro"}})");
}

}
