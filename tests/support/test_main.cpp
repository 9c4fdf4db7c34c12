// The tests' host: plugs the platform's frame services into the scene runner as raro-sim does,
// then runs the tests.
#include "host/frame_services.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    raro::sim::plugFrameServices();
    return RUN_ALL_TESTS();
}
