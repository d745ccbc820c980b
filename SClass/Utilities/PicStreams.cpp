// Stored forms of picture items: the big-endian item record and the XML
// element. A Pic keeps only its QuickDraw picture bytes (its opcode record
// is not stored); a PicBitmap is stored as a picture of its pixels and
// becomes a bitmap again when read.
#include "SClass/Utilities/Pic.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <memory>

namespace {

constexpr Rect kNoRect = {0, 0, 0, 0};
constexpr SInt32 kAppend = 0x7FFFFFFF;

const char* const kPictureName = "Picture";
const char* const kPictureListName = "PictureList";
const char* const kPictureBitmapName = "PictureBitmap";
XMLNameList kItemNames = {&kPictureName, &kPictureListName, &kPictureBitmapName, nullptr};

// A bitmap read from a document may not ask for more pixels than this
// (a 4096 x 4096 world): the sizes come from outside.
constexpr SInt64 kMaxStoredBitmapPixels = SInt64(4096) * 4096;

// A picture of the bitmap item drawn into its bounds; the caller owns it.
std::unique_ptr<Pic> RecordBitmap(PicItem& bitmap, Rect bounds)
{
    auto pic = std::make_unique<Pic>(nullptr);
    {
        StPicOpen open(pic.get(), bounds);
        bitmap.Draw(&bounds);
    }
    return pic;
}

// Opens the bitmap over bounds (which it moves to (0, 0)), draws the
// picture into it and closes it.
void FillBitmap(PicBitmap& bitmap, PicItem& picture, Rect bounds)
{
    const SInt64 width = SInt64(bounds.right) - bounds.left, height = SInt64(bounds.bottom) - bounds.top;
    if (width * height > kMaxStoredBitmapPixels) Throw_(err_BadStreamData);
    bitmap.OpenPicture(bounds);
    try {
        Rect where = bitmap.BoundingRect(false);
        picture.Draw(&where);
    } catch (...) {
        bitmap.Close();
        throw;
    }
    bitmap.Close();
}

}  // namespace

// ---- the item record -----------------------------------------------------------------------

void PicItem::StreamTo(LStream& stream)
{
    stream << static_cast<UInt32>(GetType());
    stream << fListRect;
    StreamSelfTo(stream);
}

PicItem* PicItem::StreamFrom(LStream& stream)
{
    UInt32 type = 0;
    Rect listRect;
    stream >> type;
    stream >> listRect;
    // The type comes from the stored bytes: an unknown one is damaged data.
    if (type != 'PLst' && type != 'Pic ' && type != 'BMap') Throw_(err_BadStreamData);
    std::unique_ptr<PicItem> item(CreateType(static_cast<OSType>(type)));
    item->StreamSelfFrom(stream);
    item->SetListRect(listRect);
    return item.release();
}

PicItem* PicItem::CreateType(OSType type)
{
    switch (type) {
        case 'PLst': return new PicList(kNoRect, nullptr, 'PLst');
        case 'Pic ': return new Pic(nullptr);
        case 'BMap': return new PicBitmap(32, nullptr, nullptr, nullptr);
        default: break;
    }
    Assert_(false);
    return nullptr;
}

SXMLElement* PicItem::StreamToXML()
{
    auto element = std::make_unique<SXMLElement>();
    StreamSelfToXML(element.get());
    element->Add("listRect", fListRect, kNoRect);
    return element.release();
}

PicItem* PicItem::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return nullptr;
    const SString& name = element->GetName();
    OSType type = 'Pic ';
    if (name.IsEqual(SString(kPictureBitmapName))) type = 'BMap';
    else if (name.IsEqual(SString(kPictureListName))) type = 'PLst';
    std::unique_ptr<PicItem> item(CreateType(type));
    item->StreamSelfFromXML(element);
    Rect listRect = kNoRect;
    element->Get("listRect", listRect, kNoRect);
    item->SetListRect(listRect);
    return item.release();
}

// ---- Pic -------------------------------------------------------------------------------------

void Pic::StreamSelfTo(LStream& stream)
{
    stream.WriteHandle(reinterpret_cast<Handle>(fPicHandle));
}

void Pic::StreamSelfFrom(LStream& stream)
{
    Handle h = nullptr;
    stream.ReadHandle(h);
    KillPicHandle();
    fPicHandle = reinterpret_cast<PicHandle>(h);
}

void Pic::StreamSelfToXML(SXMLElement* element)
{
    element->SetName(SString(kPictureName));
    Handle h = reinterpret_cast<Handle>(fPicHandle);
    const SInt32 size = h != nullptr ? GetHandleSize(h) : 0;
    element->Add("size", size);
    SString content;
    if (size > 0) {
        StHandleLocker lock(h);
        if (!content.EncodeBinary(*h, size)) Throw_(memFullErr);
    }
    element->SetContent(content);
}

void Pic::StreamSelfFromXML(SXMLElement* element)
{
    SString content;
    SInt32 size = 0;
    if (!element->GetContent(content) || content.Length() == 0 || !element->Get("size", size) || size <= 0)
        return;
    // Every stored byte takes at least one character: a larger size is not
    // believed, so a forged one cannot ask for more memory than the text.
    if (size > content.Length()) size = content.Length();
    Handle h = NewHandleClear(size);
    ThrowIfMemFail_(h);
    SInt32 count = size;
    {
        StHandleLocker lock(h);
        content.DecodeBinary(*h, count);
    }
    KillPicHandle();
    fPicHandle = reinterpret_cast<PicHandle>(h);
}

// ---- PicList ---------------------------------------------------------------------------------

PicList::PicList(Handle h) : PicList(kNoRect, nullptr, 'PLst')
{
    // The handle stays the caller's: the stream gives it back however it
    // ends. (The delegated constructor has run, so a throw here still runs
    // the destructor, which deletes the items read so far.)
    LHandleStream stream(h);
    try {
        StreamSelfFrom(stream);
    } catch (...) {
        stream.DetachDataHandle();
        throw;
    }
    stream.DetachDataHandle();
}

Handle PicList::ConvertToHandle()
{
    LHandleStream stream;
    StreamSelfTo(stream);
    return stream.DetachDataHandle();
}

void PicList::StreamSelfTo(LStream& stream)
{
    stream << static_cast<UInt8>(fTiled ? 1 : 0);
    stream << static_cast<UInt8>(fGrouped ? 1 : 0);
    stream << fFrame;
    const SInt32 count = static_cast<SInt32>(GetCount());
    stream << count;
    for (SInt32 i = 1; i <= count; ++i) GetItem(i)->StreamTo(stream);
}

void PicList::StreamSelfFrom(LStream& stream)
{
    UInt8 tiled = 1, grouped = 0;
    SInt32 count = 0;
    stream >> tiled;
    stream >> grouped;
    stream >> fFrame;
    stream >> count;
    fTiled = tiled != 0;
    fGrouped = grouped != 0;
    for (SInt32 i = 0; i < count; ++i) {
        PicItem* item = PicItem::StreamFrom(stream);
        if (item != nullptr) AddPic(item, item->GetListRect(), kAppend);
    }
}

void PicList::StreamSelfToXML(SXMLElement* element)
{
    element->SetName(SString(kPictureListName));
    element->Add("tilingOrigin", fTiled, true);
    element->Add("grouped", fGrouped, false);
    element->Add("frame", fFrame);
    const SInt32 count = static_cast<SInt32>(GetCount());
    for (SInt32 i = 1; i <= count; ++i) element->AddElement(GetItem(i)->StreamToXML());
}

void PicList::StreamSelfFromXML(SXMLElement* element)
{
    element->Get("tilingOrigin", fTiled, true);
    element->Get("grouped", fGrouped, false);
    element->Get("frame", fFrame, kNoRect);
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(kItemNames, child) != nullptr) {
        PicItem* item = PicItem::StreamFromXML(child);
        if (item != nullptr) AddPic(item, item->GetListRect(), kAppend);
    }
}

// ---- PicBitmap -------------------------------------------------------------------------------

void PicBitmap::StreamSelfTo(LStream& stream)
{
    stream << fDepth;
    stream << fBounds;
    stream << fForeColor;
    stream << fBackColor;
    RecordBitmap(*this, fBounds)->StreamTo(stream);
}

void PicBitmap::StreamSelfFrom(LStream& stream)
{
    Rect bounds;
    stream >> fDepth;
    stream >> bounds;
    stream >> fForeColor;
    stream >> fBackColor;
    std::unique_ptr<PicItem> picture(PicItem::StreamFrom(stream));
    if (picture) FillBitmap(*this, *picture, bounds);
}

void PicBitmap::StreamSelfToXML(SXMLElement* element)
{
    element->SetName(SString(kPictureBitmapName));
    element->Add("depth", static_cast<SInt32>(fDepth));
    element->Add("frame", fBounds);
    element->Add("foreColor", fForeColor);
    element->Add("backColor", fBackColor);
    element->AddElement(RecordBitmap(*this, fBounds)->StreamToXML());
}

void PicBitmap::StreamSelfFromXML(SXMLElement* element)
{
    SInt32 depth = fDepth;
    Rect bounds = kNoRect;
    element->Get("depth", depth);
    element->Get("frame", bounds);
    element->Get("foreColor", fForeColor);
    element->Get("backColor", fBackColor);
    fDepth = static_cast<SInt16>(depth);
    SXMLElement* child = element->GetFirstElement(kPictureName);
    if (child == nullptr) return;
    std::unique_ptr<PicItem> picture(PicItem::StreamFromXML(child));
    FillBitmap(*this, *picture, bounds);
}
