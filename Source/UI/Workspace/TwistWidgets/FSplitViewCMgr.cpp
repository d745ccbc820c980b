/*
 * Keeps the workspace's columns as an ordered array of records, draws them as a heading bar and
 * turns clicks on the bar into drags, fits, sorts and edits. Each record holds its own left
 * position and width, so whatever changes one width must also shift the columns to its right; the
 * total width is read off the last record. The pane heights live twice, in the master view and
 * here: AssignPaneHeights pulls them in and SetImageSizes pushes them out with the total width.
 * Pull before a change that ends in a push, or stale heights overwrite the panes' current ones.
 */
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Preferences/WorkspaceColumns.h"
#include "Source/UI/Workspace/Editors/FColumnEditorDialog.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The XML writer and reader share these names, so changing one makes the attribute unreadable in
// files already saved.
constexpr const char* kAttrGroupListHeight = "groupListHeight";
constexpr const char* kAttrSampleListHeight = "sampleListHeight";
constexpr const char* kSplitViewAttrName = "name";
constexpr const char* kAttrWidth = "width";
constexpr const char* kAttrTabPosition = "tabPosition";
constexpr const char* kAttrJustification = "justification";
constexpr const char* kAttrType = "type";

constexpr UInt8 kSplitViewColumnTypeName = 1;
// Bounds the lookup in XMLValue_SVTypes: types 0 to 19 are looked up there, higher ones are not.
constexpr UInt8 kSplitViewColumnTypeCount = 20;
constexpr UInt8 kKeywordColumnType = 5;
// Longest heading length accepted from the binary form; the length sits in the heading's first
// byte.
constexpr SInt32 kMaxHeading = 63;

constexpr ResIDT kColumnResizeCursor = 1027;
constexpr ResIDT kColumnButtonCursor = 1026;
// The minimum holds for both dragging and fitting. The growth limit counts from where the border
// stood when the drag began: a border at 180 can go no further than 1180.
constexpr SInt32 kMinColumnWidth = 30;
constexpr SInt32 kMaxColumnGrowth = 1000;
constexpr SInt32 kMaxFittedWidth = 1000;
constexpr SInt32 kMinKeywordColumnWidth = 50;
constexpr short kColumnBarFontSize = 10;

// Column text is measured and drawn in the system font, size 10, plain.
void UseColumnBarFont()
{
    ::TextFont(0);
    ::TextSize(kColumnBarFontSize);
    ::TextFace(0);
}



}  // namespace

// The array base stores fixed-size records, which is what lets GetColumnInfo copy the whole set as
// one block of bytes. Init is virtual, but called from a constructor it runs this class's version,
// not a subclass's override.
FSplitViewCMgr::FSplitViewCMgr() : LArray(sizeof(SVColumn)) { Init(); }

// Only the view base reads from the stream; the columns come from Init, as in the default
// constructor.
FSplitViewCMgr::FSplitViewCMgr(LStream* inStream) : LView(inStream), LArray(sizeof(SVColumn)) { Init(); }

FSplitViewCMgr::~FSplitViewCMgr() = default;

void FSplitViewCMgr::Init()
{
    // The fields are cleared before the preferences are fetched; cleared afterwards, they would
    // wipe out any sizes stored by that call. The master view is left as it is.
    fWorkspace = nullptr;
    fSortClickLimit = 0;
    fGroupListHeight = 0;
    fSampleListHeight = 0;
    fPendingWindowWidth = 0;
    // The bar has no workspace yet: the application's preferred column set
    // and sizes.
    FColumnEditorDialog::GetColumnSettings(this);
    SetPrinting(false);
}

void FSplitViewCMgr::SetMasterView(FColumnBarMaster* view)
{
    // The new view gets the stored width and heights at once. Null detaches the view, and
    // SetImageSizes then does nothing.
    fMasterView = view;
    SetImageSizes();
}

void FSplitViewCMgr::SetWorkspace(FWorkspace* workspace)
{
    fWorkspace = workspace;
    // Without a workspace window there is nothing to resize: the pending
    // width waits for the window.
    LWindow* window = workspace != nullptr ? workspace->GetWindow() : nullptr;
    // A width stored by SetSizes is applied once and then zeroed, so setting a workspace again
    // doesn't undo a resize by the user. With the window's left edge at 40 and 900 pending, the
    // right edge becomes 940.
    if (window == nullptr || fPendingWindowWidth <= 0) return;
    Rect bounds;
    window->GetGlobalBounds(bounds);
    bounds.right = static_cast<short>(bounds.left + fPendingWindowWidth);
    window->DoSetBounds(bounds);
    window->Refresh();
    fPendingWindowWidth = 0;
}

SInt32 FSplitViewCMgr::GetImageWidth() const
{
    // Items count from 1, so the count is also the index of the last column. In an empty set that
    // index is 0, the fetch fails and the bar offset is returned. A last column at 120, 80 wide,
    // gives 200. This relies on the last record also being the rightmost.
    SVColumn last{};
    if (!FetchItemAt(static_cast<ArrayIndexT>(GetCount()), &last)) return GetBarOffset();
    return last.tabPosition + last.columnWidth;
}

SInt32 FSplitViewCMgr::GetTotalWidth() const { return GetImageWidth(); }

SInt32 FSplitViewCMgr::GetColumnLeft(SInt32 n) const
{
    SVColumn c{};
    return FetchItemAt(n, &c) ? c.tabPosition : 0;
}

SInt32 FSplitViewCMgr::GetColumnRight(SInt32 n) const
{
    // Left and right both give 0 outside the set, so GetColumnWidth gives 0 there too.
    SVColumn c{};
    return FetchItemAt(n, &c) ? c.tabPosition + c.columnWidth : 0;
}

UInt8 FSplitViewCMgr::GetColumnType(SInt32 n) const
{
    SVColumn c{};
    return FetchItemAt(n, &c) ? c.columnType : kSplitViewColumnTypeName;
}

SInt8 FSplitViewCMgr::GetColumnJustification(SInt32 n) const
{
    SVColumn c{};
    return FetchItemAt(n, &c) ? c.justification : 0;
}

SString FSplitViewCMgr::GetColumnHeading(SInt32 n) const
{
    SVColumn c{};
    SString heading;
    if (FetchItemAt(n, &c)) heading.Assign(c.heading);
    return heading;
}

void FSplitViewCMgr::SetImageSizes()
{
    // Pushes the stored heights as they stand. With a view attached, call AssignPaneHeights first,
    // unless the stored heights are meant to replace the view's, as after a load.
    if (fMasterView == nullptr) return;
    fMasterView->SetImageWidths(GetImageWidth());
    fMasterView->SetImageHeights(fGroupListHeight, fSampleListHeight);
}

void FSplitViewCMgr::AssignPaneHeights()
{
    // Without the split view the stored heights are the panes' heights.
    if (fMasterView != nullptr) fMasterView->GetImageHeights(fGroupListHeight, fSampleListHeight);
}

void FSplitViewCMgr::RefreshWorkspace()
{
    if (fWorkspace != nullptr) fWorkspace->Refresh();
    Refresh();
}

void FSplitViewCMgr::SetSizes(SInt32 groupHeight, SInt32 sampleHeight, SInt32 windowWidth)
{
    // The heights are taken as a pair: with 200, 0 and 800 both old heights stay and only the
    // width 800 is stored.
    if (groupHeight > 0 && sampleHeight > 0) {
        fGroupListHeight = groupHeight;
        fSampleListHeight = sampleHeight;
    }
    if (windowWidth > 0) fPendingWindowWidth = windowWidth;
}

void FSplitViewCMgr::GetSizes(SInt32& groupHeight, SInt32& sampleHeight, SInt32& windowWidth)
{
    AssignPaneHeights();
    groupHeight = fGroupListHeight;
    sampleHeight = fSampleListHeight;
    // The pending width is the answer only while there is no window; otherwise the window's real
    // width replaces it.
    windowWidth = fPendingWindowWidth;
    if (LWindow* window = fWorkspace != nullptr ? fWorkspace->GetWindow() : nullptr) {
        Rect bounds;
        window->GetGlobalBounds(bounds);
        windowWidth = bounds.right - bounds.left;
    }
}

void FSplitViewCMgr::SetColumnInfo(SVColumn** columns)
{
    RemoveAllItemsAfter(0);
    if (columns == nullptr || *columns == nullptr) return;
    // The division drops an incomplete record at the end: 150 bytes give 2 records of 70 and
    // ignore the last 10. The old columns are gone by now, even when a null handle was passed.
    const Size n = GetHandleSize(reinterpret_cast<Handle>(columns)) / static_cast<Size>(sizeof(SVColumn));
    for (Size i = 0; i < n; ++i) AddItem(*columns + i);
}

SVColumn** FSplitViewCMgr::GetColumnInfo() const
{
    const Size bytes = static_cast<Size>(GetCount()) * static_cast<Size>(sizeof(SVColumn));
    Handle h = NewHandle(bytes);
    ThrowIfNil_(h);
    // An empty set yields a handle of zero bytes, not null, and the copy is skipped. A failed
    // allocation throws at the line before.
    if (bytes > 0) std::memcpy(*h, *GetItemsHandle(), static_cast<size_t>(bytes));
    return reinterpret_cast<SVColumn**>(h);
}

// ---- binary form --------------------------------------------------------------------------

void FSplitViewCMgr::Write(LStream& stream)
{
    // Fetches the heights the panes have now, so that these are saved and not the ones last stored
    // here.
    AssignPaneHeights();
    const UInt32 n = GetCount();
    StHandleBlock block(static_cast<Size>(n) * static_cast<Size>(sizeof(SVColumn)));
    SVColumn* out = reinterpret_cast<SVColumn*>(*block.Get());
    for (UInt32 i = 0; i < n; ++i) {
        FetchItemAt(static_cast<ArrayIndexT>(i + 1), out + i);
        // The byte swap is done on the copy in the block; the array itself stays in host order and
        // remains usable after the write.
        SwapSVColumnHostToBig(out + i);
    }
    stream.WriteHandle(block.Get());
    stream << fGroupListHeight << fSampleListHeight;
}

void FSplitViewCMgr::Read(SCommonStreamIO& stream)
{
    // ReadHandle checks the byte count against the bytes left.
    Handle h = nullptr;
    stream.ReadHandle(h);
    // The block owns the handle from here on, so it is released on the normal way out and on a
    // throw below.
    StHandleBlock block(h);
    const Size bytes = h != nullptr ? GetHandleSize(h) : 0;
    // The size check and the reading of the heights come before the first change to the array, so
    // a throw up to this point leaves the old columns and heights in place.
    if (bytes % static_cast<Size>(sizeof(SVColumn)) != 0) Throw_(err_BadStreamData);
    SInt32 groupHeight = fGroupListHeight, sampleHeight = fSampleListHeight;
    const SInt32 version = stream.GetVersion();
    // A negative version counts as having the heights. Version 42 keeps the heights already
    // stored, while 43 reads two more values.
    if (version < 0 || version >= kFirstVersionWithHeights) stream >> groupHeight >> sampleHeight;

    RemoveAllItemsAfter(0);
    SVColumn* in = h != nullptr ? reinterpret_cast<SVColumn*>(*h) : nullptr;
    for (Size i = 0; i < bytes / static_cast<Size>(sizeof(SVColumn)); ++i) {
        SVColumn c = in[i];
        SwapSVColumnBigToHost(&c);
        // The first byte is the length that later readers of the heading go by, so it must not
        // exceed the limit: 200 in the stream becomes 63.
        if (c.heading[0] > kMaxHeading) c.heading[0] = kMaxHeading;
        AddItem(&c);
    }
    // The heights are only stored here. With a master view attached, call SetImageSizes next;
    // AssignPaneHeights would replace them with the view's old ones.
    fGroupListHeight = groupHeight;
    fSampleListHeight = sampleHeight;
}

// ---- XML form -----------------------------------------------------------------------------

SXMLElement* FSplitViewCMgr::StreamToXML()
{
    // As in Write, the panes' present heights go into the element.
    AssignPaneHeights();
    auto* element = new SXMLElement(SString(kXMLElementName), static_cast<SInt32>(GetCount()));
    element->Add(kAttrGroupListHeight, fGroupListHeight);
    element->Add(kAttrSampleListHeight, fSampleListHeight);
    for (UInt32 i = 1; i <= GetCount(); ++i) {
        SVColumn c{};
        FetchItemAt(static_cast<ArrayIndexT>(i), &c);
        auto* child = new SXMLElement(SString(kXMLColumnName), 0);
        child->AddAttribute(kSplitViewAttrName, SString().Assign(c.heading));
        child->Add(kAttrWidth, static_cast<SInt32>(c.columnWidth));
        child->Add(kAttrTabPosition, static_cast<SInt32>(c.tabPosition));
        const UInt8 j = static_cast<UInt8>(c.justification);
        // Reduces the stored byte to one of three values: centre and right are kept, and anything
        // else, such as 7, is written as left.
        const EJustificationT justification = j == kJustifyCenter ? kJustifyCenter
                                             : j == kJustifyRight ? kJustifyRight
                                                                  : kJustifyLeft;
        child->Add(kAttrJustification, justification);
        // The bound is checked before the table is indexed; a type of 20 or more must not reach
        // the lookup.
        const char* type = c.columnType < kSplitViewColumnTypeCount ? *XMLValue_SVTypes[c.columnType] : "";
        child->AddAttribute(kAttrType, SString(type));
        element->AddElement(child);
    }
    return element;
}

bool FSplitViewCMgr::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    RemoveAllItemsAfter(0);
    // Unlike an old binary stream, an element without the height attributes sets both heights to 0
    // instead of keeping the old ones. As after Read, the master view isn't told.
    SInt32 groupHeight = 0, sampleHeight = 0;
    element->Get(kAttrGroupListHeight, groupHeight, 0);
    element->Get(kAttrSampleListHeight, sampleHeight, 0);
    fGroupListHeight = groupHeight;
    fSampleListHeight = sampleHeight;
    SXMLElement* child = nullptr;
    // The loop takes children not yet read, in their order in the element, and that order becomes
    // the column order.
    while (element->GetNextUnreadElement(kXMLColumnName, child) != nullptr) {
        SVColumn c{};
        SInt32 width = 0, tab = 0;
        child->Get(kAttrWidth, width, 0);
        child->Get(kAttrTabPosition, tab, 0);
        c.columnWidth = static_cast<SInt16>(width);
        c.tabPosition = static_cast<SInt16>(tab);
        EJustificationT justification = kJustifyLeft;
        child->Get(kAttrJustification, justification);
        c.justification = static_cast<SInt8>(justification);
        c.columnType =
            static_cast<UInt8>(child->MatchAttributeValueFromList(kAttrType, XMLValue_SVTypes, kSplitViewColumnTypeName));
        SString heading;
        child->GetAttributeValue(kSplitViewAttrName, heading);
        SetColumnHeading(c, heading.Data(), heading.Length());
        AddItem(&c);
    }
    return true;
}

// ---- borders, fitting and keyword columns -------------------------------------------------

SInt32 FSplitViewCMgr::WhichBar(Point point) const
{
    // Each border can be grabbed within one pixel on either side. With a first column at 3, 100
    // wide, positions 2 to 4 give 0, 102 to 104 give 1, and 60 ends the search with -1. The early
    // exit needs the columns in order from left to right; where two borders are close together,
    // the left one wins.
    const SInt32 h = point.h;
    const SInt32 n = GetColumnCount();
    for (SInt32 i = 1; i <= n; ++i) {
        SVColumn c{};
        FetchItemAt(i, &c);
        if (i == 1 && h >= c.tabPosition - 1 && h <= c.tabPosition + 1) return 0;
        const SInt32 right = c.tabPosition + c.columnWidth;
        if (right - 1 > h) return -1;  // later borders lie further right
        if (h <= right + 1) return i;
    }
    return -1;
}

void FSplitViewCMgr::ApplyBorderDrag(SInt32 bar, SInt32 delta)
{
    // Edits the records in place and tells nobody; callers must notify the master view. It
    // enforces no minimum width either, which is DragBar's job. With columns at 3, 103 and 183,
    // moving bar 2 by 20 widens the second by 20, puts the third at 203 and leaves the first
    // alone.
    if (bar < 1 || bar > GetColumnCount() || delta == 0) return;
    for (SInt32 i = bar; i <= GetColumnCount(); ++i) {
        auto* c = static_cast<SVColumn*>(GetItemPtr(i));
        if (i == bar)
            c->columnWidth = static_cast<SInt16>(c->columnWidth + delta);
        else
            c->tabPosition = static_cast<SInt16>(c->tabPosition + delta);
    }
}

void FSplitViewCMgr::DragBar(SInt32 bar, Point startPoint)
{
    const SInt32 count = GetColumnCount();
    if (bar < 1 || bar > count) return;

    // Every border, however many columns there are.
    std::vector<SInt32> borders(static_cast<size_t>(count) + 1);
    // Entry 0 is the first column's left edge and entry k the right edge of column k, so the entry
    // before a bar is always the left edge of its column. These are the positions at the start and
    // don't follow the drag.
    borders[0] = GetColumnLeft(1);
    for (SInt32 k = 1; k <= count; ++k) borders[static_cast<size_t>(k)] = GetColumnRight(k);

    // The limits apply to the mouse position. For a column from 100 to 180 they are 130 and 1180:
    // grabbed at 180 and pulled to 90, the border stops at 130 and the column is 30 wide.
    const SInt32 low = borders[static_cast<size_t>(bar) - 1] + kMinColumnWidth;
    const SInt32 high = borders[static_cast<size_t>(bar)] + kMaxColumnGrowth;
    const SInt32 start = startPoint.h;
    // std::clamp needs its lower limit not above the upper one, which a stored width far below
    // zero would otherwise break.
    auto clamped = [&](Point p) { return std::clamp<SInt32>(p.h, low, std::max(low, high)); };
    auto waitTick = [] { EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1); };
    auto takeMouseUp = [] {
        EventRecord up;
        EventPumpService::Get().FindEvent(mUpMask, up, true);
    };
    // The border starts where it is, wherever on it the click was.
    SInt32 applied = 0;
    auto deltaFor = [&](SInt32 position) { return position - start; };

    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    // Without preferences the drag is live.
    const bool live = prefs != nullptr ? prefs->UseLiveWindowDrags() : true;

    if (live) {
        SInt32 last = clamped(LocalMouseOf(this));
        // The loop below acts only when the position changes, so a first position that already
        // differs from the click is applied here. That happens even with a still mouse when the
        // column is narrower than the minimum.
        if (last != start) {
            ApplyBorderDrag(bar, deltaFor(last) - applied);
            applied = deltaFor(last);
        }
        while (StillDown()) {
            const SInt32 p = clamped(LocalMouseOf(this));
            if (p != last) {
                ApplyBorderDrag(bar, deltaFor(p) - applied);
                applied = deltaFor(p);
                last = p;
                if (fMasterView != nullptr) fMasterView->ColumnsResized();
                if (LWindow* w = GetWindow()) {
                    w->Refresh();
                    if (w->IsVisible()) UpdatePort();
                }
            }
            waitTick();
        }
        takeMouseUp();
        // The mouse may have moved between the last poll and the release, so the final position is
        // read once more.
        const SInt32 p = clamped(LocalMouseOf(this));
        if (deltaFor(p) != applied) ApplyBorderDrag(bar, deltaFor(p) - applied);
        if (fMasterView != nullptr) fMasterView->ColumnsResized();
        return;
    }

    // An outline of the moved borders follows the mouse; the columns change
    // once, on release.
    SDimension16 frame;
    GetFrameSize(frame);
    std::vector<std::unique_ptr<SDragGhost>> ghosts;
    auto placeGhosts = [&](SInt32 d) {
        for (size_t i = 0; i < ghosts.size(); ++i)
            ghosts[i]->PlaceInSuperImageAt(borders[static_cast<size_t>(bar) + i] - 1 + d, 1, true);
    };
    // One ghost for each border that will move: the dragged one and those to its right. Ghost i
    // belongs to border bar + i, which is how placeGhosts finds its starting position.
    for (SInt32 k = bar; k <= count; ++k) {
        SPaneInfo info;
        info.width = 2;
        info.height = static_cast<SInt16>(std::max(1, frame.height - 3));
        info.left = borders[static_cast<size_t>(k)] - 1;
        info.top = 1;
        info.superView = this;
        ghosts.emplace_back(new SDragGhost(info, false));
    }
    SInt32 last = start;
    while (StillDown()) {
        const SInt32 p = clamped(LocalMouseOf(this));
        if (p != last) placeGhosts(deltaFor(p));
        last = p;
        waitTick();
    }
    takeMouseUp();
    last = clamped(LocalMouseOf(this));
    ghosts.clear();
    ApplyBorderDrag(bar, deltaFor(last));
    if (fMasterView != nullptr) fMasterView->ColumnsResized();
}

void FSplitViewCMgr::SetColumnWidth(SInt32 column)
{
    const SInt32 count = GetColumnCount();
    // Option overrides the column passed in, so an Option double click on any border fits them
    // all.
    if (OptionKeyIsDown()) column = -1;
    if (column != -1 && (column < 1 || column > count)) return;
    const SInt32 first = column == -1 ? 1 : column;
    const SInt32 lastFitted = column == -1 ? count : column;
    UseColumnBarFont();
    SInt32 shift = 0;
    for (SInt32 i = first; i <= count; ++i) {
        auto* c = static_cast<SVColumn*>(GetItemPtr(i));
        // shift sums the width changes of the columns already fitted. Fitting a column from 100 to
        // 58 gives -42, so a next column at 103 moves to 61.
        c->tabPosition = static_cast<SInt16>(c->tabPosition + shift);
        // Columns to the right of a single fitted one only move; they keep their widths.
        if (i > lastFitted) continue;
        const SInt32 cells = fMasterView != nullptr ? fMasterView->GetMinColumnWidth(i) : 0;
        const SInt32 heading = SString().Assign(c->heading).TextWidth();
        // The 6 extra pixels are the ones DrawSelf takes off the width again for the heading's
        // room. Cells of 40 and a heading of 52 give 58; an empty column still gets 30.
        const SInt32 width = std::clamp<SInt32>(std::max(cells, heading) + 6, kMinColumnWidth, kMaxFittedWidth);
        shift += width - c->columnWidth;
        c->columnWidth = static_cast<SInt16>(width);
    }
    SetImageSizes();
    if (fMasterView != nullptr) fMasterView->ColumnsResized();
}

void FSplitViewCMgr::AddKeywordToDisplay(const SString& keyword)
{
    UseColumnBarFont();
    const SInt32 width = std::max<SInt32>(kMinKeywordColumnWidth, keyword.TextWidth());
    SVColumn c{};
    // Must be read before AddItem, while the last column is still the old one. With a total width
    // of 240, a keyword 72 pixels wide gets a column from 240 to 312.
    c.tabPosition = static_cast<SInt16>(GetImageWidth());
    c.columnWidth = static_cast<SInt16>(width);
    c.justification = kJustifyLeft;
    c.columnType = kKeywordColumnType;
    SetColumnHeading(c, keyword.Data(), keyword.Length());
    AddItem(&c);
    RefreshWorkspace();
}

// ---- drawing and the mouse ----------------------------------------------------------------

void FSplitViewCMgr::DrawSelf()
{
    sPicGraph.PenNormal();
    Rect frame;
    CalcLocalFrameRect(frame);
    if (fPrinting) {
        // On paper the band starts where the rows start, not after the split
        // button the window shows left of the headings.
        frame.left = fPrintLeft;
        frame.right = static_cast<short>(frame.left + GetImageWidth());
    }
    const SInt32 height = frame.bottom - frame.top;

    sPicGraph.RGBForeColor(&kGray2);
    sPicGraph.PaintRect(&frame);
    sPicGraph.RGBForeColor(&kBlack);
    Rect outline = frame;
    InsetRect(&outline, -1, -1);
    if (!fPrinting) sPicGraph.FrameRect(&outline);

    UseColumnBarFont();
    sPicGraph.PenSize(2, 1);
    for (SInt32 i = 1; i <= GetColumnCount(); ++i) {
        SVColumn c{};
        FetchItemAt(i, &c);
        const SInt32 start = c.tabPosition + (i == 1 ? 33 : 3);
        // After the first column, this leaves 3 pixels on each side: a column at 103, 80 wide, has
        // its heading between 106 and 180.
        const SInt32 room = c.columnWidth - 6;
        SString heading;
        heading.Assign(c.heading);
        if (room > 0) {
            if (fPrinting) {
                heading.TruncString(static_cast<short>(room), 0);
                // For a band 16 high this is 16 - 3 - 2 = 11 pixels below its top.
                const short baseline = static_cast<short>(height - (height - 10) / 2 - 2);
                SInt32 h = start;
                const SInt32 w = heading.TextWidth();
                // In a room of 74, a text 40 wide starts 17 pixels in when centred and 34 when
                // right-aligned.
                if (c.justification == 1) h = start + (room - w) / 2;
                else if (c.justification == 2) h = start + room - w;
                ::MoveTo(static_cast<short>(h), static_cast<short>(frame.top + baseline));
                Str255 text;
                heading.CopyTo(text);
                ::DrawString(text);
            } else {
                Rect box = {static_cast<short>(frame.top - 1), static_cast<short>(start),
                            static_cast<short>(frame.bottom - 1), static_cast<short>(start + room)};
                // Translates the record's 0, 1, 2 into the Toolbox's values, where centre is 1 and
                // right is -1.
                const short justification = c.justification == 1 ? 1 : c.justification == 2 ? -1 : 0;
                heading.DrawTextQuartz(box, 0, justification);
            }
        }
        if (!fPrinting) {
            const SInt32 right = c.tabPosition + c.columnWidth;
            // The pen is 2 wide, so the line covers the border and the pixel after it, both within
            // the range WhichBar accepts.
            sPicGraph.MoveTo(static_cast<short>(right), static_cast<short>(frame.top + 1));
            sPicGraph.Line(0, static_cast<short>(height - 3));
        }
    }
    sPicGraph.PenNormal();
}

void FSplitViewCMgr::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    const Point where = inMouseDown.whereLocal;
    const bool doubleClick = ClickCountOf(inMouseDown.macEvent, this) > 1;
    const SInt32 bar = WhichBar(where);
    // Borders come first and end the click here. The first column's left edge, 0, doesn't count as
    // one and is handled like the rest of the bar.
    if (bar >= 1) {
        // SetImageSizes below pushes the stored heights back to the view, so they must be current
        // before the columns change.
        AssignPaneHeights();
        if (doubleClick)
            SetColumnWidth(bar);
        else
            DragBar(bar, where);
        SetImageSizes();
        RefreshWorkspace();
        return;
    }
    if ((inMouseDown.macEvent.modifiers & optionKey) != 0 && GetColumnCount() > 0 && fWorkspace != nullptr) {
        // Finds the first column whose right edge lies beyond the click; past the last edge, the
        // last column is used. With edges at 103 and 183, both 120 and 500 give column 2. There is
        // no return after the sort, so the same click goes on to the tests below.
        SInt32 n = GetColumnCount();
        for (SInt32 i = 1; i <= GetColumnCount(); ++i)
            if (GetColumnRight(i) > where.h) {
                n = i;
                break;
            }
        SVColumn c{};
        FetchItemAt(n, &c);
        fWorkspace->SortSamples(false, &c);
    }
    if (doubleClick) {
        // Init sets the limit to 0, so a double click right of the bar's left edge opens the
        // editor. One at or left of that edge, possible through the button, sorts instead.
        if (where.h > fSortClickLimit)
            EditColumns();
        else if (fWorkspace != nullptr)
            fWorkspace->SortSamples(true, nullptr);
    } else if (fMasterView != nullptr) {
        fMasterView->MasterClick(inMouseDown);
    }
}

void FSplitViewCMgr::AdjustMouseSelf(Point inPortPt, const EventRecord&, RgnHandle)
{
    Point local = inPortPt;
    PortToLocalPoint(local);
    // Uses the same test as ClickSelf, so the resize cursor appears just where a click would drag
    // or fit.
    UCursor::SetCursorID(WhichBar(local) >= 1 ? kColumnResizeCursor : ResIDT{kArrowCursorID});
}

void FSplitViewCMgr::EditColumns()
{
    AssignPaneHeights();
    FColumnEditorDialog editor(fWorkspace, FColumnEditorDialog::kColumnEditorDialog,
                               FColumnEditorDialog::kColumnEditorHelpPage);
    editor.SetColumnMgr(this);
    // Leaving the dialog without accepting returns before the columns, the view or the workspace's
    // modified state are touched.
    if (!editor.DlogLoop()) return;
    SDimension16 frame;
    GetFrameSize(frame);
    // The new columns must be in place before SetImageSizes, which takes the total width from the
    // last one.
    editor.SetCMgrColumns(frame.width);
    if (fWorkspace != nullptr) fWorkspace->SetModified(true);
    SetImageSizes();
    if (fMasterView != nullptr) fMasterView->ColumnsResized();
    RefreshWorkspace();
}

// ---- the button ---------------------------------------------------------------------------

FSplitViewCtrlBtn::FSplitViewCtrlBtn(LStream* inStream) : LPane(inStream) {}

void FSplitViewCtrlBtn::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { UCursor::SetCursorID(kColumnButtonCursor); }

void FSplitViewCtrlBtn::DrawSelf()
{
    Rect r;
    CalcLocalFrameRect(r);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kGray2);
    sPicGraph.PaintRect(&r);
    sPicGraph.RGBForeColor(&kBlack);
    sPicGraph.FrameRect(&r);
    // Two short bars: the columns' borders.
    const short mid = static_cast<short>((r.left + r.right) / 2);
    // The bars stand 2 pixels either side of the middle: in a button from 0 to 15 the middle is 7
    // and they are drawn at 5 and 9.
    sPicGraph.MoveTo(static_cast<short>(mid - 2), static_cast<short>(r.top + 3));
    sPicGraph.Line(0, static_cast<short>(r.bottom - r.top - 7));
    sPicGraph.MoveTo(static_cast<short>(mid + 2), static_cast<short>(r.top + 3));
    sPicGraph.Line(0, static_cast<short>(r.bottom - r.top - 7));
}

void FSplitViewCtrlBtn::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (fColumnManager == nullptr) return;
    SMouseDownEvent forwarded = inMouseDown;
    // The local point is relative to the button, so the bar's own is worked out from the port
    // position, which both panes share. The result may be negative when the button lies left of
    // the bar.
    forwarded.whereLocal = inMouseDown.wherePort;
    fColumnManager->PortToLocalPoint(forwarded.whereLocal);
    fColumnManager->ClickSelf(forwarded);
}

void FSplitViewCMgr::PrintHeadings(SInt16 inLeft)
{
    // The left edge must be set before DrawSelf, which reads it in printing mode. The earlier mode
    // is put back afterwards, so a bar already set to printing stays so.
    fPrintLeft = inLeft;
    const bool was = fPrinting;
    fPrinting = true;
    DrawSelf();
    fPrinting = was;
}
