#pragma once
// Named usage counters kept across launches in the preferences store, as
// all-time totals and as totals since the person last reset them.
#include "SClass/Strings/SStringArray.h"

#include <vector>

class SString;
class SStringTable;

extern const char* const kQYLaunches;
extern const char* const kQYWorkspaces;
extern const char* const kQYDataFiles;
extern const char* const kQYDataPoints;
extern const char* const kQYGraphs;
extern const char* const kQYGatesCreated;
extern const char* const kQYGatesComputed;
extern const char* const kQYPagesPrinted;
extern const char* const kQYLayouts;
extern const char* const kQYTables;
extern const char* const kQYTime;
extern const char* const kQYTasks;

class StatisticsKeeper {
public:
    StatisticsKeeper();
    virtual ~StatisticsKeeper() = default;

    void ReadStatistics();
    void SaveStatistics();
    // Adds amount to both totals of name (appended when new); saves when the
    // last save is more than a minute old. Returns the all-time total.
    float IncrementStatistic(const SString& name, float amount);
    void ResetStatistics();
    // Saves, then fills table: a header row ("Since:", reset and start
    // dates), then name, resettable and all-time value per name, in one or
    // two column groups.
    void ReportStatistics(SStringTable& table, bool oneColumn);

    SInt32 GetCount() const { return fNames.GetCount(); }
    float GetResettableValue(SInt32 index) const;
    float GetAllTimeValue(SInt32 index) const;
    UInt32 GetStartDate() const { return fStartDate; }
    UInt32 GetResetDate() const { return fResetDate; }
    UInt32 GetLastSave() const { return fLastSave; }

protected:
    // The clock (seconds since 1904); a subclass may fix it.
    virtual UInt32 Now() const;
    void StartClock();

private:
    SStringArray fNames;
    std::vector<float> fAllTimeValues;
    std::vector<float> fResettableValues;
    UInt32 fStartDate = 0;
    UInt32 fResetDate = 0;
    UInt32 fLastSave = 0;
};
