#pragma once
// The application's key filters beside the framework's: decimal numbers,
// scientific notation and the printable ASCII of mail-style header fields.
// Editing and cursor keys act as always; any other key outside a filter's
// set is passed up to the next commander, never entered.
#include "Platform/PowerPlant/LEditField.h"

class SKeyFilters : public UKeyFilters {
public:
    enum : SInt8 { kDecimalField = 26, kSciNotField = 27, kRFC822Field = 28 };

    // 26, 27 and 28 are ours; any other code is the framework's.
    static TEKeyFilterFunc SelectTEKeyFilter(SInt8 inType);

    static bool IsDecimalNumberChar(UInt16 inChar);   // 0-9 . -
    static bool IsSciNotChar(UInt16 inChar);          // and E e
    static bool IsRFC822Char(UInt16 inChar);          // space to ~

    static EKeyStatus DecimalField(const EventRecord& inKeyEvent);
    static EKeyStatus SciNotField(const EventRecord& inKeyEvent);
    static EKeyStatus RFC822Field(const EventRecord& inKeyEvent);
};
