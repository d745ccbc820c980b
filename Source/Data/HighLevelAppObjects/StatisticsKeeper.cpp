/*
 * Counts named events in memory and keeps the totals in the preferences store. Names, resettable
 * values and all-time values are parallel lists joined by index, so an entry must hold the same
 * position in all three. ReadStatistics loads them and should come before counting, since stored
 * values replace those in memory. IncrementStatistic then adds to both totals and saves from time
 * to time, and ReportStatistics saves before it lays the totals out as a table.
 */
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"

#include "Platform/CoreFoundation/CFArray.h"
#include "Platform/CoreFoundation/CFNumber.h"
#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTable.h"

#include <algorithm>

const char* const kQYLaunches = "Number of sessions";
const char* const kQYWorkspaces = "Workspaces analyzed";
const char* const kQYDataFiles = "Data files read";
const char* const kQYDataPoints = "Events read";
const char* const kQYGatesCreated = "Gates created";
const char* const kQYGatesComputed = "Gates computed";
const char* const kQYPagesPrinted = "Pages printed";
const char* const kQYLayouts = "Layouts generated";
const char* const kQYTables = "Tables generated";
// kQYGraphs, kQYTime and kQYTasks are defined beside the plotting and the
// task manager that count them.

namespace {

// In seconds, the unit of Now().
constexpr UInt32 kStatisticsSaveInterval = 60;

// Store keys and their domain (kept for any user and any host).
CFStringRef StatisticsCFString(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// The caller owns the returned value and must release it; it is null when the key is not stored.
CFTypeRef StatisticsCopyValue(const char* key)
{
    CFStringRef k = StatisticsCFString(key);
    CFStringRef domain = StatisticsCFString("Qyntel Preferences");
    CFTypeRef value = CFPreferencesCopyValue(k, domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    CFRelease(domain);
    CFRelease(k);
    return value;
}

// Takes over the caller's reference to value and releases it, so callers can pass a newly created
// object directly and must not use it afterwards.
void StatisticsSetValue(const char* key, CFTypeRef value)
{
    CFStringRef k = StatisticsCFString(key);
    CFStringRef domain = StatisticsCFString("Qyntel Preferences");
    CFPreferencesSetValue(k, value, domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    CFRelease(domain);
    CFRelease(k);
    if (value != nullptr) CFRelease(value);
}

CFNumberRef StatisticsNumber(double x) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &x); }

bool StatisticsNumberValue(CFTypeRef value, double& out)
{
    return value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID() &&
           CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloat64Type, &out);
}

// Returns an array the caller must release, or null when the key is missing or holds another type;
// in the latter case the value is released here.
CFArrayRef StatisticsArray(const char* key)
{
    CFTypeRef value = StatisticsCopyValue(key);
    if (value != nullptr && CFGetTypeID(value) != CFArrayGetTypeID()) {
        CFRelease(value);
        return nullptr;
    }
    return static_cast<CFArrayRef>(value);
}

void StatisticsReadValues(const char* key, std::vector<float>& out)
{
    CFArrayRef array = StatisticsArray(key);
    if (array == nullptr) return;
    const CFIndex n = CFArrayGetCount(array);
    // Filling with zeros first means an item that is not a number leaves 0 in its own slot, and
    // later values keep their index.
    out.assign(static_cast<size_t>(n), 0.0f);
    for (CFIndex i = 0; i < n; ++i) {
        double x = 0;
        if (StatisticsNumberValue(CFArrayGetValueAtIndex(array, i), x)) out[static_cast<size_t>(i)] = static_cast<float>(x);
    }
    CFRelease(array);
}

// n must not exceed values.size(), as the loop does not check it.
CFArrayRef StatisticsValueArray(const std::vector<float>& values, size_t n)
{
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (size_t i = 0; i < n; ++i) {
        CFNumberRef number = StatisticsNumber(values[i]);
        CFArrayAppendValue(array, number);
        // The array retains what is appended, so the local reference has to be given up.
        CFRelease(number);
    }
    return array;
}

UInt32 StatisticsDate(const char* key)
{
    CFTypeRef value = StatisticsCopyValue(key);
    double x = 0;
    const bool ok = StatisticsNumberValue(value, x);
    if (value != nullptr) CFRelease(value);
    // The range is tested before the cast because converting a double outside UInt32 is undefined.
    // 0 stands for a missing or unusable date, which ReadStatistics replaces with the current
    // time.
    return ok && x > 0 && x < 4294967296.0 ? static_cast<UInt32>(x) : 0;
}

}  // namespace

// During construction the virtual Now() resolves to this class's version, so a subclass with its
// own clock must call StartClock again.
StatisticsKeeper::StatisticsKeeper() { StartClock(); }

UInt32 StatisticsKeeper::Now() const
{
    UInt32 now = 0;
    GetDateTime(&now);
    return now;
}

void StatisticsKeeper::StartClock()
{
    fStartDate = fResetDate = fLastSave = Now();
}

float StatisticsKeeper::GetResettableValue(SInt32 index) const
{
    // The value lists can be shorter than the list of names after a read, so an index without a
    // value gives 0.
    return index >= 0 && static_cast<size_t>(index) < fResettableValues.size() ? fResettableValues[index] : 0.0f;
}

float StatisticsKeeper::GetAllTimeValue(SInt32 index) const
{
    return index >= 0 && static_cast<size_t>(index) < fAllTimeValues.size() ? fAllTimeValues[index] : 0.0f;
}

float StatisticsKeeper::IncrementStatistic(const SString& name, float amount)
{
    SInt32 index = -1;
    for (SInt32 i = 0; i < fNames.GetCount() && index < 0; ++i)
        if (static_cast<const SStringArray&>(fNames)[i]->IsEqual(name)) index = i;
    if (index < 0) {
        index = fNames.GetCount();
        fNames[SStringArray::NextNewElement]->Assign(name);
    }
    const size_t at = static_cast<size_t>(index);
    // Each list is grown separately, since stored lists may have had different lengths.
    if (fResettableValues.size() <= at) fResettableValues.resize(at + 1, 0.0f);
    if (fAllTimeValues.size() <= at) fAllTimeValues.resize(at + 1, 0.0f);
    fResettableValues[at] += amount;
    fAllTimeValues[at] += amount;
    // The subtraction is unsigned, so a clock set back also triggers a save: 100 - 160 wraps to
    // 4294967236, well above 60.
    if (Now() - fLastSave > kStatisticsSaveInterval) SaveStatistics();
    return fAllTimeValues[at];
}

// All-time values and the start date stay as they are. Nothing is written here; the reset reaches
// the store with the next save.
void StatisticsKeeper::ResetStatistics()
{
    std::fill(fResettableValues.begin(), fResettableValues.end(), 0.0f);
    fResetDate = Now();
}

void StatisticsKeeper::SaveStatistics()
{
    // The shortest length keeps both value loops within their vectors.
    const size_t n = std::min({static_cast<size_t>(fNames.GetCount()), fResettableValues.size(), fAllTimeValues.size()});
    CFMutableArrayRef names = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (SInt32 i = 0; i < fNames.GetCount(); ++i) {
        const SString* name = static_cast<const SStringArray&>(fNames)[i];
        CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name->Data()),
                                                   name->Length(), kCFStringEncodingMacRoman, false);
        CFArrayAppendValue(names, text);
        CFRelease(text);
    }
    StatisticsSetValue("StatisticNames", names);
    StatisticsSetValue("ResettableValues", StatisticsValueArray(fResettableValues, n));
    StatisticsSetValue("AllValues", StatisticsValueArray(fAllTimeValues, n));
    StatisticsSetValue("StartDate", StatisticsNumber(fStartDate));
    StatisticsSetValue("ResetDate", StatisticsNumber(fResetDate));
    CFStringRef domain = StatisticsCFString("Qyntel Preferences");
    // The values set above are only pending until this call writes them out.
    CFPreferencesSynchronize(domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    CFRelease(domain);
    fLastSave = Now();
}

void StatisticsKeeper::ReadStatistics()
{
    if (CFArrayRef names = StatisticsArray("StatisticNames")) {
        for (CFIndex i = 0; i < CFArrayGetCount(names); ++i) {
            CFTypeRef item = CFArrayGetValueAtIndex(names, i);
            if (item == nullptr || CFGetTypeID(item) != CFStringGetTypeID()) continue;
            char buffer[1024];
            // Names go to their stored index, not to a running count, so a skipped item does not
            // shift later names away from their values. A name that does not fit the buffer is
            // skipped as well.
            if (CFStringGetCString(static_cast<CFStringRef>(item), buffer, sizeof buffer, kCFStringEncodingMacRoman))
                fNames[static_cast<SInt32>(i)]->Assign(buffer);
        }
        CFRelease(names);
    }
    StatisticsReadValues("ResettableValues", fResettableValues);
    StatisticsReadValues("AllValues", fAllTimeValues);
    const UInt32 now = Now();
    fStartDate = StatisticsDate("StartDate");
    fResetDate = StatisticsDate("ResetDate");
    if (fStartDate == 0) fStartDate = now;
    if (fResetDate == 0) fResetDate = now;
    // Counting as saved now puts the first automatic save a full interval away.
    fLastSave = now;
}

void StatisticsKeeper::ReportStatistics(SStringTable& table, bool oneColumn)
{
    SaveStatistics();
    table.Clear();
    SString resetText, startText;
    DateToString(fResetDate, resetText);
    DateToString(fStartDate, startText);
    SStringArray& header = *table[0];
    header[0]->Assign("Since:");
    header[1]->Assign(resetText);
    header[2]->Assign(startText);
    if (!oneColumn) {
        header[4]->Assign(resetText);
        header[5]->Assign(startText);
    }
    const SInt32 n = fNames.GetCount();
    // Rounding up gives the left group the extra name: with n = 5, b is 3, so names 0 to 2 fill
    // rows 1 to 3 from cell 0, and names 3 and 4 fill rows 1 and 2 from cell 3.
    const SInt32 b = oneColumn ? n : (n + 1) / 2;
    for (SInt32 j = 0; j < n; ++j) {
        const SInt32 row = j < b ? j + 1 : j - b + 1;
        const SInt32 cell = j < b ? 0 : 3;
        SStringArray& r = *table[row];
        r[cell]->Assign(*static_cast<const SStringArray&>(fNames)[j]);
        IntegerWithEngineeringAbbr(GetResettableValue(j), *r[cell + 1]);
        IntegerWithEngineeringAbbr(GetAllTimeValue(j), *r[cell + 2]);
    }
}
