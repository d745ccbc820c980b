/*
 * Runs the window that plots a statistic of one parameter over time and lists it slice by slice in
 * a table. The settings live in the node, reached through the graph pane: a control's command
 * makes Apply read the controls into a KineticsSpec, store it in the node and redraw through
 * GraphSpecChanged, which also rewrites the caption. In the other direction the node's values are
 * written to the controls with listening off, so they don't return as commands. Changes in table
 * rows or in the options box shift height between the window, the table and the graph enclosure.
 */
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/UI/Platforms/Kinetics/FKineticsTable.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

namespace {

constexpr UInt32 kKWGraphTypeTimeSeries = 5533;

// A null pane is let through, so callers can hand over the result of a pane lookup untested.
void KWEnable(LPane* pane, bool on)
{
    if (pane != nullptr) on ? pane->Enable() : pane->Disable();
}

void KWShow(LPane* pane, bool on)
{
    if (pane != nullptr) on ? pane->Show() : pane->Hide();
}

// Only the bottom edge moves: a positive dv makes the window taller, a negative one shorter.
void KWGrowWindowBy(LWindow& window, SInt32 dv)
{
    Rect bounds;
    window.GetGlobalBounds(bounds);
    bounds.bottom = SInt16(bounds.bottom + dv);
    window.DoSetBounds(bounds);
}

SString KWNumber(float value)
{
    SString text;
    text.Assign(value, 0);
    return text;
}

}  // namespace

// ---- the description ----------------------------------------------------------------------------

SString KineticsFunctionText(const KineticsSpec& spec, const SString& yName)
{
    const TimeSeriesInfo& series = spec.timeSeriesInfo;
    const ThresholdInfo& threshold = spec.thresholdInfo;
    const SInt32 calculation = series.calculation;
    SString text;
    // Codes 5 to 8 repeat the four statistics of 0 to 3 for events above the threshold, and 4 is
    // the share of cells above it. With code 4, the name CD3, a threshold value of 200 and a type
    // other than 1, the first line reads "% of cells with CD3 above 200 scale units". An unknown
    // code leaves just the name.
    switch (calculation) {
    case 0: case 5: text = "Median of "; break;
    case 1: case 6: text = "Mean of "; break;
    case 2: case 7: text = "Geometric mean of "; break;
    case 3: case 8:
        text = KWNumber(series.percentile);
        text.Append("%ile of ");
        break;
    case 4: text = "% of cells with "; break;
    default: break;
    }
    text.Append(yName);
    if (calculation >= 5 && calculation <= 8) text.Append(", for events ");
    if (calculation >= 4 && calculation <= 8) {
        text.Append(" above ");
        text.Append(KWNumber(threshold.value));
        // For type 1 the stored value is a percentile within a named slice, so the text adds the
        // units it amounts to at present, from series.threshold. For other types the value itself
        // is in scale units.
        if (threshold.type == 1) {
            text.Append("%ile of events in time slice \"");
            text.Append(threshold.sliceName);
            text.Append("\" (currently, ");
            text.Append(KWNumber(series.threshold));
            text.Append(" units)");
        } else {
            text.Append(" scale units");
        }
    }
    text.Append("\rSmoothing: ");
    text.Append(series.smoothingAlgorithm == 1 ? "Gaussian" : series.smoothingAlgorithm == 2 ? "Moving average" : "None");
    text.Append("  Autoscale:  ");
    text.Append(spec.scalingInfo.autoScale != 0 ? "On" : "Off");
    text.Append(".");
    return text;
}

// ---- creation -----------------------------------------------------------------------------------

GKineticsWindow::GKineticsWindow(LStream* stream) : TFitWindow(stream) {}

GKineticsWindow* GKineticsWindow::CreateGKineticsWindow(FSample* sample, FWorkspace* workspace,
                                                        FKineticsNode* node, bool offscreen)
{
    auto* window = ReadNodeWindow<GKineticsWindow>(kKineticsWindowLayoutID, workspace);
    // Failure to build the window is thrown, not returned, so the code below uses the pointer
    // untested.
    if (window == nullptr) Throw_('nilP');
    window->fOffscreen = offscreen;
    window->SetWorkspace(workspace);
    // The order matters: SetKineticsNode gives the node to the graph pane and does nothing without
    // one, and FinishCreateSelf, reached through FinishCreate, reads the node back from the pane
    // for the title, the gating path and the parameter popup.
    window->FindObjPane();
    window->SetKineticsNode(node);
    if (node != nullptr) node->SetWindow(window, 1);
    window->FinishCreate();
    window->SetContentColor(kGray2);
    try {
        window->Init(sample);
    } catch (...) {
        // The window stays as far as it got.
    }
    window->SetUserCon(kKineticsWindowLayoutID);
    // An offscreen window makes pictures only: never shown, never listed.
    if (!offscreen) UWindowsUsher::AddWindow(window);
    return window;
}

void GKineticsWindow::FinishCreateSelf()
{
    // From here on the window hears the controls inside it, which is why the methods that set
    // controls from stored values stop listening while they do so.
    LinkListenerToBroadcastersDeep(this, this);
    FKineticsNode* node = GetKNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    SetDescriptor(CCNodeWindowTitle(node, sample, kText_KineticsName).PStr());
    if (LPane* path = FindPaneByID('Path')) path->SetDescriptor(CCGatingPathText(node).PStr());
    if (auto* yPopup = FindRequiredPane<GAxisPopup>(this, 'pop2', "popup")) {
        yPopup->AddListener(this);
        if (sample != nullptr && yPopup->GetMenuUtility() != nullptr) {
            sample->AttachToPopup(yPopup->GetMenuUtility(), false, 0);
            yPopup->LoadValues();
        }
    }
    if (SPopupMenuDot* samples = SamplePopup(); samples != nullptr && samples->GetMenuUtility() != nullptr)
        samples->GetMenuUtility()->SetMenuMinMax();
    GParentGraphWindow::FinishCreateSelf();
}

// Fills a window whose pane and node are already joined. The axis names and type go into the
// node's spec before the pane is told of the change, and the table is set up before the last
// GraphSpecChanged, because SetRowCount and SetCell do nothing while fTable is null.
void GKineticsWindow::Init(FSample* sample)
{
    TaskApplicationService::Get().AddUsage(kKineticsUsageCounter, 1);
    GTimeSeriesPane* pane = FindObjPane();
    PrepareFrame('GKWn');
    if (pane != nullptr) pane->SetSample(sample);
    FKineticsNode* node = GetKNode();
    if (GraphSpec* spec = node != nullptr ? node->GetGraphSpec(1) : nullptr) {
        GParameter* time = sample != nullptr ? sample->FindTimeParm(false) : nullptr;
        // A sample without a time parameter still gives the axis a name, the general TimeParmName.
        spec->SetXAxisName(time != nullptr ? time->Name() : TimeParmName);
        SString yName;
        node->GetYParameter(yName);
        spec->SetYAxisName(yName);
        spec->SetType(kKWGraphTypeTimeSeries);
        node->SetGraphSpec(spec, false, 1);
        if (pane != nullptr) pane->GraphSpecChanged();
        // The flag is the one DiscloseOptions stored when the options were last opened or closed.
        // It sets the triangle here, and DiscloseOptions(true) below then shows or hides the panes
        // to match without resizing the window.
        SetOptionsDisclosure(spec->TestFlag(kKineticsOptionsSpecFlag));
    }
    DiscloseOptions(true);
    if (pane != nullptr) {
        pane->SetTargetable(false);
        pane->SetTool(kGraphToolArrow);
    }
    InitializeTable();
    SetKineticsFields();
    GraphSpecChanged(false);
    InvalidateGraph();
}

GTimeSeriesPane* GKineticsWindow::FindObjPane() { return FindGraphPane("kNode"); }

void GKineticsWindow::InitializeTable()
{
    fTable = FindRequiredPane<FKineticsTable>(this, 'Tabl', "fTable");
    if (fTable == nullptr) return;
    fTable->SetMinColSize(50);
    fTable->SetRowHeight(17);
    UInt32 rows = 0, cols = 0;
    // Rows and columns that came with the layout are removed first, so the table starts with
    // exactly two rows, header and "All Events", and nine columns. Rows for slices are added later
    // by SetRowCount.
    fTable->GetTableSize(rows, cols);
    if (rows > 0) fTable->RemoveRows(rows, 1);
    if (cols > 0) fTable->RemoveCols(cols, 1);
    fTable->InsertRows(2, 0);
    fTable->InsertCols(9, 0);
    fTable->SetColWidth(100, 1, 1);
    fTable->SetColWidth(72, 2, 9);
    fTable->SetTimeSeriesPane(fObjPane);
    // The column number is also the index into the list of titles, so the constants, the titles
    // and the columns must keep one numbering.
    for (SInt32 c = kKineticsFirstSliceStat; c <= kKineticsLastSliceStat; ++c)
        fTable->SetCell(STableCell{1, UInt32(c)}, kQyntelKineticsStats[c]);
    fTable->SetCell(STableCell{2, 1}, kText_AllEvents);
}

// ---- accessors ----------------------------------------------------------------------------------

FKineticsNode* GKineticsWindow::GetKNode()
{
    // The window keeps no node pointer of its own, so the pane decides which node it serves. The
    // answer is null without a pane or when the pane's node is of another class, and callers have
    // to test for that.
    return fObjPane != nullptr ? dynamic_cast<FKineticsNode*>(fObjPane->GetTwistNode()) : nullptr;
}

void GKineticsWindow::SetKineticsNode(FKineticsNode* node)
{
    if (fObjPane != nullptr) fObjPane->SetKNode(node);
}

// A missing node is reported as a failure, yet the caller still gets a default-made value to work
// with; the two accessors below do the same.
TimeSeriesInfo GKineticsWindow::GetTimeSeriesInfo()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) AssertionFailed("node", __FILE__, __LINE__);
    return node != nullptr ? node->GetTimeSeriesInfo() : TimeSeriesInfo{};
}

ScalingInfo GKineticsWindow::GetScaleInfo()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) AssertionFailed("node", __FILE__, __LINE__);
    return node != nullptr ? node->GetScaleInfo() : ScalingInfo{};
}

ThresholdInfo GKineticsWindow::GetThresholdInfo()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) AssertionFailed("node", __FILE__, __LINE__);
    return node != nullptr ? node->GetThresholdInfo() : ThresholdInfo{};
}

// ---- what the node tells the window -----------------------------------------------------------------

void GKineticsWindow::InvalidateGraph() { GParentGraphWindow::InvalidateGraph(); }

// The text is built from the settings stored in the node, not from the controls, so a value typed
// but not yet applied doesn't show in it.
void GKineticsWindow::FillFunctionName()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    SString yName;
    node->GetYParameter(yName);
    if (LPane* caption = FindRequiredPane<LPane>(this, 'Func', "function"))
        caption->SetDescriptor(KineticsFunctionText(node->GetKineticsSpec(), yName).PStr());
}

void GKineticsWindow::UpdateDimensionMenu() { TFitWindow::UpdateDimensionMenu(); }

void GKineticsWindow::RangesChanged()
{
    if (fObjPane != nullptr) fObjPane->CollectTimeSlices();
}

// Writes just the two scale limits, leaving the other controls as the user has them. If the node
// or either field is absent, neither limit is written.
void GKineticsWindow::SetMinMaxFields()
{
    FKineticsNode* node = GetKNode();
    auto* yMin = FindRequiredPane<SDecimalNumberField>(this, 'YMin', "yMin");
    auto* yMax = FindRequiredPane<SDecimalNumberField>(this, 'YMax', "yMax");
    if (node == nullptr || yMin == nullptr || yMax == nullptr) return;
    // Listening is turned on again only if it was on before, so this can run inside code that has
    // already turned it off.
    const bool listening = IsListening();
    StopListening();
    yMin->SetValue(node->GetScaleInfo().yMinimum);
    yMax->SetValue(node->GetScaleInfo().yMaximum);
    if (listening) StartListening();
}

void GKineticsWindow::SetRowCount(SInt32 n)
{
    if (fTable == nullptr) return;
    n = std::max<SInt32>(n, 0);
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    if (UInt32(n) == rows) return;
    LPane* parentView = fTable->GetSuperView();
    if (parentView == nullptr) {
        AssertionFailed("parentView", __FILE__, __LINE__);
        return;
    }
    // The signed height of the change drives all the steps below. Going from 2 to 5 rows of 17
    // gives 51: three rows are inserted after row 2, the window and the table's view grow by 51,
    // and the graph enclosure is given -51. Going back gives -51 and removes three rows from row 3
    // on, so the header rows stay.
    const SInt32 d = fTable->GetRowHeight() * (n - SInt32(rows));
    if (UInt32(n) > rows)
        fTable->InsertRows(UInt32(n) - rows, rows);
    else
        fTable->RemoveRows(rows - UInt32(n), UInt32(n) + 1);
    // The table's view is bound to the top and the options box to the
    // bottom: the window's growth moves the box, the view takes the rows.
    KWGrowWindowBy(*this, d);
    parentView->ResizeFrameBy(0, SInt16(d), true);
    ResizeGraph(-d);
}

void GKineticsWindow::SetCell(SInt32 row, SInt32 column, const SString& text)
{
    if (fTable != nullptr) fTable->SetCell(STableCell{UInt32(row), UInt32(column)}, text);
}

void GKineticsWindow::SetCell(SInt32 row, SInt32 column, double value, SInt16 precision)
{
    // The table takes a float, so digits beyond about the seventh are lost before the value is
    // formatted.
    if (fTable != nullptr) fTable->SetCell(STableCell{UInt32(row), UInt32(column)}, float(value), precision);
}

void GKineticsWindow::SetRowColor(SInt32 row, const RGBColor& colour)
{
    if (fTable != nullptr) fTable->SetRowColor(UInt32(row), colour);
}

void GKineticsWindow::SetFirstLegendRow(SInt32 row)
{
    if (fTable != nullptr) fTable->SetFirstLegendRow(row);
}

void GKineticsWindow::RemoveRow(SInt32 row)
{
    if (fTable == nullptr) return;
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    if (row >= 1 && UInt32(row) <= rows) SetRowCount(SInt32(rows) - 1), fTable->Refresh();
}

void GKineticsWindow::TableChanged()
{
    if (fTable == nullptr) return;
    fTable->AdaptToNewSurroundings(false);
    fTable->Refresh();
}

// ---- controls -----------------------------------------------------------------------------------

KineticsSpec GKineticsWindow::GetKineticsFields()
{
    // Reading starts from the node's stored settings, so whatever has no control here, such as the
    // threshold, and any control not found keep their stored value. Nothing is stored by this
    // method; Apply does that.
    FKineticsNode* node = GetKNode();
    KineticsSpec spec = node != nullptr ? node->GetKineticsSpec() : KineticsSpec{};
    auto* function = FindRequiredPane<SPopupMenu>(this, 'Disp', "function");
    auto* percentile = FindRequiredPane<SDecimalNumberField>(this, 'Perc', "percentile");
    auto* smooth = FindRequiredPane<SPopupMenu>(this, 'SmAl', "smooth");
    auto* yMin = FindRequiredPane<SDecimalNumberField>(this, 'YMin', "yMin");
    auto* yMax = FindRequiredPane<SDecimalNumberField>(this, 'YMax', "yMax");
    auto* autoScale = FindRequiredPane<LPane>(this, 'KAut', "autoScale");
    if (function != nullptr) spec.timeSeriesInfo.calculation = UInt8(KineticsItemToCalculation(function->GetValue()));
    if (percentile != nullptr) spec.timeSeriesInfo.percentile = percentile->GetFloatValue();
    // Menu items count from 1 and the codes from 0: item 1 is no smoothing, item 2 Gaussian, item
    // 3 moving average. No choice, value 0, is also read as no smoothing.
    if (smooth != nullptr) spec.timeSeriesInfo.smoothingAlgorithm = UInt8(std::max<SInt32>(smooth->GetValue() - 1, 0));
    // The minimum can't go below 0, and the maximum is held just above it so that the scale has
    // some height: 50 and 20 typed in are read as 50 and 50.0001.
    if (yMin != nullptr) spec.scalingInfo.yMinimum = std::max<double>(yMin->GetFloatValue(), 0.0);
    if (yMax != nullptr)
        spec.scalingInfo.yMaximum = std::max<double>(yMax->GetFloatValue(), spec.scalingInfo.yMinimum + 0.0001);
    if (autoScale != nullptr) spec.scalingInfo.autoScale = autoScale->GetValue() != 0 ? 1 : 0;
    AdjustKineticsFields();
    return spec;
}

// The reverse of GetKineticsFields: the node's settings go to the controls. Listening is off
// meanwhile, since each SetValue could otherwise arrive as a command and make Apply read controls
// that are only half filled.
void GKineticsWindow::SetKineticsFields()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    const KineticsSpec& spec = node->GetKineticsSpec();
    const bool listening = IsListening();
    StopListening();
    if (auto* function = FindRequiredPane<SPopupMenu>(this, 'Disp', "function"))
        function->SetValue(KineticsCalculationToItem(spec.timeSeriesInfo.calculation));
    if (auto* smooth = FindRequiredPane<SPopupMenu>(this, 'SmAl', "smooth"))
        smooth->SetValue(spec.timeSeriesInfo.smoothingAlgorithm + 1);
    if (auto* percentile = FindRequiredPane<SDecimalNumberField>(this, 'Perc', "percentile"))
        percentile->SetValue(spec.timeSeriesInfo.percentile);
    if (auto* yMin = FindRequiredPane<SDecimalNumberField>(this, 'YMin', "yMin")) yMin->SetValue(spec.scalingInfo.yMinimum);
    if (auto* yMax = FindRequiredPane<SDecimalNumberField>(this, 'YMax', "yMax")) yMax->SetValue(spec.scalingInfo.yMaximum);
    if (auto* autoScale = FindRequiredPane<LPane>(this, 'KAut', "autoScale")) autoScale->SetValue(spec.scalingInfo.autoScale);
    if (listening) StartListening();
    KWEnable(FindRequiredPane<LPane>(this, 'Scls', "scales"), spec.scalingInfo.autoScale == 0);
}

void GKineticsWindow::AdjustKineticsFields()
{
    FKineticsNode* node = GetKNode();
    auto* function = FindRequiredPane<SPopupMenu>(this, 'Disp', "function");
    if (node == nullptr || function == nullptr) return;
    // The choice is read from the menu and not from the node, so the controls fit what the user
    // has just picked even before it is stored. Codes 3 and 8 use the percentile field, 4 to 8 the
    // threshold.
    const SInt16 calculation = KineticsItemToCalculation(function->GetValue());
    const bool usesPercentile = calculation == 3 || calculation == 8;
    const bool usesThreshold = calculation >= 4 && calculation <= 8;
    KWEnable(FindRequiredPane<LPane>(this, 'Perc', "percentile"), usesPercentile);
    KWEnable(FindRequiredPane<LPane>(this, 'PcCp', "percCap"), usesPercentile);
    KWEnable(FindRequiredPane<LPane>(this, 'StTh', "threshSetBtn"), usesThreshold);
    auto* autoScale = FindRequiredPane<LPane>(this, 'KAut', "autoScale");
    // The scale fields are for typing only while autoscale is off; if its checkbox isn't found
    // they stay disabled.
    KWEnable(FindRequiredPane<LPane>(this, 'Scls', "scaleBox"), autoScale != nullptr && autoScale->GetValue() == 0);
    LPane* thresholdCaption = FindRequiredPane<LPane>(this, 'ThrV', "thrCap");
    KWShow(thresholdCaption, usesThreshold);
    if (usesThreshold && thresholdCaption != nullptr) {
        SString text("Threshold:\r");
        text.Append(KWNumber(node->GetTimeSeriesInfo().threshold));
        thresholdCaption->SetDescriptor(text.PStr());
    }
}

// Stores the controls' settings in the node and redraws. Unless force is set, settings equal to
// the stored ones end here, which spares a redraw when a control reports a change that makes no
// difference.
void GKineticsWindow::Apply(bool force)
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    const KineticsSpec spec = GetKineticsFields();
    if (FKineticsNode::CompareKineticsInfo(spec, node->GetKineticsSpec()) && !force) return;
    // This has to be a copy taken before SetKineticsSpec, as it is what the node gets back if no
    // threshold is defined below.
    const KineticsSpec before = node->GetKineticsSpec();
    node->SetKineticsSpec(spec);
    AdjustKineticsFields();
    const SInt16 calculation = spec.timeSeriesInfo.calculation;
    // A value below 0 means that no threshold has been set yet. Codes 4 to 8 can't do without one,
    // so it is asked for at the first use; later changes keep the value they find and skip the
    // question.
    if (calculation >= 4 && calculation <= 8 && node->GetThresholdInfo().value < 0 && !DefineNewThreshold()) {
        // Without a threshold nothing can be plotted: the settings go back.
        node->SetKineticsSpec(before);
        SetKineticsFields();
        AdjustKineticsFields();
        return;
    }
    GraphSpecChanged(false);
}

// Takes the parameter named in the popup as the new Y axis. All lookups come first, so false means
// that neither the node nor its spec was changed.
bool GKineticsWindow::ChangeYAxis()
{
    FKineticsNode* node = GetKNode();
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    auto* popup = FindRequiredPane<SPopupMenu>(this, 'pop2', "yPop");
    if (node == nullptr || sample == nullptr || popup == nullptr) return false;
    SString text;
    popup->GetStringValue(text);
    GParameter* parameter = sample->FindParmByDescriptor(text, true, true);
    if (parameter == nullptr) return false;
    SString descriptor;
    parameter->GetDescriptor(descriptor);
    const bool listening = IsListening();
    StopListening();
    // The popup is set to the parameter's own descriptor, which may differ from the text that
    // found it.
    popup->SetStringValue(descriptor);
    if (listening) StartListening();
    // The name in the spec and the node's parameter are changed together, before GraphSpecChanged
    // redraws and rewrites the caption from the node.
    if (GraphSpec* spec = node->GetGraphSpec(1)) spec->SetYAxisName(parameter->Name());
    node->SetYParameter(parameter);
    GraphSpecChanged(false);
    SetKineticsFields();
    return true;
}

void GKineticsWindow::SetAxesPopups()
{
    auto* popup = FindRequiredPane<SPopupMenu>(this, 'pop2', "yPop");
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    // Brings the popup in line with the axis name in the spec. An empty name means no axis has
    // been chosen yet and is passed over quietly, while a name the sample doesn't know is reported
    // as a failure.
    if (popup == nullptr || sample == nullptr || spec == nullptr || spec->GetYAxisName().IsEmpty()) return;
    GParameter* parameter = sample->FindParmByName(spec->GetYAxisName(), false);
    if (parameter == nullptr) {
        AssertionFailed("parm", __FILE__, __LINE__);
        return;
    }
    SString text;
    parameter->GetDescriptor(text);
    // A parameter the menu doesn't list is appended first, so that there is an item to select.
    if (popup->Find(text) <= 0) popup->Append(text);
    const bool listening = IsListening();
    StopListening();
    popup->SetStringValue(text);
    if (listening) StartListening();
}

void GKineticsWindow::SetOptionsDisclosure(bool on)
{
    LPane* triangle = FindRequiredPane<LPane>(this, 'OptT', "OptT");
    // Both sides are compared as on or off, and the triangle is set only when they differ, so no
    // needless change is sent out.
    if (triangle != nullptr && (triangle->GetValue() != 0) != on) triangle->SetValue(on ? 1 : 0);
}

// Shows the options box or, in its place, the caption with the function's text, as the triangle
// says. With initial set, only visibility and the stored flag are brought up to date and no size
// changes.
void GKineticsWindow::DiscloseOptions(bool initial)
{
    LPane* triangle = FindPaneByID('OptT');
    LPane* options = FindPaneByID('Opts');
    LPane* box = FindPaneByID('OBox');
    if (triangle == nullptr || options == nullptr || box == nullptr) return;
    SDimension16 size;
    options->GetFrameSize(size);
    const bool open = triangle->GetValue() != 0;
    // The options' own state: the window may not be shown yet.
    const bool shown = options->GetVisibleState() != triState_Off;
    if (open == shown && !initial) return;
    KWShow(FindPaneByID('SWcp'), !open);
    KWShow(FindPaneByID('Func'), !open);
    KWShow(options, open);
    // The delta is negative on opening and positive on closing. With options 120 high, opening
    // gives -100: the window grows by 100, the box moves up by 100 and the graph enclosure is
    // given -100. Closing gives 100 and undoes each of these steps.
    const SInt32 delta = open ? 20 - size.height : size.height - 20;
    if (!initial) {
        // The box is bound to the window's bottom: it keeps its place while
        // the window's bottom edge moves over it.
        KWGrowWindowBy(*this, -delta);
        box->MoveBy(0, delta, false);
        ResizeGraph(delta);
    }
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) {
        AssertionFailed("spec", __FILE__, __LINE__);
        return;
    }
    // Kept in the graph's spec, so Init can restore the same state when the node's window is made
    // again.
    spec->SetFlag(kKineticsOptionsSpecFlag, open);
}

void GKineticsWindow::ResizeGraph(SInt32 dy)
{
    // A positive dy makes the graph's enclosure taller. Callers pass the change that offsets what
    // they did to the window's height.
    if (LPane* enclosure = FindPaneByID('GEnc')) enclosure->ResizeFrameBy(0, SInt16(dy), true);
    Refresh();
}

// ---- commands -----------------------------------------------------------------------------------

Boolean GKineticsWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    // Most of the controls use their pane ID as the command, so the codes here must match the IDs
    // used in the pane lookups. What isn't handled goes on to the graph window's own commands.
    switch (command) {
    case kGraphCmdClose:
        CloseFromCommand();
        return true;
    case kKineticsCmdClear:
        if (fObjPane != nullptr) fObjPane->DeleteSelectedDrawObjects();
        return true;
    case kKineticsCmdChangeYAxis:
        ChangeYAxis();
        return true;
    case 'Disp': case 'SmAl': case 'Perc': case 'YMin': case 'YMax': case 'KAut':
        Apply(false);
        return true;
    case 'StTh':
        // The new threshold is already in the node, and GetKineticsFields starts from the node's
        // settings, so a comparison would find nothing changed; force makes the graph redraw all
        // the same.
        if (DefineNewThreshold()) Apply(true);
        return true;
    case 'OptT':
        DiscloseOptions(false);
        return true;
    case 'Cre8':
        if (fObjPane != nullptr) fObjPane->CreateMultipleRanges();
        return true;
    case 'Copy':
        // The clipboard is emptied first, so that it doesn't keep older data beside the copied
        // table.
        UScrap::ClearData();
        CopyTable();
        return true;
    case 'Help':
        LaunchHelpUrl(kKineticsHelpPage);
        return true;
    default:
        return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
    }
}

void GKineticsWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                        Str255 name)
{
    // Copy is offered at all times, since it takes the whole table and needs no selection.
    if (command == 'Copy') {
        enabled = true;
        usesMark = false;
        return;
    }
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void GKineticsWindow::Show()
{
    // An offscreen window makes pictures only.
    if (fOffscreen) return;
    GParentGraphWindow::Show();
    // Fits the enabled controls and the threshold caption to the menu's choice once the window is
    // up.
    AdjustKineticsFields();
}

void GKineticsWindow::GraphSpecChanged(bool flag)
{
    GParentGraphWindow::GraphSpecChanged(flag);
    // The caption depends on the same settings as the graph, so refreshing it here covers every
    // change that passes through this method.
    FillFunctionName();
}

void GKineticsWindow::EditRow(short row)
{
    if (fObjPane != nullptr) fObjPane->EditRow(row);
}

bool GKineticsWindow::InstallTable(PicItem*& item)
{
    // The item is set in either case, to null when there is no table or no picture, so the caller
    // never reads an old pointer.
    item = fTable != nullptr ? fTable->GetPrintPict() : nullptr;
    return item != nullptr;
}

// ---- samples -----------------------------------------------------------------------------------

bool GKineticsWindow::OpenInPlaceOf(FKineticsNode* other)
{
    // Opens the other node with this window's graph size and leaves closing this window to the
    // caller. False, for no node or this window's own, tells the caller to keep the window open.
    FKineticsNode* own = GetKNode();
    if (other == nullptr || other == own) return false;
    // The position is saved while this window is still there, before the other node opens its own.
    if (own != nullptr) own->SaveWindowPosition();
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    Rect sizes = spec != nullptr ? spec->GetGraphSizesInfo() : GetGraphInfoRect();
    other->Open(&sizes);
    return true;
}

void GKineticsWindow::NextSample(bool forward, void*)
{
    FKineticsNode* own = GetKNode();
    FSampleTwistWidget* samples = SampleWidgetOf(GetWorkspace());
    if (own == nullptr || samples == nullptr) return;
    // A neighbour of another class becomes null in the cast, and OpenInPlaceOf then answers false,
    // so at the end of the samples this window just stays.
    auto* other = dynamic_cast<FKineticsNode*>(samples->FindAdjacentEquivNode(own, forward, true));
    if (OpenInPlaceOf(other)) ObeyGraphCommand(kGraphCmdClose, nullptr, 0);
}

void GKineticsWindow::GotoSample(long index)
{
    SPopupMenuDot* popup = SamplePopup();
    if (popup == nullptr) {
        AssertionFailed("popup", __FILE__, __LINE__);
        return;
    }
    // Index 0 stands for the popup's current choice. Items count from 1, so item 3 is nodes[2];
    // the index is checked against both the menu and the node list, which may differ in length.
    if (index == 0) index = popup->GetValue();
    if (index < 1 || popup->GetCount() < index) return;
    const auto& nodes = GetNodeList();
    if (size_t(index) > nodes.size()) return;
    if (!OpenInPlaceOf(dynamic_cast<FKineticsNode*>(nodes[size_t(index - 1)]))) return;
    // The list is dropped only after the chosen node has been taken from it, and the window is
    // scheduled to close instead of being closed within this call.
    fNodeList.clear();
    ScheduleClose(true);
}
