/*
 * Fetches a message by table and index, checking the index against the table's slot count before
 * the resource is read.
 */
#include "Source/HighLevelAppObjects/QyntelMessages.h"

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
    // With 5 slots, indexes 1 to 4 pass; an unknown table has 0 slots, so every index gives empty
    // text.
    if (index < 1 || index >= QyntelMessageSlots(table)) return text;
    if (!QyGetIndString(table, index, text)) text.clear();
    return text;
}
