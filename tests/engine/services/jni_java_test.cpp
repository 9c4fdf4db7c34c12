// The native interface to a real Java machine, at its boundary, with -Xcheck:jni on: each case
// must also leave no warning of the checker in the machine's output.
#include "engine/scene/scene_runner.h"
#include "engine/services/jni_java.h"
#include "engine/services/message_bridge.h"
#include "host/jvm_java_side.h"
#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace raro;
using namespace raro::app;

namespace {

constexpr const char* kEcho = "raro/boundary/Echo";
constexpr const char* kEchoReceiver = "echo-receiver";
constexpr const char* kHost = "com/stridewell/flexora/desktop/DesktopHost";
const std::string kEmoji = "\xF0\x9F\xA7\x98"; // U+1F9D8, beyond the basic plane

// The machine's own interface, for what the tests check behind the layer's back.
JNIEnv* rawEnvironment()
{
    void* library = dlopen(RARO_JVM_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    auto created = reinterpret_cast<jint (*)(JavaVM**, jsize, jsize*)>(library ? dlsym(library, "JNI_GetCreatedJavaVMs") : nullptr);
    JavaVM* vm = nullptr;
    jsize count = 0;
    JNIEnv* env = nullptr;
    if (!created || created(&vm, 1, &count) != JNI_OK || count != 1 || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK)
        return nullptr;
    return env;
}

// What the callbacks heard, and on which thread.
struct Heard {
    std::vector<Variant> params;
    bool allOnFrameThread { true };
};

class JniBoundaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The first test in a process starts the machine: what it writes then counts too.
        outputBefore = JniJavaEnvironment::machineOutput().size();
        const Result<void> started = sim::startJavaMachine({ RARO_BOUNDARY_JAR }, true);
        ASSERT_TRUE(started) << started.error();
        java = JniJavaEnvironment::current();
        ASSERT_TRUE(java->callStaticWithTexts(kHost, "start", { "{}", "com.stridewell." + kEmoji + "\ncom.x" }));
        Utility::setupNativeBridge(kEcho, "initialize", true);
    }
    void TearDown() override
    {
        const std::string added = JniJavaEnvironment::machineOutput().substr(outputBefore);
        EXPECT_EQ(added.find("WARNING"), std::string::npos) << added;
        EXPECT_EQ(added.find("FATAL"), std::string::npos) << added;
    }

    Heard& listen(const std::string& name)
    {
        Heard& into = heard[name];
        const std::thread::id frameThread = std::this_thread::get_id();
        MessageBridge::shared().registerCallback("Boundary", name, [&into, frameThread](const Variant& params) {
            into.params.push_back(params);
            into.allOnFrameThread = into.allOnFrameThread && std::this_thread::get_id() == frameThread;
        });
        return into;
    }
    // Frames until the count of messages named is reached, at most the seconds given.
    bool framesUntil(const Heard& messages, std::size_t count, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (messages.params.size() < count && std::chrono::steady_clock::now() < deadline)
            SceneRunner::shared().stepFrame(1.0f / 60);
        return messages.params.size() == count;
    }

    JniJavaEnvironment* java { nullptr };
    std::size_t outputBefore { 0 };
    std::map<std::string, Heard> heard;
};

// The checker writes through the hook the tests read: a step that leaves an exception pending
// and goes on is reported.
TEST_F(JniBoundaryTest, TheCheckerReportsAStepThatIgnoresAPendingException)
{
    JNIEnv* env = rawEnvironment();
    ASSERT_NE(env, nullptr);
    jclass missing = env->FindClass("raro/boundary/Echo"); // not on the system loader: throws
    EXPECT_EQ(missing, nullptr);
    jclass objects = env->FindClass("java/lang/Object");    // called with the exception pending
    env->ExceptionClear();
    if (objects)
        env->DeleteLocalRef(objects);
    const std::size_t before = outputBefore;
    outputBefore = JniJavaEnvironment::machineOutput().size(); // the warning made here is the one expected
    EXPECT_NE(JniJavaEnvironment::machineOutput().substr(before).find("WARNING in native method: JNI call made with exception pending"), std::string::npos);
}

TEST_F(JniBoundaryTest, AnEmojiInATitleAndAPackageNameCrossesBothWaysByteForByte)
{
    Heard& echoed = listen("echoed");
    Heard& status = listen(NativeBridge::Callback::isGameInstalledStatus);
    const std::string title = "Sun_salutation_" + kEmoji;
    MessageBridge::shared().sendMessage("echo", VariantMap { { "title", title } }, kEchoReceiver);
    NativeBridge::sendToAdsModule(NativeBridge::Message::isGameInstalled, VariantMap { { NativeBridge::Param::packageName, "com.stridewell." + kEmoji } });
    SceneRunner::shared().stepFrame(1.0f / 60);
    ASSERT_EQ(echoed.params.size(), 1u);
    EXPECT_EQ(echoed.params[0].asMap().at("title").asString(), title);
    EXPECT_EQ(echoed.params[0].asMap().at("codePoints").asInt(), 16); // one character in Java, not two or four
    ASSERT_EQ(status.params.size(), 1u);
    EXPECT_EQ(status.params[0].asMap().at(NativeBridge::Param::packageName).asString(), "com.stridewell." + kEmoji);
    EXPECT_EQ(status.params[0].asMap().at(NativeBridge::Param::isInstalled), Variant(true)); // Java matched the same text
}

TEST_F(JniBoundaryTest, AMessageFromAJavaWorkerThreadIsDeliveredOnTheFrameThread)
{
    Heard& worker = listen("workerSays");
    MessageBridge::shared().sendMessage("fromWorker", Variant(), kEchoReceiver);
    ASSERT_TRUE(framesUntil(worker, 1, 30));
    EXPECT_EQ(worker.params[0].asMap().at("javaThread").asString(), "echo-worker");
    EXPECT_TRUE(worker.allOnFrameThread);
}

TEST_F(JniBoundaryTest, TwoHundredThousandMessagesFromAJavaThreadArriveInOrderWhileFramesRun)
{
    const int total = 200000;
    Heard& ticks = listen("tick");
    MessageBridge::shared().sendMessage("burst", VariantMap { { "count", total } }, kEchoReceiver);
    ASSERT_TRUE(framesUntil(ticks, total, 120)) << ticks.params.size();
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(ticks.params[static_cast<std::size_t>(i)].asMap().at("i").asInt(), i);
    EXPECT_TRUE(ticks.allOnFrameThread);
}

TEST_F(JniBoundaryTest, FiveThousandMessagesInOneFrameAreAnsweredInTheNext)
{
    Heard& status = listen(NativeBridge::Callback::isGameInstalledStatus);
    for (int i = 0; i < 5000; ++i)
        NativeBridge::sendToAdsModule(NativeBridge::Message::isGameInstalled, VariantMap { { NativeBridge::Param::packageName, "com.p" + std::to_string(i) } });
    SceneRunner::shared().stepFrame(1.0f / 60);
    ASSERT_EQ(status.params.size(), 5000u);
    EXPECT_EQ(status.params[4999].asMap().at(NativeBridge::Param::packageName).asString(), "com.p4999");
}

// A missing class or method, and a module that throws, each end the call with one log line; the
// next direct call works.
TEST_F(JniBoundaryTest, MissingClassesAndMethodsAndThrowingModulesEndQuietlyWithOneLine)
{
    struct Case {
        const char* classPath;
        const char* method;
        bool isStatic;
        bool reachesJava; // the call itself, before it fails
        const char* logged;
    };
    const Case cases[] = {
        { "raro/boundary/Missing", "initialize", true, false, "no class raro/boundary/Missing (java.lang.ClassNotFoundException: raro.boundary.Missing)" },
        { kEcho, "absent", true, false, "no static method absent()V in raro/boundary/Echo (java.lang.NoSuchMethodError: absent)" },
        { kEcho, "absent", false, false, "no method absent()V in raro/boundary/Echo (java.lang.NoSuchMethodError: absent)" },
        { "raro/boundary/Throwing", "initialize", true, true,
          "raro/boundary/Throwing.initialize threw (java.lang.IllegalStateException: static initialize fails)" },
        { "raro/boundary/Throwing", "start", false, true, "raro/boundary/Throwing.start threw (java.lang.IllegalStateException: instance start fails)" },
    };
    Heard& echoed = listen("echoed");
    for (const Case& row : cases) {
        test::EventRecorder events;
        Utility::setupNativeBridge(row.classPath, row.method, row.isStatic);
        ASSERT_EQ(events.named("log").size(), 1u) << row.classPath << "." << row.method;
        EXPECT_EQ(events.named("log")[0].fields.at("text").asString(), std::string("java: ") + row.logged);
        // The next direct call and the next message find nothing pending.
        Utility::setupNativeBridge(kEcho, "initialize", true);
        EXPECT_EQ(events.named("java_call").size(), row.reachesJava ? 2u : 1u);
        MessageBridge::shared().sendMessage("echo", VariantMap { { "title", "t" } }, kEchoReceiver);
        EXPECT_EQ(events.named("log").size(), 1u);
    }
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(echoed.params.size(), std::size(cases));
}

// The app's classes are in a class loader of their own, which a thread the core attached does
// not see through the system loader; the direct call still finds them.
TEST_F(JniBoundaryTest, AClassIsFoundFromAThreadTheCoreAttached)
{
    Heard& ran = listen("lateModuleRan");
    bool systemLoaderSawIt = true;
    std::thread core([&] {
        Utility::setupNativeBridge("raro/boundary/LateModule", "initialize", true);
        JNIEnv* env = rawEnvironment(); // attached by the call above
        if (!env)
            return;
        jclass direct = env->FindClass("raro/boundary/LateModule");
        systemLoaderSawIt = direct != nullptr;
        env->ExceptionClear();
        if (direct)
            env->DeleteLocalRef(direct);
    });
    core.join();
    EXPECT_FALSE(systemLoaderSawIt);
    SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(ran.params.size(), 1u);
}

}
