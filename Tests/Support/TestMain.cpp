// Test entry point: installs the service doubles, then runs the tests.
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InstallServiceDoubles();
    return RUN_ALL_TESTS();
}
