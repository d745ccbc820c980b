#pragma once
// Start-up values of the data-file units that the export and concatenation
// dialogs, the disk cache, the remote-file browser and the update check keep
// for the whole run. The dialogs' settings keep the last choice until the
// program ends; none of them is saved.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

// Export dialog: the compensated parameters are preselected.
extern bool kChooseButtonUncomp;                 // true

// Disk cache: stem of the cache's data files, followed by a number.
extern SStringSt baseCacheFileName;              // "cache"

// Remote-file browser: last bounds of its window (empty until shown).
extern Rect urlNavLastWindowSize;                // 0, 0, 0, 0

// Update check: keys of the version information, and its lines last read.
extern SString VC_Key_Version;                   // "CurVersion"
extern SString VC_Key_BetaVersion;               // "Beta"
extern SString VC_Key_Message;                   // "Message"
extern SString VC_Key_Critical;                  // "Critical"
extern SString VC_Key_TypeMsg;                   // "TypeMessage"
extern SStringArray gVersionFileContents;

// Concatenation dialog: the last choices.
extern SString gCon_Prefix;                      // "Concatenate_"
extern SStringArray gCon_Keywords;               // keywords to become parameters
extern SString gCon_BatchKeyword;                // keyword that forms batches
extern SInt32 gCon_NumberEvents;                 // -1: none chosen
extern SInt32 gCon_BatchCount;                   // 2
extern bool gCon_RandomizeFlag;                  // true
extern bool gCon_BatchNumberFlag;                // true: batches by number
extern bool gCon_AllEventFlag;                   // true
