#include "Source/Data/FCSAndRelated/DataFileUnitConstants.h"

bool kChooseButtonUncomp = true;

SStringSt baseCacheFileName("cache");

Rect urlNavLastWindowSize = {0, 0, 0, 0};

SString VC_Key_Version("CurVersion");
SString VC_Key_BetaVersion("Beta");
SString VC_Key_Message("Message");
SString VC_Key_Critical("Critical");
SString VC_Key_TypeMsg("TypeMessage");
SStringArray gVersionFileContents;

SString gCon_Prefix("Concatenate_");
SStringArray gCon_Keywords;
SString gCon_BatchKeyword;
SInt32 gCon_NumberEvents = -1;
SInt32 gCon_BatchCount = 2;
bool gCon_RandomizeFlag = true;
bool gCon_BatchNumberFlag = true;
bool gCon_AllEventFlag = true;
