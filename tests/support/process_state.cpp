#include "tests/support/process_state.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/scene/view.h"
#include "engine/services/background_tasks.h"
#include "engine/services/simulated_java.h"
#include "engine/services/url_opener.h"
#include "host/frame_services.h"
#include "src/app/process_state.h"

#include <gtest/gtest.h>

namespace raro::test {

namespace {

// The platform's settings a process starts with, taken the first time, before any test has run.
struct FirstValues {
    Size deviceFrameSize;
    ContextAttributes contextAttributes;
};

const FirstValues& firstValues()
{
    static const FirstValues values { View::getDeviceFrameSize(), View::getContextAttributes() };
    return values;
}

// gtest reports a test's start before it constructs the fixture and its end after it deletes it,
// so a fixture's constructor and destructor both run between the two resets.
class ResetAroundEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetProcessState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetProcessState(); }
};

}

void resetProcessState()
{
    const FirstValues& first = firstValues();
    app::endProcessState();
    SimulatedJavaEnvironment::detach();
    UrlOpener::setHandler(nullptr);
    Monitor::setSink(nullptr);
    Log::setQuiet(false);
    View::setDeviceFrameSize(first.deviceFrameSize);
    View::setContextAttributes(first.contextAttributes);
    sim::plugFrameServices();
    // As in a headless run: work handed to worker threads is delivered in the frame it is due,
    // so that tests stepping frames as fast as they can see it as they saw synchronous work.
    // Tests of the main thread going on meanwhile turn it off.
    BackgroundTasks::shared().setLockstep(kBackgroundWaitSeconds);
}

void installProcessStateReset()
{
    firstValues();
    app::rememberFirstProcessState();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAroundEachTest);
}

}
