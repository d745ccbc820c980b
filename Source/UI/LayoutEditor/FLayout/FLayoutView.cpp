// The layout page: record, drawing, page breaks and size, persistence.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Cursor over a page corner, which can be dragged to size the page.
constexpr ResIDT kLvPageCornerCursor = 12;
// A page corner takes the pointer this many units either side.
constexpr SInt32 kLvCornerSlop = 6;
// While the page is sized by its corner, no side goes below this.
constexpr float kLvSmallestTrackedPage = 100.0f;
// "Some graphs or statistics are derived from samples that are not in the
// current group. ..."
constexpr SInt16 kLvSamplesOutsideGroupNotice = 169;
// Shown by SetData when the stored bytes cannot be parsed. What it says about keeping the layout
// rests on GetData returning null while fPageUnreadable is set.
constexpr const char* kLvUnreadableLayoutNotice =
    "This layout could not be read and is shown empty.  It is kept as it was stored: it still saves, "
    "copies and deletes, but changes made to it here are not kept.";
// Keys the editor steps the iteration value with.
constexpr SInt16 kLvKeyHome = 1, kLvKeyEnd = 4, kLvKeyPageUp = 11, kLvKeyPageDown = 12;
// Panes of the editor window the view reaches.
constexpr PaneIDT kLvToolPanes[] = {'Tarw', 'Trct', 'Tlin', 'Ttxt', 'TTbl'};
constexpr PaneIDT kLvIterationPanes[] = {'Valu', 'View', 'Arow', 'Next', 'Prev'};
constexpr PaneIDT kLvPageBreaksPane = 'PBrk', kLvPageSetupPane = 'PgSt', kLvToolRadioPane = 'Rdio';
// Tags of the layout's own items in a stream.
constexpr UInt32 kLvTagGraphStatTable = 'GStT', kLvTagGraph = 'T2dg', kLvTagAnnotation = 'Tano',
                 kLvTagLegend = 'Tlgd';

// QuickDraw coordinates are 16 bits wide. A far position is pinned to the limit instead of
// wrapping to the other side: 40000 becomes 32767, where a plain cast would give -25536.
SInt16 LvClampShort(SInt32 v)
{
    return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767));
}

// The tag of the next item without consuming it; false when fewer than four
// bytes are left.
bool LvPeekTag(SHandleStream& stream, UInt32& tag)
{
    const SInt32 at = stream.GetMarker();
    // Tested before reading, so a false return leaves the marker where it was.
    if (stream.GetLength() - at < 4) return false;
    UInt8 b[4];
    stream.ReadBlock(b, 4);
    // The item's constructor reads its own tag, so the marker must be back in front of it.
    stream.SetMarker(at, streamFrom_Start);
    // Assembled with the first byte highest, so the result does not depend on the processor's byte
    // order.
    tag = (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | UInt32(b[3]);
    return true;
}

// No window, no such pane and a pane of another class all come back as null, so callers need a
// single test.
template <class T>
T* LvWindowPane(LPane& view, PaneIDT id)
{
    LWindow* window = view.GetWindow();
    return window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
}

// A bevel button whose menu acts as a command menu: no value, no current
// item, nothing checked.
void LvResetCommandMenu(LBevelButton& button)
{
    button.SetValue(0);
    button.SetCurrentMenuItem(0);
    if (MenuRef menu = button.GetMacMenuH())
        for (SInt16 i = 1; i <= button.CountMenuItems(); ++i) CheckMenuItem(menu, i, false);
}

void LvSetMenuItemText(LBevelButton& button, SInt16 item, const char* text)
{
    MenuRef menu = button.GetMacMenuH();
    // An item number beyond the menu's end is ignored.
    if (menu == nullptr || item > button.CountMenuItems()) return;
    Str255 p;
    SString(text).CopyTo(p);
    SetMenuItemText(menu, static_cast<MenuItemIndex>(item), p);
}

}  // namespace

// ---- creation and links ---------------------------------------------------------------------

FLayoutView::FLayoutView()
{
    InitLayoutView();
}

FLayoutView::FLayoutView(LStream* stream) : SLayoutView(stream)
{
    InitLayoutView();
}

FLayoutView::FLayoutView(const SPaneInfo& pane, const SViewInfo& view) : SLayoutView(pane, view)
{
    InitLayoutView();
}

// Does its work when the view goes before its editor. If the editor went first, fLayoutEditor is
// already null and the call returns at once.
FLayoutView::~FLayoutView()
{
    EditorDeleting();
}

void FLayoutView::InitLayoutView()
{
    fDrawingEnabled = 1;
    fInDrawSelf = 0;
    fRelinkOnIteration = 1;
    fNodesAddedPending = 0;
    // No editor is known yet, so the application's preferences supply the page defaults;
    // SetLayoutEditor takes them again when an editor is set.
    TakeDefaultLayoutInfo(PreferencesService::Get().AppPreferences());
}

void FLayoutView::TakeDefaultLayoutInfo(GenericPreferences* prefs)
{
    if (prefs != nullptr)
        prefs->GetDefaultLayoutInfo(fLayoutInfo);
    else
        QyntelAppPreferences::DefaultLayoutInfo(fLayoutInfo);
}

void FLayoutView::FinishCreateSelf()
{
    SLayoutView::FinishCreateSelf();
    // Without a window there are no tool buttons to listen to.
    if (GetWindow() == nullptr) return;
    for (PaneIDT id : kLvToolPanes) {
        auto* button = LvWindowPane<LBevelButton>(*this, id);
        AssertMsg_(button != nullptr, "pane");
        if (button != nullptr) button->AddListener(this);
    }
    ShowToolInButtons();
}

void FLayoutView::ListenToMessage(MessageT, void*) {}

void FLayoutView::SetLayoutEditor(SLayoutEditor* editor)
{
    // The editor hears the page's drops (message 235).
    if (fLayoutEditor != nullptr && fLayoutEditor != editor) RemoveListener(fLayoutEditor);
    // Setting the same editor twice must not add it as a listener twice, hence the comparison with
    // the present one.
    if (editor != nullptr && editor != fLayoutEditor) AddListener(editor);
    SLayoutView::SetLayoutEditor(editor);
    FWorkspace* workspace = GetWorkspace();
    if (fPreferences != nullptr) {
        // Without a workspace the set goes back to following the application.
        Preferences* source = WorkspacePrefsOf(workspace);
        if (source == nullptr) source = PreferencesService::Get().AppPreferences();
        // The source is switched before the layout defaults are read through fPreferences, so that
        // they come from the new source.
        fPreferences->SetSource(source);
        TakeDefaultLayoutInfo(fPreferences);
    } else {
        TakeDefaultLayoutInfo(PreferencesService::Get().AppPreferences());
    }
}

// Breaks the link in both directions and empties the page. A second call finds no editor and does
// nothing.
void FLayoutView::EditorDeleting()
{
    if (fLayoutEditor == nullptr) return;
    // The objects go while the editor is still linked, so anything they ask of it during deletion
    // still finds it.
    DeleteAllDrawObjects();
    auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor);
    // The editor's pointer is cleared just when it names this view; it may by now show another
    // one.
    if (editor != nullptr && editor->GetLayoutView() == this) editor->SetLayoutView(nullptr);
    // Tested again because the calls above may already have cleared it.
    if (fLayoutEditor != nullptr) RemoveListener(fLayoutEditor);
    fLayoutEditor = nullptr;
}

FLayoutEditor* FLayoutView::LayoutEditor()
{
    return dynamic_cast<FLayoutEditor*>(fLayoutEditor);
}

// Selection changes pass false and mark just the editor, while changes to objects or the page pass
// true and also mark the workspace as modified.
void FLayoutView::MarkEditorDirty(bool workspaceToo)
{
    // Items that make their contents while the page is drawn change nothing
    // stored.
    if (fInDrawSelf != 0) return;
    if (fLayoutEditor != nullptr) fLayoutEditor->SetDirty(true);
    if (workspaceToo)
        if (IAnalysisHost* host = AnalysisHostOf(GetWorkspace())) host->MarkModified();
}

// ---- drawing --------------------------------------------------------------------------------

void FLayoutView::DrawSelf()
{
    // From here on NodesAddedToWS does its work again; until a paint it handles the first notice
    // and ignores the others.
    fNodesAddedPending = 0;
    StEventInterceptor noEvents(kQYEventsNone);
    // Puts back the earlier value rather than 0, on an exception too, so a nested draw does not
    // end the outer one's protection.
    struct InDraw {
        UInt8& flag;
        UInt8 was;
        ~InDraw() { flag = was; }
    } inDraw{fInDrawSelf, fInDrawSelf};
    // While this is set, Refresh and MarkEditorDirty do nothing.
    fInDrawSelf = 1;
    SLayoutView::DrawSelf();
    // With drawing suspended the base part is still drawn, but page lines and objects are left
    // out.
    if (fDrawingEnabled == 0) return;
    DrawPageBoundaries();
    DrawObjects();
}

void FLayoutView::DrawObjects()
{
    // "Fit" measures every object; measured once for the whole drawing.
    struct HoldFit {
        // Clears the held value on every way out, so a later question about the magnification
        // measures the objects afresh.
        float& held;
        ~HoldFit() { held = 0.0f; }
    } holdFit{fHeldFit};
    if (fMagnification == kObMagnificationFit) fHeldFit = GetPosMagnification();
    // Runs from the last index down to 1, so object 1 is drawn last and lies on top.
    for (ArrayIndexT i = fVisibleObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fVisibleObjects.At(i)) object->Draw(nullptr, 1, 0, 0);
}

// Bounds are in page units and are multiplied by the magnification for the screen: a top of 50 at
// 2.0 is painted from 100.
void FLayoutView::EraseThenDrawObjects()
{
    const float m = GetMagnification();
    for (ArrayIndexT i = fVisibleObjects.Count(); i >= 1; --i) {
        ObDraw* object = fVisibleObjects.At(i);
        if (object == nullptr) continue;
        const Rect b = object->GetBounds();
        const Rect r{LvClampShort(SInt32(b.top * m)), LvClampShort(SInt32(b.left * m)),
                     LvClampShort(SInt32(b.bottom * m)), LvClampShort(SInt32(b.right * m))};
        sPicGraph.PaintRect(r, kWhite);
        object->Draw(nullptr, 1, 0, 0);
    }
}

void FLayoutView::Refresh()
{
    // An object that asks for a refresh while it is being painted would otherwise cause another
    // paint each time.
    if (fInDrawSelf == 0) SLayoutView::Refresh();
}

// ---- page -----------------------------------------------------------------------------------

Rect FLayoutView::GetPageRect()
{
    // A Rect is written top, left, bottom, right, so the height comes before the width. The size
    // is unscaled.
    return Rect{0, 0, LvClampShort(fLayoutInfo.singlePageBodyHeight), LvClampShort(fLayoutInfo.singlePageBodyWidth)};
}

// Kept as floats, so that multiples for later pages are rounded once from the product and the
// error does not add up from page to page.
void FLayoutView::GetScaledPageSize(float& width, float& height)
{
    const float m = GetMagnification();
    width = static_cast<float>(fLayoutInfo.singlePageBodyWidth) * m;
    height = static_cast<float>(fLayoutInfo.singlePageBodyHeight) * m;
}

// The reverse of GetScaledPageSize, with fractions cut off: 900 wide at 1.5 is stored as 600. The
// magnification must be above zero.
void FLayoutView::SetScaledPageSize(float width, float height)
{
    const float m = GetMagnification();
    fLayoutInfo.singlePageBodyWidth = static_cast<SInt32>(width / m);
    fLayoutInfo.singlePageBodyHeight = static_cast<SInt32>(height / m);
    if (fLayoutEditor != nullptr) {
        fLayoutEditor->SetDirty(true);
        fLayoutEditor->ReadFields();
    }
    MarkEditorDirty(true);
}

Rect FLayoutView::GetImageRect()
{
    return fObjects.BoundingRect(false);
}

// One extra scroll range serves both directions, so the longer side of the page is taken.
SInt32 FLayoutView::GetAdditionalScrollSize()
{
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    return std::max(static_cast<SInt32>(w), static_cast<SInt32>(h));
}

void FLayoutView::AdjustImageSize()
{
    // While the workspace is being read or closed the image keeps its size; without a host the
    // base class adjusts it as usual.
    if (IAnalysisHost* host = AnalysisHostOf(GetWorkspace()))
        if (host->IsBeingRead() || host->IsBeingClosed()) return;
    ObDrawView::AdjustImageSize();
}

void FLayoutView::DrawPageBoundaries()
{
    // Values 0 and 1 draw no page lines.
    if (fLayoutInfo.pageBreaks < 2) return;
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    DrawPageBoundaries(w, h, false);
}

void FLayoutView::DrawPageBoundaries(float width, float height, bool erase)
{
    // Erasing draws the same lines again in white.
    sPicGraph.RGBForeColor(erase ? &kWhite : &kGray5);
    DrawPageBreakLines(width, height, Point{0, 0});
}

void FLayoutView::DrawPageBreakLines(float width, float height, Point offset)
{
    // A page less than one unit wide or high would keep the loops below from advancing, and they
    // would not end.
    if (static_cast<SInt32>(width) < 1 || static_cast<SInt32>(height) < 1) return;
    Rect frame{};
    if (!CalcLocalFrameRect(frame)) return;
    // Lines are worked out in local coordinates and shifted by the offset just as they are drawn.
    // TrackPageSize passes the view's port origin here, other drawing passes zero.
    auto line = [&](SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2) {
        sPicGraph.MoveTo(LvClampShort(h1 + offset.h), LvClampShort(v1 + offset.v));
        sPicGraph.LineTo(LvClampShort(h2 + offset.h), LvClampShort(v2 + offset.v));
    };
    // The first break at or after the frame's left (top) edge: a scrolled
    // view does not walk the pages before it.
    for (SInt32 k = std::max<SInt32>(1, static_cast<SInt32>(frame.left / width)); ; ++k) {
        // Page k ends one unit before the next begins. With a width of 612 and a frame starting at
        // 1300, k starts at 2; its line at 1223 is out of view and skipped, and the first drawn is
        // 1835.
        const SInt32 x = static_cast<SInt32>(static_cast<float>(k) * width) - 1;
        if (x >= frame.right) break;
        if (x > frame.left) line(x, frame.top, x, frame.bottom);
    }
    for (SInt32 k = std::max<SInt32>(1, static_cast<SInt32>(frame.top / height)); ; ++k) {
        const SInt32 y = static_cast<SInt32>(static_cast<float>(k) * height) - 1;
        if (y >= frame.bottom) break;
        if (y > frame.top) line(frame.left, y, frame.right, y);
    }
}

void FLayoutView::SetPageBreaks(SInt32 value)
{
    // Values 3 to 5 go on unchanged as the kind of scaling: 3 fits the width, 4 the height, 5
    // both. They alter the page size, whereas 6 moves the objects.
    if (value >= 3 && value <= 5)
        ScaleToPage(static_cast<int>(value));
    else if (value == 6)
        MoveItemsToAvoidBreaks();
    const SInt32 previous = fLayoutInfo.pageBreaks;
    fLayoutInfo.pageBreaks = value;
    if (previous != value) Refresh();
    if (auto* button = LvWindowPane<LBevelButton>(*this, kLvPageBreaksPane)) LvResetCommandMenu(*button);
}

void FLayoutView::ScaleToPage(int kind)
{
    const Rect r = fObjects.BoundingRect(false);
    // The right and bottom edges are passed, not the width and height, so the empty space between
    // the origin and the first object counts as well.
    ScaleToRect(kind, r.right, r.bottom);
}

// Resizes the page in proportion until the given extent fits on one. For a page of 600 by 800 and
// an extent of 1200 by 800 the ratios are 0.5 and 1; kind 5 takes the smaller, giving 1201 by
// 1601. The added 1 makes up for the fraction cut off. A small extent shrinks the page in the same
// way.
void FLayoutView::ScaleToRect(int kind, SInt32 width, SInt32 height)
{
    // Nothing to fit: no objects, or none reaching past the origin.
    if (width <= 0 || height <= 0) return;
    const float pw = static_cast<float>(fLayoutInfo.singlePageBodyWidth);
    const float ph = static_cast<float>(fLayoutInfo.singlePageBodyHeight);
    const float rw = pw / static_cast<float>(width), rh = ph / static_cast<float>(height);
    const float r = kind == 4 ? rh : kind == 5 ? std::min(rw, rh) : rw;
    const float grow = 1.0f / r;
    fLayoutInfo.singlePageBodyWidth = static_cast<SInt32>(pw * grow) + 1;
    fLayoutInfo.singlePageBodyHeight = static_cast<SInt32>(ph * grow) + 1;
}

void FLayoutView::MoveItemsToAvoidBreaks()
{
    // Has to come before the first move, to record the old positions.
    PrepareUndoBuffer(kUndoMove, fObjects, 0.0f);
    SInt32 pw = fLayoutInfo.singlePageBodyWidth, ph = fLayoutInfo.singlePageBodyHeight;
    SInt32 widest = 0, tallest = 0;
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
        if (ObDraw* object = fVisibleObjects.At(i)) {
            const Rect b = object->GetDrawBounds();
            widest = std::max<SInt32>(widest, b.right - b.left);
            tallest = std::max<SInt32>(tallest, b.bottom - b.top);
        }
    if (pw < widest || ph < tallest) {
        // An object larger than a page could not avoid a break, so the page grows first, with 5
        // percent to spare: a widest object of 700 asks for 735.
        ScaleToRect(5, widest * 105 / 100, tallest * 105 / 100);
        pw = fLayoutInfo.singlePageBodyWidth;
        ph = fLayoutInfo.singlePageBodyHeight;
    }
    // The divisions below need a page size above zero.
    if (pw <= 0 || ph <= 0) {
        Refresh();
        return;
    }

    // Top to bottom, then left to right.
    std::vector<ObDraw*> sorted;
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        ObDraw* object = fVisibleObjects.At(i);
        // Dependents get no place of their own in the list; their bounds are counted with the
        // object they belong to.
        if (object == nullptr || object->IsADependent()) continue;
        const Rect key = object->GetDrawBoundsWithDependents();
        // Inserts before the first object that lies further down, or further right at the same
        // top. Objects at equal positions keep the order they had.
        auto at = std::find_if(sorted.begin(), sorted.end(), [&](ObDraw* placed) {
            const Rect b = placed->GetDrawBounds();
            return b.top > key.top || (b.top == key.top && b.left > key.left);
        });
        sorted.insert(at, object);
    }

    for (size_t i = 0; i < sorted.size(); ++i) {
        const Rect b = sorted[i]->GetDrawBoundsWithDependents();
        SInt32 dx = 0, dy = 0;
        // An edge is crossed when left and right fall on different pages. On 600-wide pages an
        // object from 550 to 700 has page numbers 0 and 1, so it moves by 50 and starts at 600.
        // One as wide as the page stays where it is.
        if (pw > b.right - b.left && b.right / pw > b.left / pw) dx = b.right / pw * pw - b.left;
        if (ph > b.bottom - b.top && b.bottom / ph > b.top / ph) dy = b.bottom / ph * ph - b.top;
        if (dx <= 0 && dy <= 0) continue;
        sorted[i]->Move(LvClampShort(dx), LvClampShort(dy));
        // Later objects at or beyond the moved one's old left or top shift by the same amount,
        // which keeps their spacing. Their bounds are read anew on their own turn, so shifts add
        // up.
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            const Rect later = sorted[j]->GetDrawBoundsWithDependents();
            if (dx > 0 && later.left >= b.left) sorted[j]->Move(LvClampShort(dx), 0);
            if (dy > 0 && later.top >= b.top) sorted[j]->Move(0, LvClampShort(dy));
        }
    }
    Refresh();
}

bool FLayoutView::IsOnPageCorner(Point local)
{
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    const SInt32 wi = static_cast<SInt32>(w), hi = static_cast<SInt32>(h);
    if (wi < 1 || hi < 1) return false;
    const SInt32 ph = local.h + kLvCornerSlop, pv = local.v + kLvCornerSlop;
    if (ph < 0 || pv < 0) return false;
    // Adding the slop turns "within 6 either side" into a remainder from 0 to 12: on a 600-wide
    // page, h of 594 to 606 gives 600 to 612. Corners of further pages match too. The half-page
    // tests keep out the left and top edges, where the remainder is small as well.
    return ph % wi <= 2 * kLvCornerSlop && local.h > w / 2 && local.v > h / 2 && pv % hi <= 2 * kLvCornerSlop;
}

// Drags the corner with inverted feedback lines, keeping the paper's proportions, and stores the
// size when the button is released. It needs a point that passed IsOnPageCorner, because the
// divisors taken from it must not be zero.
void FLayoutView::TrackPageSize(Point where)
{
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    if (static_cast<SInt32>(w) < 1 || static_cast<SInt32>(h) < 1) return;

    // The feedback goes over the window in its port coordinates.
    StTrackingPort trackingPort(this);
    StColorPenState pen;
    // The port position of the local origin, added to the lines and to the object region alike.
    Point toPort{0, 0};
    LocalToPortPoint(toPort);

    // The lines never cross an object.
    Rect frame{};
    CalcPortFrameRect(frame);
    frame.right = LvClampShort(frame.right + 1);
    frame.bottom = LvClampShort(frame.bottom + 1);
    // Clips to the frame minus the objects. UnionRegion hands over a region that is shifted to
    // port coordinates, subtracted and then disposed of here.
    RgnHandle savedClip = ::NewRgn();
    RgnHandle clip = ::NewRgn();
    RgnHandle objects = fObjects.UnionRegion();
    ::GetClip(savedClip);
    ::RectRgn(clip, &frame);
    ::OffsetRgn(objects, toPort.h, toPort.v);
    ::DiffRgn(clip, objects, clip);
    ::DisposeRgn(objects);
    ::SetClip(clip);
    // Puts the old clip back before disposing of both regions, also when tracking throws.
    struct RestoreClip {
        RgnHandle saved, clip;
        ~RestoreClip()
        {
            ::SetClip(saved);
            ::DisposeRgn(saved);
            ::DisposeRgn(clip);
        }
    } restoreClip{savedClip, clip};

    PenNormal();
    // Paints out the present page lines first, so the moving ones are the only ones visible.
    sPicGraph.RGBForeColor(&kWhite);
    DrawPageBreakLines(w, h, toPort);

    const bool hideHeader = fLayoutInfo.singlePageHideHeader != 0, hideFooter = fLayoutInfo.singlePageHideFooter != 0;
    // Both ratios, height over width, are taken up front because the page can change orientation
    // during the drag.
    bool portrait = FPrinting::IsPortrait(static_cast<long>(w), static_cast<long>(h));
    const float portraitRatio = FPrinting::GetAspectRatio(true, hideHeader, hideFooter);
    const float landscapeRatio = FPrinting::GetAspectRatio(false, hideHeader, hideFooter);
    // How many pages lie left of and above the grabbed corner.
    const float kh = static_cast<float>(where.h) / w, kv = static_cast<float>(where.v) / h;
    float ratio = portrait ? portraitRatio : landscapeRatio;
    float tw = w, th = ratio * w;

    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    // With exclusive-or, drawing the same lines a second time removes them. That is why tw and th
    // must hold exactly the size last drawn.
    PenMode(patXor);
    bool shown = false;
    SInt32 lastDriving = 0;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point m{};
        UMouseTracking::TrackMouseDown(nullptr, m, result);
        PortToLocalPoint(m);
        const SInt32 driving = portrait ? m.v : m.h;
        // Redraws just when the coordinate that sets the size has moved, which avoids flicker. The
        // first pass has nothing shown yet and goes on to draw.
        if (shown && driving == lastDriving) continue;
        if (shown) DrawPageBreakLines(tw, th, toPort);
        // The pointer's distance is shared among the pages before the grabbed corner: on 600-wide
        // pages, taking the corner at 1200 gives kh of 2, so dragging to 1300 makes each page 650
        // wide.
        float nw = std::max(kLvSmallestTrackedPage, static_cast<float>(m.h) / kh);
        float nh = std::max(kLvSmallestTrackedPage, static_cast<float>(m.v) / kv);
        const bool nowPortrait = FPrinting::IsPortrait(static_cast<long>(nw), static_cast<long>(nh));
        if (nowPortrait != portrait) {
            portrait = nowPortrait;
            ratio = portrait ? portraitRatio : landscapeRatio;
        }
        // In portrait the height follows the pointer and the width is derived from it; in
        // landscape it is the other way round.
        if (portrait)
            nw = nh / ratio;
        else
            nh = ratio * nw;
        DrawPageBreakLines(nw, nh, toPort);
        shown = true;
        // The driving coordinate of the orientation the page has now.
        lastDriving = portrait ? m.v : m.h;
        tw = nw;
        th = nh;
    }
    // Removes the last feedback lines before the new size is stored.
    if (shown) DrawPageBreakLines(tw, th, toPort);
    SetScaledPageSize(tw, th);
    Refresh();
}

void FLayoutView::PageSetup(SInt32 item)
{
    if (item == 0) return;
    auto* button = LvWindowPane<LBevelButton>(*this, kLvPageSetupPane);
    AssertMsg_(button != nullptr, "pageSetup");
    if (button != nullptr) LvResetCommandMenu(*button);
    const bool portrait = FPrinting::IsPortrait(fLayoutInfo.singlePageBodyWidth, fLayoutInfo.singlePageBodyHeight);
    // The scale is taken before the header and footer flags change. The body is then worked out
    // again from the same scale with the new flags, so the toggles alter the body and not the
    // print scale.
    float scale = FPrinting::GetScale(fLayoutInfo.singlePageBodyWidth, fLayoutInfo.singlePageBodyHeight,
                                      fLayoutInfo.singlePageHideHeader != 0, fLayoutInfo.singlePageHideFooter != 0);
    bool newPortrait = portrait;
    switch (item) {
    case 1:
        fLayoutInfo.singlePageHideHeader = fLayoutInfo.singlePageHideHeader != 0 ? 0 : 1;
        SetPageSetupMenuValues();
        break;
    case 2:
        fLayoutInfo.singlePageHideFooter = fLayoutInfo.singlePageHideFooter != 0 ? 0 : 1;
        SetPageSetupMenuValues();
        break;
    case 3:
        fLayoutInfo.layoutFlags ^= kLayoutPrintDown;
        SetPageSetupMenuValues();
        break;
    // Leaves at once: page and dirty state stay as they are.
    case 4:
        return;
    case 5: {
        long error = 0;
        FPrinting printing(error, fPreferences);
        float percent = scale * 100.0f;
        // On Cancel or a printing error the old scale stays. The dialog works in percent: 0.75
        // goes in as 75.
        if (error == 0 && printing.PageSetupDialog(newPortrait, percent)) scale = percent / 100.0f;
        break;
    }
    default:
        break;
    }
    const SDimension32 body = FPrinting::GetBodySize(scale, newPortrait, fLayoutInfo.singlePageHideHeader != 0,
                                                     fLayoutInfo.singlePageHideFooter != 0);
    fLayoutInfo.singlePageBodyHeight = body.height;
    fLayoutInfo.singlePageBodyWidth = body.width;
    MarkEditorDirty(true);
    Refresh();
}

// The texts name what choosing the item will do, not the present state, so they must be set again
// after each toggle.
void FLayoutView::SetPageSetupMenuValues()
{
    auto* button = LvWindowPane<LBevelButton>(*this, kLvPageSetupPane);
    if (button == nullptr) return;
    LvSetMenuItemText(*button, 1, fLayoutInfo.singlePageHideHeader != 0 ? "Show Header" : "Hide Header");
    LvSetMenuItemText(*button, 2, fLayoutInfo.singlePageHideFooter != 0 ? "Show Footer" : "Hide Footer");
    LvSetMenuItemText(*button, 3,
                      (fLayoutInfo.layoutFlags & kLayoutPrintDown) != 0 ? "Print Across Then Down"
                                                                        : "Print Down Then Across");
}

// ---- batch and iteration state --------------------------------------------------------------

bool FLayoutView::IsBatchable()
{
    return (fLayoutInfo.layoutFlags & kLayoutBatchResult) == 0;
}

void FLayoutView::SetBatchResult(bool flag)
{
    if (flag)
        fLayoutInfo.layoutFlags |= kLayoutBatchResult;
    else
        fLayoutInfo.layoutFlags &= ~UInt32(kLayoutBatchResult);
    HiliteListButtons();
}

// A page that is itself a batch result cannot be iterated, so its iteration panes are disabled.
void FLayoutView::HiliteListButtons()
{
    if (GetWindow() == nullptr) return;
    const bool on = IsBatchable();
    for (PaneIDT id : kLvIterationPanes)
        if (auto* pane = LvWindowPane<LPane>(*this, id)) {
            if (on)
                pane->Enable();
            else
                pane->Disable();
        }
}

void FLayoutView::GetIterationAttribute(SString& attribute)
{
    attribute = fLayoutInfo.GetIterator();
}

void FLayoutView::GetDiscriminator(SString& discriminator)
{
    discriminator = fLayoutInfo.GetDiscriminator();
}

void FLayoutView::GetIterationValue(SString& value)
{
    value = fLayoutInfo.GetIterationValue();
}

void FLayoutView::SetIterationAttribute(const SString& attribute)
{
    fLayoutInfo.SetIterator(attribute);
    // For Nth the samples are recorded from the discriminator already held. SetDiscriminator does
    // the same from its side, so either may be called last.
    if (attribute.IsEqual(SString(kLayoutIterateByNth))) RecordBatchIDs(fLayoutInfo.GetDiscriminator());
}

void FLayoutView::SetDiscriminator(const SString& discriminator)
{
    fLayoutInfo.SetDiscriminator(discriminator);
    if (fLayoutInfo.GetIterator().IsEqual(SString(kLayoutIterateByNth))) RecordBatchIDs(discriminator);
}

// An empty value means the present one: nothing new is chosen, but the objects are still linked
// again. Value v is a copy, so it stays valid while the stored one is replaced.
void FLayoutView::SetIterationValue(SString& value)
{
    const SString v = value.IsEmpty() ? fLayoutInfo.GetIterationValue() : value;
    const bool relink = fRelinkOnIteration != 0;
    // The objects let go of their listeners while the old value still applies. They are told of
    // the change and linked again once the new one is stored; swapping these steps would unlink
    // against the wrong value.
    if (relink)
        for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
            if (ObDraw* object = fObjects.At(i)) object->ListenerMaintenance(false);
    fLayoutInfo.SetIterationValue(v);
    if (relink)
        for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
            if (ObDraw* object = fObjects.At(i)) {
                object->ListenToMessage(msg_LayoutIterationChanged, nullptr);
                object->ListenerMaintenance(true);
            }
}

// Both an empty value and "Off" count as not iterating.
bool FLayoutView::IsIterating()
{
    const SString v = fLayoutInfo.GetIterationValue();
    return !v.IsEmpty() && !v.IsEqual(SString("Off"));
}

bool FLayoutView::IsDiscriminating()
{
    return !fLayoutInfo.GetDiscriminator().IsEmpty();
}

void FLayoutView::RecordBatchIDs(const SString& discriminator)
{
    SInt32 n = 0;
    discriminator.CopyTo(n);
    bool missing = false;
    // Every object records its sample, also after one could not.
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
        if (ObDraw* object = fObjects.At(i))
            if (!object->RecordBatchSampleID()) missing = true;
    // A step of 1 or less gives no notice, even when some object could not record its sample.
    if (missing && n > 1) Notify(kLvSamplesOutsideGroupNotice, "");
}

// ---- mouse, keys, tools, selection ----------------------------------------------------------

void FLayoutView::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region)
{
    Point local = portPt;
    PortToLocalPoint(local);
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    if (w <= 0 || h <= 0) return;
    // The same test as in ClickSelf, so the cursor changes exactly where a press would size the
    // page.
    if (IsOnPageCorner(local))
        UCursor::SetCursorID(kLvPageCornerCursor);
    else
        SLayoutView::AdjustMouseSelf(portPt, event, region);
}

void FLayoutView::ClickSelf(const SMouseDownEvent& event)
{
    float w = 0, h = 0;
    GetScaledPageSize(w, h);
    if (w > 0 && h > 0 && IsOnPageCorner(event.whereLocal)) {
        TrackPageSize(event.whereLocal);
        return;
    }
    SLayoutView::ClickSelf(event);
}

// The four keys count as handled even when there is no editor to step the value.
Boolean FLayoutView::HandleKeyPress(const EventRecord& event)
{
    const SInt16 code = static_cast<SInt16>(event.message & charCodeMask);
    if (code == kLvKeyHome || code == kLvKeyEnd || code == kLvKeyPageUp || code == kLvKeyPageDown) {
        if (FLayoutEditor* editor = LayoutEditor()) editor->ChangeIterationValue(code);
        return true;
    }
    return SLayoutView::HandleKeyPress(event);
}

void FLayoutView::SetTool(UInt32 tool)
{
    SLayoutView::SetTool(tool);
    // A window with the radio group shows the tool there; one without it falls back to the
    // separate buttons.
    if (auto* radio = LvWindowPane<LRadioGroupView>(*this, kLvToolRadioPane)) {
        radio->SetCurrentRadioID(static_cast<PaneIDT>(tool));
        radio->Refresh();
    } else {
        ShowToolInButtons();
    }
}

void FLayoutView::ShowToolInButtons()
{
    const UInt32 tool = GetTool();
    for (PaneIDT id : kLvToolPanes)
        if (auto* button = LvWindowPane<LBevelButton>(*this, id)) {
            const SInt32 on = static_cast<UInt32>(id) == tool ? 1 : 0;
            // A button that already shows the right value is left alone.
            if (button->GetValue() != on) button->SetValue(on);
        }
}

void FLayoutView::SetToolCallback(SInt32 tool)
{
    // Goes past this class's own SetTool, so the tool panes are not set again in answer to their
    // own change.
    ObDrawView::SetTool(static_cast<UInt32>(tool));
}

void FLayoutView::SelectionChanged(bool redraw)
{
    ObDrawView::SelectionChanged(redraw);
    MarkEditorDirty(false);
}

void FLayoutView::SelectionChanged(SString& text)
{
    ObDrawView::SelectionChanged(true);
    MarkEditorDirty(false);
    if (fStatusCaption != nullptr) {
        Str255 p;
        text.CopyTo(p);
        fStatusCaption->SetDescriptor(p);
    }
}

void FLayoutView::DrawObjectChanged(ObDraw* object)
{
    ObDrawView::DrawObjectChanged(object);
    MarkEditorDirty(true);
}

// ---- notifications from the editor ----------------------------------------------------------

void FLayoutView::StatisticChanged(FAnalysisNode* node)
{
    bool changed = false;
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fObjects.At(i))
            if (object->InvalidateText(node)) changed = true;
    if (changed) Refresh();
}

void FLayoutView::ChangePlaceholder()
{
    StatisticChanged(nullptr);
    // Placeholders alter how objects look even when no text changed, so this refresh does not
    // depend on the result above.
    Refresh();
}

void FLayoutView::CompensationChanged(FSample* sample)
{
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i) {
        ObDraw* object = fObjects.At(i);
        if (object == nullptr) continue;
        // Members count from 1 and include those inside groups, so a grouped graph hears of the
        // change as well.
        const SInt32 n = object->DeepMemberCt();
        for (SInt32 k = 1; k <= n; ++k)
            if (auto* item = dynamic_cast<FLayoutItem*>(object->GetDeepMember(k))) item->CompensationChanged(sample);
    }
}

void FLayoutView::NodesAddedToWS()
{
    // A burst of added nodes is handled once. The flag stays set until DrawSelf clears it, so
    // notices before the next paint cost nothing.
    if (fNodesAddedPending != 0) return;
    fNodesAddedPending = 1;
    StatisticChanged(nullptr);
    bool changed = false;
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fObjects.At(i))
            if (object->InvalidateIfInvalidInternal()) changed = true;
    if (changed) Refresh();
}

void FLayoutView::CancelTasks()
{
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fObjects.At(i)) object->RequestCancel();
}

// A page without objects counts as valid.
bool FLayoutView::AllObjectsValid()
{
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
        if (ObDraw* object = fObjects.At(i))
            if (object->ValidityState() != kObContentReady) return false;
    return true;
}

// Not the plain opposite of AllObjectsValid: an object whose state is neither ready nor 1 or 2
// makes both answer false. FLayoutListBox::ClickSelf uses this to decide whether to hold a click
// back.
bool FLayoutView::AnyObjectsComputing()
{
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
        if (ObDraw* object = fObjects.At(i)) {
            const UInt8 state = object->ValidityState();
            if (state == 1 || state == 2) return true;
        }
    return false;
}

bool FLayoutView::GetForcePlaceholders()
{
    // Asked while objects draw: a page left without its editor draws its
    // objects as they are rather than abandoning the paint.
    return fLayoutEditor != nullptr && fLayoutEditor->GetForcePlaceholders();
}

// ---- persistence ----------------------------------------------------------------------------

ObDraw* FLayoutView::InstantiateFromStream(SHandleStream& stream)
{
    UInt32 tag = 0;
    if (!LvPeekTag(stream, tag)) return nullptr;
    switch (tag) {
    case kLvTagGraphStatTable:
        return new FLEItemStatTable(fPreferences, stream, this);
    case kLvTagGraph: {
        FWorkspace* workspace = GetWorkspace();
        // A graph needs a workspace. Without one null is returned and the stream's marker has not
        // moved.
        return workspace != nullptr ? new FLayoutItem(stream, this, workspace, true) : nullptr;
    }
    case kLvTagAnnotation:
        return new FAnnotationItem(stream, this);
    case kLvTagLegend:
        return new FLegendItem(stream, this);
    default:
        return ObDrawView::InstantiateFromStream(stream);
    }
}

ObDraw* FLayoutView::InstantiateFromStream(FLayoutStream& stream, bool addToView)
{
    UInt32 tag = 0;
    if (!LvPeekTag(stream, tag)) return nullptr;
    if (tag == kLvTagGraph) {
        FWorkspace* workspace = GetWorkspace();
        return workspace != nullptr ? new FLayoutItem(stream, this, workspace, addToView) : nullptr;
    }
    // The cast picks the other overload, which peeks at the same tag again because the marker was
    // put back.
    return InstantiateFromStream(static_cast<SHandleStream&>(stream));
}

Handle FLayoutView::GetData(Handle extra)
{
    // A page that did not load is never written over the stored layout.
    if (fLayoutEditor == nullptr || fPageUnreadable) return nullptr;
    // Stored as a percentage, so 0.75 is written as 75; SetData reads it back in the same unit.
    fLayoutInfo.magnification = 100.0f * fMagnification;
    std::unique_ptr<GenericPreferences> own;
    GenericPreferences* prefs = fPreferences;
    // The temporary preferences are owned by a variable declared before the stream, so they
    // outlive the stream that refers to them.
    if (prefs == nullptr) prefs = (own = std::make_unique<GenericPreferences>()).get();
    FLayoutStream stream(*prefs, fLayoutInfo, GetWorkspace());
    // The ids must be in place before any object is written, so that AssignDependents can join
    // dependents to their objects on reading.
    ObDrawView::RecordStreamIDs(&fObjects);
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fObjects.At(i)) object->PutSelf(&stream, extra);
    return stream.DetachDataHandle();
}

void FLayoutView::SetData(Handle data)
{
    // The old page goes first, so null or empty data leaves an empty page that can be saved again.
    DeleteAllDrawObjects();
    fPageUnreadable = false;
    Refresh();
    if (data == nullptr || ::GetHandleSize(data) == 0) return;
    // Objects made from the stream that are commanders attach to the view;
    // the default goes back afterwards, so it never outlives the view.
    struct DefaultCommander {
        // Taken when the struct is made, before the next statement replaces the default, and put
        // back on each return and on exceptions.
        LCommander* previous = LCommander::GetDefaultCommander();
        ~DefaultCommander() { LCommander::SetDefaultCommander(previous); }
    } defaultCommander;
    LCommander::SetDefaultCommander(this);
    AssertMsg_(fLayoutEditor != nullptr, "editor");
    FLayoutEditor* editor = LayoutEditor();
    if (editor == nullptr) return;

    // The stream parses its own copy: whatever happens, the caller's bytes
    // stay as they were.
    Handle copy = data;
    // HandToHand replaces the handle in copy with a duplicate. If memory runs out, this throws
    // before the stream exists, with the page already emptied.
    if (::HandToHand(&copy) != noErr || copy == nullptr) Throw_(memFullErr);
    std::unique_ptr<FLayoutStream> stream;
    try {
        stream = std::make_unique<FLayoutStream>(copy, this, GetWorkspace(), 1, 0);
    } catch (...) {
        // A failed parse leaves the handle with its caller.
        ::DisposeHandle(copy);
        DeleteAllDrawObjects();
        fPageUnreadable = true;
        Notify(kLvUnreadableLayoutNotice);
        Refresh();
        return;
    }

    if (fPreferences != nullptr) fPreferences->CopyPreferencesFrom(*stream, false);
    stream->GetLayoutInfo(fLayoutInfo);

    SInt32 m = static_cast<SInt32>(fLayoutInfo.magnification);
    // A missing or negative magnification falls back to 75 percent.
    if (m <= 0) m = 75;
    editor->ChangeMagnification('SetM', &m);

    SString attribute = fLayoutInfo.GetIterator();
    // A layout without an iteration attribute is given one here, before the editor is told.
    if (attribute.IsEmpty()) {
        attribute = SString("Sample");
        fLayoutInfo.SetIterator(attribute);
    }
    editor->SetIterationAttribute(attribute);
    editor->AttributeChanged();

    ObDraw* object = nullptr;
    // NextItem can succeed and still give no object; that item is skipped and reading goes on.
    while (stream->NextItem(object))
        if (object != nullptr) {
            object->SetPrefsSource(fPreferences);
            AddDrawObject(object);
        }
    // Waits until all objects are on the page, as a dependent may be read before the object it
    // belongs to.
    ObDrawView::AssignDependents(&fObjects);
    // The objects now belong to the page, so the stream must let go of them without deleting them.
    stream->RemoveAll(false);

    // Set after the objects are added, because FLayoutView::SetIterationValue reaches just those
    // already on the page.
    editor->SetIterationValue(fLayoutInfo.GetIterationValue());
    SetPageSetupMenuValues();
    ScrollImageTo(0, 0, false);
    Refresh();
}

// Collects and does not delete: legends and annotations without a parent item are added to the end
// of the list, and other kinds of object are passed over.
void FLayoutView::DeleteOrphans(TSArray<ObDraw*>& list)
{
    for (ArrayIndexT i = fObjects.Count(); i >= 1; --i) {
        ObDraw* object = fObjects.At(i);
        FChartItem* parent = nullptr;
        if (auto* legend = dynamic_cast<FLegendItem*>(object))
            parent = legend->GetParentItem();
        else if (auto* annotation = dynamic_cast<FAnnotationItem*>(object))
            parent = annotation->GetParentItem();
        else
            continue;
        if (parent == nullptr) list[list.GetCount()] = object;
    }
}

// ---- drawing suspended for a scope ----------------------------------------------------------

StPreventViewUpdates::StPreventViewUpdates(FLayoutView* view, bool refreshAtEnd)
    : fRefreshAtEnd(refreshAtEnd ? 1 : 0), fPreviousDrawing(view->fDrawingEnabled), fView(view)
{
    // The earlier state was saved in the initialisers, so scopes can be nested. The view is used
    // without a test here and in the destructor: it must not be null and must outlive the scope.
    fView->fDrawingEnabled = 0;
}

StPreventViewUpdates::~StPreventViewUpdates()
{
    fView->fDrawingEnabled = fPreviousDrawing;
    // An inner scope restores 0 and does not refresh; the outermost one brings drawing back and
    // then refreshes once, if asked to.
    if (fPreviousDrawing != 0 && fRefreshAtEnd != 0) fView->Refresh();
}
