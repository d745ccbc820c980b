// Content arriving on a layout page: dropped text, analysis nodes and their
// trees, where new content goes, copies of items in and out (a layout stream
// with a trailer naming the source workspace), pasting.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutDropMessage.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The four characters count as one integer, so stepping from this code to the last one runs
// through every final byte from '1' (0x31) to '=' (0x3D), 13 flavours in all. The digits come
// first, then ':', ';' and '<'.
constexpr FlavorType kInsertFirstNodeFlavor = 'Flv1';
constexpr FlavorType kInsertLastNodeFlavor = 'Flv=';
// Flavours that name objects of this process: taken only from its own drags.
constexpr FlavorType kInsertPrivateFlavors[] = {'LOut', 'Tyle'};
// The order is the preference: an item that offers both text and a picture is taken as text.
constexpr FlavorType kInsertPublicFlavors[] = {'TEXT', 'PICT', 'hfs '};
constexpr FlavorType kInsertPrivateListFlavors[] = {'LElm', 'TElm'};

// Default size of a dropped node's item, before its graph node sizes it.
constexpr SInt16 kInsertItemWidth = 336;
constexpr SInt16 kInsertItemHeight = 300;
// Grid of a dropped tree: siblings across, one row per level (with or
// without room for annotations).
constexpr SInt32 kInsertTreeColumn = 335;
// Ten more than the default item height of 300, so default-sized items in neighbouring rows do not
// touch. The annotated row leaves 85.
constexpr SInt32 kInsertTreeRow = 310;
constexpr SInt32 kInsertTreeRowAnnotated = 385;
// Dropped text sits this far above the pointer.
constexpr SInt16 kInsertTextRise = 12;
// New single graphs from graph windows: half the default item, and a gap.
constexpr SInt32 kInsertNextH = 168;
constexpr SInt32 kInsertNextV = 160;

// Counted in bytes. Longer text is refused with a notice, not cut short.
constexpr SInt32 kInsertMostPastedText = 32000;
constexpr SInt16 kInsertTextAsTableQuestion = 73;
constexpr SInt16 kInsertTextAsTextQuestion = 74;
constexpr SInt16 kInsertIterationOffNotice = 110;
const Point kInsertPastedTextAt{50, 50};

// Out-of-range values stop at the limit instead of wrapping: 40000 becomes 32767, where a bare
// cast would give -25536 and throw an item to the far side of the page.
SInt16 InsertClamp16(double value)
{
    return static_cast<SInt16>(std::clamp(value, -32768.0, 32767.0));
}

// Page coordinates of a view-local point: each coordinate times 1 / m,
// truncated.
Point InsertUnmagnify(Point p, float m)
{
    // m must be greater than zero. Truncation goes toward zero on both sides of the origin: at m =
    // 2 a coordinate of 7 gives 3 and -7 gives -3.
    const double f = 1.0 / static_cast<double>(m);
    return Point{InsertClamp16(std::trunc(p.v * f)), InsertClamp16(std::trunc(p.h * f))};
}

SInt16 InsertMagnify(SInt32 value, float m)
{
    // Truncates like InsertUnmagnify, so a round trip can lose a unit: 101 at m = 0.5 becomes 50,
    // which unmagnifies to 100.
    return InsertClamp16(std::trunc(static_cast<double>(value) * m));
}

FLayoutEditor* InsertEditorOf(SLayoutEditor* editor)
{
    // Gives null both for no editor and for an editor of another kind, so callers need one test
    // for the two cases.
    return dynamic_cast<FLayoutEditor*>(editor);
}

GenericPreferences* InsertPrefsOf(FLayoutView& view)
{
    return view.GetPreferences();
}

bool InsertPreference(FLayoutView& view, UInt32 id, bool PreferencesRecord::*field)
{
    if (GenericPreferences* prefs = InsertPrefsOf(view))
        if (PreferencesRecord* source = prefs->GetPreferenceSource(id))
            return source->*field;
    // Without preferences, or without a source for this id, the answer is the field's value in a
    // freshly made record, so callers never have to handle a missing preference.
    return PreferencesRecord{}.*field;
}

// The whole flavour's bytes; false when it cannot be read.
bool InsertFlavorBytes(DragReference drag, ItemReference item, FlavorType flavor, std::string& bytes)
{
    Size size = 0;
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size < 0)
        return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    Size read = size;
    // An empty flavour succeeds with no bytes and is not fetched at all. A fetch that delivers a
    // different number of bytes than announced counts as a failure, so callers never see a partly
    // filled buffer.
    if (size > 0 && (GetFlavorData(drag, item, flavor, bytes.data(), &read, 0) != noErr || read != size))
        return false;
    return true;
}

SInt32 InsertBigEndian32(const unsigned char* b)
{
    // Built byte by byte, so the result does not depend on the host's byte order. Each byte is
    // widened to unsigned first, because shifting a byte of 0x80 or more into the top of a signed
    // int would overflow.
    return static_cast<SInt32>(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | UInt32(b[3]));
}

SInt16 InsertBigEndian16(const unsigned char* b)
{
    return static_cast<SInt16>(UInt16(b[0]) << 8 | UInt16(b[1]));
}

void InsertAppend32(std::string& bytes, UInt32 value)
{
    // The counter has to be signed: it ends the loop by going from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void InsertAppend16(std::string& bytes, SInt16 value)
{
    bytes.push_back(static_cast<char>((static_cast<UInt16>(value) >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(static_cast<UInt16>(value) & 0xFF));
}

// Counts characters c in text.
SInt32 InsertCount(const SString& text, char c)
{
    const char* s = text.Data();
    // Goes by the stored length, not by a terminator, so a zero byte inside pasted text does not
    // end the count.
    return static_cast<SInt32>(std::count(s, s + text.Length(), c));
}

}  // namespace

// ---- the copy trailer ---------------------------------------------------------------------------

bool ReadLayoutCopyTrailer(const char* data, SInt32 length, LayoutCopyTrailer& trailer)
{
    // The trailer is found by counting back from the end, so it must be the last thing in the
    // data. True says only that there were enough bytes; the caller judges the values. On false
    // the caller's trailer is left as it was.
    if (data == nullptr || length < kLayoutCopyTrailerSize)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data + length - kLayoutCopyTrailerSize);
    trailer.workspace = static_cast<UInt32>(InsertBigEndian32(b));
    trailer.creationTime = static_cast<UInt32>(InsertBigEndian32(b + 4));
    trailer.bounds = Rect{InsertBigEndian16(b + 8), InsertBigEndian16(b + 10), InsertBigEndian16(b + 12),
                          InsertBigEndian16(b + 14)};
    return true;
}

void AppendLayoutCopyTrailer(std::string& bytes, const LayoutCopyTrailer& trailer)
{
    // Field order and widths must match ReadLayoutCopyTrailer: two 4-byte values, then top, left,
    // bottom and right at 2 bytes each, 16 bytes together. CopyItemsInList grows its handle by
    // kLayoutCopyTrailerSize but copies this string's size, so the two must agree.
    InsertAppend32(bytes, trailer.workspace);
    InsertAppend32(bytes, trailer.creationTime);
    InsertAppend16(bytes, trailer.bounds.top);
    InsertAppend16(bytes, trailer.bounds.left);
    InsertAppend16(bytes, trailer.bounds.bottom);
    InsertAppend16(bytes, trailer.bounds.right);
}

LayoutCopyTrailer LayoutCopyTrailerOf(FWorkspace* workspace, const Rect& bounds)
{
    LayoutCopyTrailer trailer;
    // With no workspace the two identity fields keep the defaults of LayoutCopyTrailer.
    // InsertItems builds a second trailer the same way for the receiving page and compares the
    // two.
    if (workspace != nullptr) {
        trailer.workspace = workspace->GetIdentityToken();
        trailer.creationTime = workspace->GetCreationTime();
    }
    trailer.bounds = bounds;
    return trailer;
}

Point LayoutPoint16(SInt32 h, SInt32 v)
{
    // The parameters come h first, but Point is filled v first.
    return Point{InsertClamp16(v), InsertClamp16(h)};
}

// ---- flavours -----------------------------------------------------------------------------------

FlavorType FLayoutView::FindGoodNodeFlavor(DragReference drag, ItemReference item)
{
    // Only the result code of GetFlavorFlags matters below: noErr means the item has the flavour.
    // The flags themselves are not looked at.
    FlavorFlags flags = 0;
    // Records of another process may name anything: only its files,
    // pictures and text are taken.
    const bool ours = DragIsFromThisApplication(drag);
    if (ours) {
        for (FlavorType f = kInsertFirstNodeFlavor; f <= kInsertLastNodeFlavor; ++f)
            if (GetFlavorFlags(drag, item, f, &flags) == noErr)
                return f;
        for (FlavorType f : kInsertPrivateFlavors)
            if (GetFlavorFlags(drag, item, f, &flags) == noErr)
                return f;
    }
    for (FlavorType f : kInsertPublicFlavors)
        if (GetFlavorFlags(drag, item, f, &flags) == noErr)
            return f;
    // Lists come last, so one of our own items that also offers text, a picture or a file is taken
    // as that instead.
    if (ours)
        for (FlavorType f : kInsertPrivateListFlavors)
            if (GetFlavorFlags(drag, item, f, &flags) == noErr)
                return f;
    return 0;
}

Boolean FLayoutView::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    // Without an editor nothing can queue the drop: only the view's own
    // objects moved about are taken.
    if (InsertEditorOf(fLayoutEditor) == nullptr)
        return SLayoutView::ItemIsAcceptable(drag, item);
    return FindGoodNodeFlavor(drag, item) != 0;
}

bool FLayoutView::PasteableItems()
{
    if (UScrap::HasData('QYNL') || UScrap::HasData('TEXT'))
        return true;
    return ObDrawView::PasteableItems();
}

// ---- dropped text ---------------------------------------------------------------------------------

void SLayoutView::ProcessTextItems(DragReference drag, UInt16 count)
{
    SString text;
    // The counter is wider than count, so a count of 65535 still ends the loop. Items without
    // readable text are skipped and the rest are joined, each followed by a return.
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        std::string bytes;
        FlavorFlags flags = 0;
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr ||
            GetFlavorFlags(drag, item, 'TEXT', &flags) != noErr || !InsertFlavorBytes(drag, item, 'TEXT', bytes))
            continue;
        text.Append(bytes.data(), static_cast<SInt32>(bytes.size()));
        text.Append('\r');
    }
    // One empty item leaves just its added return, a length of 1, and makes no text box.
    if (text.Length() < 2)
        return;
    Point p{};
    if (GetDragMouse(drag, &p, nullptr) != noErr)
        return;
    FocusDraw();
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    // The rise is taken off before unmagnifying, so it stays 12 units on the screen at any
    // magnification; at 200 % that is 6 units on the page.
    p.v = InsertClamp16(p.v - kInsertTextRise);
    AddTextAtLocalPoint(InsertUnmagnify(p, GetPosMagnification()), text, text.Length() - 1);
}

void FLayoutView::ProcessTextItems(DragReference drag, UInt16 count)
{
    SLayoutView::ProcessTextItems(drag, count);
}

// ---- nodes ---------------------------------------------------------------------------------------

ObDraw* FLayoutView::InsertNodeAt(Point& where, FAnalysisNode* node, bool inGrid)
{
    // The point comes in as global coordinates and is changed on return if the item had to be
    // pushed off the page's edge. Null means nothing was added: no editor, no node, a node not
    // allowed in layouts, or a node without a sample while iteration is on.
    FLayoutEditor* editor = InsertEditorOf(fLayoutEditor);
    if (editor == nullptr) {
        AssertionFailed("editor", __FILE__, __LINE__);
        return nullptr;
    }
    FAnalysisNode* shown = node != nullptr ? node->Alias(0) : nullptr;
    if (shown == nullptr || !shown->AllowInLayoutEditor())
        return nullptr;

    FocusDraw();
    const float m = GetPosMagnification();
    Point p = where;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    p = InsertUnmagnify(p, m);

    // Only the width and height survive from this rectangle. A graph node may replace them, and
    // the position is worked out afresh from the point.
    Rect r{0, 0, kInsertItemHeight, kInsertItemWidth};
    if (auto* graph = dynamic_cast<FGraphNode*>(node))
        graph->GetLayoutRect(r);
    const SInt16 width = static_cast<SInt16>(r.right - r.left);
    const SInt16 height = static_cast<SInt16>(r.bottom - r.top);
    const SInt16 w2 = static_cast<SInt16>(width / 2);
    const SInt16 h2 = static_cast<SInt16>(height / 2);
    // Centred on the point, never above or left of the page's origin.
    const SInt16 left = p.h < w2 ? 0 : static_cast<SInt16>(p.h - w2);
    const SInt16 top = p.v < h2 ? 0 : static_cast<SInt16>(p.v - h2);
    // How far the edge pushed the item, in page units. A 336-wide item at h = 100 would start at
    // -68, so it starts at 0 and sh is 68; at 50 % the caller's point moves right by 34 and again
    // marks the item's centre.
    const SInt32 sh = p.h < w2 ? w2 - p.h : 0;
    const SInt32 sv = p.v < h2 ? h2 - p.v : 0;
    r = Rect{top, left, static_cast<SInt16>(top + height), static_cast<SInt16>(left + width)};
    where.h = InsertClamp16(where.h + std::trunc(sh * static_cast<double>(m)));
    where.v = InsertClamp16(where.v + std::trunc(sv * static_cast<double>(m)));

    SString name;
    shown->PopulationPath(name);
    if (name.IsEmpty())
        name.Assign("Ungated");

    SString attribute, value;
    editor->GetIterationAttribute(attribute);
    editor->GetIterationValue(value);
    bool iterationOff = false;
    if (!value.IsEmpty() && !value.IsEqual(SString("Off"))) {
        FSample* sample = node->ParentSample();
        if (sample == nullptr) {
            AssertionFailed("sample", __FILE__, __LINE__);
            return nullptr;
        }
        // Iteration stays on only if this node's sample has the value now being shown. With
        // kLayoutIterateByNth nothing is looked up, own stays empty, and any set value therefore
        // counts as different.
        SString own;
        if (attribute.IsEqual(SString("Sample")))
            sample->GetDescriptor(own);
        else if (!attribute.IsEqual(SString(kLayoutIterateByNth)))
            sample->GetKeywordValue(attribute, own, false);
        if (!own.IsEqual(value)) {
            Notify(kInsertIterationOffNotice, nullptr);
            iterationOff = true;
        }
    }

    auto* item = new FLayoutItem(this, name, r, shown, inGrid);
    AddDrawObject(item);
    // The user has already been told; the editor's value and the popup are reset together so that
    // they agree. A window without the popup is tolerated.
    if (iterationOff) {
        editor->SetIterationValue(SString(""));
        LWindow* window = GetWindow();
        if (auto* popup = window != nullptr ? dynamic_cast<SPopupMenu*>(window->FindPaneByID('Valu')) : nullptr)
            popup->SetValue(1);
    }
    shown->AddAdditionalLayoutObjects(this, r);
    SelectDrawObject(item);
    if (attribute.IsEqual(SString(kLayoutIterateByNth)))
        item->RecordBatchSampleID();
    AdjustImageSize();
    return item;
}

void FLayoutView::InsertTreeAt(Point& where, FAnalysisNode* root, SString& text)
{
    if (root == nullptr)
        return;
    // The caller's point is global, so the grid steps must be magnified too. At 50 % a column is
    // 167, a plain row 155 and an annotated row 192, each rounded down.
    const float m = GetPosMagnification();
    const bool annotations = !InsertPreference(*this, LE_DontShowAnnotation, &PreferencesRecord::LE_DontShowAnnotation);
    const SInt32 dh = static_cast<SInt32>(std::floor(kInsertTreeColumn * static_cast<double>(m)));
    const SInt32 dv = static_cast<SInt32>(
        std::floor((annotations ? kInsertTreeRowAnnotated : kInsertTreeRow) * static_cast<double>(m)));
    TreeIterator walk(root, false, true);
    STreeNode* at = nullptr;
    // A node that is not a graph makes no item, so the sibling after it takes over its place
    // instead of leaving a gap in the row.
    bool previousNotGraph = false;
    while (walk.Next(at)) {
        // A negative relationship is the number of levels climbed. After a grandchild, -2 moves up
        // two rows and one column right, so the next branch starts beside the one just finished.
        const SInt32 r = walk.Relationship();
        if (r == kTreeRelChild)
            where.v = InsertClamp16(where.v + dv);
        else if (r == kTreeRelSibling) {
            if (!previousNotGraph)
                where.h = InsertClamp16(where.h + dh);
        } else if (r < 0) {
            where.h = InsertClamp16(where.h + dh);
            where.v = InsertClamp16(where.v + static_cast<double>(r) * dv);
        } else if (r != kTreeRelFirst)
            AssertionFailed("false", __FILE__, __LINE__);
        if (auto* graph = dynamic_cast<FGraphNode*>(at)) {
            // The point is passed by reference: if the first graph is pushed in from the page's
            // edge, the nodes after it are laid out from the shifted point and the tree keeps its
            // shape.
            InsertNodeAt(where, graph, false);
            previousNotGraph = false;
            continue;
        }
        previousNotGraph = true;
        // Statistics are not placed here. Their lines collect in text, one per return, for the
        // caller to use.
        if (auto* statistic = dynamic_cast<FStatNode*>(at)) {
            SString line;
            statistic->GetLayoutText(line);
            text.Append(line);
            text.Append('\r');
        }
    }
}

// ---- where new content goes --------------------------------------------------------------------------

Point FLayoutView::GetNewInsertionPosition()
{
    const Rect r = fObjects.EnclosingRect();
    const float m = GetPosMagnification();
    // This is the centre of the next item, in global coordinates as InsertNodeAt expects. With
    // content from left 20 down to bottom 500 at 100 %, the centre is h 188, v 660, and a default
    // item lands at left 20, top 510, ten below the content.
    Point p{InsertMagnify(r.bottom + kInsertNextV, m), InsertMagnify(r.left + kInsertNextH, m)};
    FocusDraw();
    LocalToPortPoint(p);
    PortToGlobalPoint(p);
    return p;
}

Point FLayoutView::CalcDropOffset(Point globalPoint, Rect bounds)
{
    FocusDraw();
    Point p = globalPoint;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    p = InsertUnmagnify(p, GetPosMagnification());
    // Only the size of bounds counts, not where it lies. The result is the top left corner, in
    // page units, that centres it on the pointer, held at zero so nothing starts off the page.
    const SInt32 width = bounds.right - bounds.left;
    const SInt32 height = bounds.bottom - bounds.top;
    return Point{InsertClamp16(std::max<SInt32>(0, p.v - height / 2)),
                 InsertClamp16(std::max<SInt32>(0, p.h - width / 2))};
}

SInt32 FLayoutView::MapCoordinateSpace(Point* points, SInt32 n)
{
    // The points are changed in place, from port to page coordinates. The return value is the
    // number converted, zero if there was nothing to do.
    if (points == nullptr || n <= 0)
        return 0;
    const float m = GetPosMagnification();
    for (SInt32 i = 0; i < n; ++i) {
        PortToLocalPoint(points[i]);
        points[i] = InsertUnmagnify(points[i], m);
    }
    return n;
}

// MapCoordinateSpace took the magnification out: unmagnifying again would
// put a shape drawn below 100 % further from the origin than it was drawn.
void FLayoutView::InstallVertices(ObDraw* object, Point* points, SInt32 n)
{
    if (object != nullptr && points != nullptr && n > 0) object->SetVertices(points, n);
}

void FLayoutView::ModifyListBounds(ObDrawList* list, Rect& bounds)
{
    if (list == nullptr)
        return;
    // Lists count from 1. The rectangle passed in is part of the union, so it must already hold
    // something meaningful.
    for (ArrayIndexT i = 1; i <= list->Count(); ++i)
        if (ObDraw* object = list->At(i)) {
            const Rect d = object->GetDrawBounds();
            ::UnionRect(&d, &bounds, &bounds);
        }
}

// ---- copies of items ----------------------------------------------------------------------------------

Handle FLayoutView::CopyItemsInList(ObDrawList& list)
{
    Handle data = ObDrawView::CopyItemsInList(list);
    if (data == nullptr)
        return nullptr;
    std::string trailer;
    AppendLayoutCopyTrailer(trailer, LayoutCopyTrailerOf(GetWorkspace(), list.EnclosingRect()));
    const Size size = GetHandleSize(data);
    SetHandleSize(data, size + kLayoutCopyTrailerSize);
    // The caller never receives the handle once this throws, so it has to be released here first.
    if (MemError() != noErr || GetHandleSize(data) != size + kLayoutCopyTrailerSize) {
        DisposeHandle(data);
        Throw_(memFullErr);
    }
    // The handle is dereferenced only now, because resizing may have moved its block.
    std::memcpy(*data + size, trailer.data(), trailer.size());
    return data;
}

void FLayoutView::InsertItems(char** data, bool paste)
{
    if (data == nullptr)
        return;
    SInt32 offset = 0;
    SInt32 version = kLayoutStreamVersion;
    bool layoutCopy = false;
    try {
        // Besides telling the two kinds of copy apart, this sets the offset and version that the
        // plain reading paths below need. Data it cannot make sense of is dropped without a
        // message.
        layoutCopy = FLayoutStream::FindItems(data, offset, version);
    } catch (...) {
        return;
    }
    // A plain drawing view's copy holds the objects alone.
    if (!layoutCopy) {
        InsertObjectsFromHandle(data, true, offset, version);
        return;
    }
    if (InsertEditorOf(fLayoutEditor) == nullptr) {
        // A page without an editor has no workspace to bind to: the objects
        // are read as they are, without the trailer.
        const Size size = GetHandleSize(data);
        // Too short to hold both the items' start and a trailer, so there is nothing to read.
        if (size - kLayoutCopyTrailerSize < offset)
            return;
        Handle objects = NewHandle(size - kLayoutCopyTrailerSize);
        if (objects == nullptr)
            return;
        std::memcpy(*objects, *data, static_cast<size_t>(size - kLayoutCopyTrailerSize));
        InsertObjectsFromHandle(objects, true, offset, version);
        DisposeHandle(objects);
        return;
    }
    try {
        // The paste flag becomes center here, so a paste lands in the middle of the visible frame
        // and other insertions keep their positions.
        InsertItems(data, paste, 0, 0, false, false);
    } catch (const LException&) {
        // A damaged copy adds nothing.
    }
}

ObDraw* FLayoutView::InsertItems(char** data, bool center, SInt16 dh, SInt16 dv, bool rebind, bool group)
{
    FLayoutEditor* editor = InsertEditorOf(fLayoutEditor);
    if (editor == nullptr) {
        AssertionFailed("editor", __FILE__, __LINE__);
        return nullptr;
    }
    if (data == nullptr)
        return nullptr;
    const SInt32 length = static_cast<SInt32>(GetHandleSize(data));
    LayoutCopyTrailer trailer;
    // Unlike the two-argument form, this one throws on data too short for a trailer or when memory
    // runs out, so direct callers must be ready for that.
    if (!ReadLayoutCopyTrailer(*data, length, trailer))
        Throw_(err_BadStreamData);
    FWorkspace* workspace = editor->GetWorkspace();
    // Objects of another workspace are bound to this one's samples.
    const LayoutCopyTrailer here = LayoutCopyTrailerOf(workspace, Rect{});
    if (trailer.workspace != here.workspace || trailer.creationTime != here.creationTime)
        rebind = true;

    // The stream takes a handle of its own: the caller keeps data.
    Handle copy = NewHandle(length);
    if (copy == nullptr)
        Throw_(memFullErr);
    std::memcpy(*copy, *data, static_cast<size_t>(length));
    FLayoutStream stream(copy, this, workspace, 0, kLayoutCopyTrailerSize);

    // Centring replaces any offset passed in. A frame from 0 to 600 at 200 % shows page units 0 to
    // 300, centre 150; copied bounds from 40 to 100 have centre 70, so everything moves right by
    // 80.
    if (center) {
        Rect frame{};
        CalcLocalFrameRect(frame);
        const float m = GetPosMagnification();
        const Point topLeft = InsertUnmagnify(Point{frame.top, frame.left}, m);
        const Point bottomRight = InsertUnmagnify(Point{frame.bottom, frame.right}, m);
        const Rect& b = trailer.bounds;
        dh = InsertClamp16((topLeft.h + bottomRight.h) / 2 - (b.left + b.right) / 2);
        dv = InsertClamp16((topLeft.v + bottomRight.v) / 2 - (b.top + b.bottom) / 2);
    }

    // Objects that cannot bind are only noted during the reading and deleted after it, since their
    // dependents may still be further on in the stream.
    std::vector<ObDraw*> doomed;
    ObDraw* first = nullptr;
    bool added = false;
    stream.Reset();
    ObDraw* object = nullptr;
    while (stream.NextItem(object)) {
        object->DisassociateDependencies();
        object->Move(dh, dv);
        object->AssociateDependencies();
        // True from ReplaceSample means the object could not be bound, and it is kept off the
        // page. A dependent is not noted itself, because it is removed along with the object it
        // depends on. Without rebind the samples are not touched.
        if (rebind && object->ReplaceSample()) {
            if (!object->IsADependent())
                doomed.push_back(object);
            continue;
        }
        // Grouping works on the selection, so the new objects are selected for it even when they
        // are not being centred.
        const bool select = center || group;
        object->Select(select);
        AddDrawObject(object);
        if (first == nullptr)
            first = object;
        added = true;
    }
    if (group && added) {
        Group();
        UnselectAll();
    }
    for (ObDraw* gone : doomed) {
        // The object and its dependents leave the stream before they are deleted, so the stream
        // holds no pointers to them when it is emptied below.
        gone->RemoveWithDependentsFromStream(stream);
        gone->DeleteDependents();
        gone->DeleteExec();
    }
    // What was added is the page's now; dependents left behind with an
    // object that could not bind went with it.
    stream.RemoveAll(false);
    if (added)
        DrawObjectAdded();
    AdjustImageSize();
    // The first object added, even when the objects were grouped afterwards; null if none was
    // added.
    return first;
}

ObDraw* FLayoutView::InsertItemsOffset(char** data, SInt16 dh, SInt16 dv, bool group)
{
    // Rebinding is asked for even when the copy comes from this same workspace.
    return InsertItems(data, false, dh, dv, true, group);
}

// ---- Paste ---------------------------------------------------------------------------------------------

void FLayoutView::PasteFromScrap()
{
    UnselectAll();
    // Passing no handle asks only for the size; zero or less is treated as absent.
    const SInt32 textSize = UScrap::GetData('TEXT', nullptr);
    const SInt32 nodesSize = UScrap::GetData('QYNL', nullptr);
    const SInt32 objectsSize = UScrap::GetData('Objs', nullptr);
    // Plain text wins even when nodes are on the clipboard too. Text that comes with drawing
    // objects is passed over here.
    if (textSize > 0 && objectsSize <= 0) {
        if (textSize > kInsertMostPastedText) {
            Notify("The text on the clipboard is too long to paste");
            return;
        }
        Handle h = NewHandle(0);
        UScrap::GetData('TEXT', h);
        SString text(*h, static_cast<SInt32>(GetHandleSize(h)));
        DisposeHandle(h);
        // A single tab or a single return is still plain text, so a line with its closing return
        // makes a text box. Two of either make a table.
        const bool table = InsertCount(text, '\r') > 1 || InsertCount(text, '\t') > 1;
        if (!ConfirmButtonNames(table ? kInsertTextAsTableQuestion : kInsertTextAsTextQuestion, "Paste", "Cancel", 0))
            return;
        if (table)
            ObTable::CreateTextTable(text, this, kInsertPastedTextAt, true, true, true);
        else
            AddTextAtLocalPoint(kInsertPastedTextAt, text, -1);
        Refresh();
        return;
    }
    if (nodesSize <= 0) {
        ObDrawView::PasteFromScrap();
        return;
    }
    FLayoutEditor* editor = InsertEditorOf(fLayoutEditor);
    FWorkspace* workspace = GetWorkspace();
    // The clipboard only signals that nodes were copied; the nodes themselves come from
    // gScrapNodeList, which must belong to this page's workspace.
    if (editor == nullptr || gScrapNodeList == nullptr || workspace == nullptr ||
        gScrapNodeList->GetWorkspace() != workspace)
        return;
    const SInt32 n = static_cast<SInt32>(gScrapNodeList->GetCount());
    Rect frame{};
    CalcLocalFrameRect(frame);
    // Dividing by n + 1 puts a single node in the middle of the frame and keeps an empty list from
    // dividing by zero. Three nodes start a quarter of the way in, and all of them are given the
    // same point.
    Point drop{static_cast<SInt16>(frame.top + (frame.bottom - frame.top) / (n + 1)),
               static_cast<SInt16>(frame.left + (frame.right - frame.left) / (n + 1))};
    FocusDraw();
    LocalToPortPoint(drop);
    PortToGlobalPoint(drop);
    for (SInt32 i = 1; i <= n; ++i) {
        TwistListNode* node = gScrapNodeList->GetNode(i);
        if (node == nullptr)
            continue;
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = 'QYNL';
        SetDragWorkspace(record, workspace);
        SetDragSender(record, workspace);
        SetDragNode(record, node);
        record.fReserved = static_cast<SInt32>(SLiveObjects::IdOf(static_cast<ObDrawView*>(this), SLiveObjects::kSender));
        record.fRow = drop.h;
        record.fColumn = drop.v;
        editor->QueueDragInfoRec('QYNL', record);
    }
    // The records are handled in one go, after the last has been queued, by the same editor queue
    // that serves drags.
    editor->CheckForDrops();
}
