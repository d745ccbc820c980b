/*
 * Exercises AssertionFailed through the failed-check service double, whose answer decides what
 * follows: continuing throws an LException with code 9932, quitting ends the process, and saving
 * first runs the emergency save hook. The double's reports, its answer and the hook outlive a
 * single test, so the fixture resets them around each one. The report counter is not reset, so
 * tests compare it with a value taken beforehand. Cases that end the process run in a child
 * process as death tests.
 */
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"

#include "Platform/Framework/LException.h"
#include "Tests/Support/DataServiceDoubles.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class AssertionFailedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFailedCheckDouble().reports.clear();
        TheFailedCheckDouble().answer = IFailedCheckService::kContinue;
    }
    void TearDown() override
    {
        TheFailedCheckDouble().answer = IFailedCheckService::kContinue;
        SetEmergencySaveHook(nullptr);
    }
};

// Returns the code of the thrown LException, or 0 when AssertionFailed returns normally, so one
// comparison with 9932 checks both that it threw and what it threw.
ExceptionCode CodeOfFailure(const char* expr, const char* path, SInt32 line)
{
    try {
        AssertionFailed(expr, path, line);
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

TEST_F(AssertionFailedTest, ContinueReportsFileNameAndThrows9932)
{
    // The expected name is what follows the last slash: a path without one is reported whole, and
    // one ending in a slash gives an empty name.
    struct Case {
        const char* path;
        const char* fileName;
    } cases[] = {
        {"Source/High level App Objects/QyntelApp", "QyntelApp"},
        {"/abs/path/SString.cpp", "SString.cpp"},
        {"NoFolders.cpp", "NoFolders.cpp"},
        {"trailing/", ""},
    };
    SInt32 before = GetAssertionReportCount();
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfFailure("fString", c.path, 42), 9932) << c.path;
        ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
        EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "fString");
        EXPECT_EQ(TheFailedCheckDouble().reports.back().file, c.fileName);
        EXPECT_EQ(TheFailedCheckDouble().reports.back().line, 42);
    }
    EXPECT_EQ(GetAssertionReportCount() - before, 4);
    EXPECT_FALSE(FErrMgr::AssertionDialog());
}

// A failure while the report is showing is counted and thrown without a
// second report; the first report's flag is cleared on the way out.
class NestingDouble : public IFailedCheckService {
public:
    // With nest set, this fails twice more from inside the report: the first failure is caught
    // here, the second leaves by exception, so kContinue is not reached. If nested failures were
    // reported too, this method would call itself without end.
    Choice ReportFailedCheck(const std::string& expression, const std::string&, int32_t) override
    {
        shown.push_back(expression);
        activeWhileShown = FErrMgr::AssertionDialog();
        if (nest) {
            try {
                AssertionFailed("inner", "x/Inner.cpp", 1);
            } catch (const LException& e) {
                innerCode = e.GetErrorCode();
            }
            AssertionFailed("inner again", "x/Inner.cpp", 2);   // escapes the report
        }
        return kContinue;
    }
    std::vector<std::string> shown;
    bool nest = true;
    bool activeWhileShown = false;
    ExceptionCode innerCode = 0;
};

TEST_F(AssertionFailedTest, FailureDuringReportIsCountedNotShown)
{
    NestingDouble nesting;
    ScopedService<FailedCheckService> failedCheckSwap(&nesting);
    SInt32 before = GetAssertionReportCount();
    ExceptionCode code = CodeOfFailure("outer", "a/Outer.cpp", 7);

    EXPECT_EQ(code, 9932);
    EXPECT_EQ(nesting.innerCode, 9932);
    EXPECT_TRUE(nesting.activeWhileShown);
    EXPECT_EQ(nesting.shown, std::vector<std::string>{"outer"});
    // One outer failure plus the two nested ones make 3, although only the outer one was shown.
    EXPECT_EQ(GetAssertionReportCount() - before, 3);
    EXPECT_FALSE(FErrMgr::AssertionDialog());
}

TEST_F(AssertionFailedTest, MacrosPassTextFileAndLine)
{
    int value = 3;
    EXPECT_NO_THROW(Assert_(value == 3));
    // The failing check must stay on the very next line, or the expected number no longer matches.
    SInt32 expectedLine = __LINE__ + 1;
    EXPECT_THROW(Assert_(value > 5), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "value > 5");
    EXPECT_EQ(TheFailedCheckDouble().reports[0].file, "FErrMgrTest.cpp");
    EXPECT_EQ(TheFailedCheckDouble().reports[0].line, expectedLine);

    EXPECT_THROW(AssertMsg_(value > 5, "size < MoreMemoryThanWeCanConceiveOf"), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression,
              "size < MoreMemoryThanWeCanConceiveOf");
    EXPECT_NO_THROW(AssertMsg_(value == 3, "never"));
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 2u);
}

using AssertionFailedDeathTest = AssertionFailedTest;

void SayEmergencySaved()
{
    std::fputs("emergency save ran\n", stderr);
}

TEST_F(AssertionFailedDeathTest, QuitEndsProcessWithFailure)
{
    // The threadsafe style runs the child as a fresh process that goes through this test again up
    // to the death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook is installed, yet the pattern accepts only empty error output, which shows that
    // quitting skips the save. An escaping exception would end in exit code 0 and fail the check.
    EXPECT_EXIT(
        {
            TheFailedCheckDouble().answer = IFailedCheckService::kQuit;
            SetEmergencySaveHook(&SayEmergencySaved);
            try {
                AssertionFailed("!err", "a/b.cpp", 1);
            } catch (...) {
                std::exit(0);   // must not be reached
            }
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "^$");
}

TEST_F(AssertionFailedDeathTest, SaveAndQuitRunsHookThenEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TheFailedCheckDouble().answer = IFailedCheckService::kSaveAndQuit;
            SetEmergencySaveHook(&SayEmergencySaved);
            try {
                AssertionFailed("!err", "a/b.cpp", 1);
            } catch (...) {
                std::exit(0);
            }
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "emergency save ran");
    // The hook set above existed only in the child process, so this case runs with none installed
    // and must still end with failure.
    EXPECT_EXIT(
        {
            TheFailedCheckDouble().answer = IFailedCheckService::kSaveAndQuit;
            try {
                AssertionFailed("!err", "a/b.cpp", 1);
            } catch (...) {
                std::exit(0);
            }
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
