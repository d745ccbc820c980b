/*
 * Stores derived parameter records through a swappable array base and supplies the byte swap for a
 * single record. Writing is left to the base after a milestone is logged; SwapItem turns the
 * fields in place between the machine's order and big-endian.
 */
#include "Source/Data/Parameters/DerivedParameterArray.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"

#include <cstddef>

void DerivedParameterArray::WriteSelf(SCommonStreamIO& stream) const
{
    stream.LogMilestone(SString("Derived parameters array."), SString());
    SwappableVariableArray::WriteSelf(stream);
}

void DerivedParameterArray::SwapItem(char* item, UInt32 size) const
{
    // Only fields that lie inside the record are touched. The kind byte is
    // read before anything is swapped, so the rule works both ways.
    const bool kind6 = size > offsetof(DerivedParameterCommon, kind) &&
                       static_cast<UInt8>(item[offsetof(DerivedParameterCommon, kind)]) == kDPKindWithTailValue;
    // Each test asks whether the field's last byte is inside the record: a two-byte field at
    // offset 10 is swapped at size 12, but not at 11.
    if (size >= offsetof(DerivedParameterCommon, range) + 2)
        SwpBig16(item + offsetof(DerivedParameterCommon, range));
    if (size >= offsetof(DerivedParameterCommon, log) + 2)
        SwpBig16(item + offsetof(DerivedParameterCommon, log));
    if (size >= offsetof(DerivedParameterCommon, offset) + 8)
        SwpBig64(item + offsetof(DerivedParameterCommon, offset));
    if (size >= offsetof(DerivedParameterCommon, decades) + 4)
        SwpBig32(item + offsetof(DerivedParameterCommon, decades));
    if (size >= offsetof(DerivedParameterCommon, gain) + 4)
        SwpBig32(item + offsetof(DerivedParameterCommon, gain));
    // Records of other kinds keep these bytes as they are, even when they are long enough.
    if (kind6 && size >= kDPKind6ValueOffset + 4)
        SwpBig32(item + kDPKind6ValueOffset);
}
