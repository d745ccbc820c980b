/*
 * Checks named counters that are kept twice, once since the last reset and once for all time,
 * along with their saving to the preferences store, their reading at the next start and the report
 * table. The keeper under test takes its time from a field the test sets, so dates and the
 * one-minute save limit are exact and need no waiting. The fixture gives a test its own
 * configuration folder and clears the stored keys before and after, so a value found in the store
 * was put there by that test.
 */
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/CoreFoundation/CFString.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// A keeper whose clock the test sets.
class ClockedStatisticsKeeper : public StatisticsKeeper {
public:
    // StartClock() is called from this constructor because a virtual call made while the base
    // class is being built would not reach the Now() below, and fNow would not be set yet.
    explicit ClockedStatisticsKeeper(UInt32 start) : fNow(start) { StartClock(); }
    UInt32 fNow;

protected:
    UInt32 Now() const override { return fNow; }
};

class StatisticsKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mConfig.emplace("qy-stats");
        mRoot = mConfig->Root();
        ASSERT_FALSE(mRoot.empty());
        ClearStore();
    }
    void TearDown() override
    {
        // The keys are cleared while the test's configuration folder is still in force; resetting
        // mConfig first would aim the clearing elsewhere.
        ClearStore();
        mConfig.reset();
    }
    static void ClearStore()
    {
        for (const char* key : {"StatisticNames", "ResettableValues", "AllValues", "StartDate", "ResetDate"}) {
            CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
            // A null value removes the key. The any-user, any-host pair has to match the one used
            // in Stored(), or the two would look at different places.
            CFPreferencesSetValue(k, nullptr, CFSTR("Qyntel Preferences"), kCFPreferencesAnyUser,
                                  kCFPreferencesAnyHost);
            CFRelease(k);
        }
    }
    static bool Stored()
    {
        CFTypeRef v = CFPreferencesCopyValue(CFSTR("StatisticNames"), CFSTR("Qyntel Preferences"),
                                             kCFPreferencesAnyUser, kCFPreferencesAnyHost);
        // The copied value belongs to the caller and must be released. Afterwards the pointer is
        // only compared with null.
        if (v != nullptr) CFRelease(v);
        return v != nullptr;
    }
    static std::string Cell(SStringTable& t, SInt32 row, SInt32 column)
    {
        const SString* s = t.GetCell(row, column);
        // Gives a missing cell its own text, so that a test can tell it from a cell holding an
        // empty string.
        return s != nullptr ? Str(*s) : "(none)";
    }
    std::string mRoot;
    std::optional<ScopedConfigHome> mConfig;
};

TEST_F(StatisticsKeeperTest, IncrementsAppendNewNamesAndResetKeepsAllTimeTotals)
{
    ClockedStatisticsKeeper keeper(1000000);
    EXPECT_EQ(keeper.IncrementStatistic(SString(kQYGraphs), 2.0f), 2.0f);
    EXPECT_EQ(keeper.IncrementStatistic(SString(kQYTasks), 1.0f), 1.0f);
    // The return value is the all-time total: 2 + 3.5 = 5.5. After the reset, adding 1 returns 6.5
    // while the resettable value restarts at 1.
    EXPECT_EQ(keeper.IncrementStatistic(SString(kQYGraphs), 3.5f), 5.5f);
    ASSERT_EQ(keeper.GetCount(), 2);
    EXPECT_EQ(keeper.GetResettableValue(0), 5.5f);
    keeper.fNow += 10;
    keeper.ResetStatistics();
    EXPECT_EQ(keeper.GetResetDate(), 1000010u);
    EXPECT_EQ(keeper.GetStartDate(), 1000000u);
    EXPECT_EQ(keeper.IncrementStatistic(SString(kQYGraphs), 1.0f), 6.5f);
    EXPECT_EQ(keeper.GetResettableValue(0), 1.0f);
    // Index 1 is kQYTasks, second because it was added second. The reset zeroes its value but
    // keeps its name, its place and its all-time 1.
    EXPECT_EQ(keeper.GetResettableValue(1), 0.0f);
    EXPECT_EQ(keeper.GetAllTimeValue(1), 1.0f);
}

TEST_F(StatisticsKeeperTest, IncrementsSaveAtMostOnceAMinute)
{
    ClockedStatisticsKeeper keeper(5000000);
    keeper.fNow += 30;
    keeper.IncrementStatistic(SString(kQYLaunches), 1.0f);
    keeper.fNow += 30;  // exactly a minute: not yet
    keeper.IncrementStatistic(SString(kQYLaunches), 1.0f);
    EXPECT_FALSE(Stored());
    // The construction time counts as the last save, so the first minute runs from 5000000. A save
    // needs more than 60 seconds: at 5000060 nothing is written, at 5000061 it is.
    EXPECT_EQ(keeper.GetLastSave(), 5000000u);
    keeper.fNow += 1;
    keeper.IncrementStatistic(SString(kQYLaunches), 1.0f);
    EXPECT_TRUE(Stored());
    EXPECT_EQ(keeper.GetLastSave(), 5000061u);
    // Empties the store so that the next check can only see a new save. The increment 59 seconds
    // after the last one must not write.
    ClearStore();
    keeper.fNow += 59;
    keeper.IncrementStatistic(SString(kQYLaunches), 1.0f);
    EXPECT_FALSE(Stored());
}

TEST_F(StatisticsKeeperTest, SavedValuesAreReadByTheNextLaunch)
{
    {
        ClockedStatisticsKeeper first(2000000);
        first.IncrementStatistic(SString(kQYDataPoints), 123456.0f);
        first.IncrementStatistic(SString(kQYTime), 0.25f);
        first.fNow += 100;
        first.ResetStatistics();
        // Comes after the reset, so the time counter stands at 0.25 + 0.5 = 0.75 for all time and
        // 0.5 since the reset, while the data points keep 123456 and 0.
        first.IncrementStatistic(SString(kQYTime), 0.5f);
        first.SaveStatistics();
    }
    // On disk, in the store's domain file.
    std::ifstream in(QYCFPreferencesFileFor(CFSTR("Qyntel Preferences")));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Active analysis time (hrs)"), std::string::npos);

    // Starts at a different time from the first keeper, so the dates checked below can only have
    // come from the store.
    ClockedStatisticsKeeper next(3000000);
    next.ReadStatistics();
    ASSERT_EQ(next.GetCount(), 2);
    EXPECT_EQ(next.GetAllTimeValue(0), 123456.0f);
    EXPECT_EQ(next.GetResettableValue(0), 0.0f);
    EXPECT_EQ(next.GetAllTimeValue(1), 0.75f);
    EXPECT_EQ(next.GetResettableValue(1), 0.5f);
    EXPECT_EQ(next.GetStartDate(), 2000000u);
    EXPECT_EQ(next.GetResetDate(), 2000100u);
    EXPECT_EQ(next.IncrementStatistic(SString(kQYTime), 1.0f), 1.75f);

    // Nothing stored: the dates start now.
    ClearStore();
    ClockedStatisticsKeeper fresh(4000000);
    // Moves the clock between construction and reading, which shows that ReadStatistics() sets the
    // dates itself: 4000005 and not 4000000.
    fresh.fNow += 5;
    fresh.ReadStatistics();
    EXPECT_EQ(fresh.GetCount(), 0);
    EXPECT_EQ(fresh.GetStartDate(), 4000005u);
    EXPECT_EQ(fresh.GetResetDate(), 4000005u);
}

TEST_F(StatisticsKeeperTest, ReportFillsOneOrTwoColumnGroups)
{
    ClockedStatisticsKeeper keeper(3600000);
    const char* names[] = {kQYLaunches, kQYWorkspaces, kQYDataFiles, kQYGraphs, kQYTables};
    // The values 1 to 5 follow the order of the names, so a value in the wrong row is noticed.
    for (int i = 0; i < 5; ++i) keeper.IncrementStatistic(SString(names[i]), float(i + 1));
    SString date;
    DateToString(3600000, date);

    SStringTable two;
    keeper.ReportStatistics(two, false);
    // The clock has not moved since construction, so the increments could not have saved; this
    // save comes from the report.
    EXPECT_TRUE(Stored());
    EXPECT_EQ(Cell(two, 0, 0), "Since:");
    EXPECT_EQ(Cell(two, 0, 1), Str(date));
    EXPECT_EQ(Cell(two, 0, 5), Str(date));
    // Five statistics in two groups give three on the left and two on the right, plus the heading
    // row. A group is three cells wide: the name and two values, so the second one begins at
    // column 3. The two values agree because nothing was reset.
    EXPECT_EQ(two.GetNRows(), 4);
    const struct {
        SInt32 row, cell;
        const char* name;
        const char* value;
    } cases[] = {
        {1, 0, "Number of sessions", "1"}, {2, 0, "Workspaces analyzed", "2"}, {3, 0, "Data files read", "3"},
        {1, 3, "Graphs generated", "4"},   {2, 3, "Tables generated", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cell(two, c.row, c.cell), c.name);
        EXPECT_EQ(Cell(two, c.row, c.cell + 1), c.value) << c.name;
        EXPECT_EQ(Cell(two, c.row, c.cell + 2), c.value) << c.name;
    }
    EXPECT_EQ(Cell(two, 3, 3), "(none)");

    SStringTable one;
    keeper.ReportStatistics(one, true);
    // One group takes the heading row and one row for each of the five statistics, and no cell
    // beyond column 2 is expected.
    EXPECT_EQ(one.GetNRows(), 6);
    EXPECT_EQ(Cell(one, 5, 0), "Tables generated");
    EXPECT_EQ(Cell(one, 0, 4), "(none)");
}

}  // namespace
