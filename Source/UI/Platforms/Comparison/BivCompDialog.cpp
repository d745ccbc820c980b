/*
 * Runs the dialog that compares two populations over two axes, shows the map of their difference,
 * and makes gates from ranges of it. Run repeats a turn until closing: fetch a message, handle it,
 * then let DoBivLoop compare the controls with the values stored last turn and redraw or recompute
 * what changed. The members hold that last state, and fDiff holds the difference grid that the
 * statistics, the ROC analysis and gate making depend on. Settings survive between dialogs in
 * globals, read on opening and written back by the destructor. The object deletes itself at the
 * end of Run.
 */
#include "Source/UI/Platforms/Comparison/BivCompDialog.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/AppGlobals.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Documents/Workspace/DropBoxNodes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>

namespace {

// A sample is the same when all three parts agree; DoBivLoop pairs this with the path, since
// populations of different samples can share a path.
bool BivDlgSameID(const SampleIDT& a, const SampleIDT& b)
{
    return a.reservedID == b.reservedID && a.batchID == b.batchID && a.sampleID == b.sampleID;
}

bool BivDlgSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool BivDlgSameText(const SString& a, const SString& b) { return StdOfSString(a) == StdOfSString(b); }

// Gives empty text for a missing menu or one with no item chosen, so callers can compare names
// without testing for either.
SString BivDlgPopupText(SPopupMenu* popup)
{
    SString text;
    if (popup != nullptr && popup->GetValue() > 0) popup->GetStringValue(text);
    return text;
}

// Sets a control's value without a message: the loop reads the value itself.
template <class T>
void BivDlgSetQuietly(T* control, SInt32 value)
{
    // Broadcasting resumes just where it was on before, so a control that was already silent stays
    // silent.
    const bool was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was) control->StartBroadcasting();
}

}  // namespace

// Builds the dialog but does not run it. When another bivariate dialog is open or a pane is
// missing, fClose is already set here and Run deletes the object without entering the loop. The
// globals are loaded before the given populations go into the boxes, and StoreCurrent comes after
// both, so that the first turn compares against what the controls really show.
BivCompDialog::BivCompDialog(FWorkspace* workspace, FAnalysisNode* a, FAnalysisNode* b)
    : FStDialogEditor(kLayout, LCommander::GetTopCommander()), fWorkspace(workspace), fGivenA(a), fGivenB(b)
{
    if (betaTestVersion) copyDiffMatrixToClipboard = true;
    // One bivariate dialog at a time.
    if (sBCD != nullptr || sBCMD != nullptr)
        fClose = 1;
    else
        sBCD = this;
    if (fWorkspace != nullptr) fWorkspace->AddListener(this);

    FindPanes();
    if (fClose != 0) return;
    fDropA->SetAcceptableWS(fWorkspace);
    fDropB->SetAcceptableWS(fWorkspace);
    for (SCaption* c : {fSpecA, fSpecB, fSensA, fSensB}) c->SetDescriptor(SString());
    SetControlsFromGlobals();

    const bool hadA = dynamic_cast<FPopulationNode*>(a) != nullptr;
    const bool hadB = dynamic_cast<FPopulationNode*>(b) != nullptr;
    TakeGiven(a, fDropA);
    TakeGiven(b, fDropB);
    if (hadA && hadB) fRecomputeStats = true;

    fFirstPass = fRedrawMap = fRedrawLegend = true;
    StoreCurrent();
    // Stored bounds that differ from the fields make the first turn see a bounds change. Being
    // equal to each other, they also keep the middle box out of that turn's comparison.
    fBoundLo = fBoundHi = 9999;
    // What setting the controls broadcast is no message of the person's.
    ClearQueue();
}

BivCompDialog::~BivCompDialog()
{
    if (fWorkspace != nullptr && fWorkspace->HasListener(this)) fWorkspace->RemoveListener(this);
    // A dialog refused because another was open is not sBCD, so it neither overwrites the saved
    // settings nor clears the pointer of the one that is running. The controls are read here, in
    // the derived destructor, before the base class is torn down.
    if (sBCD == this) {
        WriteGlobals();
        sBCD = nullptr;
    }
}

void BivCompDialog::Open(FWorkspace* workspace, FAnalysisNode* a, FAnalysisNode* b)
{
    (new BivCompDialog(workspace, a, b))->Run();
}

// Looks up the panes by identifier and keeps plain pointers to them. The caption arrays gather
// what is recoloured together: slots 0 to 2 come from the tables below, slots 3 and 4 repeat the
// specificity and sensitivity captions.
void BivCompDialog::FindPanes()
{
    LWindow* w = GetDialog();
    fDropA = FindRequiredPane<SDropBox>(w, 'DrpA', "dropBoxA");
    fDropB = FindRequiredPane<SDropBox>(w, 'DrpB', "dropBoxB");
    fNameCapA = FindRequiredPane<LCaption>(w, 'ANam', "nameA");
    fNameCapB = FindRequiredPane<LCaption>(w, 'BNam', "nameB");
    fGraph = FindRequiredPane<SPicture>(w, 'PGrf', "graphPane");
    fLegend = FindRequiredPane<SPicture>(w, 'PLeg', "legendPane");
    fCre8Upper = FindRequiredPane<LStdCheckBox>(w, 'CrUp', "cre8Upper");
    fCre8Middle = FindRequiredPane<LStdCheckBox>(w, 'CrMd', "cre8Middle");
    fCre8Lower = FindRequiredPane<LStdCheckBox>(w, 'CrLo', "cre8Lower");
    fDrawGatedBox = FindRequiredPane<LStdCheckBox>(w, 'DrGt', "drawGated");
    fPopX = FindRequiredPane<GAxisPopup>(w, 'pop1', "popX");
    fPopY = FindRequiredPane<GAxisPopup>(w, 'pop2', "popY");
    fLowerBound = FindRequiredPane<LBroadcasterEditField>(w, 'LBnd', "lowerBound");
    fUpperBound = FindRequiredPane<LBroadcasterEditField>(w, 'HBnd', "upperBound");
    fGateBase = FindRequiredPane<LBroadcasterEditField>(w, 'GBas', "gateBase");
    fCre8Button = FindRequiredPane<LControl>(w, 'Cre8', "cre8Button");
    fColorUpper = FindRequiredPane<SPopUpPalette>(w, 'ColU', "colorUpper");
    fColorMiddle = FindRequiredPane<SPopUpPalette>(w, 'ColM', "colorMiddle");
    fColorLower = FindRequiredPane<SPopUpPalette>(w, 'ColL', "colorLower");
    fColorBackground = FindRequiredPane<SPopUpPalette>(w, 'ColB', "colorBack");
    const struct {
        PaneIDT id;
        const char* name;
    } textsA[] = {{'SubA', "subA"}, {'HGBd', "hgbd"}, {'MFSA', "mfsa"}}, textsB[] = {
                                                                            {'SubB', "subB"},
                                                                            {'LGBd', "lgbd"},
                                                                            {'MFSB', "mfsb"}};
    for (size_t i = 0; i < 3; ++i) {
        fTextsA[i] = FindRequiredPane<SCaption>(w, textsA[i].id, textsA[i].name);
        fTextsB[i] = FindRequiredPane<SCaption>(w, textsB[i].id, textsB[i].name);
    }
    fSpecA = FindRequiredPane<SCaption>(w, 'ASpc', "specA");
    fSpecB = FindRequiredPane<SCaption>(w, 'BSpc', "specB");
    fSensA = FindRequiredPane<SCaption>(w, 'ASen', "sensA");
    fSensB = FindRequiredPane<SCaption>(w, 'BSen', "sensB");
    fTextsA[3] = fSpecA;
    fTextsA[4] = fSensA;
    fTextsB[3] = fSpecB;
    fTextsB[4] = fSensB;
    fContrastMenu = FindRequiredPane<SPopupMenu>(w, 'Cont', "colorContrast");
    // A layout without every pane is a programming fault, reported above;
    // the dialog then closes rather than touch what is not there.
    const void* panes[] = {fDropA, fDropB, fNameCapA, fNameCapB, fGraph, fLegend, fCre8Upper, fCre8Middle,
                           fCre8Lower, fDrawGatedBox, fPopX, fPopY, fLowerBound, fUpperBound, fGateBase,
                           fCre8Button, fColorUpper, fColorMiddle, fColorLower, fColorBackground, fTextsA[0],
                           fTextsA[1], fTextsA[2], fTextsB[0], fTextsB[1], fTextsB[2], fSpecA, fSpecB,
                           fSensA, fSensB, fContrastMenu};
    // One null among the panes is enough to set fClose, which the constructor tests before it
    // touches a control.
    if (std::find(std::begin(panes), std::end(panes), nullptr) != std::end(panes)) fClose = 1;
}

// Mirror of WriteGlobals: a setting added to one must be added to the other, or it will not carry
// over to the next dialog.
void BivCompDialog::SetControlsFromGlobals()
{
    fCre8Upper->SetValue(bcd_createUpper ? 1 : 0);
    fCre8Middle->SetValue(bcd_createMiddle ? 1 : 0);
    fCre8Lower->SetValue(bcd_createLower ? 1 : 0);
    fDrawGatedBox->SetValue(bcd_drawGated ? 1 : 0);
    fLowerBound->SetValue(bcd_boundLo);
    fUpperBound->SetValue(bcd_boundHi);
    fGateBase->SetText(StdOfSString(gateBaseName));
    fColorUpper->SetColor(bcd_colorUp);
    fColorMiddle->SetColor(bcd_colorMid);
    fColorLower->SetColor(bcd_colorLo);
    fColorBackground->SetColor(bcd_colorBack);
    fContrastMenu->SetValue(bcd_colorContrast);
}

// Puts a population given at opening into a box as if it had been dropped there. Anything that is
// not a population, or has no sample, leaves the box as it was. The sample is reloaded and the
// gates computed under a lock first; the box then receives the sample's ID and the population's
// path, not the node, and FindContent looks the node up again when it is needed.
void BivCompDialog::TakeGiven(FAnalysisNode* given, SDropBox* box)
{
    auto* population = dynamic_cast<FPopulationNode*>(given);
    if (population == nullptr) return;
    FSample* sample = population->ParentSample();
    if (sample == nullptr) return;
    // The sample's own workspace takes precedence over the one passed in, because later lookups by
    // ID and path go through fWorkspace.
    if (sample->GetWorkspace() != nullptr) fWorkspace = sample->GetWorkspace();
    sample->Reload(true);
    {
        StNodeLocker lock(population);
        population->ComputePopulationGates();
    }
    SString path;
    population->PopulationPath(path);
    const SampleIDT id = sample->GetSampleID();
    box->SetContents(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, path);
}

// Takes the snapshot that DoBivLoop compares with. The bounds are left out, as the constructor
// sets them apart.
void BivCompDialog::StoreCurrent()
{
    fXName = BivDlgPopupText(fPopX);
    fYName = BivDlgPopupText(fPopY);
    fColorUp = fColorUpper->GetColor();
    fColorMid = fColorMiddle->GetColor();
    fColorLo = fColorLower->GetColor();
    fColorBack = fColorBackground->GetColor();
    fCreateUpper = fCre8Upper->GetValue() != 0;
    fCreateMiddle = fCre8Middle->GetValue() != 0;
    fCreateLower = fCre8Lower->GetValue() != 0;
    fDrawGated = fDrawGatedBox->GetValue() != 0;
    fContrastItem = fContrastMenu->GetValue();
}

// Built from the stored values, not from the controls, so DoBivLoop must store the new state
// before it draws.
BivDrawSettings BivCompDialog::Settings() const
{
    BivDrawSettings s;
    s.createUpper = fCreateUpper;
    s.createMiddle = fCreateMiddle;
    s.createLower = fCreateLower;
    s.drawGated = fDrawGated;
    s.boundLo = fBoundLo;
    s.boundHi = fBoundHi;
    s.colorUp = fColorUp;
    s.colorMid = fColorMid;
    s.colorLo = fColorLo;
    s.colorBack = fColorBack;
    return s;
}

SString BivCompDialog::GateBase() const
{
    SString base(fGateBase != nullptr ? fGateBase->GetText().c_str() : "");
    // Longer names are cut to kBivGateBaseNameMax characters, both for the gates made and for the
    // name remembered in the globals.
    if (base.Length() > kBivGateBaseNameMax) base = SString(StdOfSString(base).substr(0, kBivGateBaseNameMax).c_str());
    return base;
}

void BivCompDialog::WriteGlobals()
{
    if (fCre8Upper == nullptr || fContrastMenu == nullptr) return;
    bcd_createUpper = fCre8Upper->GetValue() != 0;
    bcd_createMiddle = fCre8Middle->GetValue() != 0;
    bcd_createLower = fCre8Lower->GetValue() != 0;
    bcd_drawGated = fDrawGatedBox->GetValue() != 0;
    bcd_boundLo = fLowerBound->GetValue();
    bcd_boundHi = fUpperBound->GetValue();
    bcd_colorContrast = fContrastMenu->GetValue();
    bcd_colorUp = fColorUpper->GetColor();
    bcd_colorMid = fColorMiddle->GetColor();
    bcd_colorLo = fColorLower->GetColor();
    bcd_colorBack = fColorBackground->GetColor();
    gateBaseName = GateBase();
}

// ---- the loop ----

void BivCompDialog::Run()
{
    // Another bivariate dialog is open, or the layout lacks a pane.
    if (fClose != 0) {
        delete this;
        return;
    }
    MessageT message = msg_Nothing;
    do {
        message = DoDialog();
        // Messages come before DoBivLoop so that a bound stepped or set by one is noticed and
        // drawn in the same turn. Conversely, Create and ROCAnalysis work with the state stored
        // last turn, the one fDiff was last brought up to date with.
        HandleMessage(message);
        DoBivLoop();
        // The dialog keeps control until it closes, so the loop itself gives the task manager one
        // task a turn.
        if (gTaskManager != nullptr) gTaskManager->DoOneTask();
        fFirstPass = false;
    } while (fClose == 0 && message != 'Clos');
    // The object must come from new, as Open does it, and nobody may use it after Run returns.
    delete this;
}

void BivCompDialog::HandleMessage(MessageT message)
{
    bool upper = false, small = false, up = false;
    // The messages that step a bound are recognised first and end here; the switch sees the rest.
    if (BivBoundStepOfMessage(message, upper, small, up)) {
        AdjustBounds(upper, small, up);
        return;
    }
    switch (message) {
        case 'Clos': fClose = 1; break;
        case 'Copy': CopyGraph(); break;
        case 'Cre8': Create(fSampleA, fNameA); break;
        case 'Help': LaunchHelpUrl(kHelpPage); break;
        case 'ROCa': ROCAnalysis(); break;
        // Sets the flags alone; the DoBivLoop call that follows in this turn does the drawing and
        // the statistics.
        case 'smpP': fRedrawMap = fRecomputeStats = true; break;
        default: break;
    }
}

void BivCompDialog::ListenToMessage(MessageT message, void* param)
{
    // The workspace is going: close, and touch it no more.
    if (message == msg_WorkspaceClosing || (message == msg_BroadcasterDied && param != nullptr &&
                                             param == static_cast<LBroadcaster*>(fWorkspace))) {
        // With fWorkspace null, DoBivLoop and FindContent return at once, so the turn in progress
        // can finish without reaching the dying workspace. The test for a null param matters after
        // that: a death message without a param would otherwise equal the null fWorkspace.
        fClose = 1;
        if (fWorkspace != nullptr) fWorkspace->RemoveListener(this);
        fWorkspace = nullptr;
        return;
    }
    FStDialogEditor::ListenToMessage(message, param);
}

Boolean BivCompDialog::AllowSubRemoval(LCommander*)
{
    // Removal is refused and the loop told to end instead, because Run is still using the object
    // and deletes it itself.
    fClose = 1;
    return false;
}

// One turn of comparing and updating. The controls are read first, the boxes and menus may then
// change them, the differences from the stored state become redraw flags, the state is stored, and
// the drawing comes last. Moving the storing above the comparisons would hide every change; moving
// it below the drawing would draw with old settings.
void BivCompDialog::DoBivLoop()
{
    if (fCre8Upper == nullptr || fWorkspace == nullptr) return;
    // 1. The controls now.
    const SString xName = BivDlgPopupText(fPopX), yName = BivDlgPopupText(fPopY);
    const bool drawGated = fDrawGatedBox->GetValue() != 0;
    const SInt32 lo = fLowerBound->GetValue(), hi = fUpperBound->GetValue();
    const bool cUp = fCre8Upper->GetValue() != 0, cMid = fCre8Middle->GetValue() != 0,
               cLo = fCre8Lower->GetValue() != 0;
    const RGBColor up = fColorUpper->GetColor(), mid = fColorMiddle->GetColor(), low = fColorLower->GetColor(),
                   back = fColorBackground->GetColor();
    const SInt32 contrast = fContrastMenu->GetValue();
    // A whole sample has an empty path: a box holds something while it
    // names a sample.
    const bool hadBoth = !fSampleA.IsEmpty() && !fSampleB.IsEmpty();

    // 2. Texts coloured like their population.
    if (fFirstPass || !BivDlgSameColor(up, fColorUp)) RecolorTexts(true, up);
    if (fFirstPass || !BivDlgSameColor(low, fColorLo)) RecolorTexts(false, low);

    // 3-4. The drop boxes.
    FSample* reference = nullptr;
    // Reused for both boxes: each GetContentInfo call overwrites id and name, so they must be used
    // before the next box is asked.
    SDropSampleID id;
    SString name;
    // A population that has gone since it was dropped empties its box.
    for (SDropBox* box : {fDropA, fDropB}) {
        box->GetContentInfo(id, name);
        if (!DropIDToSampleIDT(id).IsEmpty() && FindContent(DropIDToSampleIDT(id), name) == nullptr)
            box->SetContents(SDropSampleID{}, SString());
    }
    fDropA->GetContentInfo(id, name);
    // An emptied box counts as a change too: its ID no longer matches the stored one, so the map
    // falls back to a single graph or the hint.
    if (!BivDlgSameText(name, fNameA) || !BivDlgSameID(DropIDToSampleIDT(id), fSampleA)) {
        fDropA->SetIcon(DropIDToSampleIDT(id).IsEmpty() ? 0 : 3);
        fDropA->Refresh();
        fNameCapA->SetDescriptor(name.PStr());
        fNameA = name;
        fSampleA = DropIDToSampleIDT(id);
        if (fWorkspace != nullptr && !fSampleA.IsEmpty()) reference = fWorkspace->GetSampleMgr()->GetSample(fSampleA);
        fRedrawMap = fRecomputeStats = true;
    }
    fDropB->GetContentInfo(id, name);
    if (!BivDlgSameText(name, fNameB) || !BivDlgSameID(DropIDToSampleIDT(id), fSampleB)) {
        fDropB->SetIcon(DropIDToSampleIDT(id).IsEmpty() ? 0 : 3);
        fDropB->Refresh();
        fNameCapB->SetDescriptor(name.PStr());
        fNameB = name;
        fSampleB = DropIDToSampleIDT(id);
        fRedrawMap = fRecomputeStats = true;
    }
    // 5. The sample given at opening.
    if (fFirstPass) {
        // A has precedence as the source of the axis menus; B serves when A was not given as a
        // population.
        FAnalysisNode* given = dynamic_cast<FPopulationNode*>(fGivenA) != nullptr ? fGivenA : fGivenB;
        if (auto* population = dynamic_cast<FPopulationNode*>(given)) reference = population->ParentSample();
    }
    // 6. Its parameters fill the axis menus.
    if (reference != nullptr) {
        for (GAxisPopup* pop : {fPopX, fPopY}) {
            reference->AttachToPopup(pop->GetMenuUtility(), false, 0);
            pop->LoadValues();
        }
        // Must follow the refilling, as it picks from the new items. The axis names are read a
        // second time further down for the same reason.
        SetPreferredAxes();
        GetDialog()->Refresh();
    }
    // 7.
    const bool both = !fSampleA.IsEmpty() && !fSampleB.IsEmpty();
    // Covers the turn in which the second box is filled, when a comparison first becomes possible.
    if (both && !hadBoth) fRecomputeStats = true;

    // 8. The change rules.
    BivChanges changes;
    const SString xNow = BivDlgPopupText(fPopX), yNow = BivDlgPopupText(fPopY);
    // Four tests, because the menus may have been refilled since the top of this turn. If P was
    // stored, the person chose Q and the refill put P back, the first test sees no change but the
    // third does.
    changes.axes = !BivDlgSameText(xNow, fXName) || !BivDlgSameText(yNow, fYName) || !BivDlgSameText(xName, xNow) ||
                   !BivDlgSameText(yName, yNow);
    changes.drawGated = drawGated != fDrawGated;
    changes.bounds = lo != fBoundLo || hi != fBoundHi;
    // The middle box counts just when the stored bounds leave a range between them: with both at
    // 20 there is no middle class, so ticking it changes nothing. A bound moved in this turn is
    // caught by changes.bounds.
    changes.createBoxes =
        cUp != fCreateUpper || cLo != fCreateLower || (fBoundLo != fBoundHi && cMid != fCreateMiddle);
    changes.colors = !BivDlgSameColor(up, fColorUp) || !BivDlgSameColor(mid, fColorMid) ||
                     !BivDlgSameColor(low, fColorLo) || !BivDlgSameColor(back, fColorBack);
    changes.contrast = contrast != fContrastItem;
    if (changes.axes) GetDialog()->Refresh();
    const BivRedraws redraws = BivRedrawsFor(changes, drawGated);
    // The flags are added to, not replaced, so requests made by a message or a drop earlier in the
    // turn are kept. The drawing and statistics methods clear their own flag.
    fRedrawMap = fRedrawMap || redraws.map;
    fRedrawLegend = fRedrawLegend || redraws.legend;
    fRecomputeStats = fRecomputeStats || redraws.statistics;
    fXName = xNow;
    fYName = yNow;
    fDrawGated = drawGated;
    fBoundLo = lo;
    fBoundHi = hi;
    fCreateUpper = cUp;
    fCreateMiddle = cMid;
    fCreateLower = cLo;
    fColorUp = up;
    fColorMid = mid;
    fColorLo = low;
    fColorBack = back;
    fContrastItem = contrast;
    fContrast = BivContrastExponent(contrast, fContrast);
    if (lo != hi)
        fCre8Middle->Enable();
    else
        fCre8Middle->Disable();
    // With bounds -10 and 10, the middle box alone enables the button; with both at 0 it does not,
    // since that class would be empty. Both boxes must be filled in any case.
    if (both && (cUp || cLo || (cMid && lo != hi)))
        fCre8Button->Enable();
    else
        fCre8Button->Disable();

    // 9. Drawing.
    if (fClose != 0) fRedrawMap = fRedrawLegend = false;
    if (fRedrawLegend) DrawLegend();
    if (fRedrawMap) {
        if (fSampleA.IsEmpty() && fSampleB.IsEmpty())
            DrawHint();
        else if (fSampleB.IsEmpty())
            DrawSingleGraph(fSampleA, fNameA);
        else if (fSampleA.IsEmpty())
            DrawSingleGraph(fSampleB, fNameB);
        else
            DrawComparatorGraph(fSampleA, fNameA, fSampleB, fNameB);
    }
    // 10.
    if (fRecomputeStats) ComputeTempGates();
}

// ---- contents ----

FPopulationNode* BivCompDialog::FindContent(const SampleIDT& id, const SString& path) const
{
    if (fWorkspace == nullptr || id.IsEmpty()) return nullptr;
    // An empty path names the sample node, the whole sample.
    return dynamic_cast<FPopulationNode*>(fWorkspace->FindGraphNodeByPath(id, path));
}

// ---- drawing ----

void BivCompDialog::DrawHint()
{
    fRedrawMap = false;
    // Discards the former grid, so that Create, ROCAnalysis and ComputeTempGates do not work on a
    // difference that is no longer shown.
    fDiff = BivDifference();
    SDimension16 size;
    fGraph->GetFrameSize(size);
    auto pic = std::make_unique<Pic>("bivCHint");
    Rect frame{0, 0, size.height, size.width};
    {
        StPicOpen open(pic.get(), frame);
        TextTraitsRecord traits;
        UTextTraits::LoadTextTraits(555, traits);
        traits.size = 14;
        const Rect box{10, 10, SInt16(size.height - 10), SInt16(size.width - 10)};
        Rect used;
        DrawTextBox(SString("Drag different subsets into each of the boxes above; this graphic will  show the "
                            "difference in the distribution.  You can create gates based on the difference."),
                    box, traits, true, used, true, false, false, kRotationNone);
    }
    // The release hands the picture over to the pane, so it must not be used or freed here
    // afterwards.
    fGraph->SetPicture(pic.release());
    fGraph->Refresh();
}

// Plots one population in pseudocolour on the chosen background. It serves when one box is filled,
// and also when a comparison finds that one of its two populations has gone.
void BivCompDialog::DrawSingleGraph(const SampleIDT& id, const SString& name)
{
    // Cleared before anything can fail, so a plot that cannot be made is not tried again on each
    // turn of the loop.
    fRedrawMap = false;
    fDiff = BivDifference();
    FPopulationNode* population = FindContent(id, name);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr) {
        // The population is gone: its box empties and the hint shows.
        DrawHint();
        return;
    }
    SStringArray names;
    AxisNames(sample, names);
    GraphSpec spec(fWorkspace->WorkspacePreferences());
    spec.SetGraphSpec(*names[0], *names[1], kGraphTypePseudocolor, 0, 0);
    spec.SetBackColor(fColorBack);
    FMultiPlot plotter(fWorkspace->WorkspacePreferences());
    PicList* plot = plotter.PlotGraph(population, &spec, 0, nullptr, -1, nullptr, nullptr);
    fGraph->SetPicture(plot);
    fGraph->Refresh();
}

// Builds the difference grid of A and B and shows it as a map. fDiff is emptied first and filled
// only after BivBuildDifference succeeds, so a failed comparison leaves no old grid behind. With
// one population gone the other is plotted alone; with both gone, or no difference built, the hint
// appears.
void BivCompDialog::DrawComparatorGraph(const SampleIDT& idA, const SString& nameA, const SampleIDT& idB,
                                        const SString& nameB)
{
    fRedrawMap = false;
    fDiff = BivDifference();
    FPopulationNode* a = FindContent(idA, nameA);
    FPopulationNode* b = FindContent(idB, nameB);
    if (a == nullptr || b == nullptr) {
        if (a != nullptr || b != nullptr)
            DrawSingleGraph(a != nullptr ? idA : idB, a != nullptr ? nameA : nameB);
        else
            DrawHint();
        return;
    }
    // The menus show descriptors; A's sample names the parameters.
    SStringArray names;
    AxisNames(a->ParentSample(), names);
    GraphSpec spec(fWorkspace->WorkspacePreferences());
    spec.SetGraphSpec(*names[0], *names[1], kGraphTypePseudocolor, 0, 0);
    // The mask holders stay in scope until the method ends, so the masks are held while the
    // difference is built from them.
    StMask ma(a->GetFullMask()), mb(b->GetFullMask());
    BivDifference d;
    if (!BivBuildDifference(BivEventSet{a->ParentSample(), ma.Get()}, BivEventSet{b->ParentSample(), mb.Get()},
                            *names[0], *names[1], &spec, fContrast, d)) {
        DrawHint();
        return;
    }
    if (copyDiffMatrixToClipboard) {
        // One line a bin: the difference before normalising, both densities.
        SString text;
        for (size_t i = 0; i < d.diff.size(); ++i)
            text.Append(d.densA[i] - d.densB[i], SInt32(0))
                .Append('\t')
                .Append(d.densA[i], SInt32(0))
                .Append('\t')
                .Append(d.densB[i], SInt32(0))
                .Append('\r');
        text.PutOnClipboard();
    }
    fDiff = std::move(d);
    SDimension16 size;
    fGraph->GetFrameSize(size);
    // The map is drawn before the densities are released. The rest of fDiff stays for the
    // statistics, the ROC analysis and the gates; a later redraw builds the densities again.
    fGraph->SetPicture(BivDrawMapPicture(fDiff, Settings(), size.width, size.height));
    fDiff.ReleaseDensities();
    fGraph->Refresh();
}

void BivCompDialog::DrawLegend()
{
    fRedrawLegend = false;
    BivDrawSettings s = Settings();
    s.createUpper = fCre8Upper->GetValue() != 0;
    s.createMiddle = fCre8Middle->GetValue() != 0;
    s.createLower = fCre8Lower->GetValue() != 0;
    SDimension16 size;
    fLegend->GetFrameSize(size);
    fLegend->SetPicture(BivDrawLegendPicture(s, size.width, size.height));
    fLegend->Refresh();
}

// Copies the map as a bitmap inside a one-pixel black frame. What is shown is first drawn into a
// bitmap over the background colour, and that bitmap is then drawn into the picture for the
// clipboard.
void BivCompDialog::CopyGraph()
{
    PicItem* shown = fGraph->GetPic();
    if (shown == nullptr) return;
    Rect r = fGraph->GetPicBounds();
    const RGBColor black{0, 0, 0};
    auto bitmap = std::make_unique<PicBitmap>(32, &black, &fColorBack, "BivDif Compressor");
    {
        StPicOpen open(bitmap.get(), r);
        Rect where = r;
        shown->Draw(&where);
    }
    auto copy = std::make_unique<Pic>("BivDif Copy");
    // Two more pixels each way make room for the frame. A map of 200 by 300 gives a picture of 202
    // by 302, with the bitmap from 1,1 to 201,301, so it keeps its size and is not scaled.
    Rect wide{r.top, r.left, SInt16(r.bottom + 2), SInt16(r.right + 2)};
    {
        StPicOpen open(copy.get(), wide);
        sPicGraph.RGBForeColor(&black);
        sPicGraph.FrameRect(&wide);
        Rect inside{SInt16(r.top + 1), SInt16(r.left + 1), SInt16(r.bottom + 1), SInt16(r.right + 1)};
        bitmap->Draw(&inside);
    }
    UScrap::ClearData();
    SavePictToClipboard(copy->GetPicHandle());
}

// ---- classes, bounds and gates ----

void BivCompDialog::ShowStats(bool valid)
{
    const struct {
        SCaption* caption;
        float value;
    } figures[] = {{fSensA, fStats.sensA}, {fSpecA, fStats.specA}, {fSensB, fStats.sensB}, {fSpecB, fStats.specB}};
    for (const auto& f : figures) f.caption->SetDescriptor(valid ? BivFormatPercent(f.value) : SString());
}

void BivCompDialog::ComputeTempGates()
{
    // Cleared even when there is no grid; a later drop or change of settings asks for the
    // statistics again.
    fRecomputeStats = false;
    if (!fDiff.HasGrid()) return;
    FPopulationNode* a = FindContent(fSampleA, fNameA);
    FPopulationNode* b = FindContent(fSampleB, fNameB);
    ShowStats(BivComputeClassStats(fDiff, a, b, fXName, fYName, fBoundLo, fBoundHi, fStats));
}

void BivCompDialog::AdjustBounds(bool upper, bool small, bool up)
{
    // Steps from the bounds stored last turn, not from the field. DoBivLoop then finds the field
    // different from the stored bound and redraws.
    const SInt32 value = BivSteppedBound(upper, small, up, fBoundLo, fBoundHi);
    BivDlgSetQuietly(upper ? fUpperBound : fLowerBound, value);
}

// Has the best pair of bounds worked out from the grid, puts the result table on the clipboard,
// replacing what was there, and sets both fields. If a population is gone or the analysis fails,
// the clipboard and the bounds stay as they were.
void BivCompDialog::ROCAnalysis()
{
    if (!fDiff.HasGrid()) return;
    FPopulationNode* a = FindContent(fSampleA, fNameA);
    FPopulationNode* b = FindContent(fSampleB, fNameB);
    if (a == nullptr || b == nullptr) return;
    BivROCResult result;
    {
        SAnimationCursor progress(0, 0, 0, kROCTaskTitle);
        progress.DoTick(0.0f);
        if (!BivROCAnalysis(fDiff, a, b, fXName, fYName, result)) return;
        progress.DoTick(1.0f);
    }
    result.AsText().PutOnClipboard();
    BivDlgSetQuietly(fLowerBound, result.bestLo);
    BivDlgSetQuietly(fUpperBound, result.bestHi);
}

// Makes up to three gates on population A, one for each ticked class. With bounds -20 and 30 the
// ranges are 30 to 100 for A>B, -20 to 30 for A~B and -101 to -20 for A<B. Equal bounds leave no
// middle gate, even when its box is ticked.
void BivCompDialog::Create(const SampleIDT& idA, const SString& nameA)
{
    if (!fDiff.HasGrid()) return;
    FPopulationNode* a = FindContent(idA, nameA);
    FSample* sample = a != nullptr ? a->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const SString base = GateBase();
    SStringArray names;
    AxisNames(sample, names);
    if (fCreateUpper) BivMakeGate(fDiff, a, names, base, SString("A>B"), fBoundHi, 100);
    if (fCreateMiddle && fBoundLo != fBoundHi) BivMakeGate(fDiff, a, names, base, SString("A~B"), fBoundLo, fBoundHi);
    if (fCreateLower) BivMakeGate(fDiff, a, names, base, SString("A<B"), -101, fBoundLo);
}

// ---- texts and axes ----

void BivCompDialog::AxisNames(FSample* sample, SStringArray& names) const
{
    BivSampleNames(sample, fXName, fYName, names);
}

void BivCompDialog::RecolorText(LCaption* caption, const RGBColor& color)
{
    // A caption of another class, or a null pointer, fails the cast and is left alone.
    if (auto* s = dynamic_cast<SCaption*>(caption)) {
        s->SetCaptionColor(BivReadableTextColor(color));
        s->Refresh();
    }
}

void BivCompDialog::RecolorTexts(bool ofA, const RGBColor& color)
{
    for (LCaption* c : ofA ? fTextsA : fTextsB) RecolorText(c, color);
    RecolorText(ofA ? fNameCapA : fNameCapB, color);
    // The check box of the class follows its population's colour as well: upper with A, lower with
    // B.
    if (LStdCheckBox* box = ofA ? fCre8Upper : fCre8Lower) box->SetTextColor(BivReadableTextColor(color));
}

void BivCompDialog::SetPreferredAxes()
{
    std::vector<SString> items;
    // One menu is enough to read, as DoBivLoop fills both from the same sample.
    const long n = fPopX->GetCount();
    // Menu items count from 1 and the vector from 0, so menu item 1 is items[0].
    for (long k = 1; k <= n; ++k) {
        SString text;
        fPopX->GetMenuItemText(short(k), text);
        items.push_back(text);
    }
    // Item 2 for X and item 1 for Y are the starting values that BivPreferredAxes may replace. The
    // choice is set quietly, and DoBivLoop picks it up when it reads the menus again.
    SInt16 x = 2, y = 1;
    BivPreferredAxes(items, x, y);
    BivDlgSetQuietly(fPopX, x);
    BivDlgSetQuietly(fPopY, y);
}
