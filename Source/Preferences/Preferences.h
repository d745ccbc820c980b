#pragma once
// Numbered preferences and their chain of sources. A preferences object holds
// a value of every preference, a flag per id saying whether it defines it, and
// an optional source that supplies the values it does not define. Application-
// wide preferences live only in the application's object.
//
// The record holds the preferences read so far; the remaining ids keep their
// numbers here and gain fields as their readers are built.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringArray.h"

enum : UInt32 { kPID_NumberOfPreferences = 241 };

// Preference ids; the record's field of each id carries the same name.
enum EPreferenceID : UInt32 {
    QY_AddEventNumberParameter = 10,
    QY_ShowAllKeywords = 15,
    QY_MemoryUtilization = 18,
    QY_SignificantFigures = 19,
    QY_MinimumStatisticPercentileEvents = 21,
    QY_IgnorePnGKeyword = 20,
    QY_RandomizeChannelValues = 22,
    QY_RecodeFTPAsHTTP = 37,
    QY_FCSFileBufferSize = 39,
    QY_ShowUncompensatedParameters = 42,
    DT_32BitLogScaleTopEnd = 210,
    DT_32BitFirstChannel = 211,
    DT_32BitTopDecadeOffset = 212,
    DT_32BitAreaDecades = 213,
    DT_32BitOtherDecades = 214,
    DT_32BitConvertFSToLog = 221,
    DT_32BitConvertSSToLog = 222,
    DT_32BitConvertFlToLog = 223,
    DT_32BitConvertAllNonScToLog = 224,
    DT_32BitKeepAsLinear = 225,
    DT_IgnoreFileScaling = 226,
    DT_DXPScalingFactor = 227,
    DT_IgnoreCXPFCS3 = 228,
    DT_ParameterRangeOverride = 229,
    DV_AddQCParameter = 230,
    DV_CheckConsistency = 231,
};

// One value of every preference held so far.
struct PreferencesRecord {
    bool QY_AddEventNumberParameter = false;
    bool QY_ShowAllKeywords = false;
    float QY_MemoryUtilization = 0.7f;
    SInt32 QY_SignificantFigures = 3;
    SInt32 QY_MinimumStatisticPercentileEvents = 1;
    bool QY_IgnorePnGKeyword = false;
    bool QY_RandomizeChannelValues = true;
    bool QY_RecodeFTPAsHTTP = false;
    SInt32 QY_FCSFileBufferSize = 2000;   // kilobytes
    bool QY_ShowUncompensatedParameters = false;
    bool DT_32BitLogScaleTopEnd = false;
    SInt32 DT_32BitFirstChannel = 3;
    float DT_32BitTopDecadeOffset = 0.0f;
    float DT_32BitAreaDecades = 5.0f;
    float DT_32BitOtherDecades = 4.0f;
    bool DT_32BitConvertFSToLog = false;
    bool DT_32BitConvertSSToLog = false;
    bool DT_32BitConvertFlToLog = true;
    bool DT_32BitConvertAllNonScToLog = false;
    // Parameter names (compared without regard to case) kept linear.
    SStringArray DT_32BitKeepAsLinear;
    bool DT_IgnoreFileScaling = false;
    float DT_DXPScalingFactor = 1024.0f;
    bool DT_IgnoreCXPFCS3 = false;
    float DT_ParameterRangeOverride = 0.0f;
    bool DV_AddQCParameter = false;
    bool DV_CheckConsistency = false;
};

class Preferences {
public:
    Preferences();
    virtual ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Clears the defined flags, the source and the store flag.
    void Initialize();

    // The record that supplies preference id along the chain.
    PreferencesRecord* GetPreferenceSource(UInt32 id);
    // The record into which a new value of id is written (marks id defined
    // here unless it is application-wide).
    PreferencesRecord* SetPreferenceSource(UInt32 id);
    // The record of the last object of the chain.
    PreferencesRecord* MasterPreferenceSource();

    bool DefinesPreference(UInt32 id) const;
    void UndefinePreference(UInt32 id);
    void UndefineAllPreferences();
    void AllPreferencesDefined();

    Preferences* GetSource() const { return fSource; }
    void SetSource(Preferences* source) { fSource = source; }

    static void SetApplicationWidePreferences(Preferences* p);
    static bool IsApplicationWide(UInt32 id);
    static void SetPreferenceAsApplicationWide(UInt32 id, bool wide);

protected:
    Preferences* fSource = nullptr;
    PreferencesRecord fPrefs;
    bool fDefined[kPID_NumberOfPreferences];
    bool fInStore = false;
};

// The application's preferences object; null until it is set up.
extern Preferences* gApplicationPreferences;
