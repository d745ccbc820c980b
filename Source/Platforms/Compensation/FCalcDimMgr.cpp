#include "Source/Platforms/Compensation/FCalcDimMgr.h"

const SString kInputTransformGain1Offset1("InputParameterTransform_Gain1_Offset1");
const SString kInputTransformGain1Offset1BigWidth("InputParameterTransform_Gain1_Offset1_BigWidth");

void FCalcDimMgr::FindByID(SInt32, SString&, FSample*) {}

void FCalcDimMgr::GetNthName(SInt32, SString& name) { name.Clear(); }

bool FCalcDimMgr::HasBackgroundInfo(SInt32) { return false; }
