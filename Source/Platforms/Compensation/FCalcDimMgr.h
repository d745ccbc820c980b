#pragma once
// The workspace's compensation matrices. Minimal form: the look-up the
// sample side calls (the keyword matrix of a sample is its keyword's text
// until the conversion exists), a list of matrix texts, and the names of the
// input transformations.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FSample;
class FPopulationNode;

// Names of input transformations.
extern const SString kInputTransformGain1Offset1;          // "InputParameterTransform_Gain1_Offset1"
extern const SString kInputTransformGain1Offset1BigWidth;  // "InputParameterTransform_Gain1_Offset1_BigWidth"

class FCalcDimMgr {
public:
    // The text of workspace matrix number matrix (1-based), or for a negative
    // number the matrix the sample's keywords define; text is unchanged when
    // there is none (no matrices exist yet).
    static void FindByID(SInt32 matrix, SString& text, FSample* sample);
    // Minimal matrix list: the number of the matrix with that text, added
    // at the end when absent; and emptying the list.
    static SInt32 AddIfNotPresent(const SString& text);
    static void RemoveAllMatrices();
    static void GetNthName(SInt32 number, SString& name);
    static bool HasBackgroundInfo(SInt32 matrix);
    // Applies matrix id to the node's sample (minimal form: the sample takes
    // the matrix's compensated parameters and drops what it computed).
    static void DoComp(SInt32 id, FPopulationNode* node);
};
