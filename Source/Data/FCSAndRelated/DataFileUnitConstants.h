#pragma once
// Start-up values that the export and concatenation dialogs keep for the
// whole run: the last choice, until the program ends; none of them is saved.
// (The disk cache, the remote-file browser and the update check keep theirs
// in Source/Data/FTP.)
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

// Export dialog: the compensated parameters are preselected.
extern bool kChooseButtonUncomp;                 // true

// Concatenation dialog: the last choices.
extern SString gCon_Prefix;                      // "Concatenate_"
extern SStringArray gCon_Keywords;               // keywords to become parameters
extern SString gCon_BatchKeyword;                // keyword that forms batches
extern SInt32 gCon_NumberEvents;                 // -1: none chosen
extern SInt32 gCon_BatchCount;                   // 2
extern bool gCon_RandomizeFlag;                  // true
extern bool gCon_BatchNumberFlag;                // true: batches by number
extern bool gCon_AllEventFlag;                   // true
