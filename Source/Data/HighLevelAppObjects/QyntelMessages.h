#pragma once
// The shell's numbered message tables: notifications, confirmations, general
// texts, task titles, help pages and other web links. Each is a string list
// resource; slot 0 and the slots a table leaves out hold the empty text.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

// String-list ids of the tables.
enum : SInt16 {
    kQyntelConfirmStrings = 137,
    kQyntelNotifyStrings = 138,
    kQyntelGeneralStrings = 139,
    kQyntelAnimationStrings = 140,   // task titles
    kQyntelHelpURLs = 141,
    kQyntelOtherURLs = 142,
};

// Slot counts, slot 0 included.
enum : SInt16 {
    kQyntelConfirmStringsSlots = 77,
    kQyntelNotifyStringsSlots = 217,
    kQyntelGeneralStringsSlots = 19,
    kQyntelAnimationStringsSlots = 114,
    kQyntelHelpURLsSlots = 84,
    kQyntelOtherURLsSlots = 19,
};

// Slot count of a table, or 0 for a list that is not one of the tables.
SInt16 QyntelMessageSlots(SInt16 table);

// Text of slot index of a table, in Mac Roman; empty for an empty slot or an
// index outside the table.
std::string GetQyntelMessage(SInt16 table, SInt16 index);

// Menu item texts that change with the state, by entry (0 and the entries
// nobody uses are empty).
constexpr SInt16 kQyntelAlternativeMenuItemCount = 40;
extern const char* const kQyntelAlternativeMenuItems[kQyntelAlternativeMenuItemCount];
