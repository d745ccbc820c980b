/*
 * Fetches the shell's numbered messages from string list resources and holds the menu texts that
 * vary with state. GetQyntelMessage checks the index against QyntelMessageSlots before it touches
 * the resource.
 */
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"

#include "Platform/Toolbox/Resources.h"

SInt16 QyntelMessageSlots(SInt16 table)
{
    switch (table) {
        case kQyntelConfirmStrings: return kQyntelConfirmStringsSlots;
        case kQyntelNotifyStrings: return kQyntelNotifyStringsSlots;
        case kQyntelGeneralStrings: return kQyntelGeneralStringsSlots;
        case kQyntelAnimationStrings: return kQyntelAnimationStringsSlots;
        case kQyntelHelpURLs: return kQyntelHelpURLsSlots;
        case kQyntelOtherURLs: return kQyntelOtherURLsSlots;
        default: return 0;
    }
}

std::string GetQyntelMessage(SInt16 table, SInt16 index)
{
    std::string text;
    // Slot 0 counts as a slot but is not looked up: 77 slots allow indexes 1 to 76. An unknown
    // table has 0 slots, so every index is refused.
    if (index < 1 || index >= QyntelMessageSlots(table)) return text;
    if (!QyGetIndString(table, index, text)) text.clear();
    return text;
}

// Position is the entry number, so a text must stay in its place. Unused entries need their ""
// because omitted trailing ones would become null pointers.
const char* const kQyntelAlternativeMenuItems[kQyntelAlternativeMenuItemCount] = {
    "",                               // 0
    "", "", "Compensate Sample...", "", "", "", "", "", "", "",  // 1-10
    "", "", "", "",                   // 11-14
    "Stop Monitoring Tasks",          // 15
    "Start Monitoring Tasks",         // 16
    "Copy With gates",                // 17
    "Copy Without gates",             // 18
    "",                               // 19
    "Preferences...",                 // 20
    "Copy",                           // 21
    "Create New Grid...",             // 22
    "Put Into Grid",                  // 23
    "Quit",                           // 24
    "Can't Quit While Tasks Active",  // 25
    "Disable Tinting",                // 26
    "Enable Tinting",                 // 27
    "",                               // 28
    "Copy Data as Text",              // 29
    "Lock Qyntel Version...",         // 30
    "Unlock Qyntel Version...",       // 31
    "", "", "", "", "", "", "", "",   // 32-39
};
