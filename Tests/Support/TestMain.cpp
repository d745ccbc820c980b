// Test entry point: installs the application's class-library services as
// the program does and the service doubles, then runs the tests with every
// double fresh at the start of each test and its prepared answers used up
// at the end.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

class ServiceDoublesListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ResetServiceDoubles(); }

    // Runs before the result is printed, so the failure shows with the test.
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (test.result() != nullptr && test.result()->Skipped()) return;
        for (const std::string& unused : UnusedPreparedAnswers())
            ADD_FAILURE() << "prepared answers left unused by the test: " << unused;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InstallClassLibraryServices();
    InstallServiceDoubles();
    // Listeners hear OnTestEnd in reverse order: appended after the printer,
    // this one reports before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServiceDoublesListener);
    return RUN_ALL_TESTS();
}
