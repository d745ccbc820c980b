#pragma once
// The workspace's compensation matrices. Minimal form: the look-up the
// sample side calls and the names of the input transformations.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FSample;

// Names of input transformations.
extern const SString kInputTransformGain1Offset1;          // "InputParameterTransform_Gain1_Offset1"
extern const SString kInputTransformGain1Offset1BigWidth;  // "InputParameterTransform_Gain1_Offset1_BigWidth"

class FCalcDimMgr {
public:
    // The text of workspace matrix number matrix (1-based), or for a negative
    // number the matrix the sample's keywords define; text is unchanged when
    // there is none (no matrices exist yet).
    static void FindByID(SInt32 matrix, SString& text, FSample* sample);
    static void GetNthName(SInt32 number, SString& name);
    static bool HasBackgroundInfo(SInt32 matrix);
};
