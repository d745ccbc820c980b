/*
 * Records drawing into pictures and bitmaps and plays it back into any rectangle. StPicOpen makes
 * a private GWorld current and calls the item's OpenPicture; drawing through sPicGraph then lands
 * in the item until the scope's destructor calls Close and restores the port. MakeNewPic, CopyPic
 * and the PicHandle constructor share this path: open a scope on a Pic, draw the source, let the
 * scope end. A PicList keeps a list rectangle for each item and maps it from fFrame to the target
 * when drawing.
 */
#include "SClass/Utilities/Pic.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr Rect kEmptyRect = {0, 0, 0, 0};

// Saturates because rectangle coordinates are 16-bit: edges at -20000 and 20000 are 40000 apart,
// which becomes 32767 instead of wrapping to a negative width.
SInt16 ClampShort(SInt32 x)
{
    return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767));
}

bool IsEmpty(const Rect& r)
{
    return EmptyRect(&r);
}

// Grows bounds by a non-empty r; any tells whether bounds holds one yet.
void AddToBounds(Rect& bounds, bool& any, const Rect& r)
{
    if (IsEmpty(r)) return;
    if (any) {
        UnionRect(&bounds, &r, &bounds);
    } else {
        // The first rectangle replaces the empty start value instead of being united with it, so
        // that (0, 0) is not drawn into the result.
        bounds = r;
        any = true;
    }
}

// Restores the current port and device on every exit path.
class StGWorldSaver {
public:
    StGWorldSaver() { GetGWorld(&fPort, &fDevice); }
    ~StGWorldSaver() { SetGWorld(fPort, fDevice); }
    StGWorldSaver(const StGWorldSaver&) = delete;
    StGWorldSaver& operator=(const StGWorldSaver&) = delete;

private:
    CGrafPtr fPort;
    GDHandle fDevice;
};

// A fresh pen and text state in the current port.
void NormalizePortState()
{
    const RGBColor black = {0, 0, 0};
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    ::PenNormal();
    ::RGBForeColor(&black);
    ::RGBBackColor(&white);
    ::TextFont(0);
    ::TextSize(0);
    ::TextFace(normal);
    ::TextMode(srcOr);
}

}  // namespace

// ---- PicItem ---------------------------------------------------------------------------

PicItem::PicItem(const char* title) : fListRect(kEmptyRect)
{
    // The cap matches SetTitle's: a title of 300 characters keeps its first 255.
    if (title != nullptr) fTitle.Assign(title, static_cast<SInt32>(std::min<size_t>(std::strlen(title), 255)));
}

PicItem::~PicItem() = default;

void PicItem::DrawClipped(Rect& where, Rect& clip)
{
    // The port's clip is replaced by clip, not intersected with it, and is put back on both the
    // normal and the throwing path.
    RgnHandle saved = NewRgn();
    GetClip(saved);
    ClipRect(&clip);
    try {
        Draw(&where);
    } catch (...) {
        SetClip(saved);
        DisposeRgn(saved);
        throw;
    }
    SetClip(saved);
    DisposeRgn(saved);
}

Rect PicItem::OriginalRect()
{
    return BoundingRect(false);
}

Pic* PicItem::MakeNewPic(Rect& r)
{
    auto pic = std::make_unique<Pic>(nullptr);
    {
        // The inner block ends the recording before the result is released, so the caller receives
        // a finished picture. Draw may write to its argument and therefore gets a copy of r.
        StPicOpen open(pic.get(), r);
        Rect where = r;
        Draw(&where);
    }
    return pic.release();
}

CMultiPlotBitMap* PicItem::MakeBitmap(Rect& r, bool dim)
{
    const SInt16 width = ClampShort(static_cast<SInt32>(r.right) - r.left);
    const SInt16 height = ClampShort(static_cast<SInt32>(r.bottom) - r.top);
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    auto bitmap = std::make_unique<CMultiPlotBitMap>(8, width, height, white);
    bitmap->BeginDrawing();
    try {
        // The bitmap's pixels are r's, from its top-left corner.
        Rect where = bitmap->GetBounds();
        Draw(&where);
        if (dim) {
            // adMin keeps the smaller value of each colour component, so white turns to 43000 grey
            // while black stays black.
            const RGBColor grey = {43000, 43000, 43000};
            const Rect all = bitmap->GetBounds();
            ::PenMode(adMin);
            ::RGBForeColor(&grey);
            ::PaintRect(&all);
            ::PenNormal();
        }
    } catch (...) {
        // EndDrawing has to run before unwinding deletes the bitmap; otherwise the bitmap's
        // disposed world would remain the current port.
        bitmap->EndDrawing();
        throw;
    }
    bitmap->EndDrawing();
    return bitmap.release();
}

void PicItem::Dump(SInt32)
{
}

void PicItem::GetTitle(SString& title) const
{
    title.Assign(fTitle);
}

void PicItem::SetTitle(const SString& title)
{
    fTitle.Assign(title.Data(), std::min<SInt32>(title.Length(), 255));
}

PicGraphicSize PicItem::GraphicSize()
{
    const Rect b = BoundingRect(false);
    return PicGraphicSize{static_cast<SInt32>(b.right) - b.left, static_cast<SInt32>(b.bottom) - b.top};
}

// ---- Pic ---------------------------------------------------------------------------------

Pic::Pic(const char* title)
    : PicItem(title), SPicGraphObject(nullptr), fPicHandle(nullptr), fFrame(kEmptyRect),
      fRecordingPort(nullptr)
{
}

// The delegated constructor has completed before this body starts, so an exception in it still
// runs ~Pic.
Pic::Pic(PicHandle h, const char* title) : Pic(title)
{
    // The given handle is consumed whatever happens.
    struct Killer {
        PicHandle h;
        ~Killer() { KillPicture(h); }
    } killer{h};
    Rect frame;
    QDGetPictureBounds(h, &frame);
    // Destruction runs in reverse order of declaration: the recording ends first, and only then
    // does killer dispose h.
    StPicOpen open(this, frame);
    sPicGraph.DrawPicture(h, &frame);
}

Pic::~Pic()
{
    try {
        // An open recording has to end before its handle is killed.
        Close();
    } catch (...) {
        // A failed check while closing has been reported; the picture goes anyway.
    }
    KillPicHandle();
}

void Pic::KillPicHandle()
{
    if (fPicHandle != nullptr) KillPicture(fPicHandle);
    fPicHandle = nullptr;
}

void Pic::OpenPicture(Rect& r)
{
    Close();   // a recording still open ends before the new one starts
    KillPicHandle();
    fFrame = r;
    NormalizePortState();

    GrafPtr port = QyCurrentPort();
    // Returning here leaves fRecordingPort null, so a later Close does nothing and the recording
    // already open in this port is not ended by this Pic.
    if (IsPortPictureBeingDefined(port)) {
        Notify(119, "1");
        return;
    }
    // A non-null port marks the recording as open. Close returns to it even if another port has
    // become current in the meantime.
    fRecordingPort = port;

    // Room around the frame for drawing that reaches a little past it.
    const SInt32 w = static_cast<SInt32>(r.right) - r.left;
    const SInt32 h = static_cast<SInt32>(r.bottom) - r.top;
    // The clip gets one frame size of room on each side: a frame from 10 to 110 has w = 100, so
    // the clip runs from -90 to 210. An empty dimension keeps its edges.
    Rect clip = r;
    if (w > 0) {
        clip.left = ClampShort(r.left - w);
        clip.right = ClampShort(r.right + w);
    }
    if (h > 0) {
        clip.top = ClampShort(r.top - h);
        clip.bottom = ClampShort(r.bottom + h);
    }
    ClipRect(&clip);

    OpenCPicParams params = {};
    params.srcRect = r;
    // Resolutions are 16.16 fixed-point numbers: 0x48 is 72, so this is 72 pixels per inch.
    // Version -2 is the value OpenCPicture expects.
    params.hRes = 0x00480000;
    params.vRes = 0x00480000;
    params.version = -2;
    params.reserved1 = 0;
    params.reserved2 = 0;
    fPicHandle = sPicGraph.OpenPicture(this, params);
}

void Pic::Close()
{
    // Makes repeated calls harmless, which matters because OpenPicture, StPicOpen and the
    // destructor all call Close.
    if (fRecordingPort == nullptr) return;
    bool wasRecording;
    {
        StGWorldSaver saver;
        SetPort(fRecordingPort);
        // Has to be read before ClosePicture ends the recording. The check that uses it runs after
        // the block, when the saver has restored the caller's port.
        wasRecording = IsPortPictureBeingDefined(fRecordingPort);
        // Cleared before ClosePicture, so that if closing throws, the destructor's Close does not
        // try again.
        fRecordingPort = nullptr;
        sPicGraph.ClosePicture(this);
    }
    // An empty frame gives no QuickDraw picture to end: nothing was lost then.
    if (!wasRecording && fPicHandle != nullptr) Notify(120, "2");
}

SInt32 Pic::GetSize()
{
    return fPicHandle != nullptr ? GetHandleSize(reinterpret_cast<Handle>(fPicHandle)) : 0;
}

void Pic::Draw(Rect* r)
{
    Rect where = r != nullptr ? *r : BoundingRect(false);
    sPicGraph.DrawPicture(this, where);
    // The rectangle goes back through r, so callers that must keep theirs pass a copy, as
    // MakeNewPic does.
    if (r != nullptr) *r = where;
}

// Read from the handle, so it is empty while there is none, whereas OriginalRect returns the frame
// given to OpenPicture.
Rect Pic::BoundingRect(bool)
{
    Rect r = kEmptyRect;
    if (fPicHandle != nullptr) QDGetPictureBounds(fPicHandle, &r);
    return r;
}

// ---- PicList -------------------------------------------------------------------------------

PicList::PicList(Rect frame, const char* title, OSType kind)
    : PicItem(title), LArray(sizeof(PicItem*)), fPicRecordItem(nullptr), fTiled(true), fRecurse(false),
      fGrouped(false), fFrame(frame), fKind(kind)
{
}

PicList::~PicList()
{
    // The array holds plain pointers, so the items must be deleted before it goes. Virtual calls
    // made from this destructor reach PicList's versions, not those of a derived class.
    DeleteAll();
}

void PicList::OpenPicture(Rect& r)
{
    Pic* pic = new Pic("PicList open picture");
    // Adding the Pic before opening it makes the list its owner, so it is still deleted with the
    // list if opening throws. The huge index is clamped to the end of the list.
    AddPic(pic, r, 0x7FFFFFFF);
    fPicRecordItem = pic;
    pic->OpenPicture(r);
}

void PicList::Close()
{
    Pic* pic = fPicRecordItem;
    // Cleared first, so the list no longer counts as recording even if closing fails. A Close
    // without a preceding OpenPicture trips the assertion.
    fPicRecordItem = nullptr;
    AssertMsg_(pic != nullptr, "fPicRecordItem");
    pic->Close();
}

SInt32 PicList::GetSize()
{
    SInt32 total = 0;
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i)
        if (PicItem* item = GetItem(i)) total += item->GetSize();
    return total;
}

void PicList::Draw(Rect* r)
{
    // Without r the target is the union of the list rectangles, not fFrame. Items keep their size
    // only when the two agree, as after SetBoundingRect(false).
    const Rect target = r != nullptr ? *r : BoundingRect(false);
    DrawItems(target, nullptr);
}

void PicList::DrawClipped(Rect& where, Rect& clip)
{
    DrawItems(where, &clip);
}

// Each item at its list rectangle mapped from the frame into target; with a
// clip, items wholly outside it are skipped and the others drawn clipped.
void PicList::DrawItems(const Rect& target, Rect* clip)
{
    StPicGroup group(fGrouped);
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i) {
        PicItem* item = GetItem(i);
        if (item == nullptr) continue;
        Rect place = item->GetListRect();
        // Scales and shifts: with a frame from 0 to 100 and a target from 0 to 200, an item at 10
        // to 20 lands at 20 to 40.
        MapRect(&place, &fFrame, &target);
        if (clip == nullptr) {
            item->Draw(&place);
        } else if (!(place.bottom < clip->top || place.top > clip->bottom || place.right < clip->left ||
                     place.left > clip->right)) {
            // Touching edges count as overlap: an item whose bottom is 50 is still drawn for a
            // clip whose top is 50.
            item->DrawClipped(place, *clip);
        }
    }
}

Rect PicList::BoundingRect(bool includeOrigin)
{
    Rect bounds = kEmptyRect;
    bool any = false;
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i) {
        PicItem* item = GetItem(i);
        if (item == nullptr) continue;
        AddToBounds(bounds, any, item->GetListRect());
    }
    // Extends only up and to the left: a top of 30 becomes 0, a top of -10 stays. A list without
    // non-empty rectangles still gives the empty rectangle.
    if (any && includeOrigin) {
        if (bounds.top > 0) bounds.top = 0;
        if (bounds.left > 0) bounds.left = 0;
    }
    return bounds;
}

void PicList::Dump(SInt32 depth)
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i)
        if (PicItem* item = GetItem(i)) item->Dump(depth + 1);
}

// Searches this list and, depth first, the lists nested in it for item. The list itself is not
// compared with item.
bool PicList::Recursion(PicItem* item)
{
    // The flag is set while this list is being searched, so a list that contains itself trips the
    // assertion instead of recursing without end. Flag restores it on each return and on an
    // exception.
    AssertMsg_(!fRecurse, "!fRecurse");
    struct Flag {
        bool& f;
        bool saved;
        ~Flag() { f = saved; }
    } flag{fRecurse, fRecurse};
    fRecurse = true;
    for (SInt32 i = 1; i <= static_cast<SInt32>(GetCount()); ++i) {
        PicItem* it = GetItem(i);
        if (it == nullptr) continue;
        if (it == item) return true;
        if (auto* sub = dynamic_cast<PicList*>(it); sub != nullptr && sub->Recursion(item)) return true;
    }
    return false;
}

SInt16 PicList::Add(PicHandle h, Rect place)
{
    if (h == nullptr) return 0;
    // The Pic constructor consumes h, so the caller must not dispose it after passing a non-null
    // one.
    return AddPic(new Pic(h, "PicList add pichandle"), place, 0x7FFFFFFF);
}

SInt16 PicList::AddPic(PicItem* item, Rect place, SInt32 index)
{
    if (item == nullptr) return 0;
    // While the list's own rectangle is empty, index is the new item's position; otherwise the
    // item goes one place further. With 3 items, index 1 means position 1 or 2, and 0x7FFFFFFF is
    // clamped to 4. The 64-bit sum keeps that largest index from overflowing.
    SInt64 position = static_cast<SInt64>(index) + (IsEmpty(fListRect) ? 0 : 1);
    position = std::clamp<SInt64>(position, 1, static_cast<SInt64>(GetCount()) + 1);
    item->SetListRect(place);
    InsertItemsAt(1, static_cast<ArrayIndexT>(position), &item);
    // Returns the new item count, which is the item's position only when it was added at the end.
    return static_cast<SInt16>(GetCount());
}

// Adds a flat recording of item, its title marked with an asterisk. The source is only drawn and
// stays with its owner; 0 means there was nothing to copy.
SInt16 PicList::CopyPic(PicItem* item, Rect place, SInt32 index)
{
    if (item == nullptr) return 0;
    SStringSt title;
    item->GetTitle(title);
    title.Append('*');
    auto copy = std::make_unique<Pic>(nullptr);
    copy->SetTitle(title);
    Rect bounds = item->BoundingRect(false);
    {
        StPicOpen open(copy.get(), bounds);
        Rect where = bounds;
        item->Draw(&where);
    }
    return AddPic(copy.release(), place, index);
}

void PicList::Replace(SInt32 n, PicItem* item, bool takeItemSize)
{
    if (n < 1 || n > static_cast<SInt32>(GetCount())) return;
    PicItem* old = GetItem(n);
    // The rectangle has to be read before the old item is deleted. DeleteItem leaves an empty
    // slot, so the items after it keep their positions.
    Rect place = old != nullptr ? old->GetListRect() : kEmptyRect;
    if (item != old) DeleteItem(static_cast<SInt16>(n));   // never destroy the item that replaces itself
    if (item != nullptr) {
        // Keeps the top-left corner and takes the size from the item: a top of 10 and an item 40
        // high give a bottom of 50. Without this the new item is scaled into the old rectangle
        // when drawn.
        if (takeItemSize) {
            const Rect b = item->BoundingRect(false);
            place.bottom = ClampShort(static_cast<SInt32>(place.top) + (b.bottom - b.top));
            place.right = ClampShort(static_cast<SInt32>(place.left) + (b.right - b.left));
        }
        item->SetListRect(place);
    }
    SetItemAt(n, &item);
}

void PicList::Replace(SInt32 n, PicHandle h)
{
    if (n < 1 || n > static_cast<SInt32>(GetCount())) return;
    PicItem* old = GetItem(n);
    const Rect place = old != nullptr ? old->GetListRect() : kEmptyRect;
    // The slot stays null until the new Pic exists, so an exception from its constructor leaves no
    // dangling pointer in the list.
    DeleteItem(static_cast<SInt16>(n));
    PicItem* pic = new Pic(h, "Replace PicHandle");
    pic->SetListRect(place);
    SetItemAt(n, &pic);
}

// Unites the items' own bounds, not their list rectangles, so it measures them as if laid over one
// another.
Rect PicList::LargestRect(SInt32 first, SInt32 last, bool includeOrigin)
{
    Rect bounds = kEmptyRect;
    bool any = false;
    for (SInt32 i = first; i <= last; ++i) {
        // A first below 1 ends the loop at once and gives the empty rectangle; a last beyond the
        // count merely stops it early.
        if (i < 1 || i > static_cast<SInt32>(GetCount())) break;
        PicItem* item = GetItem(i);
        if (item == nullptr) continue;
        AddToBounds(bounds, any, item->BoundingRect(includeOrigin));
    }
    return bounds;
}

Rect PicList::SetBoundingRect(bool includeOrigin)
{
    // fFrame is the source rectangle of the mapping in DrawItems, so changing it also changes
    // where and how large later drawing puts the items.
    fFrame = BoundingRect(includeOrigin);
    return fFrame;
}

Rect PicList::GetItemRect(SInt32 n, Rect* target)
{
    PicItem* item = GetItem(n);
    if (item == nullptr) return kEmptyRect;
    const Rect dst = target != nullptr ? *target : BoundingRect(false);
    Rect place = item->GetListRect();
    // Uses the same mapping as DrawItems, so the result is where the item lands when the list is
    // drawn into that target.
    MapRect(&place, &fFrame, &dst);
    return place;
}

void PicList::SetListTiled(bool tiled)
{
    fTiled = tiled;
    // The frame is recomputed for either value of tiled, with the origin included.
    SetBoundingRect(true);
}

void PicList::PurgeItem(SInt16 n)
{
    if (n < 1 || n > static_cast<SInt32>(GetCount())) return;
    DeleteItem(n);
    // DeleteItem only empties the slot; removing it moves the later items down by one, so their
    // indices change.
    RemoveItemsAt(1, n);
}

// Null stands both for an index out of range and for a slot emptied by DeleteItem, which is why
// the loops over the list test each item.
PicItem* PicList::GetItem(SInt32 n) const
{
    if (n < 1 || n > static_cast<SInt32>(GetCount())) return nullptr;
    PicItem* item = nullptr;
    FetchItemAt(n, &item);
    return item;
}

void PicList::DeleteAll()
{
    // The items are deleted while their slots still exist; the emptied slots then go in one step.
    for (SInt32 i = static_cast<SInt32>(GetCount()); i >= 1; --i) DeleteItem(static_cast<SInt16>(i));
    RemoveItemsAt(GetCount(), 1);
}

void PicList::DeleteItem(SInt16 n)
{
    PicItem* item = GetItem(n);
    if (item == nullptr) return;
    // Forgetting the recording item keeps Close from using a deleted Pic.
    if (item == fPicRecordItem) fPicRecordItem = nullptr;
    PicItem* none = nullptr;
    // The slot is cleared before the delete, so the list never holds a pointer to an item being
    // destroyed.
    SetItemAt(n, &none);
    delete item;
}

// ---- PicBitmap -----------------------------------------------------------------------------

PicBitmap::PicBitmap(SInt16 depth, const RGBColor* fore, const RGBColor* back, const char* title)
    : PicItem(title), fDepth(depth), fBounds(kEmptyRect), fBitmap(nullptr), fDrawing(false),
      fForeColor(fore != nullptr ? *fore : RGBColor{0, 0, 0}),
      fBackColor(back != nullptr ? *back : RGBColor{0xFFFF, 0xFFFF, 0xFFFF})
{
}

PicBitmap::~PicBitmap()
{
    try {
        // EndDrawing works through fBitmap, so it has to run before the delete. Exceptions are
        // swallowed because a destructor must not let them out.
        Close();
    } catch (...) {
    }
    delete fBitmap;
}

void PicBitmap::OpenPicture(Rect& r)
{
    // A second opening starts a new bitmap.
    Close();
    delete fBitmap;
    // Null until the new bitmap exists, so that a throwing constructor does not leave a pointer
    // that would be deleted twice.
    fBitmap = nullptr;
    fBounds = kEmptyRect;
    fBitmap = new CMultiPlotBitMap(fDepth, ClampShort(static_cast<SInt32>(r.right) - r.left),
                                   ClampShort(static_cast<SInt32>(r.bottom) - r.top), fBackColor);
    fBitmap->BeginDrawing();
    fDrawing = true;
    // The bounds start at (0, 0) whatever r was: an r from 10 to 60 gives 0 to 50.
    fBounds = fBitmap->GetBounds();
}

void PicBitmap::Close()
{
    if (fBitmap == nullptr || !fDrawing) return;
    // Cleared before EndDrawing, so a repeated Close returns early.
    fDrawing = false;
    fBitmap->EndDrawing();
}

SInt32 PicBitmap::GetSize()
{
    return fBitmap != nullptr ? fBitmap->GetObjectSize() : 0;
}

void PicBitmap::Draw(Rect* r)
{
    if (fBitmap == nullptr) return;
    // Works on a copy, so unlike Pic::Draw it leaves the caller's rectangle alone.
    Rect where = r != nullptr ? *r : fBounds;
    sPicGraph.CopyBitmap(fBitmap, where);
}

// ---- StPicOpen ------------------------------------------------------------------------------

StPicOpen::StPicOpen(PicItem* item, Rect& r, bool sizedWorld) : fItem(item), fWorld(nullptr)
{
    GetGWorld(&fSavedPort, &fSavedDevice);
    const bool sized = sizedWorld && r.bottom > r.top && r.right > r.left;
    const Rect one = {0, 0, 1, 1};
    // A failure throws before the current port has been changed, so there is nothing to restore
    // yet.
    ThrowIfOSErr_(NewGWorld(&fWorld, 32, sized ? &r : &one, nullptr, nullptr, 0));
    SetGWorld(fWorld, nullptr);
    try {
        if (fItem != nullptr) fItem->OpenPicture(r);
    } catch (...) {
        // A constructor that throws does not get its destructor run, so the port and the world are
        // dealt with here.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
        throw;
    }
}

StPicOpen::~StPicOpen()
{
    try {
        // Close must come while the world still exists, because a Pic ends its recording in that
        // port. The saved port is then made current before the world is disposed.
        if (fItem != nullptr) fItem->Close();
    } catch (...) {
        // Reported by the failed check; the scope still ends cleanly.
    }
    SetGWorld(fSavedPort, fSavedDevice);
    DisposeGWorld(fWorld);
}

// ---- picture comments ---------------------------------------------------------------------

void InsertPictComment(SInt16 kind, SInt32 size, Handle data)
{
    // The size is clamped because a picture comment stores it in 16 bits.
    sPicGraph.PicComment(kind, ClampShort(size), data);
}

void PicStartGroup() { InsertPictComment(kPicCommentGroupBegin, 0, nullptr); }
void PicEndGroup() { InsertPictComment(kPicCommentGroupEnd, 0, nullptr); }
void PicStartPolygon() { InsertPictComment(kPicCommentPolyBegin, 0, nullptr); }
void PicEndPolygon() { InsertPictComment(kPicCommentPolyEnd, 0, nullptr); }
void PicCommentLineWidth(SInt16, SInt16) {}

StPicGroup::StPicGroup(bool active) : fActive(active)
{
    if (fActive) PicStartGroup();
}

StPicGroup::StPicGroup(const char* name) : fActive(true), fName(name != nullptr ? name : "")
{
    PicStartGroup();
    sPicGraph.AddDebuggingText(fName);
}

StPicGroup::~StPicGroup()
{
    try {
        if (fActive) PicEndGroup();
        sPicGraph.AddDebuggingText(fName);
    } catch (...) {
    }
}

StPicPoly::StPicPoly()
{
    PicStartPolygon();
}

StPicPoly::~StPicPoly()
{
    try {
        PicEndPolygon();
    } catch (...) {
    }
}

// ---- placeholders -------------------------------------------------------------------------------

Pic* Pic::PlaceholderPict(const char* text, Rect r)
{
    auto picture = std::make_unique<Pic>(text);
    {
        StPicOpen open(picture.get(), r);
        // Recorded as part of the picture, so the placeholder covers whatever lies beneath it
        // instead of only adding text.
        sPicGraph.EraseRect(&r);
        // The text box is inset by one unit on each side, so an r from 0 to 100 leaves 1 to 99 for
        // the text.
        Rect inside = r;
        InsetRect(&inside, 1, 1);
        TextTraitsRecord traits{};
        traits.size = 10;
        traits.style = bold;
        traits.justification = 1;
        traits.mode = srcOr;
        traits.color = RGBColor{35535, 15535, 15535};
        traits.fontNumber = 0;
        Rect used = inside;
        DrawTextBox(SString(text != nullptr ? text : ""), inside, traits, true, used, true, true, false,
                    kRotationNone);
    }
    return picture.release();
}
