#include "Tests/Support/TestRun.h"

#include "Tests/Support/DataServiceDoubles.h"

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

int RunTestsWithServiceDoubles(int argc, char** argv, void (*install)())
{
    ::testing::InitGoogleTest(&argc, argv);
    if (install != nullptr) install();
    InstallServiceDoubles();
    // Listeners hear OnTestEnd in reverse order: appended after the printer,
    // this one reports before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServiceDoublesListener);
    return RUN_ALL_TESTS();
}
