#pragma once
// A layout's handle stream that also owns the items read from it (or
// collected for writing), as an array of ObDraw pointers walked with
// NextItem.
#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SHandleStream.h"

class ObDraw;

// Names of a layout's XML element.
extern const char* const XMLElem_LE_Layout;          // "Layout"
extern const char* const XMLElem_LE_LayoutAsScrap;   // "LayoutScrap"
extern const char* const XMLAttr_LE_Name;            // "name"
extern const char* const XMLAttr_LE_Type;            // "type"
extern const char* const XMLAttr_LE_Flags;           // "flags"

class SLayoutStream : public SHandleStream, public LArray {
public:
    // A new handle holding the lead word 2.
    SLayoutStream();
    // Takes the handle and skips its lead word.
    explicit SLayoutStream(char** handle);
    ~SLayoutStream() override;
    SLayoutStream(const SLayoutStream&) = delete;
    SLayoutStream& operator=(const SLayoutStream&) = delete;

    // The item after the last one given out; false past the end.
    virtual bool NextItem(ObDraw*& item);
    // Takes every item out of the list, those without members first;
    // deletes them when deleteItems is set.
    virtual void RemoveAll(unsigned char deleteItems);
    // The union of the items' bounds, (0, 0, 0, 0) for none; the walk
    // position is kept.
    virtual Rect GetItemsRect();
    // Back to before the first item (the stream's marker stays).
    void Reset() override;

    SInt32 GetItemIndex() const { return fItemIndex; }
    // Appends an item the stream then owns.
    void AppendItem(ObDraw* item) { LArray::AddItem(&item, sizeof item); }
    // Takes item out of the list (not deleted); the walk position follows.
    void RemoveItem(ObDraw* item);

protected:
    SInt32 fItemIndex = 0;   // 1-based index of the last item given out
};
