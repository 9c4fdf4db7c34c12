// The tests' host: before and after every test, the process is put back as it starts (services
// ended, globals at their first values, the platform's frame services plugged into the scene runner
// as raro-sim does); every request is kept on servers the tests start; the app's folders are wired
// as an AppHost wires them, for the tests that build screens without one; then the tests run.
#include "src/app/app_wiring.h"
#include "tests/support/network_guard.h"
#include "tests/support/process_state.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    raro::app::wireTheApp();
    // In this order: before each test the reset runs first, then the guard points the app's
    // addresses at its failing server and puts its check back as the monitor's sink.
    raro::test::installProcessStateReset();
    raro::test::guardTheNetwork();
    const int result = RUN_ALL_TESTS();
    raro::test::endTheNetworkGuard();
    return result;
}
