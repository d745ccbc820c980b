/*
 * Gives the globals that the header declares extern their single definition and their starting
 * values.
 */
#include "Source/Data/FCSAndRelated/DataFileUnitConstants.h"

bool kChooseButtonUncomp = true;

SString gCon_Prefix("Concatenate_");
SStringArray gCon_Keywords;
SString gCon_BatchKeyword;
SInt32 gCon_NumberEvents = -1;
SInt32 gCon_BatchCount = 2;
bool gCon_RandomizeFlag = true;
bool gCon_BatchNumberFlag = true;
bool gCon_AllEventFlag = true;
