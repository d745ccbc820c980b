#pragma once
// The preferences that decide whether a wide (more than 16-bit or real)
// parameter is shown on a log scale or kept linear, taken together so that
// workspaces and samples can follow a change of any of them.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringArray.h"

class GenericPreferences;

struct WideDataScale {
    // DT_32BitKeepAsLinear: names kept linear, compared without regard to case.
    SStringArray keptLinear;
    // The convert-to-log flags of DT_32BitConvertFSToLog .. AllNonScToLog
    // (LogConversionFlags).
    UInt32 logFlags = 0;
};

// The settings of p's chain (p null: the application's; the factory values
// while there is no preferences object).
WideDataScale WideDataScaleOf(GenericPreferences* p);
// Both say the same: the same names kept linear (whatever their order, case
// and blank entries) and the same flags.
bool SameWideDataScale(const WideDataScale& a, const WideDataScale& b);
// own, where a setting still stands as it stood in was, takes that setting
// from now; a setting own holds differently from was is its own and stays.
WideDataScale FollowedWideDataScale(const WideDataScale& own, const WideDataScale& was, const WideDataScale& now);
// p defines the settings that differ from what its chain says now.
void SetWideDataScale(GenericPreferences& p, const WideDataScale& scale);
