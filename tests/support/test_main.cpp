// The tests' host: plugs the platform's frame services into the scene runner as raro-sim does,
// keeps every request on servers the tests start, then runs the tests.
#include "host/frame_services.h"
#include "tests/support/network_guard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    raro::sim::plugFrameServices();
    raro::test::guardTheNetwork();
    return RUN_ALL_TESTS();
}
