/*
 * Decides for each key press whether a text field takes it. Editing keys are settled first by the
 * framework's filter; a character key is then tested against the field's set. SelectTEKeyFilter
 * hands out the function for a field's code.
 */
#include "SClass/Utilities/SKeyFilters.h"

#include "Platform/Framework/UEventPump.h"

namespace {
EKeyStatus FilterKeyBySet(const EventRecord& inKeyEvent, bool (*inIsMember)(UInt16))
{
    Boolean editing = false;
    const EKeyStatus status = UKeyFilters::EditingKey(inKeyEvent, editing);
    // The framework's verdict has to be returned here: a backspace, code 8, is in none of the sets
    // and would otherwise be passed up instead of deleting.
    if (editing) return status;
    return inIsMember(static_cast<UInt16>(inKeyEvent.message & charCodeMask)) ? keyStatus_Input : keyStatus_PassUp;
}
}  // namespace

TEKeyFilterFunc SKeyFilters::SelectTEKeyFilter(SInt8 inType)
{
    switch (inType) {
        case kDecimalField: return &DecimalField;
        case kSciNotField: return &SciNotField;
        case kRFC822Field: return &RFC822Field;
        default: return UKeyFilters::SelectTEKeyFilter(inType);
    }
}

bool SKeyFilters::IsDecimalNumberChar(UInt16 inChar)
{
    return (inChar >= '0' && inChar <= '9') || inChar == '.' || inChar == '-';
}

bool SKeyFilters::IsSciNotChar(UInt16 inChar) { return IsDecimalNumberChar(inChar) || inChar == 'E' || inChar == 'e'; }

bool SKeyFilters::IsRFC822Char(UInt16 inChar) { return inChar >= 32 && inChar <= 126; }

EKeyStatus SKeyFilters::DecimalField(const EventRecord& inKeyEvent) { return FilterKeyBySet(inKeyEvent, &IsDecimalNumberChar); }

EKeyStatus SKeyFilters::SciNotField(const EventRecord& inKeyEvent) { return FilterKeyBySet(inKeyEvent, &IsSciNotChar); }

EKeyStatus SKeyFilters::RFC822Field(const EventRecord& inKeyEvent) { return FilterKeyBySet(inKeyEvent, &IsRFC822Char); }
