#pragma once
// A layout's binary stream: a lead word, the layout record (692 bytes), the
// layout's preferences as XML text, then the binary forms of its items, all
// big-endian. Only the writing side exists yet: a stream started on a
// preference set with an empty record, to which the caller appends items
// and whose handle it then takes (DetachDataHandle).
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Source/Preferences/QyntelAppPreferences.h"

class FWorkspace;

constexpr SInt32 kLayoutStreamLeadWord = 2;
constexpr SInt32 kLayoutStreamVersion = ObDrawView::kItemsStreamVersion;
constexpr SInt32 kLayoutRecordSize = 692;
constexpr OSType kLayoutRecordTagHandle = 'Hndl';

class FLayoutStream : public SHandleStream, public GenericPreferences {
public:
    // A new handle holding the lead word, an empty record (tag 'Hndl',
    // version 125) and the values prefs defines; the workspace may be null.
    FLayoutStream(Preferences& prefs, FWorkspace* workspace);
    ~FLayoutStream() override = default;
    FLayoutStream(const FLayoutStream&) = delete;
    FLayoutStream& operator=(const FLayoutStream&) = delete;

    FWorkspace* GetWorkspace() const { return fWorkspace; }
    // The record size, the record and the preferences text at the marker.
    void WriteLayoutInfo();

    // Where the items of a layout stream begin in data and the version they
    // were written with. False, leaving both alone, when data does not start
    // with a layout stream's head; a head that is there but cut short
    // raises the stream's error.
    static bool FindItems(Handle data, SInt32& itemsOffset, SInt32& version);

private:
    FWorkspace* fWorkspace;
    LayoutInfoRec fLayoutInfo{};
};
