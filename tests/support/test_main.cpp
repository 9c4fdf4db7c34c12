// The tests' host: before and after every test, the process is put back as it starts (services
// ended, globals at their first values, the platform's frame services plugged into the scene runner
// as raro-sim does), then the tests run.
#include "tests/support/process_state.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    raro::test::installProcessStateReset();
    return RUN_ALL_TESTS();
}
