/*
 * Turns a tree of analysis nodes into numbered rows on screen, on paper or as text, and exports
 * the events of the selected ones. Drawing asks the scroll position for a range of rows, finds the
 * node of the first, walks the tree from there, and has DrawRow place each node with the rectangle
 * methods. Row height, text style, column records and the vertical base of local coordinates are
 * shared by nearly all of this, so a style change must set the row height before the image is
 * resized. Outside a paint, a pane in a window only invalidates what changed; the pixels follow at
 * the next DrawSelf.
 */
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleWrite.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/Documents/Workspace/TwistWidgets/TwistNodeIcons.h"

#include <algorithm>
#include <map>

void TwistWidget::GetDimensionList(SStringArray& names, SStringArray& labels)
{
    names.Clear();
    labels.Clear();
}

// Stops without asking anything when no selected row can be exported. With several nodes the
// folder is asked for and made first, then each node gets its own name, file and gate mask. A node
// whose name cannot be used is skipped and the others still go out.
void TwistWidget::ExportData(SStringArray& parameters, bool headerRow, bool keywords,
                             char* delimiter, char* lineEnd, unsigned char format,
                             SInt32 eventCount, bool keepUncompensated, SStringArray& extra)
{
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    // Only sample and population rows hold events.
    TSArray<FAnalysisNode*> nodes;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FAnalysisNode* node = selected[i];
        // The code below calls through ParentSample() without testing it again, so this filter has
        // to stay ahead of both the single and the multiple export.
        if (node == nullptr || node->ParentSample() == nullptr) continue;
        if (dynamic_cast<FSampleNode*>(node) == nullptr && dynamic_cast<FPopulationNode*>(node) == nullptr)
            continue;
        nodes.InsertItem(nodes.GetCount(), node);
    }
    if (nodes.GetCount() == 0) return;
    if (nodes.GetCount() == 1) {
        FAnalysisNode* node = nodes[0];
        // The cast gives null for a sample row, so the callee receives a population only when the
        // row is one.
        node->ParentSample()->ExportSingleNode(parameters, headerRow, keywords, lineEnd, delimiter,
                                               eventCount, dynamic_cast<FPopulationNode*>(node),
                                               format, keepUncompensated, extra);
        return;
    }

    SString folderName;
    if (!NameQuestionService::Get().Ask(SString("Enter the name of new folder"),
                                        SString("Exported Data"), folderName))
        return;
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;

    SAnimationCursor cursor(0, 0, 0, kExportingDataTitle);
    for (SInt32 i = 0; i < nodes.GetCount(); ++i) {
        // Progress is the share of nodes already finished, for four nodes 0, 0.25, 0.5 and 0.75. A
        // true result ends the loop, and the files written so far stay in the folder.
        if (cursor.DoTick(float(i) / float(nodes.GetCount()))) break;
        FAnalysisNode* node = nodes[i];
        FSample* sample = node->ParentSample();
        FPopulationNode* population = dynamic_cast<FPopulationNode*>(node);
        SString name;
        sample->MakeExportFilename(name, population, format, extra);
        std::string safe;
        if (!MakeSafeFileNameMacRoman(name, safe)) continue;
        // The name is made unique when the export task creates the file.
        FSSpec file;
        const std::string folderPath = FSSpecPath(folder);
        // The name is joined to the folder path by plain concatenation, so one that would lead out
        // of the folder is skipped before the path is built.
        if (!SafeNameStaysInFolder(folderPath, safe)) continue;
        FSPathMakeFSSpec(folderPath + "/" + safe, &file);
        // A sample row has no gate, which -1 stands for. A mask of 0 or more is held for one file
        // and must be released once, on the normal way out as well as when writing throws.
        const SInt32 mask = population != nullptr ? population->GetFullMask() : -1;
        try {
            sample->WriteTheFile(file, parameters, headerRow, keywords, delimiter, lineEnd,
                                 eventCount, mask, format, keepUncompensated);
        } catch (...) {
            // The exception goes on to the caller after the release, so the nodes still to come
            // are not exported.
            if (mask >= 0) GMM_ReleaseMask(mask);
            throw;
        }
        if (mask >= 0) GMM_ReleaseMask(mask);
    }
}

namespace {
// Pins a value to the 16-bit range instead of letting the cast wrap: 40000 becomes 32767, where a
// bare cast would give -25536 and put the point on the opposite side of the pane.
SInt16 TwistClip16(SInt32 v) { return static_cast<SInt16>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
}  // namespace

// ---- construction ----------------------------------------------------------------------------

TwistWidget::TwistWidget() : LCommander(nullptr), LDragAndDrop(nullptr, this) { InitTwistWidget(); }

TwistWidget::TwistWidget(LStream* inStream) : LView(inStream), LCommander(), LDragAndDrop(nullptr, this)
{
    InitTwistWidget();
}

// Runs inside the constructors, so the virtual calls it leads to reach this class's versions, not
// those of a derived pane. GetTree() is therefore null here, the row count is 0 and the image
// height comes out as the bare padding.
void TwistWidget::InitTwistWidget()
{
    fTriangle = new STwistTriangle;
    fTriangleWidth = STwistTriangle::GetWidth();
    // Registering is what brings preference changes to ListenToMessage. With another kind of
    // preferences manager the cast is null and the style changes only through direct calls.
    if (auto* app = dynamic_cast<QyntelAppPreferences*>(gPrefsMgr)) app->AddListener(this);
    SetTextTraits();
}

TwistWidget::~TwistWidget()
{
    ReleaseNodeList();
    ForgetDrops();
    delete fTriangle;
}

// The workspace is stored first because SetTextTraits reads its preferences through fWorkspace.
// The tree is told last, and a pane without a tree just takes the new style.
void TwistWidget::SetWorkspace(FWorkspace* workspace)
{
    fWorkspace = workspace;
    SetTextTraits();
    if (TwistListRootNode* tree = GetTree()) tree->SetWorkspace(workspace);
}

// Takes the style from the preference source found for the workspace, or the standard one when
// there is none. The order matters: the image height is rows times row height, so the new row
// height must be in place before AdjustImageSize.
void TwistWidget::SetTextTraits()
{
    GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(fWorkspace));
    PreferencesRecord* source = prefs != nullptr ? prefs->GetPreferenceSource(WS_TextTraits) : nullptr;
    fTextTraits = source != nullptr ? source->WS_TextTraits : StandardWorkspaceTextTraits();
    // Seven pixels of room are added to the font size, so size 10 gives a row of 17.
    SetRowHeight(static_cast<SInt16>(fTextTraits.size + 7));
    AdjustImageSize();
    Refresh();
}

void TwistWidget::ListenToMessage(MessageT message, void*)
{
    if (message == msg_PreferencesChanged) SetTextTraits();
}

void TwistWidget::SetRowHeight(SInt16 height)
{
    // At least 1, because ImagePointToRow divides by the row height.
    fRowHeight = height > 0 ? height : 1;
    // Scrolling steps by rows.
    SPoint32 unit = mScrollUnit;
    unit.v = fRowHeight;
    SetScrollUnit(unit);
}

SInt32 TwistWidget::GetColumCount()
{
    FSplitViewCMgr* bar = ColumnBarOf(fWorkspace);
    return bar != nullptr ? static_cast<SInt32>(bar->GetCount()) : 0;
}

// Refills the cache at each call and returns a reference to it, so an earlier reference sees the
// new contents. Bar columns count from 1 while the vector counts from 0: DrawRow takes column k
// from index k - 1, which relies on GetColumn succeeding for each k.
const std::vector<SVColumn>& TwistWidget::Columns()
{
    fColumnCache.clear();
    FSplitViewCMgr* bar = ColumnBarOf(fWorkspace);
    const SInt32 count = GetColumCount();
    for (SInt32 k = 1; bar != nullptr && k <= count; ++k) {
        SVColumn column{};
        if (bar->GetColumn(k, column)) fColumnCache.push_back(column);
    }
    return fColumnCache;
}

SInt16 TwistWidget::BarOffset() const
{
    FSplitViewCMgr* bar = ColumnBarOf(fWorkspace);
    // Without a column bar a text margin of 3 pixels keeps the geometry usable.
    return bar != nullptr ? bar->GetBarOffset() : 3;
}

void TwistWidget::ShutDownMessaging()
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr) return;
    TreeIterator walk(tree, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node))
        if (auto* analysis = dynamic_cast<FAnalysisNode*>(node)) analysis->StopBroadcasting();
}

void TwistWidget::ActivateSelf()
{
    // The highlight changes between filled and framed.
    if (AnySelected()) Refresh();
}

// The edit is finished before the repaint is requested, so its result is in the node when the rows
// are drawn again.
void TwistWidget::DeactivateSelf()
{
    FinishEditing();
    if (AnySelected()) Refresh();
}

// ---- local coordinates -------------------------------------------------------------------------

namespace {
// The local base moves in steps well inside 16-bit coordinates.
constexpr SInt32 kTwistLocalStep = 8192;
}  // namespace

void TwistWidget::LocalToPortPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    ioPoint.h = TwistClip16(ioPoint.h + origin.h);
    ioPoint.v = TwistClip16(ioPoint.v + fLocalBaseV + origin.v);
}

// Undoes LocalToPortPoint, exactly so as long as neither direction had to clip.
void TwistWidget::PortToLocalPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    ioPoint.h = TwistClip16(ioPoint.h - origin.h);
    ioPoint.v = TwistClip16(ioPoint.v - origin.v - fLocalBaseV);
}

void TwistWidget::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    LView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
    // Must follow the inherited scroll, which sets mScrollPosition. The division drops the
    // remainder, so the top of the frame lies less than one step from the base: scrolled to 20000
    // the base is 16384 and the top is local 3616.
    fLocalBaseV = (mScrollPosition.v / kTwistLocalStep) * kTwistLocalStep;
}

// ---- rows and geometry -------------------------------------------------------------------------

SInt32 TwistWidget::CountRows() const
{
    TwistListRootNode* tree = GetTree();
    return tree != nullptr ? tree->CountVisibleElements() : 0;
}

TwistListNode* TwistWidget::NodeAtRow(SInt32 row) const
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr || row < 0) return nullptr;
    return tree->GetNthVisibleElement(row);
}

// Counts visible rows from the top until the node turns up, so the cost grows with the row number.
// A node under a collapsed parent is not met by the walk and ends in -1.
SInt32 TwistWidget::RowOfNode(TwistListNode* node) const
{
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr || node == nullptr) return -1;
    TwistWidgetIterator walk(tree->Child(0), true, false);
    TwistListNode* row = nullptr;
    for (SInt32 n = 0; walk.NextVisible(row); ++n)
        if (row == node) return n;
    return -1;
}

void TwistWidget::GetRowRect(SInt32 row, Rect& rect) const
{
    // Row 0 is moved down one pixel. At height 17 and base 0 it spans 1 to 18 while row 1 still
    // starts at 17, so the two share a pixel.
    const SInt32 top = ImageToLocalV(row * fRowHeight) + (row == 0 ? 1 : 0);
    rect.left = 0;
    rect.right = TwistClip16(mImageSize.width);
    rect.top = TwistClip16(top);
    rect.bottom = TwistClip16(top + fRowHeight);
}

// The rectangle stays one pixel inside the row at top and bottom. DrawButton erases it, and the
// inset keeps the row line at the bottom pixel intact.
void TwistWidget::GetButtonRect(SInt32 row, Rect& rect) const
{
    GetRowRect(row, rect);
    rect.left = static_cast<SInt16>(fLeftMargin + 8);
    rect.right = static_cast<SInt16>(rect.left + fTriangleWidth);
    rect.top = static_cast<SInt16>(rect.top + 1);
    rect.bottom = static_cast<SInt16>(rect.bottom - 1);
}

SInt32 TwistWidget::IndentOf(TwistListNode* node) const
{
    if (node == nullptr) return 0;
    SInt32 indent = static_cast<SInt32>(node->GetIndent()) * fIndentWidth;
    const UInt32 type = node->GetType();
    // Graphs and statistics sit half a step back from their level: at level 3 with steps of 24
    // they start at 60 instead of 72.
    if (type == kGraphNode || type == kStatisticNode) indent -= fIndentWidth / 2;
    return indent;
}

// With margin 10, triangle 15 and extra 20, s is 59. A node indented 24 with bar offset 3, text 80
// wide and a name column of 200 gets left 86 and right 59 + min(200, 110) = 169. When the name
// column is narrower than the indent, right can fall left of left: a column of 10 gives 69 against
// 86.
void TwistWidget::GetTextRect(TwistListNode* node, SInt32 row, UInt32, const SString& text, SInt16 extra,
                              Rect& rect)
{
    if (row == -1 && node != nullptr) row = static_cast<SInt32>(node->GetRow());
    GetRowRect(row, rect);
    const SInt32 s = fLeftMargin + fTriangleWidth + extra + 14;
    const SInt32 t = text.TextWidth();
    const std::vector<SVColumn>& columns = Columns();
    const SInt32 n = node != nullptr ? node->GetNameColumnWidth(columns.data(), static_cast<SInt32>(columns.size()),
                                                                BarOffset())
                                     : 0;
    const SInt32 d = IndentOf(node);
    rect.left = TwistClip16(d + BarOffset() + s + std::min<SInt32>(0, n - 3));
    rect.right = TwistClip16(s + std::min(n, t + d + 6));
}

void TwistWidget::GetIconRect(const Rect& textRect, Rect& iconRect) const
{
    iconRect = textRect;
    const SInt16 height = static_cast<SInt16>(iconRect.bottom - iconRect.top);
    // Rows taller than 16 get an icon 16 high, roughly centred: in a row of 24 it ends 4 pixels
    // above the bottom. Lower rows use their full height.
    if (height > 16) {
        iconRect.bottom = static_cast<SInt16>(iconRect.bottom - (height - 16) / 2);
        iconRect.top = static_cast<SInt16>(iconRect.bottom - 16);
    }
    // The smaller of the two edges is used because a narrow name column can turn the text
    // rectangle around. The icon is square and ends 2 pixels before the text.
    iconRect.right = static_cast<SInt16>(std::min(textRect.left, textRect.right) - 2);
    iconRect.left = static_cast<SInt16>(iconRect.right - (iconRect.bottom - iconRect.top));
}

// Row limits for the mouse and for scrolling lie 3 pixels below the image's multiples of the row
// height. At height 17, points 3 to 19 are row 0 and 20 begins row 1. Division truncates toward
// zero, so points a little above the image still give row 0.
SInt32 TwistWidget::ImagePointToRow(const SPoint32& point) const { return (point.v - 3) / fRowHeight; }

SInt32 TwistWidget::LocalPointToRow(Point point) const
{
    return ImagePointToRow(SPoint32{point.h, LocalToImageV(point.v)});
}

// The last row may lie past the end because the image is padded below. Ten rows of 17 make an
// image of 176, and its bottom gives (176 - 3) / 17 = 10 while the last index is 9. Callers
// therefore also stop when the walk runs out of rows.
void TwistWidget::GetVisibleRows(SInt32& first, SInt32& last) const
{
    SDimension16 frame;
    GetFrameSize(frame);
    const SInt32 top = mScrollPosition.v;
    const SInt32 bottom = std::min<SInt32>(top + frame.height, mImageSize.height);
    first = ImagePointToRow(SPoint32{0, top});
    last = ImagePointToRow(SPoint32{0, bottom});
    if (first < 0) first = 0;
}

void TwistWidget::AdjustImageSize()
{
    // Only the wish is noted while a deferral is active; no size, scroll bar or repaint is touched
    // until it ends.
    if (fImageSizeDeferrals > 0) {
        fImageSizePending = true;
        return;
    }
    ResizeImageTo(mImageSize.width, CountRows() * fRowHeight + kImagePadding, false);
    if (auto* scroller = dynamic_cast<LScroller*>(GetSuperView())) scroller->AdjustScrollBars();
    Refresh();
}


// Measures just the rows now in the frame, so the answer depends on the scroll position. An
// unknown column or an empty pane gives 0.
SInt32 TwistWidget::GetMinColumnWidth(SInt32 column)
{
    FSplitViewCMgr* bar = ColumnBarOf(fWorkspace);
    SVColumn record{};
    if (bar == nullptr || !bar->GetColumn(column, record)) return 0;
    SInt32 first = 0, last = 0;
    GetVisibleRows(first, last);
    TwistListNode* node = NodeAtRow(first);
    if (node == nullptr) return 0;
    // Text is measured with the port's current style, so the pane's style has to be set before the
    // loop, and each row's face before its own text.
    UTextTraits::SetPortTextTraits(fTextTraits);
    SInt32 widest = 0;
    TwistWidgetIterator walk(node, true, true);
    TwistListNode* row = nullptr;
    for (SInt32 r = first; r <= last && walk.NextVisible(row); ++r) {
        SString text;
        row->GetDisplayColumn(record, text, column, false);
        ::TextFace(FGroup::StyleValueToStyle(row->GetStyle()));
        SInt32 width = text.TextWidth();
        // The name cell also needs room for its indent, margin and triangle; the 34 is the 20 and
        // 14 that GetTextRect adds when DrawRow calls it.
        if (record.columnType == kColumnKindName) width += IndentOf(row) + fLeftMargin + fTriangleWidth + 34;
        widest = std::max(widest, width);
    }
    return widest;
}

// ---- drawing ---------------------------------------------------------------------------------

void TwistWidget::DrawSelf()
{
    // DrawsNow() is true while this object lives, which lets the row methods paint instead of
    // invalidating. The destructor clears the flag even when drawing throws.
    struct StPainting {
        bool& flag;
        explicit StPainting(bool& f) : flag(f) { flag = true; }
        ~StPainting() { flag = false; }
    } painting(fPainting);
    Rect frame;
    CalcLocalFrameRect(frame);
    const RGBColor white = {65535, 65535, 65535};
    // Erasing fills with the port's background colour, so white has to be set first.
    sPicGraph.RGBBackColor(&white);
    sPicGraph.EraseRect(&frame);
    UTextTraits::SetPortTextTraits(fTextTraits);
    DrawVisibleRows();
    FSplitViewCMgr* bar = ColumnBarOf(fWorkspace);
    if (bar != nullptr) bar->AssignPaneHeights();
}

void TwistWidget::DrawVisibleRows()
{
    SInt32 first = 0, last = 0;
    GetVisibleRows(first, last);
    DrawRows(first, last);
}

// Clears from the row's top down to the frame's end, then draws the whole visible range again,
// since drawing rows does not erase. A row below the frame gives an empty rectangle and nothing is
// cleared.
void TwistWidget::DrawFromRow(SInt32 row)
{
    if (!DrawsNow()) {
        Refresh();
        return;
    }
    UTextTraits::SetPortTextTraits(fTextTraits);
    Rect rowRect, frame;
    GetRowRect(row, rowRect);
    CalcLocalFrameRect(frame);
    Rect erase = {rowRect.top, frame.left, static_cast<SInt16>(frame.bottom - 1), frame.right};
    if (erase.bottom > erase.top) sPicGraph.EraseRect(&erase);
    DrawVisibleRows();
    Refresh();
}

void TwistWidget::DrawRows(SInt32 first, SInt32 last)
{
    if (!DrawsNow()) {
        Refresh();
        return;
    }
    UTextTraits::SetPortTextTraits(fTextTraits);
    TwistListNode* node = NodeAtRow(first);
    if (node == nullptr) return;
    // The first node is found once; the others by walking the tree, so that
    // a page costs its rows, not the tree.
    TwistWidgetIterator walk(node, true, true);
    TwistListNode* row = nullptr;
    for (SInt32 r = first; r <= last && walk.NextVisible(row); ++r)
        DrawRow(r, r == fDropHiliteRow ? kTwistRowDropTarget : 0, row);
}

void TwistWidget::DrawButton(SInt32 row, UInt8 state, bool pressed)
{
    Rect button;
    GetButtonRect(row, button);
    if (!DrawsNow()) {
        RefreshRect(button);
        return;
    }
    sPicGraph.EraseRect(&button);
    Point at;
    at.h = static_cast<SInt16>(button.left + fLeftMargin + 1);
    // The collapsed triangle is drawn one pixel higher than in the other states.
    at.v = static_cast<SInt16>(button.top + 1 + 4 - (state == kTriangleCondensed ? 1 : 0));
    if (fTriangle == nullptr) AssertionFailed("fTriangle", __FILE__, __LINE__);
    fTriangle->DrawAt(static_cast<ETriangleState>(state), at, pressed);
}

namespace {

// The colour of the compensation bar of a sample row.
RGBColor TwistCompensationColor(SInt32 compensatorID)
{
    // Zero does not arrive here, as DrawRow skips the bar for it. Negative IDs share one lightened
    // colour and the others repeat after six, so ID 8 takes entry 2, the half green.
    if (compensatorID < 0) return SColorUtilities::Lighten(RGBColor{28180, 1966, 19660});
    static constexpr RGBColor kByID[6] = {kCyan, kHalfPurple, kHalfGreen, kRed, kBlue, kHalfYellow};
    return kByID[compensatorID % 6];
}

// Saves and restores the pen and colours around a row.
class StTwistPenState {
public:
    StTwistPenState()
    {
        ::GetPenState(&fPen);
        ::GetForeColor(&fFore);
        ::GetBackColor(&fBack);
    }
    ~StTwistPenState()
    {
        ::SetPenState(&fPen);
        sPicGraph.RGBForeColor(&fFore);
        sPicGraph.RGBBackColor(&fBack);
    }
    StTwistPenState(const StTwistPenState&) = delete;
    StTwistPenState& operator=(const StTwistPenState&) = delete;

private:
    PenState fPen{};
    RGBColor fFore{};
    RGBColor fBack{};
};

}  // namespace

// Paints in layers, and the order matters: erasing comes before the highlight, and the highlight
// before icons and text, which it would otherwise cover. A null node is looked up by its row; a
// row without a node draws nothing.
void TwistWidget::DrawRow(SInt32 row, UInt32 flags, TwistListNode* node)
{
    Rect rowRect;
    GetRowRect(row, rowRect);
    if (!DrawsNow()) {
        RefreshRect(rowRect);
        return;
    }
    StTwistPenState penState;
    if (node == nullptr) node = NodeAtRow(row);
    if (node == nullptr) return;

    SString name;
    UInt32 level = 0, iconID = 0, adornment = 0;
    bool hasTwist = false, expanded = false;
    SInt32 overlay = 0;
    node->GetInfo(name, level, iconID, hasTwist, expanded, adornment, overlay);
    UTextTraits::SetPortTextTraits(fTextTraits);
    sPicGraph.TextFace(FGroup::StyleValueToStyle(node->GetStyle()));
    Rect text;
    // The extra 20 pixels make room for the icon, which takes up to 16 and a gap of 2 before the
    // text.
    GetTextRect(node, row, level, name, 20, text);
    const RGBColor black = {0, 0, 0};
    sPicGraph.RGBForeColor(&black);

    if (hasTwist) DrawButton(row, expanded ? kTriangleExpanded : kTriangleCondensed, false);

    // One pixel wider on each side, like the highlight below, so that an old highlight disappears
    // completely.
    if (flags & kTwistRowEraseText) {
        Rect erase = text;
        erase.left = static_cast<SInt16>(erase.left - 1);
        erase.right = static_cast<SInt16>(erase.right + 1);
        sPicGraph.EraseRect(&erase);
    }
    if (flags & kTwistRowEraseRight) {
        Rect erase = rowRect;
        // Starts right of the triangle, which ends at 33 with the default margin and width, so the
        // button just drawn survives.
        erase.left = 44;
        erase.right = static_cast<SInt16>(erase.right + 1);
        if (fDrawRowLines) erase.top = static_cast<SInt16>(erase.top + 1);
        sPicGraph.EraseRect(&erase);
    }

    const bool dropTarget = (flags & kTwistRowDropTarget) != 0;
    if ((dropTarget || node->TestSelected()) && !fPrinting) {
        Rect hilite = text;
        hilite.left = static_cast<SInt16>(hilite.left - 1);
        hilite.right = static_cast<SInt16>(hilite.right + 1);
        hilite.top = static_cast<SInt16>(hilite.top + 1);
        // Selected rows are filled while the pane is on duty and framed otherwise. A drop target
        // gets the opposite, so it stands out from the selection in both states.
        bool filled = IsOnDuty();
        if (dropTarget) filled = !filled;
        if (filled) {
            sPicGraph.PenNormal();
            sPicGraph.PaintRect(hilite, RGBColor{50000, 50000, 50000});
        } else {
            sPicGraph.FrameRect(&hilite);
        }
    }

    // Adornments are small marks drawn left of the triangle.
    if (adornment != 0 && TwistNodeIconExists(static_cast<SInt32>(adornment))) {
        Rect box = {static_cast<SInt16>(rowRect.top), static_cast<SInt16>(rowRect.left + 12),
                    static_cast<SInt16>(rowRect.bottom), static_cast<SInt16>(rowRect.left + 28)};
        PlotTwistNodeIcon(static_cast<SInt32>(adornment), box, box.right);
    }

    const std::vector<SVColumn>& columns = Columns();
    const SInt32 nameWidth =
        node->GetNameColumnWidth(columns.data(), static_cast<SInt32>(columns.size()), BarOffset());
    if (iconID != 0) {
        Rect icon;
        GetIconRect(text, icon);
        const SInt16 clip = TwistClip16(icon.left + nameWidth);
        PlotTwistNodeIcon(static_cast<SInt32>(iconID), icon, clip);
        if (overlay != 0) {
            // The overlay goes left of the icon and overlaps it by 2 pixels: an icon 16 wide is
            // shifted by 14.
            const SInt16 shift = static_cast<SInt16>(icon.right - icon.left - 2);
            icon.left = static_cast<SInt16>(icon.left - shift);
            icon.right = static_cast<SInt16>(icon.right - shift);
            PlotTwistNodeIcon(overlay, icon, clip);
        }
    }

    // A sample's state is shown in narrow strips at the left edge: compensation at 1 to 5, derived
    // parameters at 6 to 9, loaded data at 10 to 12. They end where the adornment box begins, so
    // the marks do not cover each other.
    if (iconID == kSampleNode) {
        FSample* sample = nullptr;
        if (auto* sampleNode = dynamic_cast<FSampleNode*>(node)) sample = sampleNode->GetSample();
        if (sample != nullptr) {
            const SInt32 comp = sample->GetCompensatorID();
            if (comp != 0) {
                Rect bar = {rowRect.top, static_cast<SInt16>(rowRect.left + 1), rowRect.bottom,
                            static_cast<SInt16>(rowRect.left + 5)};
                sPicGraph.PaintRect(bar, TwistCompensationColor(comp));
            }
            if (sample->HasDerivedParameters()) {
                Rect bar = {rowRect.top, static_cast<SInt16>(rowRect.left + 6), rowRect.bottom,
                            static_cast<SInt16>(rowRect.left + 9)};
                sPicGraph.PaintRect(bar, kCyan);
            }
            // A property of the running session, so it is left out on paper.
            if (sample->DataLoaded() && !fPrinting) {
                const SInt16 middle = static_cast<SInt16>(rowRect.top + (rowRect.bottom - rowRect.top) / 2);
                Rect mark = {static_cast<SInt16>(middle - 1), static_cast<SInt16>(rowRect.left + 10),
                             static_cast<SInt16>(middle + 1), static_cast<SInt16>(rowRect.left + 12)};
                sPicGraph.PaintRect(mark, kGreen);
            }
        }
    }

    const RGBColor color = node->GetColor();
    sPicGraph.RGBForeColor(&color);
    const SInt32 count = static_cast<SInt32>(columns.size());
    const SInt16 b = BarOffset();
    const SInt32 indent = IndentOf(node);
    // One flag for the whole row: an error the row's columns share (a
    // Boolean population's missing operand) is drawn in the first of them only.
    bool errorShown = false;
    for (SInt32 k = 1; k <= count; ++k) {
        const SVColumn& column = columns[static_cast<size_t>(k - 1)];
        const SInt32 left = column.tabPosition;
        const SInt32 width = column.columnWidth;
        SString cell;
        node->GetDisplayColumn(column, cell, k, false, &errorShown);
        const bool uses = node->UsesColumnType(column.columnType, k);

        if (fDrawRowLines || fDrawColumnLines) {
            // Restores the node's colour at the end of the block; without it the cell text below
            // would be drawn in the grid colour.
            StTwistPenState gridState;
            const RGBColor grid = {39000, 59535, 59535};
            sPicGraph.PenNormal();
            sPicGraph.RGBForeColor(&grid);
            const SInt16 bottom = static_cast<SInt16>(rowRect.bottom - 1);
            if (fDrawRowLines) {
                // The first column's line starts at 0 so that it also runs under the margin, icons
                // and triangle.
                sPicGraph.MoveTo(k == 1 ? 0 : TwistClip16(left), bottom);
                sPicGraph.LineTo(TwistClip16(left + width), bottom);
            }
            if (fDrawColumnLines) {
                // The left border is drawn on paper only; on screen the row has no line there.
                if (fPrinting && k == 1) {
                    sPicGraph.MoveTo(0, rowRect.top);
                    sPicGraph.LineTo(0, bottom);
                }
                if (k == count) {
                    sPicGraph.MoveTo(TwistClip16(left + width), rowRect.top);
                    sPicGraph.LineTo(TwistClip16(left + width), bottom);
                }
                // Columns the node does not use get no side lines, so a name running across them
                // is not cut by the grid.
                if (k > 1 && uses) {
                    sPicGraph.MoveTo(TwistClip16(left), rowRect.top);
                    sPicGraph.LineTo(TwistClip16(left), bottom);
                    sPicGraph.MoveTo(TwistClip16(left + width), rowRect.top);
                    sPicGraph.LineTo(TwistClip16(left + width), bottom);
                }
            }
        }

        // Tested after the grid, so that empty cells still get their lines.
        if (cell.Length() == 0) continue;
        SInt32 start = left;
        SInt32 cellWidth = width;
        if (column.columnType == kColumnKindName) {
            // A name may run over the following columns it does not use,
            // except on a sample's row.
            if (iconID != kSampleNode) cellWidth = nameWidth;
            // The start moves right and the width shrinks by the same indent, which leaves the
            // right edge where it was.
            start += indent;
            cellWidth -= indent;
        }
        // Both sides lose the bar offset. A cell of 30 with indent 24 and offset 3 has nothing
        // left, so no text is drawn.
        if (cellWidth - 2 * b <= 0) continue;
        const SInt32 textLeft = start + b;
        const SInt32 textRight = textLeft + cellWidth - 2 * b;
        // Text justification: 1 centred, -1 right, 0 left (-2 when printed).
        const short justification = column.justification == 1 ? 1 : column.justification == 2 ? -1 : 0;
        if (fPrinting) {
            short l = TwistClip16(textLeft), r = TwistClip16(textRight);
            cell.DrawTextJustified(l, r, static_cast<short>(rowRect.bottom - 3),
                                   justification == 0 ? static_cast<short>(-2) : justification, truncEnd);
        } else {
            Rect box = {static_cast<SInt16>(rowRect.top + 2), TwistClip16(textLeft),
                        static_cast<SInt16>(rowRect.bottom + 2), TwistClip16(textRight)};
            cell.DrawTextQuartz(box, truncEnd, justification);
        }
    }
}

// Touches only rows in the frame; selected rows scrolled out of view stay selected. The range is
// bounded by the walk as well, since the last row number may lie past the end.
void TwistWidget::ClearSelectVisiblesAndRedraw()
{
    SInt32 first = 0, last = 0;
    GetVisibleRows(first, last);
    TwistListNode* node = NodeAtRow(first);
    if (node == nullptr) return;
    TwistWidgetIterator walk(node, true, true);
    TwistListNode* row = nullptr;
    for (SInt32 r = first; r <= last && walk.NextVisible(row); ++r) {
        if (!row->TestSelected()) continue;
        row->ClearSelected();
        DrawRow(r, kTwistRowEraseText, row);
    }
    Refresh();
}

// Covers all rows shown by the current expansion, not just those in the frame. Each level adds
// three blanks before the first cell, so a level 2 row named A with a second cell 12 becomes six
// blanks, A, a tab, 12 and a CR. An empty tree yields the heading line alone.
void TwistWidget::GetRowsAsText(SString& text)
{
    text.Clear();
    // Takes a copy, unlike the drawing code, so the columns stay the same through the whole walk
    // even if the cache is refilled.
    const std::vector<SVColumn> columns = Columns();
    const size_t count = columns.size();
    for (size_t k = 0; k < count; ++k) {
        text.Append(columns[k].heading);
        text.Append(k + 1 == count ? "\r" : "\t");
    }
    TwistListRootNode* tree = GetTree();
    if (tree == nullptr || tree->Child(0) == nullptr) return;
    TwistWidgetIterator walk(tree->Child(0), true, false);
    TwistListNode* row = nullptr;
    while (walk.NextVisible(row)) {
        for (UInt32 i = 0; i < row->GetIndent(); ++i) text.Append("   ");
        // As drawn: a row's error shows in its first cell that can hold it.
        bool errorShown = false;
        for (size_t k = 0; k < count; ++k) {
            SString cell;
            row->GetDisplayColumn(columns[k], cell, static_cast<SInt32>(k + 1), false, &errorShown);
            text.Append(cell);
            text.Append(k + 1 == count ? "\r" : "\t");
        }
    }
}

// ---- selection queries -------------------------------------------------------------------------

namespace {

// Starts at the given node, which is counted without testing its selection, or at the tree's first
// selected one when it is null. Counting stops at enough, so the result is capped: three matches
// with enough 2 return 2. Without node and tree the result is 0.
template <typename Pred>
SInt32 TwistCountSelected(TwistListRootNode* tree, TwistListNode* node, Pred pred, SInt32 enough)
{
    if (node == nullptr && tree != nullptr) node = tree->FirstSelected();
    SInt32 found = 0;
    for (; node != nullptr; node = node->NextSelected(true))
        if (pred(node->GetType()) && ++found >= enough) break;
    return found;
}

// Samples and groups count as well as populations, so the two queries built on this are true for
// them too.
bool TwistIsGatedType(UInt32 type) { return type == kPopulationNode || type == kSampleNode || type == kGroupNode; }

}  // namespace

bool TwistWidget::AnySelected()
{
    TwistListRootNode* tree = GetTree();
    return tree != nullptr && tree->AnySelected();
}

bool TwistWidget::IsAnySelectedNodeAPopulation(TwistListNode* node)
{
    return TwistCountSelected(GetTree(), node, TwistIsGatedType, 1) >= 1;
}

bool TwistWidget::MultiplePopulationsSelected(TwistListNode* node)
{
    return TwistCountSelected(GetTree(), node, TwistIsGatedType, 2) >= 2;
}

// Stricter than IsAnySelectedNodeAPopulation: a selected sample or group does not count here.
bool TwistWidget::AnyGateSelected(TwistListNode* node)
{
    return TwistCountSelected(GetTree(), node, [](UInt32 t) { return t == kPopulationNode; }, 1) >= 1;
}

bool TwistWidget::AnySelectedIsNotStat(TwistListNode* node)
{
    return TwistCountSelected(GetTree(), node, [](UInt32 t) { return t != kStatisticNode; }, 1) >= 1;
}

// Decides by exclusion, so statistics and any node type not listed count as an analysis along with
// populations.
bool TwistWidget::AnyAnalysisSelected(TwistListNode* node)
{
    return TwistCountSelected(
               GetTree(), node,
               [](UInt32 t) { return t != kSampleNode && t != kGroupNode && t != kGraphNode; }, 1) >= 1;
}
