#pragma once
// What the N-by-N and polychromatic grid dialogs remember for the rest of
// the run (never saved), and the dialogs' numbers.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringArray.h"

constexpr ResIDT kYByYDialogID = 4301;
constexpr ResIDT kPCYByYDialogID = 4309;

// Matrix kinds of the N-by-N dialog.
enum : SInt32 { kYByYHalfMatrix = 0, kYByYFullMatrix = 1, kYByYSingleMatrix = 2 };

struct YByYChoices {
    SStringArray previousParameters;    // names chosen in the last N-by-N dialog
    UInt8 previousHistoSelect = 0;
    SInt32 previousMatrixState = kYByYHalfMatrix;
    SStringArray previousPCParameters;  // descriptors chosen in the last polychromatic dialog
    SInt32 pcColorOption = 3;           // 1 red & blue, 2 red & green, 3 green & blue
    SInt32 pcAlgOption = 3;             // scaling choice 1 to 3
};

YByYChoices& RememberedYByYChoices();
// Back to the values of a fresh run.
void ResetYByYChoices();
