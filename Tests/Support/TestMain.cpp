// Test entry point: installs the application's class-library services as
// the program does and the service doubles, then runs the tests.
#include "Source/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InstallClassLibraryServices();
    InstallServiceDoubles();
    return RUN_ALL_TESTS();
}
