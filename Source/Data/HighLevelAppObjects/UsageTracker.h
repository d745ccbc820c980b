#pragma once
// The usage period's counters and the usage reports sent while the person
// allows it (QY_UsageReport). Reports go only to the https address of the
// store's "UsageReportURL" setting; without one nothing is sent.
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

// Settings of the preferences store domain; empty until configured.
extern const char* const kUsageReportURLKey;
extern const char* const kUsageReportUserKey;
extern const char* const kUsageReportPasswordKey;

class UsageTracker {
public:
    static constexpr int kCounterCount = 78;

    UsageTracker();
    virtual ~UsageTracker();
    UsageTracker(const UsageTracker&) = delete;
    UsageTracker& operator=(const UsageTracker&) = delete;

    // Starts a usage period: zero counters, a new ID, the start message
    // pending. Nothing is sent.
    void Initialize();
    void UploadStats();
    // Sends what is pending (crash report parts, then the start or final
    // message); what could not be sent stays pending.
    void UploadInfo();
    void FinalReport();
    void EnableReporting();
    // Sends the disabling message and the final report even though reporting
    // is off; returns the previous forced state.
    bool DisableReporting();
    void ReportAssertion(const char* expression, const char* fileName, long line);
    // 0 when sent (or copied locally); 1 while reporting is off or without an
    // address; else the transfer's code.
    virtual SInt16 UploadToServer(SString& message);
    void CreateInfoSuffix();
    // The newest crash log of the folder ("Qyntel_<yyyy>-<mm>-<dd>..."),
    // when at most two days old; an empty folder name finds none.
    void GetCrashReports(const std::string& folder);
    void RecordOtherStats();
    void TimelyUpload() {}

    void AddUsage(SInt32 counter, float value);
    // The counter becomes value when it holds 0 or more than value.
    void KeepLowestUsage(SInt32 counter, float value);
    float GetCounter(SInt32 counter) const;

    const SString& GetPendingMessage() const { return fPendingMessage; }
    const SString& GetCrashReport1() const { return fCrashReport1; }
    const SString& GetCrashReport2() const { return fCrashReport2; }
    const SString& GetInfoSuffix() const { return fInfoSuffix; }
    const SString& GetLocalCopyText() const { return fLocalCopyText; }
    UInt32 GetUsageID() const { return fUsageID; }
    long GetSequence() const { return fSequence; }
    bool InLocalCopyMode() const { return fLocalCopy; }

protected:
    // The application's version text; a subclass may give another.
    virtual SString AppVersion();

private:
    // "&Usage=kind&UsageID=id&Timestamp=now&Sequence=n", taking a number.
    void AppendHeader(SString& message, const char* kind, UInt32 now);
    SInt16 SendToConfiguredServer(const SString& message);

    std::vector<float> fCounters;
    UInt32 fPeriodStart = 0;
    UInt32 fLastReport = 0;
    UInt32 fUsageID = 0;
    SString fPendingMessage;
    SString fCrashReport1;
    SString fCrashReport2;
    long fSequence = 1;
    SString fInfoSuffix;
    bool fForced = false;
    bool fUploadMode = true;
    bool fLocalCopy = false;
    SString fLocalCopyText;
    bool fToldRefusal = false;
};

extern UsageTracker* gUsageTracker;

// One field "&key=value" of a report: "&" in the value becomes "+", then key
// and value are percent-encoded (all but letters, digits and "-._~").
void AppendUsageField(SString& message, const char* key, const std::string& value);
std::string UsageQueryEncode(const std::string& text);
