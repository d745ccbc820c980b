/*
 * Shows one graph of a node and manages its plot from request to screen. InvalidateGraph drops the
 * plot and sets fPlotState to needed; the next DrawSelf queues a task through PrepareToDraw, and
 * TaskFinished moves the state to plotted, back to needed, or over to the error graph. Plot turns
 * the node and its specification into a picture, an axes picture and, if the specification wants
 * it, a bitmap. Drawing prefers the bitmap, then the picture, then a dimmed copy of the previous
 * plot. Accessors that go through GetGraphSpec need fTwistNode to be set.
 */
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "SClass/Utilities/StPicTextState.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <memory>

namespace {

// The preference record of the node's workspace (the application's without
// one, the factory values without any).
const PreferencesRecord& GraphPanePreference(FGraphNode* node, UInt32 id)
{
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    return PreferenceOrFactory(WorkspacePrefsOf(workspace), id);
}

// Only sizes are compared, because a plot rectangle is relative to the enclosure while fLastFrame
// starts at 0, 0.
bool SameSize(const Rect& a, const Rect& b)
{
    return a.bottom - a.top == b.bottom - b.top && a.right - a.left == b.right - b.left;
}

bool IsNoFill(const RGBColor& c)
{
    return c.red == gColorOfNoFill.red && c.green == gColorOfNoFill.green && c.blue == gColorOfNoFill.blue;
}


}  // namespace

GGraphPane::GGraphPane(LStream* stream) : ObDrawView(stream) {}

GGraphPane::GGraphPane(const SPaneInfo& pane, const SViewInfo& view) : ObDrawView(pane, view) {}

GGraphPane::~GGraphPane()
{
    // The caption polls its provider from the event loop: it must not ask
    // a pane that is gone. A caption deleted before us is no longer found.
    if (fCoordinatesCaption != nullptr) {
        LWindow* window = GetWindow();
        LPane* caption = window != nullptr ? window->FindPaneByID(kGraphCoordinatesCaption) : nullptr;
        // The provider is cleared only if the caption found is the same object and still asks this
        // pane; another pane may have taken it over.
        if (caption == fCoordinatesCaption && fCoordinatesCaption->GetProvider() == this)
            fCoordinatesCaption->SetProvider(nullptr);
        fCoordinatesCaption = nullptr;
    }
    if (fTwistNode != nullptr) {
        // Taken first: closing moves this window's specification to the end
        // of the node's list, where the pane no longer finds it.
        GraphSpec* spec = GetGraphSpec();
        fTwistNode->WindowClosing(this);
        // The error type stands in only while this pane shows the graph.
        if (spec->GetType() == kGraphTypeError) {
            spec->SetType(fSavedType);
            spec->SetFlags(fSavedFlags);
        }
    }
    // PurgePlot may make a new dimmed bitmap and hands the axes picture to fInvalAxesPic, so both
    // are deleted after it.
    PurgePlot();
    delete fInvalAxesPic;
    fInvalAxesPic = nullptr;
    delete fDimmedBitmap;
    fDimmedBitmap = nullptr;
}

void GGraphPane::FinishCreateSelf()
{
    ObDrawView::FinishCreateSelf();
    SetPriority(kGraphPanePurgePriority);
    if (LWindow* window = GetWindow()) {
        fCoordinatesCaption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(kGraphCoordinatesCaption));
        if (fCoordinatesCaption != nullptr) {
            fCoordinatesCaption->SetProvider(this);
            fCoordinatesCaption->SetRepeater(true);
        }
    }
    // Leaves the state at needed, so the first drawing queues the first plot.
    InvalidateGraph();
}

// ---- node, sample and specification ---------------------------------------------------

LWindow* GGraphPane::GetWindow() { return GetParentLWindow(this); }

FSample* GGraphPane::GetSample() { return fTwistNode != nullptr ? fTwistNode->ParentSample() : nullptr; }

GraphSpec* GGraphPane::GetGraphSpec()
{
    if (fTwistNode == nullptr) AssertionFailed("fTwistNode", __FILE__, __LINE__);
    // The node looks the specification up by pane; the cast fixes which base address is passed,
    // since with several base classes the pointers can differ.
    return fTwistNode->GetGraphSpec(static_cast<LPane*>(this));
}

// Parameter 0 is the X axis, 1 the Y axis. Either can be null, and callers test for that.
GParameter* GGraphPane::GetXParm() { return fTwistNode->GetGraphParameter(0, false, GetGraphSpec()); }

GParameter* GGraphPane::GetYParm() { return fTwistNode->GetGraphParameter(1, false, GetGraphSpec()); }

UInt32 GGraphPane::GetGraphType() { return GetGraphSpec()->GetType(); }

UInt32 GGraphPane::GetGraphFlags() { return GetGraphSpec()->GetFlags(); }

bool GGraphPane::TestGraphFlag(UInt32 flag) { return GetGraphSpec()->TestFlag(flag); }

void GGraphPane::ChangeGraphFlag(UInt32 flag) { GetGraphSpec()->ChangeFlag(flag); }

SInt32 GGraphPane::GetLevels() { return GetGraphSpec()->GetLevels(); }

void GGraphPane::GetYAxisLimits(float& min, float& max) { GetGraphSpec()->GetYAxisLimits(min, max); }

RGBColor GGraphPane::GetBackgroundColor()
{
    // Without a node (a pane still being set up) the drawing view's white.
    return fTwistNode != nullptr ? GetGraphSpec()->GetBackColor() : ObDrawView::GetBackgroundColor();
}

void GGraphPane::SaveGraphSpec()
{
    GraphSpec* spec = GetGraphSpec();
    // The error type is never saved, so a second failure in a row still leaves the last real type
    // and flags to restore.
    if (spec->GetType() == kGraphTypeError) return;
    fSavedType = spec->GetType();
    fSavedFlags = spec->GetFlags();
}

void GGraphPane::RestoreGraphSpec()
{
    GraphSpec* spec = GetGraphSpec();
    spec->SetType(fSavedType);
    spec->SetFlags(fSavedFlags);
}

// ---- graph options -----------------------------------------------------------------------

bool GGraphPane::IsHighRes() { return TestGraphFlag(kGraphFlagHighResolution); }

bool GGraphPane::GetSmoothing() { return TestGraphFlag(kGraphFlagSmoothing); }

bool GGraphPane::GetOutliers() { return TestGraphFlag(kGraphFlagOutliers); }

// Mode 0 flips the flag, 1 clears it and 2 sets it; any other mode does nothing. The result tells
// whether the flag changed: mode 2 on a set flag gives false. No new plot is requested here, so a
// caller that wants one has to invalidate the graph.
bool GGraphPane::SetFlagByValue(UInt32 flag, short mode)
{
    const bool set = TestGraphFlag(flag);
    const bool change = mode == 0 || (mode == 1 && set) || (mode == 2 && !set);
    if (change) ChangeGraphFlag(flag);
    return change;
}

bool GGraphPane::ChangeResolution(short mode) { return SetFlagByValue(kGraphFlagHighResolution, mode); }

bool GGraphPane::ChangeSmoothing(short mode) { return SetFlagByValue(kGraphFlagSmoothing, mode); }

bool GGraphPane::ChangeOutliers(short mode) { return SetFlagByValue(kGraphFlagOutliers, mode); }

bool GGraphPane::IsOptionSet(SInt32 option)
{
    switch (option) {
        case kGraphOptionSmoothing: return GetSmoothing();
        case kGraphOptionHighResolution: return IsHighRes();
        case kGraphOptionOutliers: return GetOutliers();
        case kGraphOption20Levels: return GetLevels() == 20;
        case kGraphOption10Levels: return GetLevels() == 10;
        case kGraphOption50Levels: return GetLevels() == 50;
        // Logarithmic levels are stored as a negative count, so -50 and 50 are separate options.
        case kGraphOptionLogLevels: return GetLevels() == -50;
        default: return false;
    }
}

void GGraphPane::Transpose()
{
    GetGraphSpec()->Transpose();
    GraphSpecChanged();
}

// The enclosure is told as well, because the graph type decides whether the Y-axis pop-up is
// enabled.
void GGraphPane::GraphSpecChanged()
{
    InvalidateGraph();
    if (auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView())) enclosure->SetAxisLabels();
}

// Graphs of other types keep their plot; a contour graph is redone only when it draws outliers. A
// node is required, since GetGraphType asserts without one.
void GGraphPane::PrefsChanged()
{
    const UInt32 type = GetGraphType();
    if (type == kGraphTypeDotPlot || type == kGraphTypePolyChromatic ||
        (type == kGraphTypeContour && TestGraphFlag(kGraphFlagOutliers)))
        InvalidateGraph();
}

// Plot needs a gate mask, which this class does not have: reaching this version is an internal
// error, so a pane that plots must supply its own.
SInt32 GGraphPane::GetMask()
{
    AssertionFailed("false", __FILE__, __LINE__);
}

ObPolygon* GGraphPane::SingleSelectedPolygon()
{
    // Selections of none or several objects give null, as does a single object that is no polygon;
    // At counts from 1.
    if (fSelection.Count() != 1) return nullptr;
    return dynamic_cast<ObPolygon*>(fSelection.At(1));
}

// ---- labels ------------------------------------------------------------------------------

void GGraphPane::GetShortAxesLabels(SString& x, SString& y)
{
    // Without a node both strings stay as the caller passed them; with one, a missing parameter
    // gives an empty label.
    if (fTwistNode == nullptr) return;
    x.Assign("");
    if (GParameter* p = GetXParm()) p->GetShortLabel(x);
    y.Assign("");
    if (GParameter* p = GetYParm()) p->GetShortLabel(y);
}

void GGraphPane::GetLongAxesLabels(SString& x, SString& y)
{
    if (fTwistNode == nullptr) return;
    FWorkspace* workspace = fTwistNode->GetWorkspace();
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    auto label = [prefs](GParameter* p, SString& out) {
        if (p != nullptr) {
            p->GetAxisLabel(out, prefs);
            return;
        }
        out.Assign(short(128), short(4));
    };
    label(GetXParm(), x);
    label(GetYParm(), y);
}

void GGraphPane::GetDefaultObjectName(SString& name)
{
    if (fTwistNode == nullptr) return;
    SString x, y;
    GetShortAxesLabels(x, y);
    name = x;
    // Labels A and B give "A, B"; without a Y parameter the name is just A.
    if (GetYParm() != nullptr) {
        name.Append(", ");
        name.Append(y);
    }
}

// ---- commands and keys -------------------------------------------------------------------

Boolean GGraphPane::ObeyCommand(CommandT command, void* param)
{
    LWindow* window = GetWindow();
    return window != nullptr ? window->ObeyCommand(command, param) : false;
}

void GGraphPane::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                   Str255 name)
{
    LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
}

Boolean GGraphPane::HandleKeyPress(const EventRecord&) { return false; }

// ---- tasks -------------------------------------------------------------------------------

void GGraphPane::InvalidateGraph()
{
    // The queued task goes first, so that no plot of the old settings runs later. The new task is
    // not made here but at the next drawing, so several changes in between cost one plot.
    if (gTaskManager != nullptr) gTaskManager->RemoveTask(this, kGraphPlotTask);
    PurgePlot();
    fPlotState = kGraphPlotNeeded;
    // A change while this pane's plot runs (a nested event pass): that plot
    // is stale when it ends and must not count as current.
    if (IsExecuting()) fInvalidatedWhilePlotting = 1;
    RefreshWindow();
}

void GGraphPane::RefreshWindow()
{
    if (LWindow* window = GetWindow()) window->Refresh();
}

void GGraphPane::PrepareToDraw()
{
    // Only the needed state queues a task; drawings while it is queued add no second one.
    if (fPlotState == kGraphPlotNeeded) {
        TaskInput input;
        input.code = kGraphPlotTask;
        NewTask(kGraphPlotTaskTitle, kGraphPlotTaskPriority, this, input, kThisScheduler, 1);
        fPlotState = kGraphPlotQueued;
    }
    Touch();
}

void GGraphPane::ExecuteTask(TaskInput&, TaskOutput&) {}

void GGraphPane::PlotErrorGraph()
{
    if (fTwistNode == nullptr) return;
    // The saved type and flags let RestoreGraphSpec or the destructor undo the switch. An
    // exception from this plot is swallowed, as there is no further graph to fall back on.
    SaveGraphSpec();
    GetGraphSpec()->SetType(kGraphTypeError);
    try {
        Plot();
    } catch (...) {
    }
}

void GGraphPane::TaskFinished(TaskOutput& output)
{
    if (output.code != kGraphPlotTask) {
        SString text("GGraphPane :: TaskFinished, id = ");
        // The four-character code is unpacked from the high byte down: 0x41424344 becomes "ABCD".
        const char code[5] = {char(output.code >> 24), char(output.code >> 16), char(output.code >> 8),
                              char(output.code), 0};
        text.Append(code);
        // Notification 143 is a blank message: the text stands alone.
        Notify(static_cast<const char*>(text));
        return;
    }
    // The mark is read and cleared before the result is looked at, so it counts for this one plot
    // only.
    const bool stale = fInvalidatedWhilePlotting != 0;
    fInvalidatedWhilePlotting = 0;
    if (output.result == kTaskDone) {
        fPlotState = stale ? kGraphPlotNeeded : kGraphPlotted;
    } else if (output.result == kTaskCancelled) {
        // A cancelled plot is no failed one: it is plotted again when drawn.
        fPlotState = kGraphPlotNeeded;
    } else if (fTwistNode == nullptr || GetGraphType() == kGraphTypeError) {
        // Even the error graph failed: nothing more to try, and the pane
        // must not keep waiting.
        fPlotState = kGraphPlotted;
    } else {
        // The failed graph gives way to the error graph, plotted at the next
        // drawing, so that the waiting display never stays.
        SaveGraphSpec();
        // With the error type set, the next Plot skips loading and gating; if that fails too, the
        // branch above ends the attempts.
        GetGraphSpec()->SetType(kGraphTypeError);
        fPlotState = kGraphPlotNeeded;
    }
    // The graph window's GraphReady: the window is drawn again.
    RefreshWindow();
}

SInt32 GGraphPane::SampleLoaded(TaskInput&)
{
    FSample* sample = GetSample();
    return sample != nullptr ? sample->DataStatus() : kTaskNeedsNoEvents;
}

void GGraphPane::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
    if (FSample* sample = GetSample()) samples.InsertItem(samples.GetCount(), sample);
}

// ---- memory ------------------------------------------------------------------------------

SInt64 GGraphPane::GetSize() const
{
    // Nothing can be given up unless both forms exist, because the remaining one has to draw the
    // graph. A picture of 40000 beside a bitmap of 300000 gives 300000, the bitmap being the one
    // Purge deletes then.
    if (fPlotPicture == nullptr || fPlotBitmap == nullptr) return 0;
    const SInt64 p = fPlotPicture->GetSize();
    const SInt64 b = fPlotBitmap->GetObjectSize();
    return p > kGraphPlotPurgeThreshold && p > b ? p : b;
}

void GGraphPane::Purge(SInt32)
{
    if (fPlotPicture != nullptr && fPlotBitmap != nullptr) {
        const SInt64 p = fPlotPicture->GetSize();
        const SInt64 b = fPlotBitmap->GetObjectSize();
        // Losing the bitmap is cheap, as DrawSelf remakes it from the picture. Without the picture
        // the bitmap serves only until the pane changes size; then DrawSelf asks for a new plot.
        if (p <= kGraphPlotPurgeThreshold - 1 || p < b) {
            delete fPlotBitmap;
            fPlotBitmap = nullptr;
        } else {
            delete fPlotPicture;
            fPlotPicture = nullptr;
        }
    }
    SetPurged(true);
}

void GGraphPane::PurgePlot()
{
    // The test keeps the dimmed copy when the plot is purged twice: InvalidateGraph purges first
    // and Plot again, and the second call finds no picture to copy.
    if (fPlotPicture != nullptr) {
        delete fDimmedBitmap;
        fDimmedBitmap = nullptr;
        Rect r = PaneRect();
        if (r.right > r.left && r.bottom > r.top) fDimmedBitmap = fPlotPicture->MakeBitmap(r, true);
        delete fPlotPicture;
        fPlotPicture = nullptr;
    }
    delete fPlotBitmap;
    fPlotBitmap = nullptr;
    if (fAxesPic != nullptr) {
        delete fInvalAxesPic;
        // Kept so that the enclosure can draw the previous axes until MakeAxesPic replaces them.
        fInvalAxesPic = fAxesPic;
        fAxesPic = nullptr;
    }
    SetPurged(true);
}

// ---- plotting ----------------------------------------------------------------------------

Rect GGraphPane::PaneRect()
{
    SDimension16 size;
    LPane::GetFrameSize(size);
    // A Rect lists top, left, bottom, right, so height comes before width: 300 wide and 200 high
    // gives {0, 0, 200, 300}.
    return Rect{0, 0, size.height, size.width};
}

void GGraphPane::GetPlotRects(Rect& plot, Rect& frame)
{
    if (auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView())) {
        enclosure->GetRects(plot, frame);
        return;
    }
    // Without an enclosure there is no margin, and the plot fills the whole pane.
    plot = PaneRect();
    frame = plot;
}

void GGraphPane::Plot()
{
    FGraphNode* node = fTwistNode;
    FSample* sample = GetSample();
    if (node == nullptr || sample == nullptr) return;

    GraphSpec* spec = GetGraphSpec();
    const SInt32 mask = GetMask();
    FGateMgr* gates = sample->GetGateMgr();
    auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView());

    // The error graph needs no events, and loading or gating may be the very step that failed, so
    // it skips both.
    if (spec->GetType() != kGraphTypeError) {
        if (sample->Reload(true) != 0) Throw_(kGraphPlotFailed);
        if (!node->ComputePopulationGates()) Throw_(kGraphPlotFailed);
        if (enclosure != nullptr) enclosure->SetStatFields();
    }
    Rect plotRect, frameRect;
    GetPlotRects(plotRect, frameRect);
    // Frees the old picture before the pointer is overwritten below, and keeps its dimmed copy.
    PurgePlot();
    {
        // The events stay in memory while the plot reads them.
        StObjectLocker lock(static_cast<SPurgeableObject*>(sample));
        const UInt32 type = spec->GetType();
        if (type != kGraphTypeBlank && type != kGraphTypeError) {
            // Repeated under the lock: events loaded above could have been dropped again before it
            // was taken.
            if (const SInt16 err = sample->Reload(true)) Throw_(err);
            if (gates != nullptr) gates->ComputeGate(mask);
            node->SetLimits(spec);
        }
        GenericPreferences* prefs = spec->GetPrefsSource();
        FMultiPlot plotter(prefs);
        fPlotPicture = plotter.PlotGraph(node, spec, GetGraphFlags(), nullptr, -1, nullptr, nullptr, GetPlotSeries());
        if (prefs != nullptr) {
            // An auto-save interval equal to kGraphDebugReportMinutes doubles as the switch for
            // the debugging report.
            const PreferencesRecord* r = prefs->GetPreferenceSource(WS_AutoSaveMinutes);
            if (r != nullptr && r->WS_AutoSaveMinutes == kGraphDebugReportMinutes)
                plotter.ReportDebuggingInformation();
        }
        ReportEventsOnAxes(plotter.GetFractionOnAxes());
        AddOverlays();
        MakeAxesPic();
    }
    // The bitmap is a drawn copy of the picture, so later redraws only copy pixels. An empty plot
    // area gets none.
    if (spec->StoreBitmap() && fPlotPicture != nullptr) {
        const SInt16 width = SInt16(plotRect.right - plotRect.left);
        const SInt16 height = SInt16(plotRect.bottom - plotRect.top);
        if (width > 0 && height > 0) {
            fPlotBitmap = new CMultiPlotBitMap(spec->GraphBitDepth(), width, height, spec->GetBackColor());
            Rect r = {0, 0, height, width};
            fPlotBitmap->BeginDrawing();
            try {
                fPlotPicture->Draw(&r);
            } catch (...) {
                // Drawing has to leave the bitmap even on failure, or what follows would still go
                // into it.
                fPlotBitmap->EndDrawing();
                throw;
            }
            fPlotBitmap->EndDrawing();
            // Marks the bitmap as fitting; DrawSelf would delete it again if the sizes differed.
            fLastFrame = r;
        }
    }
    if (fPlotPicture != nullptr) {
        delete fDimmedBitmap;
        fDimmedBitmap = nullptr;
    }
    if (fPlotPicture != nullptr && fPlotBitmap != nullptr) SetPurged(false);
}

void GGraphPane::ReportEventsOnAxes(float fraction)
{
    // The preference is a percentage and the argument a fraction: 5 becomes 0.05, so 0.08 raises
    // the notice. It is not repeated as long as fAxisWarningShown stays set.
    const float warning = float(GraphPanePreference(fTwistNode, GW_AxesEventsWarningThreshold)
                                    .GW_AxesEventsWarningThreshold) * 0.01f;
    fEventsOnAxis = fraction > warning ? 1 : 0;
    if (fEventsOnAxis != 0 && fAxisWarningShown == 0) {
        Notify(166, nullptr);
        fAxisWarningShown = 1;
    }
    LWindow* window = GetWindow();
    LPane* text = window != nullptr ? window->FindPaneByID(kGraphAxisWarningText) : nullptr;
    if (text == nullptr) return;
    const SInt32 shown = GraphPanePreference(fTwistNode, GW_AxesEventsDisplayThreshold).GW_AxesEventsDisplayThreshold;
    SString message("Warning! More than ");
    message.Append(shown);
    message.Append("% of events on the axis!");
    Str255 descriptor;
    message.CopyTo(descriptor);
    text->SetDescriptor(descriptor);
    text->SetVisible(fraction > float(shown) * 0.01f);
}

void GGraphPane::MakeAxesPic()
{
    if (fTwistNode == nullptr) return;
    GraphSpec* spec = GetGraphSpec();
    // The axis names are left out because the axis pop-ups show them. The flags stay set in the
    // specification afterwards.
    spec->SetFlags(spec->GetFlags() | kGraphFlagHideXLabel | kGraphFlagHideYLabel);
    Rect plotRect, frameRect;
    GetPlotRects(plotRect, frameRect);
    FMultiPlot plotter(spec->GetPrefsSource());
    delete fAxesPic;
    fAxesPic = nullptr;
    delete fInvalAxesPic;
    fInvalAxesPic = nullptr;
    fAxesPic = plotter.DrawAxes(fTwistNode, spec, plotRect, frameRect, true, true, false, nullptr);
}

Pic* GGraphPane::GetAxesPic()
{
    Rect plotRect, frameRect;
    GetPlotRects(plotRect, frameRect);
    // fLastFrame is the size last drawn, so a resized pane gets new axes. Otherwise the result may
    // be null after PurgePlot, and the enclosure turns to GetInvalAxesPic.
    if (!SameSize(plotRect, fLastFrame)) MakeAxesPic();
    return fAxesPic;
}

// ---- drawing -----------------------------------------------------------------------------

void GGraphPane::DrawSelf()
{
    StColorPenState penState;
    sPicGraph.PenNormal();
    const Rect r = PaneRect();
    if (!SameSize(r, fLastFrame) && fPlotBitmap != nullptr) {
        // The bitmap no longer fits; the picture is drawn to the new size.
        delete fPlotBitmap;
        fPlotBitmap = nullptr;
        // The picture may have been given up for memory: then nothing is
        // left to draw and the graph is plotted again.
        if (fPlotPicture == nullptr && fPlotState == kGraphPlotted) {
            PurgePlot();
            fPlotState = kGraphPlotNeeded;
        }
    }
    // Comes after the size check, which may just have set the state back to needed.
    PrepareToDraw();
    if (fPlotBitmap == nullptr && fPlotPicture != nullptr && fTwistNode != nullptr) RemakePlotBitmap(r);
    DrawContents(r);
    // Updated last: the size check at the top needs the size of the previous drawing.
    fLastFrame = r;
}

void GGraphPane::RemakePlotBitmap(const Rect& r)
{
    // The bitmap was purged or no longer fitted: redrawing copies pixels
    // again from the next drawing on.
    GraphSpec* spec = GetGraphSpec();
    const SInt16 width = SInt16(r.right - r.left);
    const SInt16 height = SInt16(r.bottom - r.top);
    if (!spec->StoreBitmap() || width <= 0 || height <= 0) return;
    // The unique_ptr frees a half-drawn bitmap if drawing throws; fPlotBitmap is set only to a
    // complete one.
    auto bitmap = std::make_unique<CMultiPlotBitMap>(spec->GraphBitDepth(), width, height, spec->GetBackColor());
    Rect inside = {0, 0, height, width};
    bitmap->BeginDrawing();
    try {
        fPlotPicture->Draw(&inside);
    } catch (...) {
        bitmap->EndDrawing();
        throw;
    }
    bitmap->EndDrawing();
    fPlotBitmap = bitmap.release();
    SetPurged(false);
}

void GGraphPane::DrawContents(Rect r)
{
    if (fPlotBitmap != nullptr) {
        sPicGraph.CopyBitmap(fPlotBitmap, r);
        return;
    }
    const bool withNode = fTwistNode != nullptr;
    const RGBColor back = withNode ? GetGraphSpec()->GetBackColor() : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor fore = withNode ? GetGraphSpec()->GetForeColor() : RGBColor{0, 0, 0};
    Rect outline = r;
    ::InsetRect(&outline, -2, -2);
    if (fPlotPicture != nullptr) {
        // PaintRect fills with the foreground colour, so the background colour is set as
        // foreground first. With the no-fill colour, whatever lies beneath stays visible.
        sPicGraph.RGBForeColor(&back);
        if (EraseFirst() && !IsNoFill(back)) sPicGraph.PaintRect(&r);
        Rect where = r;
        fPlotPicture->Draw(&where);
        sPicGraph.RGBForeColor(&fore);
        sPicGraph.FrameRect(&outline);
        return;
    }
    StColorPenState penState;
    StPicTextState textState;
    if (fDimmedBitmap != nullptr) {
        sPicGraph.CopyBitmap(fDimmedBitmap, r);
    } else {
        if (!IsNoFill(back)) sPicGraph.PaintRect(r, back);
        sPicGraph.RGBForeColor(&fore);
        sPicGraph.FrameRect(&outline);
    }
    // Plotted without a picture (the plot failed even as an error graph):
    // nothing is being computed, so nothing says so.
    if (fPlotState == kGraphPlotted) return;
    sPicGraph.TextSize(10);
    sPicGraph.TextFace(bold);
    sPicGraph.RGBForeColor(&kPurple4);
    const SInt16 h = SInt16(r.left + (r.right - r.left) / 2);
    const SInt16 v = SInt16(r.top + (r.bottom - r.top) / 4);
    SString("Computing Plot...").DrawTextCentered(h, v, 0, 0x4000, 0, -1);
}

void GGraphPane::DrawGraphPlot(Rect r, UInt32 type, bool vector, PicList* picture, CMultiPlotBitMap* bitmap)
{
    // Vector output replays the picture itself; otherwise a ready bitmap is copied, and only
    // without one is the picture drawn into a temporary bitmap. That has the depth of the type
    // passed in, which need not be the pane's own.
    if (vector) {
        if (picture == nullptr) return;
        StColorPenState penState;
        picture->Draw(&r);
        return;
    }
    if (bitmap != nullptr) {
        sPicGraph.CopyBitmap(bitmap, r);
        return;
    }
    if (picture == nullptr) return;
    const SInt16 width = SInt16(r.right - r.left);
    const SInt16 height = SInt16(r.bottom - r.top);
    if (width <= 0 || height <= 0) return;
    const RGBColor back = fTwistNode != nullptr ? GetGraphSpec()->GetBackColor() : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    CMultiPlotBitMap temporary(GraphSpec::GraphBitDepth(type), width, height, back);
    Rect inside = {0, 0, height, width};
    temporary.BeginDrawing();
    try {
        picture->Draw(&inside);
    } catch (...) {
        temporary.EndDrawing();
        throw;
    }
    temporary.EndDrawing();
    sPicGraph.CopyBitmap(&temporary, r);
}

// ---- coordinates -------------------------------------------------------------------------

void GGraphPane::GetCaptionValue(long paneID, SString& text, Point where)
{
    text.Assign("");
    // Until a plot is current there is no scale to read from, so the text stays empty.
    if (fPlotState != kGraphPlotted) return;
    // The point arrives in global coordinates; as it is passed by value, it can be converted in
    // place.
    GlobalToPortPoint(where);
    PortToLocalPoint(where);
    const Rect r = PaneRect();
    if (where.h >= 0 && where.h <= r.right && where.v >= 0 && where.v <= r.bottom &&
        paneID == kGraphCoordinatesCaption)
        GetCoordsDescriptor(where, text);
}

void GGraphPane::GetCoordsDescriptor(Point point, SString& text)
{
    text.Assign("");
    const Rect r = PaneRect();
    // PtInRect leaves out the right and bottom edges, so a point at exactly that width or height,
    // which GetCaptionValue lets through, gives an empty text.
    if (!::PtInRect(point, &r)) return;
    float x = 0, y = 0;
    FrameToScale(point, x, y);
    text.Append("(");
    text.Append(x, 0);
    text.Append(", ");
    text.Append(y, 0);
    text.Append(")");
}

void GGraphPane::FrameToScale(Point& point, float& x, float& y)
{
    const Rect r = PaneRect();
    const SInt32 w = r.right;
    const SInt32 h = r.bottom;
    if (w <= 0 || h <= 0) {
        x = y = 0;
        return;
    }
    if (GParameter* p = fTwistNode != nullptr ? GetXParm() : nullptr) {
        // 64 bits: wide data ranges times a pixel overflow 32.
        const SInt64 range = SInt64(p->GetDataRange(true));
        // A range of 1024 in a pane 256 wide puts pixel 64 at channel 1024 * 64 / 256 = 256, which
        // the parameter converts to its scale.
        x = float(p->ChannelToScaleF(float(range * SInt64(point.h)) / float(w)));
    } else {
        // Without a parameter X is a percentage of the width: pixel 50 of 200 gives 25.
        x = 100.0f * float(point.h) / float(w);
    }
    if (GParameter* p = fTwistNode != nullptr ? GetYParm() : nullptr) {
        const SInt64 range = SInt64(p->GetDataRange(true));
        // Pixels count downwards and the scale upwards, hence h - point.v.
        y = float(p->ChannelToScaleF(float(range * SInt64(h - point.v)) / float(h)));
    } else {
        float ymin = 0, ymax = 0;
        if (fTwistNode != nullptr) GetYAxisLimits(ymin, ymax);
        // With limits 0 and 400, a point.v of 50 in a height of 200 gives 0 + 0.75 * 400 = 300.
        y = ymin + (float(h - point.v) / float(h)) * (ymax - ymin);
    }
}
