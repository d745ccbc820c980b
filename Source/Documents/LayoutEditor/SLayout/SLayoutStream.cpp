/*
 * Keeps a layout's drawing items in an array beside the handle stream, and walks them with a
 * position, fItemIndex, that removal and measuring take care to preserve. Both constructors
 * register a remover with ObDraw, through which a drawing object can reach RemoveItem.
 */
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"

#include "Platform/Geometry/QDGeometry.h"
#include "SClass/ObjectDrawing/ObDraw.h"

#include <vector>

const char* const XMLElem_LE_Layout = "Layout";
const char* const XMLElem_LE_LayoutAsScrap = "LayoutScrap";
const char* const XMLAttr_LE_Name = "name";
const char* const XMLAttr_LE_Type = "type";
const char* const XMLAttr_LE_Flags = "flags";

namespace {

// The class library's drawing objects take themselves out of a layout
// stream through this.
void TakeOutOfLayoutStream(SLayoutStream& stream, ObDraw* item)
{
    stream.RemoveItem(item);
}

}  // namespace

SLayoutStream::SLayoutStream() : SHandleStream(), LArray(sizeof(ObDraw*))
{
    ObDraw::SetLayoutStreamRemover(&TakeOutOfLayoutStream);
    *this << SInt32(2);
}

SLayoutStream::SLayoutStream(char** handle) : SHandleStream(handle), LArray(sizeof(ObDraw*))
{
    ObDraw::SetLayoutStreamRemover(&TakeOutOfLayoutStream);
    // The lead word carries nothing a reader needs.
    if (GetLength() >= 4)
        SetMarker(4, streamFrom_Start);
}

SLayoutStream::~SLayoutStream() = default;

bool SLayoutStream::NextItem(ObDraw*& item)
{
    item = nullptr;
    if (fItemIndex >= static_cast<SInt32>(GetCount()))
        return false;
    ++fItemIndex;
    return FetchItemAt(fItemIndex, &item) && item != nullptr;
}

void SLayoutStream::RemoveAll(unsigned char deleteItems)
{
    // The pointers are copied out and the list emptied before anything is deleted. An item that
    // calls RemoveItem while being deleted is then simply not found, and the array does not change
    // under the loop.
    std::vector<ObDraw*> plain, containers;
    ObDraw* item = nullptr;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i)
        if (FetchItemAt(i, &item) && item != nullptr)
            (item->MemberCt() == 0 ? plain : containers).push_back(item);
    RemoveAllItemsAfter(0);
    fItemIndex = 0;
    if (!deleteItems)
        return;
    for (ObDraw* p : plain)
        p->DeleteExec();
    for (ObDraw* c : containers)
        c->DeleteExec();
}

Rect SLayoutStream::GetItemsRect()
{
    const SInt32 kept = fItemIndex;
    // The destructor puts the walk position back on every way out, even if GetBounds throws.
    struct Restore {
        SInt32& index;
        SInt32 value;
        ~Restore() { index = value; }
    } restore{fItemIndex, kept};
    fItemIndex = 0;
    Rect all{0, 0, 0, 0};
    bool first = true;
    ObDraw* item = nullptr;
    while (NextItem(item)) {
        const Rect r = item->GetBounds();
        // The first bounds are taken as they are; a union with the zero rectangle could pull in
        // the origin.
        if (first)
            all = r;
        else
            UnionRect(&all, &r, &all);
        first = false;
    }
    return all;
}

void SLayoutStream::Reset()
{
    fItemIndex = 0;
}

void SLayoutStream::RemoveItem(ObDraw* item)
{
    const ArrayIndexT at = FetchIndexOf(&item, sizeof item);
    if (at == index_Bad)
        return;
    RemoveItemsAt(1, at);
    // Later items move down by one, so the position must too. If item 3 was given out last and
    // item 2 goes, the position becomes 2 and NextItem gives the former item 4, now at 3;
    // otherwise it would be skipped.
    if (fItemIndex >= static_cast<SInt32>(at))
        --fItemIndex;
}
