/*
 * Lets a person project two or more parameters onto the X and Y axes of a graph, by dragging knobs
 * in a circle, pivot marks and scale handles. Edits collect in a working spec; fTrans is an
 * editable copy of its transformation records and fScale holds the handle positions as fractions.
 * Construction loads both from the source graph and draws them. A drag changes the working state,
 * and SetCurrentGraphSpec then applies it to the node or the layout items while the dialog stays
 * open. Cancelling applies the backup spec taken at the start.
 */
#include "Source/UI/GraphWindow/Clocker.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kClockerSource = "Source/Data/GraphWindow/Clocker";
constexpr SInt16 kClockerTasksRunningNotice = 100;
constexpr ResIDT kClockerTextTraits = 305;
constexpr ResIDT kClockerCursorKnob = 1206;
constexpr ResIDT kClockerCursorHorizontal = 1027;
constexpr ResIDT kClockerCursorVertical = 1026;
constexpr short kClockerMenuBullet = 0xA5;
// Clipboard text longer than this is no graph description.
constexpr size_t kClockerLongestPaste = 1 << 20;
// The smallest gap between the two handles of one scale.
constexpr float kClockerHandleGap = 0.1f;

// Indexed by a parameter's place among the axis names, so its knob and its histogram strip have
// the same colour. The ninth parameter starts again with the first colour.
const RGBColor kClockerParmColors[8] = {kBlue, kRed, kGreen, kCyan, kPurple, kOrange, kDarkPurple, kBilliardGreen};

// Truncates toward zero and limits to the 16-bit range, so -2.7 gives -2 and 40000 gives 32767.
// The limit comes before the cast because converting an out-of-range double is undefined;
// infinities and NaN give 0.
SInt16 ClockerShort(double v)
{
    return std::isfinite(v) ? SInt16(std::clamp(std::trunc(v), -32768.0, 32767.0)) : SInt16(0);
}

const PreferencesRecord& ClockerPreference(FWorkspace* workspace, UInt32 id)
{
    return PreferenceOrFactory(WorkspacePrefsOf(workspace), id);
}

// Ticks, labels and numbers of both axes as the preferences ask.
void ClockerAxisDecorations(GraphSpec& spec, FWorkspace* workspace)
{
    // Each mask has two bits, here 0x0800 and 0x0100, so one preference decides both together.
    spec.SetFlag(0x0900, ClockerPreference(workspace, Gr_HideAxesTicks).Gr_HideAxesTicks);
    spec.SetFlag(0x2400, ClockerPreference(workspace, Gr_HideAxesLabels).Gr_HideAxesLabels);
    spec.SetFlag(0x1200, ClockerPreference(workspace, Gr_HideAxesNumbers).Gr_HideAxesNumbers);
}

// Sums of the positive and of the negative factors along X and Y.
struct ClockerFactorSums {
    float px = 0, nx = 0, py = 0, ny = 0;
};

// The two sums are the ends of what a weighted sum can reach when each parameter runs from 0 to 1.
// X factors of 1, 0.5 and -0.25 give px 1.5 and nx -0.25. A positive sum is thus never below zero
// and a negative one never above it.
ClockerFactorSums SumClockerFactors(const std::vector<ParameterTransformation>& v)
{
    ClockerFactorSums s;
    for (const ParameterTransformation& t : v) {
        (t.XFactor > 0 ? s.px : s.nx) += t.XFactor;
        (t.YFactor > 0 ? s.py : s.ny) += t.YFactor;
    }
    return s;
}

void ClockerThreeFigures(float value, char* out, size_t size) { std::snprintf(out, size, "%.3g", double(value)); }

// Sets the font in the port as well as in the picture graphics, because ClockerTextEndingAt
// measures the text with one call and draws it with another, and both must use the same font.
void ClockerTextTraits()
{
    TextTraitsRecord traits{};
    UTextTraits::LoadTextTraits(kClockerTextTraits, traits);
    UTextTraits::SetPortTextTraits(traits);
    sPicGraph.TextFont(traits.fontNumber);
    sPicGraph.TextSize(traits.size);
    sPicGraph.TextFace(traits.style);
}

// Text whose right end is at h, on baseline v.
void ClockerTextEndingAt(const char* text, SInt16 h, SInt16 v)
{
    const SInt16 n = SInt16(std::strlen(text));
    sPicGraph.MoveTo(SInt16(h - TextWidth(text, 0, n)), v);
    sPicGraph.DrawText(text, 0, n);
}

void ClockerEnable(LPane* pane, bool on)
{
    // The paste button's pane is null when the layout lacks it.
    if (pane == nullptr) return;
    on ? pane->Enable() : pane->Disable();
}

bool ClockerFinite(double v) { return std::isfinite(v); }

// The values of a pasted description, as written: damaged ones must not
// reach the graph, where the reader would quietly replace them.
bool ClockerTransformationUsable(SXMLElement* information, FSample* sample)
{
    SXMLElement* vt = information->GetFirstElement("VectorTransformation");
    // A description without this section is a plain graph and has no values to check here.
    if (vt == nullptr) return true;
    double pivot = 0.25, xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    vt->Get("VectorPivot", pivot, 0.0);
    vt->Get("XMin", xMin, 0.0);
    vt->Get("XMax", xMax, 1.0);
    vt->Get("YMin", yMin, 0.0);
    vt->Get("YMax", yMax, 1.0);
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(pivot > 0 && pivot < 1)) return false;
    if (!ClockerFinite(xMin) || !ClockerFinite(xMax) || !(xMin < xMax)) return false;
    if (!ClockerFinite(yMin) || !ClockerFinite(yMax) || !(yMin < yMax)) return false;
    SXMLElement* cursor = nullptr;
    while (SXMLElement* d = vt->GetNextElement("VectorDefinition", cursor)) {
        SString name;
        d->GetAttributeValue("Parameter", name);
        // One definition for a parameter this sample lacks makes the whole description unusable.
        if (sample->FindParmByName(name, false) == nullptr) return false;
        double x = 0, y = 0, p = 0;
        d->Get("XFactor", x, 0.0);
        d->Get("YFactor", y, 0.0);
        d->Get("Pivot", p, 0.0);
        if (!ClockerFinite(x) || !ClockerFinite(y) || !(p > 0 && p < 1)) return false;
    }
    return true;
}

}  // namespace

// ---- static entry points ----------------------------------------------------------------------

SInt32 Clocker::DoClocker(FGraphNode* node, LPane* pane)
{
    // A graph with one dimension has no second axis to project onto, so the dialog does not open
    // and the result is 0. The result 1 says that the dialog ran, not that something was changed.
    GraphSpec* spec = node != nullptr ? node->GetGraphSpec(pane) : nullptr;
    if (spec == nullptr || spec->Dimensions() == 1) return 0;
    auto dialog = std::make_unique<Clocker>(node, pane);
    RunDialog(*dialog);
    return 1;
}

SInt32 Clocker::DoClocker(FLayoutItem** items, long count)
{
    if (items == nullptr || count <= 0 || items[0] == nullptr) return 0;
    // The first item alone decides whether the dialog opens, and it also supplies the starting
    // spec.
    GraphSpec* spec = items[0]->GetGraphSpec();
    if (spec == nullptr || spec->Dimensions() == 1) return 0;
    auto dialog = std::make_unique<Clocker>(items, count);
    RunDialog(*dialog);
    return 1;
}

// Passes messages until the dialog is finished. The notice about running tasks is information
// only; the dialog opens after it all the same.
void Clocker::RunDialog(Clocker& dialog)
{
    if (gTaskManager != nullptr && (gTaskManager->TaskCount() > 0 || gTaskManager->IsExecuting()))
        Notify(kClockerTasksRunningNotice, "");
    for (;;) {
        const MessageT message = dialog.DoDialog();
        // Noted before the task runs and acted on after it, so the last pass also gives the queue
        // a turn.
        const bool leave = message == 'Done' || dialog.IsDone();
        // Plots queued by the edits are drawn while the dialog is open.
        if (gTaskManager != nullptr) gTaskManager->DoOneTask();
        if (leave) break;
    }
}

// Returns a graph to its plain X against Y form without opening the dialog. The changes are made
// on a separate spec and reach the node in the last call.
void Clocker::ClearClocker(FGraphNode* node, LPane* pane)
{
    if (node == nullptr) return;
    GraphSpec* current = node->GetGraphSpec(pane);
    if (current == nullptr) return;
    FSample* sample = node->ParentSample();
    FWorkspace* workspace = sample != nullptr ? sample->GetWorkspace() : nullptr;
    GraphSpec spec(current, WorkspacePrefsOf(workspace));
    // Names count from 0, so the first two, for X and Y, remain.
    spec.GetAxisNames().RemoveItemsAfter(1);
    spec.ClearTransformations();
    ClockerAxisDecorations(spec, workspace);
    node->SetGraphSpec(&spec, false, pane);
}

// ---- construction -----------------------------------------------------------------------------

Clocker::Clocker(FGraphNode* node, LPane* pane)
    : StDialogHandler(kClockerDialogLayout, LCommander::GetTopCommander()), fNode(node), fPane(pane)
{
    // The sample must be known before MakeSpecs, which takes the workspace from it, and both specs
    // must exist before DisplayWindow fills them.
    fSample = node != nullptr ? node->ParentSample() : nullptr;
    MakeSpecs();
    DisplayWindow();
}

Clocker::Clocker(FLayoutItem** items, long count)
    : StDialogHandler(kClockerDialogLayout, LCommander::GetTopCommander())
{
    // Null entries are left out here, so later loops over fItems can use each pointer without a
    // test.
    for (long i = 0; items != nullptr && i < count; ++i)
        if (items[i] != nullptr) fItems.push_back(items[i]);
    // The first item stands for all of them: its node gives the sample, its parameters and the
    // histograms, while edits are applied to every item in the list.
    fNode = !fItems.empty() ? fItems.front()->CurrentGraphNode(1) : nullptr;
    fSample = fNode != nullptr ? fNode->ParentSample() : nullptr;
    MakeSpecs();
    DisplayWindow();
}

// Needs fSample to be set. Without a sample the workspace is null, and the specs are built from
// whatever WorkspacePrefsOf gives for that.
void Clocker::MakeSpecs()
{
    fWorkspace = fSample != nullptr ? fSample->GetWorkspace() : nullptr;
    GenericPreferences* prefs = WorkspacePrefsOf(fWorkspace);
    fWorkingSpec = std::make_unique<GraphSpec>(prefs);
    fBackupSpec = std::make_unique<GraphSpec>(prefs);
}

// Layout items take precedence over the node, the same choice SetCurrentGraphSpec makes when
// writing. Reading and writing must agree, since some edits write the spec and then load it again
// from here. The result can be null.
GraphSpec* Clocker::SourceSpec() const
{
    if (!fItems.empty()) return fItems.front()->GetGraphSpec();
    return fNode != nullptr ? fNode->GetGraphSpec(fPane) : nullptr;
}

Clocker::~Clocker() = default;

void Clocker::DisplayWindow()
{
    LWindow* d = GetDialog();
    fPasteSpec = d != nullptr ? d->FindPaneByID('PsSp') : nullptr;
    if (fPasteSpec == nullptr) AssertionFailed("fPasteSpec", kClockerSource, __LINE__);
    fParms = d != nullptr ? dynamic_cast<SPopupMenu*>(d->FindPaneByID('Parm')) : nullptr;
    if (fParms == nullptr) AssertionFailed("fParms", kClockerSource, __LINE__);
    fClock = d != nullptr ? dynamic_cast<SPicture*>(d->FindPaneByID('Ctrl')) : nullptr;
    if (fClock == nullptr) AssertionFailed("fClock", kClockerSource, __LINE__);
    fHistoView = d != nullptr ? dynamic_cast<SPicture*>(d->FindPaneByID('Hist')) : nullptr;
    if (fHistoView == nullptr) AssertionFailed("fHistoView", kClockerSource, __LINE__);

    fParms->RemoveAll();
    // This heading is item 1, so parameters begin at item 2; DoParameterMenu and SetParmMenuMarks
    // both pass over item 1.
    fParms->Append(SString("Add/Remove Parameter..."));
    if (fSample != nullptr) fSample->FillDimensionPopUp(fParms->GetMenuUtility(), false, 1, false, false);
    fParms->SetValue(1);
    fClock->AddListener(this);
    fHistoView->AddListener(this);
    fClock->PinToFrame(true);
    fHistoView->PinToFrame(true);
    // The pane sizes are read once, here; drawing and hit tests work from these stored values.
    fClock->GetFrameSize(fClockSize);
    fHistoView->GetFrameSize(fHistoSize);

    // Taken before GetNodeSpec, which may add or drop transformation records in the working spec.
    // The backup therefore keeps the graph as it was found, for Cancel.
    if (GraphSpec* source = SourceSpec())
        fBackupSpec->CopyFromGraphSpec(source);
    GetNodeSpec();
    LoadCurrentValuesToGraphs();
    ClockerEnable(fPasteSpec, PasteableSpec());
    if (d != nullptr) d->Show();
}

// Reloads the working spec from the graph and rebuilds fTrans with one record for each axis name,
// two at the least. The rest of the class depends on names and records having the same index.
void Clocker::GetNodeSpec()
{
    if (GraphSpec* source = SourceSpec())
        fWorkingSpec->CopyFromGraphSpec(source);
    fTrans.clear();
    if (const SwappableParmTransArray* v = fWorkingSpec->GetTransformations())
        for (SInt32 i = 0; i < v->GetCount(); ++i) fTrans.push_back((*v)[i]);
    const float a = fWorkingSpec->GetTransformPivot();
    // A graph without a transformation is shown as one that changes nothing, which gives the
    // person two knobs on the axes to start from.
    if (!fWorkingSpec->UsesTransformedParms()) {
        // The plain graph: the X parameter along X, the Y parameter along Y.
        fTrans = {ParameterTransformation{1.0f, 0.0f, a}, ParameterTransformation{0.0f, 1.0f, a}};
        PushTransformations();
    } else if (const size_t names = size_t(std::max<SInt32>(2, fWorkingSpec->GetAxisNames().GetCount()));
               fTrans.size() != names) {
        // One record per parameter: a window-only transformation, or a
        // stored one that lost records, gets its axes' own directions.
        while (fTrans.size() < names) {
            // With three names and one stored record, the second gets (0, 1) and the third (0, 0),
            // so the third knob lies at the centre until it is dragged.
            const size_t i = fTrans.size();
            fTrans.push_back(ParameterTransformation{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, a});
        }
        // Surplus records are cut from the end, which leaves the earlier ones beside their names.
        fTrans.resize(names);
        PushTransformations();
    }
    SetParmMenuMarks();
}

// fTrans is only a copy, so the spec knows nothing of a change to it until this runs. Each edit of
// a record has to be followed by this call before the spec is applied.
void Clocker::PushTransformations()
{
    fWorkingSpec->SetTransformations(fTrans.data(), SInt32(fTrans.size()));
}

void Clocker::SetParmMenuMarks()
{
    if (fParms == nullptr) return;
    const long count = fParms->GetCount();
    // Every mark is cleared first, so a parameter that was just removed loses its bullet.
    for (long item = 1; item <= count; ++item) fParms->SetItemMark(short(item), 0);
    if (fSample == nullptr) return;
    const SStringArray& names = fWorkingSpec->GetAxisNames();
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        GParameter* parm = fSample->FindParmByName(*names[i], false);
        if (parm == nullptr) continue;
        SString descriptor;
        parm->GetDescriptor(descriptor);
        // The menu lists descriptors while the axes hold names, so each name goes through its
        // parameter to find the item.
        const long item = fParms->Find(descriptor);
        if (item > 1) fParms->SetItemMark(short(item), kClockerMenuBullet);
    }
}

// Applies the working spec and redraws both pictures. Without a node it does nothing, even when
// there are layout items.
void Clocker::SetCurrentGraphSpec()
{
    if (fNode == nullptr) return;
    if (fItems.empty()) {
        fNode->SetGraphSpec(fWorkingSpec.get(), false, fPane);
    } else {
        for (FLayoutItem* item : fItems) {
            // Every item receives the same spec, so items that differed before are alike after the
            // first edit.
            item->SetGraphSpec(fWorkingSpec.get());
            item->InvalidatePicture();
        }
    }
    ComputeDrawHistograms();
    DrawClock();
}

// ---- messages ---------------------------------------------------------------------------------

void Clocker::ListenToMessage(MessageT message, void* data)
{
    switch (message) {
    case 'ClrV': ClearCurrentValues(); break;
    case 'Cncl':
        // The old graph is put back before the common exit below, which ends the dialog for both
        // messages.
        Cancel();
        [[fallthrough]];
    case 'Exit':
        // The base handler is told 'Done' and fDone is set as well; RunDialog leaves on either.
        StDialogHandler::ListenToMessage('Done', data);
        fDone = true;
        break;
    case 'CpSp': CopySpec(); break;
    case 'PsSp': PasteSpec(); break;
    case 'Parm':
        if (fParms != nullptr) DoParameterMenu(fParms->GetValue());
        break;
    case msg_SPictureSingleClick:
    case msg_SPictureDoubleClick: ClickPicture(static_cast<SPictureClick*>(data)); break;
    case msg_SPictureAdjustMouse: AdjustMousePicture(static_cast<SPictureClick*>(data)); break;
    default: StDialogHandler::ListenToMessage(message, data); break;
    }
    // Checked after every message, because the clipboard may have changed in the meantime. Mouse
    // movement over the pictures also comes through here, so PasteableSpec runs often.
    if (fPasteSpec != nullptr) ClockerEnable(fPasteSpec, PasteableSpec());
}

Boolean Clocker::ObeyCommand(CommandT command, void*)
{
    // A command is treated as a message without data. The picture cases accept that, since their
    // methods return on a null click. The result is true for every command, so each counts as
    // handled here.
    ListenToMessage(MessageT(command), nullptr);
    return true;
}

// ---- editing ----------------------------------------------------------------------------------

void Clocker::DoParameterMenu(SInt32 item)
{
    if (item <= 1 || fParms == nullptr || fSample == nullptr) return;
    SString text;
    fParms->GetMenuItemText(short(item), text);
    GParameter* parm = fSample->FindParmByDescriptor(text, false, false);
    if (parm != nullptr) {
        const SString name = parm->Name();
        SStringArray& names = fWorkingSpec->GetAxisNames();
        // Stays -1 when the parameter is not yet on the graph, which makes the menu a switch: a
        // new parameter is added, a present one removed.
        SInt32 index = -1;
        for (SInt32 i = 0; i < names.GetCount() && index < 0; ++i)
            if (names[i]->IsEqual(name)) index = i;
        if (index < 0) {
            names.InsertItemAt(names.GetCount(), name);
            // The new knob starts halfway along both axes, at 45 degrees and about 0.71 of the
            // radius, clear of the two axis directions.
            fTrans.push_back(ParameterTransformation{0.5f, 0.5f, fWorkingSpec->GetTransformPivot()});
            PushTransformations();
        } else if (names.GetCount() > 2) {
            // A transformation keeps at least two parameters.
            names.Delete(index);
            // Name and record leave at the same index, so those behind them move up together.
            if (size_t(index) < fTrans.size()) fTrans.erase(fTrans.begin() + index);
            PushTransformations();
        }
        // Reads the records back from the spec, so fTrans holds what the spec accepted.
        fTrans.clear();
        if (const SwappableParmTransArray* v = fWorkingSpec->GetTransformations())
            for (SInt32 i = 0; i < v->GetCount(); ++i) fTrans.push_back((*v)[i]);
        // The factor sums have changed, so the bounds are worked out again from the unchanged
        // handles. Adding X factor 0.5 to a single 1 moves the upper bound from 1 to 1.5 when the
        // handle is at the end.
        SetAxisBoundsFromUI();
        SetCurrentGraphSpec();
        SetParmMenuMarks();
    }
    // Back to the heading, whether or not the parameter was found.
    fParms->SetValue(1);
}

void Clocker::ClearCurrentValues()
{
    fWorkingSpec->GetAxisNames().RemoveItemsAfter(1);
    fWorkingSpec->ClearTransformations();
    SetScaleFractions(0, 1, 0, 1);
    ClockerAxisDecorations(*fWorkingSpec, fWorkspace);
    // The cleared spec must be applied before GetNodeSpec, which loads from the graph; in the
    // other order the old transformation would come back.
    SetCurrentGraphSpec();
    GetNodeSpec();
    LoadCurrentValuesToGraphs();
}

// Leaves fTrans and fScale as they are, because its caller goes on to close the dialog.
void Clocker::Cancel()
{
    fWorkingSpec->CopyFromGraphSpec(fBackupSpec.get());
    SetCurrentGraphSpec();
}

void Clocker::CopySpec()
{
    // The element belongs to this method and is freed on leaving, also when the text is written.
    std::unique_ptr<SXMLElement> element(fWorkingSpec->StreamToXML());
    if (element == nullptr) return;
    SString text;
    element->StreamTo(text);
    UScrap::SetData('TEXT', text.Data(), text.Length(), true);
}

// Answers whether the clipboard holds a graph that this sample can show, without changing the
// working spec. The cheap tests come first: type, length, then the name of the outer element. The
// XML's own values are checked before a spec reads them.
bool Clocker::PasteableSpec()
{
    if (fSample == nullptr || !UScrap::HasData('TEXT')) return false;
    std::string data;
    if (!ClipboardService::Get().Fetch('TEXT', data) || data.empty() || data.size() > kClockerLongestPaste)
        return false;
    auto element = std::make_unique<SXMLElement>();
    SString text(data.data(), SInt32(data.size()));
    if (!element->StreamFrom(text) || !element->GetName().IsEqual(SString(XMLElem_GR_GraphInformation)))
        return false;
    if (!ClockerTransformationUsable(element.get(), fSample)) return false;
    // The whole description must read, as a graph of two or more
    // parameters, all of which this sample has.
    GraphSpec trial(fWorkingSpec->GetPrefsSource());
    try {
        // An exception from the reader counts as unusable, like a false result.
        if (!trial.StreamFromXML(element.get(), SXMLReadContext())) return false;
    } catch (...) {
        return false;
    }
    const SStringArray& names = trial.GetAxisNames();
    if (trial.Dimensions() < 2 || names.GetCount() < 2) return false;
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (fSample->FindParmByName(*names[i], false) == nullptr) return false;
    return true;
}

void Clocker::PasteSpec()
{
    // Tested again because the clipboard can change after the button was enabled.
    if (!PasteableSpec()) return;
    std::string data;
    ClipboardService::Get().Fetch('TEXT', data);
    auto element = std::make_unique<SXMLElement>();
    SString text(data.data(), SInt32(data.size()));
    if (!element->StreamFrom(text)) return;
    try {
        // A copy is in the form written today, whatever document was read last.
        if (!fWorkingSpec->StreamFromXML(element.get(), SXMLReadContext())) return;
    } catch (...) {
        return;
    }
    // Applied first and then loaded back, in the order ClearCurrentValues needs too, so that
    // fTrans matches the pasted names.
    SetCurrentGraphSpec();
    GetNodeSpec();
    LoadCurrentValuesToGraphs();
}

// The order is fixed: X low, X high, Y low, Y high. TrackScaleHandle finds a handle by that index.
// Fraction 0 is the left or bottom end of a scale and 1 the right or top end.
void Clocker::SetScaleFractions(float xLow, float xHigh, float yLow, float yHigh)
{
    fScale[0] = xLow;
    fScale[1] = xHigh;
    fScale[2] = yLow;
    fScale[3] = yHigh;
}

// Turns the handle fractions into bounds on the range between the factor sums. With X factors 1
// and -0.5 the range is -0.5 to 1, so handles at 0.2 and 0.8 give -0.2 and 0.7.
void Clocker::SetAxisBoundsFromUI()
{
    const ClockerFactorSums s = SumClockerFactors(fTrans);
    const float xMin = s.nx + fScale[0] * (s.px - s.nx);
    float xMax = s.nx + fScale[1] * (s.px - s.nx);
    // When all factors along an axis are zero the range has no width, and the bounds would
    // coincide; the upper one is moved up by 0.1.
    if (xMax == xMin) xMax = xMin + 0.1f;
    const float yMin = s.ny + fScale[2] * (s.py - s.ny);
    float yMax = s.ny + fScale[3] * (s.py - s.ny);
    if (yMax == yMin) yMax = yMin + 0.1f;
    fWorkingSpec->SetTransformMinMax(xMin, xMax, yMin, yMax);
}

// The reverse of SetAxisBoundsFromUI: bounds of -0.2 and 0.7 over a range of -0.5 to 1 give
// fractions 0.2 and 0.8. Both pictures are redrawn afterwards.
void Clocker::LoadCurrentValuesToGraphs()
{
    const ClockerFactorSums s = SumClockerFactors(fTrans);
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    fWorkingSpec->GetTransformMinMax(xMin, xMax, yMin, yMax);
    // The sums are equal only when both are zero, and 0.1 then keeps the divisions below from
    // dividing by zero.
    const float px = s.px == s.nx ? s.px + 0.1f : s.px;
    const float py = s.py == s.ny ? s.py + 0.1f : s.py;
    SetScaleFractions((xMin - s.nx) / (px - s.nx), (xMax - s.nx) / (px - s.nx), (yMin - s.ny) / (py - s.ny),
                      (yMax - s.ny) / (py - s.ny));
    ComputeDrawHistograms();
    DrawClock();
}

// ---- drawing ----------------------------------------------------------------------------------

RGBColor Clocker::ParameterColor(SInt32 i) { return kClockerParmColors[((i % 8) + 8) % 8]; }

// Keeps a pivot strictly between 0 and 1, the same open range a pasted description must keep to. A
// value that is not finite becomes 0.5.
float Clocker::LimitPivot(float pivot)
{
    if (!std::isfinite(pivot)) return 0.5f;
    return std::clamp(pivot, kPivotEpsilon, 1.0f - kPivotEpsilon);
}

// Puts the circle near the top right, leaving room at the left and bottom for the two scales. A
// pane of 300 by 300 gives radius 119 and centre (166, 134), so the circle spans 47 to 285 across
// and 15 to 253 down.
Clocker::ClockGeometry Clocker::GetClockDimensions(SInt32 width, SInt32 height)
{
    ClockGeometry g;
    // The double one unit in the last place below 0.8.
    const double k = 0.7999999999999999;
    // The constant matters at whole results: 300 times it falls just short of 240 and truncates to
    // 239, where 0.8 would give 240 and a radius of 120.
    g.radius = SInt32(std::trunc(double(std::min(width, height)) * k)) / 2;
    g.h = SInt32(std::trunc(double(width) * 0.95)) - g.radius;
    g.v = SInt32(std::trunc(double(height) * 0.05 + g.radius));
    return g;
}

SInt32 Clocker::HandleX(float fraction) const
{
    // With the scale starting at 47 and 238 long, fraction 0.5 gives 166, the centre of the
    // circle.
    return SInt32(std::trunc(double(fXScaleLeft) + double(fXScaleLength) * double(fraction)));
}

SInt32 Clocker::HandleY(float fraction) const
{
    // Pixels count downward but the scale upward, hence the reversal: from a top of 15 and a
    // length of 238, fraction 1 gives 15 and fraction 0 gives 253.
    return SInt32(std::trunc(double(fYScaleTop) + double(fYScaleLength) * (1.0 - double(fraction))));
}

void Clocker::RedrawPane(LPane* pane)
{
    if (pane == nullptr) return;
    pane->Refresh();
    LWindow* window = GetDialog();
    // Refresh only marks the pane for drawing. A drag loops without returning to the event loop,
    // so the window is updated here to make the change visible at once.
    if (window != nullptr && window->IsVisible()) window->UpdatePort();
}

void Clocker::DrawClock()
{
    const SInt32 W = fClockSize.width, H = fClockSize.height;
    const ClockGeometry g = Geometry();
    const SInt32 r = g.radius, cx = g.h, cy = g.v;
    // These fields are set before the early return and are what the handle positions and band
    // tests work from, so DrawClock has to run before a hit test or a scale drag.
    fXScaleLeft = cx - r;
    fXScaleLength = 2 * r;
    fYScaleTop = cy - r;
    fYScaleLength = 2 * r;
    fXBand = (H - cy - r) / 2;
    fYBand = (cx - r) / 2;
    if (fClock == nullptr || W <= 0 || H <= 0) return;

    Rect frame{0, 0, SInt16(H), SInt16(W)};
    auto pic = std::make_unique<Pic>("clock");
    {
        // The inner block ends the recording before the picture is handed to the pane.
        StPicOpen open(pic.get(), frame);
        sPicGraph.PenNormal();
        sPicGraph.PenSize(2, 2);
        const RGBColor black = kBlack;
        sPicGraph.RGBForeColor(&black);
        Rect outer{SInt16(cy - r), SInt16(cx - r), SInt16(cy + r), SInt16(cx + r)};
        sPicGraph.FrameOval(&outer);
        const SInt32 pr = SInt32(std::trunc(float(r) * fWorkingSpec->GetTransformPivot()));
        Rect pivot{SInt16(cy - pr), SInt16(cx - pr), SInt16(cy + pr), SInt16(cx + pr)};
        const RGBColor gray = kGray6;
        sPicGraph.RGBForeColor(&gray);
        sPicGraph.FrameOval(&pivot);

        for (size_t i = 0; i < fTrans.size(); ++i) {
            const RGBColor c = ParameterColor(SInt32(i));
            sPicGraph.RGBForeColor(&c);
            const SInt16 kx = ClockerShort(cx + std::trunc(double(r) * fTrans[i].XFactor));
            // Subtracted because a positive Y factor points up while pixels count down. ClockHit
            // uses the same formula and must change along with this one.
            const SInt16 ky = ClockerShort(cy - std::trunc(double(r) * fTrans[i].YFactor));
            sPicGraph.MoveTo(SInt16(cx), SInt16(cy));
            sPicGraph.LineTo(kx, ky);
            // Reaches 3 pixels one way and 5 the other, because the 2 by 2 pen draws right of and
            // below its point; the disc is thus centred on the line's end.
            Rect knob{SInt16(ky - 3), SInt16(kx - 3), SInt16(ky + 5), SInt16(kx + 5)};
            sPicGraph.PaintOval(&knob);
        }

        char text[32];
        ClockerThreeFigures(fWorkingSpec->GetTransformPivot(), text, sizeof text);
        ClockerTextTraits();
        sPicGraph.RGBForeColor(&gray);
        ClockerTextEndingAt(text, SInt16(cx + r), SInt16(cy - r + 12));

        sPicGraph.PenSize(2, 2);
        sPicGraph.RGBForeColor(&black);
        sPicGraph.MoveTo(SInt16(cx - r), SInt16(H - fXBand));
        sPicGraph.Line(SInt16(2 * r), 0);
        sPicGraph.MoveTo(SInt16(fYBand), SInt16(cy - r));
        sPicGraph.Line(0, SInt16(2 * r));

        const RGBColor blue = kBlue;
        sPicGraph.RGBForeColor(&blue);
        // Index 0 is the low handle and 1 the high one; the Y handles follow two places later in
        // fScale.
        for (int k = 0; k < 2; ++k) {
            // The mark crosses the scale line evenly: with a band of 24 it runs from 12 to 36
            // pixels above the bottom edge, and the line lies at 24.
            sPicGraph.MoveTo(SInt16(HandleX(fScale[k])), SInt16(H - fXBand / 2));
            sPicGraph.Line(0, SInt16(-fXBand));
            sPicGraph.MoveTo(SInt16(fYBand / 2), SInt16(HandleY(fScale[2 + k])));
            sPicGraph.Line(SInt16(fYBand), 0);
        }
    }
    // After release this method no longer owns the picture.
    fClock->SetPicture(pic.release(), true);
    RedrawPane(fClock);
}

// Makes one entry for each axis name, null where there is no parameter, so an index means the same
// in the names, fTrans and fHistograms. Without a sample or node the list stays empty.
void Clocker::ComputeHistograms()
{
    fHistograms.clear();
    if (fSample == nullptr || fNode == nullptr) return;
    StGetFullMask mask(fNode);
    const SStringArray& names = fWorkingSpec->GetAxisNames();
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        GParameter* parm = fSample->FindParmByName(*names[i], true);
        if (parm == nullptr) {
            // A pasted name the sample lacks draws an empty strip.
            fHistograms.push_back(nullptr);
            continue;
        }
        // At least one bucket, and no more than the pane has pixels across, since finer ones could
        // not be seen: a range of 1024 in a pane 200 wide gives 200.
        const SInt32 buckets = std::max<SInt32>(
            1, std::min<SInt32>(SInt32(parm->GetDataRange(false)), std::max<SInt32>(1, fHistoSize.width)));
        auto h = std::make_unique<GHistogram>(parm, fSample->GetGateMgr(), mask.Get(), buckets, 0, -1, false, true);
        h->Smooth(-1, 0, buckets - 1);
        fHistograms.push_back(std::move(h));
    }
}

// Draws from the histograms already computed, so TrackHistoPivot can call it repeatedly without
// counting events again.
void Clocker::DrawHistograms()
{
    const SInt32 Wh = fHistoSize.width, Hh = fHistoSize.height;
    if (fHistoView == nullptr || Wh <= 0 || Hh <= 0) return;
    const SStringArray& names = fWorkingSpec->GetAxisNames();
    const SInt32 n = names.GetCount();
    Rect frame{0, 0, SInt16(Hh), SInt16(Wh)};
    auto pic = std::make_unique<Pic>("histos");
    {
        StPicOpen open(pic.get(), frame);
        ClipRect(&frame);
        for (SInt32 i = 0; i < n && n > 0; ++i) {
            // This is the bottom of the strip. Three strips in a height of 200 end at 66, 133 and
            // 200, and each plot is 56 high, which leaves 10 pixels for the name above it.
            const SInt32 y = Hh * (i + 1) / n;
            const SInt32 s = Hh / n - 10;
            const RGBColor c = ParameterColor(i);
            // With so many parameters that a strip is 10 pixels or less, nothing is drawn for it.
            if (s <= 0) continue;
            // The list may be shorter than the names, or hold null; the name and pivot are still
            // drawn then.
            if (size_t(i) < fHistograms.size() && fHistograms[size_t(i)] != nullptr) {
                SLayoutOptionRec options;
                options.lineColor = c;
                options.fillColor = c;
                options.filled = 1;
                fHistograms[size_t(i)]->Plot(0, SInt16(y), SInt16(Wh), SInt16(s), 0, 0, &options);
            }
            ClockerTextTraits();
            sPicGraph.RGBForeColor(&c);
            const SString& name = *names[i];
            sPicGraph.MoveTo(5, SInt16(y - s));
            sPicGraph.DrawText(name.Data(), 0, SInt16(std::min<SInt32>(name.Length(), 255)));

            const float p = size_t(i) < fTrans.size() ? fTrans[size_t(i)].Pivot : fWorkingSpec->GetTransformPivot();
            const RGBColor gray = kGray6;
            sPicGraph.RGBForeColor(&gray);
            sPicGraph.PenSize(2, 2);
            // The pivot mark leaves about a tenth of the plot free at the bottom and at the top.
            sPicGraph.MoveTo(ClockerShort(std::trunc(double(Wh) * p)), SInt16(y - s / 10));
            sPicGraph.Line(0, SInt16(-(8 * s / 10)));
            sPicGraph.PenSize(1, 1);
            char text[32];
            ClockerThreeFigures(p, text, sizeof text);
            ClockerTextEndingAt(text, SInt16(Wh - 2), SInt16(y - s));
        }
    }
    fHistoView->SetPicture(pic.release(), true);
    RedrawPane(fHistoView);
}

void Clocker::ComputeDrawHistograms()
{
    ComputeHistograms();
    DrawHistograms();
    // The histograms are dropped once drawn; a drag of a pivot computes its own set and keeps it
    // for its duration.
    fHistograms.clear();
}

// ---- hit tests --------------------------------------------------------------------------------

bool Clocker::InXBand(Point p) const
{
    // The band reaches from the bottom edge to as far above the scale line as the line is above
    // the edge. A point below the pane gives a negative distance and is outside.
    const SInt32 below = fClockSize.height - p.v;
    return below >= 0 && below <= 2 * fXBand;
}

bool Clocker::InYBand(Point p) const { return p.h >= 0 && p.h <= 2 * fYBand; }

// The order of tests settles overlaps: knobs come first, then the pivot circle, then the handles.
// Where two knobs lie together, the one with the lower index is taken. The parameter is -1 for
// everything but a knob.
Clocker::Hit Clocker::ClockHit(Point p, SInt32& parameter) const
{
    const ClockGeometry g = Geometry();
    parameter = -1;
    for (size_t i = 0; i < fTrans.size(); ++i) {
        const SInt32 kx = g.h + SInt32(std::trunc(double(g.radius) * fTrans[i].XFactor));
        const SInt32 ky = g.v - SInt32(std::trunc(double(g.radius) * fTrans[i].YFactor));
        if (std::abs(p.h - kx) < 5 && std::abs(p.v - ky) < 5) {
            parameter = SInt32(i);
            return Hit::kKnob;
        }
    }
    const double dist = std::hypot(double(p.h - g.h), double(p.v - g.v));
    const SInt32 pr = SInt32(std::trunc(float(g.radius) * fWorkingSpec->GetTransformPivot()));
    // Compares the distance from the centre with the pivot radius, so the ring can be grabbed
    // anywhere along it, within 4 pixels on either side.
    if (std::abs(SInt32(std::trunc(dist)) - pr) < 5) return Hit::kPivotCircle;
    if (InXBand(p)) {
        if (std::abs(p.h - HandleX(fScale[0])) < 5) return Hit::kXLow;
        if (std::abs(p.h - HandleX(fScale[1])) < 5) return Hit::kXHigh;
    }
    if (InYBand(p)) {
        if (std::abs(p.v - HandleY(fScale[2])) < 5) return Hit::kYLow;
        if (std::abs(p.v - HandleY(fScale[3])) < 5) return Hit::kYHigh;
    }
    return Hit::kNone;
}

// Finds the strip first and then tests the distance to its pivot mark, which must be less than 4
// pixels.
Clocker::Hit Clocker::HistoHit(Point p, SInt32& parameter) const
{
    parameter = -1;
    const SInt32 n = fWorkingSpec->GetAxisNames().GetCount();
    const SInt32 strip = n > 0 ? fHistoSize.height / n : 0;
    if (strip <= 0 || p.v < 0) return Hit::kNone;
    const SInt32 i = p.v / strip;
    // Strip height is rounded down, so a few pixels can remain at the bottom: three strips of 66
    // in a height of 200 put rows 198 and 199 at index 3, which is no strip.
    if (i >= n || size_t(i) >= fTrans.size()) return Hit::kNone;
    if (std::abs(p.h - SInt32(std::trunc(double(fHistoSize.width) * fTrans[size_t(i)].Pivot))) < 4) {
        parameter = i;
        return Hit::kHistoPivot;
    }
    return Hit::kNone;
}

// ---- the mouse --------------------------------------------------------------------------------

Point Clocker::MouseInPane(LPane* pane) const
{
    Point p = LocalMouseOf(pane);
    Rect frame;
    pane->CalcLocalFrameRect(frame);
    // Hit tests and geometry count from the pane's top left corner, so the frame's origin is taken
    // off.
    p.h = SInt16(p.h - frame.left);
    p.v = SInt16(p.v - frame.top);
    return p;
}

// Sends a click to the drag for whatever lies under it. The drag runs until the button is
// released, so its edit is complete on return. A click that hits nothing is left unhandled.
void Clocker::ClickPicture(SPictureClick* click)
{
    if (click == nullptr || click->mouseDown == nullptr || click->picture == nullptr) return;
    Point p = click->mouseDown->whereLocal;
    Rect frame;
    click->picture->CalcLocalFrameRect(frame);
    p.h = SInt16(p.h - frame.left);
    p.v = SInt16(p.v - frame.top);
    SInt32 parameter = -1;
    if (click->picture == fClock) {
        switch (ClockHit(p, parameter)) {
        case Hit::kKnob: TrackSegment(parameter); break;
        case Hit::kPivotCircle: TrackPivotCircle(); break;
        case Hit::kXLow: TrackXAxisBounds(true); break;
        case Hit::kXHigh: TrackXAxisBounds(false); break;
        case Hit::kYLow: TrackYAxisBounds(true); break;
        case Hit::kYHigh: TrackYAxisBounds(false); break;
        default: return;
        }
    } else if (click->picture == fHistoView) {
        if (HistoHit(p, parameter) != Hit::kHistoPivot) return;
        TrackHistoPivot(parameter);
    } else {
        return;
    }
    click->handled = true;
}

void Clocker::AdjustMousePicture(SPictureClick* click)
{
    if (click == nullptr || click->picture == nullptr || click->macEvent == nullptr) return;
    Point p = click->macEvent->where;
    // The event's position is global, unlike the local one a click carries, so it is converted in
    // two steps before the frame's origin is taken off.
    click->picture->GlobalToPortPoint(p);
    click->picture->PortToLocalPoint(p);
    Rect frame;
    click->picture->CalcLocalFrameRect(frame);
    p.h = SInt16(p.h - frame.left);
    p.v = SInt16(p.v - frame.top);
    SInt32 parameter = -1;
    Hit hit = Hit::kNone;
    if (click->picture == fClock) hit = ClockHit(p, parameter);
    else if (click->picture == fHistoView) hit = HistoHit(p, parameter);
    switch (hit) {
    case Hit::kKnob:
    case Hit::kPivotCircle: UCursor::SetCursorID(kClockerCursorKnob); break;
    case Hit::kXLow:
    case Hit::kXHigh:
    case Hit::kHistoPivot: UCursor::SetCursorID(kClockerCursorHorizontal); break;
    case Hit::kYLow:
    case Hit::kYHigh: UCursor::SetCursorID(kClockerCursorVertical); break;
    // Over nothing that can be dragged the event stays unhandled and the cursor is not set here.
    default: return;
    }
    click->handled = true;
}

namespace {

// The task manager's tick runs on every pass of a drag, and refreshes its
// progress every tick while the drag lasts.
class StClockerDrag {
public:
    StClockerDrag()
    {
        if (gTaskManager != nullptr) gTaskManager->fTickInterval = 1;
    }
    // Being a destructor, this also runs on the early returns of the tracking methods. It sets the
    // fixed value 30, not the interval found at the start.
    ~StClockerDrag()
    {
        if (gTaskManager != nullptr) gTaskManager->fTickInterval = 30;
    }
    // A copy's destructor would end the faster ticking while the drag still runs.
    StClockerDrag(const StClockerDrag&) = delete;
    StClockerDrag& operator=(const StClockerDrag&) = delete;
    static void Tick()
    {
        if (gTaskManager != nullptr) gTaskManager->DoTick(0, 0, true);
    }
};

}  // namespace

// Drags one knob. The circle is redrawn as the mouse moves, while the graph itself changes once,
// after the button is released.
void Clocker::TrackSegment(SInt32 parameter)
{
    if (parameter < 0 || size_t(parameter) >= fTrans.size()) return;
    StClockerDrag drag;
    const ClockGeometry g = Geometry();
    if (g.radius <= 0) return;
    const float startPivot = fTrans[size_t(parameter)].Pivot;
    auto follow = [&](Point p) {
        // Point takes the vertical coordinate first, hence the order of the centre's values.
        if (ShiftKeyIsDown()) p = PinPtTo45Degrees(Point{SInt16(g.v), SInt16(g.h)}, p);
        // Offsets become fractions of the radius. For a radius of 100, a mouse 120 to the right
        // and 160 up gives (1.2, 1.6) at ratio 2, which is brought back to (0.6, 0.8).
        float x = float(p.h - g.h) / float(g.radius);
        float y = float(g.v - p.v) / float(g.radius);
        const float ratio = std::sqrt(x * x + y * y);
        // Beyond the circle the knob stays on it, in the mouse's direction.
        if (ratio > 1) {
            x /= ratio;
            y /= ratio;
        }
        ParameterTransformation& t = fTrans[size_t(parameter)];
        // A mouse at rest causes no redrawing.
        if (x == t.XFactor && y == t.YFactor) return;
        t = ParameterTransformation{x, y, startPivot};
        PushTransformations();
        DrawClock();
    };
    while (StillDown()) {
        follow(MouseInPane(fClock));
        StClockerDrag::Tick();
    }
    // The button may come up after the last pass of the loop, so the final position is followed
    // once more.
    follow(MouseInPane(fClock));
    // The handles kept their places while the sums behind them changed, so new bounds are worked
    // out first; the fractions are then taken from what the spec stored, and the graph is updated
    // last.
    SetAxisBoundsFromUI();
    LoadCurrentValuesToGraphs();
    SetCurrentGraphSpec();
}

// Sets the spec's pivot from the mouse's distance to the centre. Outside the circle the starting
// pivot returns and the drag counts as cancelled, but coming back inside resumes it.
void Clocker::TrackPivotCircle()
{
    StClockerDrag drag;
    const ClockGeometry g = Geometry();
    if (g.radius <= 0) return;
    const float start = fWorkingSpec->GetTransformPivot();
    bool cancelled = false;
    auto follow = [&](Point p) {
        const float x = float(std::hypot(double(p.h - g.h), double(p.v - g.v)) / double(g.radius));
        if (x <= 1) {
            cancelled = false;
            // Redraws only when the setter returns true.
            if (fWorkingSpec->SetTransformPivot(LimitPivot(x))) DrawClock();
        } else {
            cancelled = true;
            if (fWorkingSpec->SetTransformPivot(start)) DrawClock();
        }
    };
    while (StillDown()) {
        follow(MouseInPane(fClock));
        StClockerDrag::Tick();
    }
    follow(MouseInPane(fClock));
    // The starting pivot is already back in the spec and on screen, so there is nothing to apply.
    if (cancelled) return;
    LoadCurrentValuesToGraphs();
    SetCurrentGraphSpec();
}

void Clocker::TrackHistoPivot(SInt32 parameter)
{
    if (parameter < 0 || size_t(parameter) >= fTrans.size()) return;
    StClockerDrag drag;
    // Computed once for the whole drag, because DrawHistograms needs them on each move and moving
    // a pivot does not change the counts.
    ComputeHistograms();
    // Empties the list on every way out, the cancelled one included.
    struct Drop {
        std::vector<std::unique_ptr<GHistogram>>& h;
        ~Drop() { h.clear(); }
    } drop{fHistograms};
    const SInt32 n = fWorkingSpec->GetAxisNames().GetCount();
    const SInt32 strip = n > 0 ? fHistoSize.height / n : 0;
    const float start = fTrans[size_t(parameter)].Pivot;
    bool cancelled = false;
    auto follow = [&](Point p) {
        // A pane without width gives -1, which the range test below treats as outside.
        const float x = fHistoSize.width > 0 ? float(p.h) / float(fHistoSize.width) : -1;
        // The test for a negative position is needed because integer division rounds toward zero,
        // so -5 / 66 would count as strip 0.
        const bool inStrip = strip > 0 && p.v >= 0 && p.v / strip == parameter;
        float pivot = start;
        cancelled = !(inStrip && x >= 0 && x <= 1);
        if (!cancelled) pivot = LimitPivot(x);
        // Leaving the strip makes the pivot the starting one, so this lets through one redraw that
        // restores it and then nothing more.
        if (pivot == fTrans[size_t(parameter)].Pivot) return;
        fTrans[size_t(parameter)].Pivot = pivot;
        PushTransformations();
        DrawHistograms();
    };
    while (StillDown()) {
        follow(MouseInPane(fHistoView));
        StClockerDrag::Tick();
    }
    follow(MouseInPane(fHistoView));
    if (cancelled) return;
    LoadCurrentValuesToGraphs();
    SetCurrentGraphSpec();
}

namespace {

// Where a scale handle may go: its own range, truncated to a whole pixel
// when that stays inside it.
float ClockerHandleFraction(double raw, float lo, float hi, SInt32 origin, SInt32 length, bool upward)
{
    const float f = std::clamp(float(raw), lo, hi);
    if (length <= 0) return f;
    // Finds the pixel the handle is drawn on and converts it back. With origin 47 and length 238,
    // 0.5037 falls at 166.88, is cut to 166 and becomes 0.5.
    const double pixel = std::trunc(origin + length * (upward ? 1.0 - f : double(f)));
    const double back = (pixel - origin) / length;
    const float snapped = float(upward ? 1.0 - back : back);
    // Rounding to a pixel can carry the value just past a limit; the unrounded fraction is used
    // then, which keeps the gap between the handles.
    return snapped >= lo && snapped <= hi ? snapped : f;
}

}  // namespace

void Clocker::TrackXAxisBounds(bool low) { TrackScaleHandle(false, low); }

void Clocker::TrackYAxisBounds(bool low) { TrackScaleHandle(true, low); }

// Serves all four handles. Only fScale changes during the drag; the bounds and the graph follow
// after the button is released.
void Clocker::TrackScaleHandle(bool yAxis, bool low)
{
    StClockerDrag drag;
    const int first = yAxis ? 2 : 0;
    const int k = first + (low ? 0 : 1);
    const float start = fScale[k];
    bool inside = false;
    auto follow = [&](Point p) {
        inside = yAxis ? InYBand(p) : InXBand(p);
        if (!inside) {
            // Outside its band the handle jumps back to where it started, and follows the mouse
            // again on return.
            fScale[k] = start;
        } else {
            // Each handle is limited by the other: with the low one at 0.25, the high one can go
            // from 0.35 to 1. The low one starts from 0 and stops 0.1 short of the high one.
            const float lo = low ? 0.0f : fScale[first] + kClockerHandleGap;
            const float hi = low ? fScale[first + 1] - kClockerHandleGap : 1.0f;
            if (yAxis) {
                const double raw = fYScaleLength > 0 ? 1.0 - double(p.v - fYScaleTop) / fYScaleLength : 0;
                fScale[k] = ClockerHandleFraction(raw, lo, hi, fYScaleTop, fYScaleLength, true);
            } else {
                const double raw = fXScaleLength > 0 ? double(p.h - fXScaleLeft) / fXScaleLength : 0;
                fScale[k] = ClockerHandleFraction(raw, lo, hi, fXScaleLeft, fXScaleLength, false);
            }
        }
        DrawClock();
    };
    while (StillDown()) {
        follow(MouseInPane(fClock));
        StClockerDrag::Tick();
    }
    follow(MouseInPane(fClock));
    // Released outside the band, the handle is already back and drawn there, so the bounds stay as
    // they were.
    if (!inside) return;
    SetAxisBoundsFromUI();
    SetCurrentGraphSpec();
}
