/*
 * Packs the settings of an export into one flat handle and unpacks them again. The fields are
 * written untagged, so FromHandle must read them in exactly the order and widths that ToHandle
 * wrote.
 */
#include "Source/Data/Sample/ExportTaskRecord.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"

Handle ExportTaskRecord::ToHandle() const
{
    LHandleStream stream;
    UInt8 spec[kFSSpecStoredSize];
    FSSpecToStored(file, spec);
    stream.WriteBlock(spec, static_cast<SInt32>(kFSSpecStoredSize));
    parameters.StreamTo(stream);
    delimiter.StreamUncompressedTo(stream);
    lineEnd.StreamUncompressedTo(stream);
    stream << static_cast<UInt8>(headerRow ? 1 : 0) << static_cast<UInt8>(keywords ? 1 : 0);
    stream << eventCount << mask;
    stream << format << static_cast<UInt8>(keepUncompensated ? 1 : 0);
    // This optional byte has to stay last: the reader recognises its absence by the data ending
    // here.
    if (replace) stream << static_cast<UInt8>(1);
    return stream.DetachDataHandle();
}

void ExportTaskRecord::FromHandle(Handle data)
{
    ThrowIfNil_(data);
    LHandleStream stream(data);
    try {
        UInt8 spec[kFSSpecStoredSize];
        stream.ReadBlock(spec, static_cast<SInt32>(kFSSpecStoredSize));
        ThrowIfOSErr_(FSSpecFromStored(spec, &file));
        parameters.Clear();
        if (!parameters.StreamFrom(stream) || !delimiter.StreamFrom(stream) ||
            !lineEnd.StreamFrom(stream))
            Throw_(eofErr);
        UInt8 header = 0, keys = 0, keep = 0;
        stream >> header >> keys >> eventCount >> mask >> format >> keep;
        headerRow = header != 0;
        keywords = keys != 0;
        keepUncompensated = keep != 0;
        UInt8 replacing = 0;
        // With the marker already at the end the byte was left out, and replace becomes false.
        if (stream.GetMarker() < stream.GetLength()) stream >> replacing;
        replace = replacing != 0;
    } catch (...) {
        // LHandleStream disposes of a handle it still holds when destroyed, so the caller's handle
        // is detached on failure as well as on success.
        stream.DetachDataHandle();
        throw;
    }
    stream.DetachDataHandle();
}
