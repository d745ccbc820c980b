/*
 * Keeps an ordered list of pictures and draws each from a cached offscreen bitmap. A drawing
 * compares the rectangle stored with each item against the current one, and on a mismatch asks for
 * a new bitmap, made at once for a small picture or by a queued task that carries the item's
 * index. Finishing a bitmap refreshes the view, and that later drawing shows it. Changing a
 * picture clears the stored rectangle, which sends the item round the same path.
 */
#include "Source/UI/Platforms/MultigraphOverlay/GMultiPicView.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"

#include <cstring>

namespace {

bool MultiPicSameRect(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The offsets that draw a highlighted item bold.
constexpr SInt16 kMultiPicBoldOffsets[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

}  // namespace

GMultiPicView::GMultiPicView(LStream* inStream) : LView(inStream) {}

GMultiPicView::GMultiPicView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
}

// Virtual dispatch inside a destructor stops at this class, so a subclass's RemoveAll override
// does not run here.
GMultiPicView::~GMultiPicView() { RemoveAll(); }

PicViewInfo* GMultiPicView::ItemAt(SInt32 index)
{
    return index >= 1 && index <= CountItems() ? &fItems[size_t(index - 1)] : nullptr;
}

const PicViewInfo* GMultiPicView::GetItem(SInt32 index) const
{
    return index >= 1 && index <= CountItems() ? &fItems[size_t(index - 1)] : nullptr;
}

// The pointers are nulled because ReplacePicItem keeps the item in the list; a second call then
// does no harm.
void GMultiPicView::DisposeItem(PicViewInfo& item)
{
    delete item.bitmap;
    item.bitmap = nullptr;
    delete item.pic;
    item.pic = nullptr;
}

// Fractions are truncated to whole pixels, and the right and bottom edges are measured from the
// truncated left and top, so that equal fractions give equal sizes. With d running from 0 to 101
// across and a widthFraction of 0.5, the cell at 0.0 spans 0 to 50 and the one at 0.5 spans 50 to
// 100.
Rect GMultiPicView::CellRect(const PicViewInfo& item, const Rect& d)
{
    const float w = float(d.right - d.left);
    const float h = float(d.bottom - d.top);
    Rect cell;
    cell.left = SInt16(float(d.left) + w * item.hFraction);
    cell.right = SInt16(float(cell.left) + w * item.widthFraction);
    cell.top = SInt16(float(d.top) + h * item.vFraction);
    cell.bottom = SInt16(float(cell.top) + h * item.heightFraction);
    return cell;
}

SInt32 GMultiPicView::AddPicItem(PicItem* pic, float h, float v, float height, float width)
{
    PicViewInfo item;
    item.pic = pic;
    item.hFraction = h;
    item.vFraction = v;
    item.heightFraction = height;
    item.widthFraction = width;
    fItems.push_back(item);
    Refresh();
    return CountItems();
}

void GMultiPicView::InsertPicItem(SInt32 index, PicItem* pic, float h, float v, float height, float width)
{
    const SInt32 last = AddPicItem(pic, h, v, height, width);
    // An index that names no item makes ChangeOrder return early, so the new picture then stays
    // last, on top of the others.
    ChangeOrder(last, index);
}

void GMultiPicView::ReplacePicItem(PicItem* pic, SInt32 index)
{
    PicViewInfo* item = ItemAt(index);
    if (item == nullptr) {
        // The view owns what it is given, even when the index is stale.
        delete pic;
        return;
    }
    DisposeItem(*item);
    item->state = kPicItemInvalid;
    // An empty frame no longer matches the drawing rectangle, and that mismatch, not the state, is
    // what makes DrawSelf ask for a new bitmap.
    item->bitmapFrame = Rect{0, 0, 0, 0};
    item->cellRect = Rect{0, 0, 0, 0};
    item->pic = pic;
    Refresh();
}

void GMultiPicView::ReplacePicItem(SInt32 index, PicItem* pic, float h, float v, float height, float width)
{
    PicViewInfo* item = ItemAt(index);
    if (item == nullptr) {
        delete pic;
        return;
    }
    item->hFraction = h;
    item->vFraction = v;
    item->heightFraction = height;
    item->widthFraction = width;
    // The fractions must be in place first, since the cell is worked out from them when the bitmap
    // is made; the other overload swaps the picture and resets the state.
    ReplacePicItem(pic, index);
}

// The item ends up at position to, counted in the finished list: moving 2 to 4 in A B C D E first
// leaves A C D E, then gives A C D B E. The copy carries the picture and bitmap pointers along,
// and erasing an entry deletes neither, so ownership moves with it. Nothing is refreshed here.
void GMultiPicView::ChangeOrder(SInt32 from, SInt32 to)
{
    if (ItemAt(from) == nullptr || ItemAt(to) == nullptr || from == to) return;
    const PicViewInfo moved = fItems[size_t(from - 1)];
    fItems.erase(fItems.begin() + (from - 1));
    fItems.insert(fItems.begin() + (to - 1), moved);
}

void GMultiPicView::RemoveAll()
{
    for (PicViewInfo& item : fItems) DisposeItem(item);
    fItems.clear();
}

Rect GMultiPicView::GetDrawingRect()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    return frame;
}

void GMultiPicView::DeletePicItem(SInt32 index)
{
    PicViewInfo* item = ItemAt(index);
    if (item == nullptr) return;
    DisposeItem(*item);
    fItems.erase(fItems.begin() + (index - 1));
    Refresh();
}

void GMultiPicView::SetVisibility(SInt32 index, bool visible)
{
    PicViewInfo* item = ItemAt(index);
    if (item == nullptr || item->visible == visible) return;
    item->visible = visible;
    Refresh();
}

void GMultiPicView::SetHighlight(SInt32 index, bool highlighted)
{
    PicViewInfo* item = ItemAt(index);
    // An unchanged flag returns before Refresh(), so SetAllHighlightsOff asks for a redraw only
    // when some item really was highlighted.
    if (item == nullptr || item->highlighted == highlighted) return;
    item->highlighted = highlighted;
    Refresh();
}

void GMultiPicView::SetAllHighlightsOff()
{
    for (SInt32 i = 1; i <= CountItems(); ++i) SetHighlight(i, false);
}

void GMultiPicView::RecreatePicItem(SInt32) {}

void GMultiPicView::RescheduleInvalidPics()
{
    // A subclass may change the list while it rebuilds, so the count is
    // read afresh each time.
    for (SInt32 i = 1; i <= CountItems(); ++i) {
        const PicViewInfo* item = GetItem(i);
        // The item pointer must not be used after this call: a change to the list can move or
        // remove the entry it points to.
        if (item->visible && item->state == kPicItemInvalid) RecreatePicItem(i);
    }
}

void GMultiPicView::WithdrawQueuedTasks()
{
    RequestCancel();
    for (PicViewInfo& item : fItems)
        if (item.state == kPicItemScheduled) item.state = kPicItemInvalid;
}

// ---- bitmaps --------------------------------------------------------------------------------

void GMultiPicView::MakeNewBitmap(SInt32 index, bool refresh)
{
    PicViewInfo* item = ItemAt(index);
    if (item == nullptr) return;
    delete item->bitmap;
    item->bitmap = nullptr;
    item->state = kPicItemInvalid;
    const Rect d = GetDrawingRect();
    item = ItemAt(index);  // GetDrawingRect may be a subclass's
    if (item == nullptr) return;
    item->cellRect = CellRect(*item, d);
    // Recorded before the outcome is known, so an item whose bitmap fails is not tried again on
    // every drawing, only when the rectangle or the picture changes.
    item->bitmapFrame = d;
    // The picture is drawn from a zero origin at the size of its cell; the cell's position matters
    // only when DrawMPic copies the bitmap to the view.
    Rect bounds = {0, 0, SInt16(item->cellRect.bottom - item->cellRect.top),
                   SInt16(item->cellRect.right - item->cellRect.left)};
    if (item->pic == nullptr) {
        item->state = kPicItemFailed;
    } else {
        auto* bitmap = new PicBitmap(32, nullptr, nullptr, "GMPV");
        item->bitmap = bitmap;
        // Failed is the assumption until the picture has been drawn; an empty cell or a missing
        // offscreen bitmap leaves it standing.
        item->state = kPicItemFailed;
        if (bounds.bottom > 0 && bounds.right > 0) {
            StPicOpen open(bitmap, bounds);
            if (CMultiPlotBitMap* offscreen = bitmap->GetBitMap()) {
                item->pic->Draw(&bounds);
                offscreen->SetXferMode(kMultiPicTransferMode);
                item->state = kPicItemReady;
            }
        }
    }
    if (refresh) Refresh();
}

void GMultiPicView::ScheduleNewBitmap(SInt32 index)
{
    PicViewInfo* item = ItemAt(index);
    // An item without a picture keeps its old state and frame; it comes back here on later
    // drawings and stays blank.
    if (item == nullptr || item->pic == nullptr) return;
    if (item->pic->GetSize() <= kMultiPicImmediateBytes) {
        MakeNewBitmap(index, true);
        return;
    }
    delete item->bitmap;
    item->bitmap = nullptr;
    // DrawSelf skips scheduled items, which keeps repeated redraws from queuing another task for
    // the same item.
    item->state = kPicItemScheduled;
    TaskInput input;
    input.code = kMultiPicBitmapTask;
    input.data = NewHandle(4);
    ThrowIfNil_(input.data);
    const UInt32 raw = UInt32(index);
    // High byte first, whatever the machine's own order: index 258 is stored as 0, 0, 1, 2, and
    // ExecuteTask puts it together the same way.
    const unsigned char bytes[4] = {UInt8(raw >> 24), UInt8(raw >> 16), UInt8(raw >> 8), UInt8(raw)};
    std::memcpy(*input.data, bytes, 4);
    NewTask(kMultiPicTaskType, kMultiPicBitmapPriority, this, input, kThisScheduler, 0);
}

// Codes other than the bitmap task's return with the input untouched.
void GMultiPicView::ExecuteTask(TaskInput& input, TaskOutput&)
{
    if (input.code != kMultiPicBitmapTask) return;
    Handle data = input.data;
    // The handle is taken out of the input before it is disposed of, so that nobody else frees it
    // through the input.
    input.data = nullptr;
    // Stays 0 when the data is missing or shorter than four bytes; no item has index 0, so
    // MakeNewBitmap then does nothing.
    SInt32 index = 0;
    if (data != nullptr && GetHandleSize(data) >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(*data);
        index = SInt32((UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | UInt32(b[3]));
    }
    if (data != nullptr) DisposeHandle(data);
    MakeNewBitmap(index, true);
}

void GMultiPicView::TaskFinished(TaskOutput&) {}

// Bitmap tasks only redraw a stored picture and need no events, so they report them as loaded and,
// in ExecutorSamples, name no samples.
SInt32 GMultiPicView::SampleLoaded(TaskInput&) { return kTaskEventsInMemory; }

void GMultiPicView::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples) { samples.Clear(); }

// ---- drawing --------------------------------------------------------------------------------

void GMultiPicView::DrawMPic(PicViewInfo& item, SInt16 dh, SInt16 dv)
{
    Rect cell = item.cellRect;
    OffsetRect(&cell, dh, dv);
    StClipRgnState clip;
    clip.ClipToIntersection(cell);
    // Without a bitmap the picture itself is drawn into the cell, which is slower but lets
    // DrawForPic work before any bitmap exists.
    if (item.bitmap != nullptr)
        item.bitmap->Draw(&cell);
    else if (item.pic != nullptr)
        item.pic->Draw(&cell);
}

// The first pass asks for outdated bitmaps and draws the plain items; the second draws the
// highlighted ones, which therefore lie above all plain items whatever their place in the list.
void GMultiPicView::DrawSelf()
{
    if (fDrawingSuspended) return;
    const Rect d = GetDrawingRect();
    for (SInt32 i = 1; i <= CountItems(); ++i) {
        PicViewInfo* item = ItemAt(i);
        if (!item->visible || item->state == kPicItemScheduled) continue;
        if (!MultiPicSameRect(item->bitmapFrame, d)) {
            ScheduleNewBitmap(i);
            // Even a bitmap made at once is not drawn in this pass; the Refresh() in MakeNewBitmap
            // brings on the drawing that shows it.
            continue;
        }
        if (!item->highlighted) DrawMPic(*item, 0, 0);
    }
    for (SInt32 i = 1; i <= CountItems(); ++i) {
        PicViewInfo* item = ItemAt(i);
        if (!item->visible || item->state != kPicItemReady || !item->highlighted ||
            !MultiPicSameRect(item->bitmapFrame, d))
            continue;
        DrawMPicBold(*item);
    }
}

void GMultiPicView::DrawMPicBold(PicViewInfo& item)
{
    // Each pair is a right and a down offset. The copies add up because the bitmaps are
    // transparent, so a line one pixel wide comes out two pixels wide.
    for (const auto& offset : kMultiPicBoldOffsets) DrawMPic(item, offset[0], offset[1]);
}

void GMultiPicView::DrawForPic()
{
    StPicGroup group(true);
    for (PicViewInfo& item : fItems)
        if (item.visible && !item.highlighted) DrawMPic(item, 0, 0);
    // Highlighted items come last here too, with the four copies of each inside a nested group of
    // its own.
    for (PicViewInfo& item : fItems) {
        if (!item.visible) continue;
        StPicGroup nested(true);
        if (item.highlighted) DrawMPicBold(item);
    }
}
