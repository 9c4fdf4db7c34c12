/*
 * Checks that main-thread-only functions abort when called from another thread, and that a
 * callback bound through a WeakPtrFactory reaches its owner only while the owner lives.
 */
#include "engine/base/main_thread.h"
#include "engine/base/weak_ptr.h"
#include "engine/scene/scheduler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace raro;

namespace {
// The factory is declared last and so destroyed first, before the counter its callbacks change.
struct Owner {
    int calls { 0 };
    void call(int times) { calls += times; }
    WeakPtrFactory<Owner> factory { this };
};
}

TEST(MainThreadDeathTest, MainThreadOnlyCodeCalledFromAnotherThreadAbortsNamingTheFunction)
{
#if !RARO_CHECK_THREADS
    GTEST_SKIP() << "the main-thread checks are on in the Debug and the sanitized builds only";
#else
    // Runs each death statement in a freshly started process, which suits statements that start
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { Scheduler::shared().update(0); }).join(),
                 "raro::Scheduler::update\\(float\\) runs on the main thread only, and was called from another thread");
    Owner owner;
    auto callback = bindWeak(owner.factory, &Owner::call);
    EXPECT_DEATH(std::thread([&] { callback(1); }).join(), "WeakPtr.*::get\\(\\) const.* runs on the main thread only");
    callback(2); // the main thread's call goes through
    // The call with 1 happened in the death test's child process, so only the 2 counts here.
    EXPECT_EQ(owner.calls, 2);
#endif
}

TEST(WeakPtrTest, ABoundCallbackCallsItsMethodWhileTheOwnerLivesAndNothingAfter)
{
    auto owner = std::make_unique<Owner>();
    auto callback = bindWeak(owner->factory, &Owner::call);
    callback(3);
    EXPECT_EQ(owner->calls, 3);
    owner.reset();
    callback(4); // the owner is gone: nothing is called, nothing crashes
}
