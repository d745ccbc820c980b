#pragma once
// The settings of one export task ('XPrt'), as the data handle of the task
// input carries them from the exporter to the sample's writer:
//   file              70 bytes, the stored file specification
//   parameters        SStringArray stream form
//   delimiter         SString stream form
//   lineEnd           SString stream form
//   headerRow         1 byte
//   keywords          1 byte
//   eventCount        int32, big-endian
//   mask              int32, big-endian: a mask of the pool made for the
//                     task (the writer releases it); -1 for the whole sample
//   format            1 byte
//   keepUncompensated 1 byte
//   replace           1 byte, only when set: the person chose to replace the
//                     file of that name, which stays until the new one is
//                     complete
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

// The formats of an export.
enum : UInt8 {
    kExportChannelText = 1,   // 16-bit channel values as text
    kExportScaleText = 2,     // scale values as text
    kExportFCS = 3,           // an FCS file
    kExportIndexedText = 4,   // scale values as text, with each event's well
};

// The mask of an export of the whole sample.
constexpr SInt32 kExportNoMask = -1;

struct ExportTaskRecord {
    FSSpec file{};
    SStringArray parameters;
    SString delimiter;
    SString lineEnd;
    bool headerRow = false;
    bool keywords = false;
    SInt32 eventCount = 0;
    SInt32 mask = kExportNoMask;
    UInt8 format = kExportChannelText;
    bool keepUncompensated = false;
    bool replace = false;

    // A new handle holding the record (the caller owns it).
    Handle ToHandle() const;
    // Reads the record; a short or damaged record throws (the handle is
    // left to the caller).
    void FromHandle(Handle data);
};
