/*
 * Splits one population's events into two groups by a sample characteristic read from a text file,
 * maps where the groups differ over two parameters, and tests the difference. Message handlers
 * mostly change pane values or set flags. DoBivLoop then reads the panes and does the flagged work
 * in a fixed order: groups, legend, map, statistics. The order matters because drawing the
 * comparison map fills fDiff, which the statistics and the created gates read. fStored holds the
 * settings of the latest pass, and fResults collects the texts that a batch writes into its
 * pictures and its table.
 */
#include "Source/UI/Platforms/Comparison/BivCompMapDialog.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UserCancel.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// CreateListGates gives the two temporary groups these names, and the constructor finds leftover
// groups by them, so both places must go on using the same strings.
SString tempSubGateName1("QY_BFCM population 1");
SString tempSubGateName2("QY_BFCM population 2");

namespace {

constexpr ResIDT kBivMapLayout = 451;
constexpr SInt16 kBivMapHelpPage = 81;
constexpr SInt16 kBivMapBatchTitle = 112;
constexpr UInt32 kBivPseudoColor = 5524;
constexpr UInt32 kBivDensityPlot = 5522;
// Compared with the item count of the characteristic menu, fixed items included. With 1999 items a
// batch still draws its pictures; with 2000 it writes just the table.
constexpr SInt32 kBivMaxFramedItems = 1999;
const char* const kBivMapTitle = "Sample Bivariate Frequency Difference";

SString BivPaneText(LEditField* field)
{
    const std::string s = field->GetText();
    return SString(s.data(), SInt32(s.size()));
}

// Reads the leading decimal number and ignores what follows, so "12abc" gives 12. An empty or
// non-numeric field gives 0, which the callers cannot tell from a typed 0.
SInt32 BivPaneInteger(LEditField* field)
{
    const std::string s = field->GetText();
    return SInt32(std::strtol(s.c_str(), nullptr, 10));
}

// The temporary copy lives until the end of the statement, so the pointer from PStr() is valid
// during the call.
void BivSetCaption(LPane* pane, const SString& text) { pane->SetDescriptor(SString(text).PStr()); }

// Items count from 1. A value outside the menu, such as the 0 set after a pick, gives an empty
// text and the menu is not asked.
SString BivMenuText(SPopupMenu* menu, SInt32 item)
{
    SString text;
    if (item >= 1 && item <= menu->CountMenuItems())
        menu->GetMenuItemText(short(item), text);
    return text;
}

// Replaces the items but selects none; a caller that needs a given item sets the value afterwards.
void BivFillMenu(SPopupMenu* menu, const std::vector<SString>& items)
{
    menu->DeleteAllMenuItems();
    for (const SString& item : items) menu->AppendMenuItem(std::string(item.Data(), size_t(item.Length())));
}

bool BivSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The largest scale value of parm over the events of mask; -1 when none.
double BivLargestValue(FGateMgr* gates, SInt32 mask, GParameter* parm)
{
    // The start value doubles as the answer for no events, a null argument or a failed setup, so
    // the caller cannot tell these cases apart.
    double largest = -1.0;
    bool all = false, none = false;
    SInt32 slot = -1;
    if (gates == nullptr || parm == nullptr || gates->LoopingSetup(mask, all, none, slot) != noErr)
        return largest;
    // When none is set the loop is skipped, and when all is set the test of the single event is
    // skipped.
    if (!none) {
        // The smaller of the two counts keeps e within both the gate results and the parameter's
        // data.
        const SInt32 events = std::min<SInt32>(gates->GetTotalCount(), parm->GetNumEvents());
        for (SInt32 e = 0; e < events; ++e)
            if (all || gates->LoopingTest(e, slot))
                largest = std::max(largest, parm->GetScaleValue(e, false));
    }
    // Reached after each successful setup, also when no event was visited, so that the slot is
    // given back.
    SMemberMgr::LoopingCleanup(slot);
    return largest;
}

// Whether a bin of value v falls into a checked class, as the map colours classes.
bool BivInCheckedClass(float v, const BivDrawSettings& s)
{
    // Bounds are whole percents while bins hold fractions. With bounds -20 and 30 a bin of 0.5 is
    // upper, 0.1 is middle and -0.5 is lower. A bin equal to the high bound counts as upper, and
    // one equal to the low bound as middle.
    const float lo = float(s.boundLo) * 0.01f;
    const float hi = float(s.boundHi) * 0.01f;
    return (s.createUpper && v >= hi) || (s.createLower && v < lo) || (s.MiddleCounts() && lo <= v && v < hi);
}

}  // namespace

// The dialog lives as long as this call. When the constructor has set fClose, Run returns at once;
// in either case the destructor runs here and does the storing and the clean-up.
void BivCompMapDialog::Open(FWorkspace* workspace, FAnalysisNode* node)
{
    std::unique_ptr<BivCompMapDialog> dialog(new BivCompMapDialog(workspace, node));
    dialog->Run();
}

// A failed step sets fClose and leaves early instead of throwing, so Run's loop never starts. The
// order is: check the population, claim the single dialog slot, load the data, find the panes,
// fill them from the globals, then mark everything for the first pass.
BivCompMapDialog::BivCompMapDialog(FWorkspace* workspace, FAnalysisNode* node)
    : FStDialogEditor(kBivMapLayout, LCommander::GetTopCommander())
{
    // Gives null both for a null node and for a node that is not a population.
    fPopulation = dynamic_cast<FPopulationNode*>(node);
    if (fPopulation == nullptr || GetDialog() == nullptr) {
        fClose = true;
        return;
    }
    // Groups left over from an earlier dialog on this population.
    for (const SString* name : {&tempSubGateName1, &tempSubGateName2})
        if (FAnalysisNode* old = fPopulation->FindByPath(*name, true))
            old->Delete();
    // One comparison dialog of either kind may be open at a time. A refused dialog has not set
    // sBCMD, so its destructor leaves the globals and the other dialog's registration alone.
    if (sBCD != nullptr || sBCMD != nullptr) {
        fClose = true;
        return;
    }
    // From here on the destructor takes this dialog as the registered one and stores its pane
    // values in the globals.
    sBCMD = this;
    fSample = fPopulation->ParentSample();
    // The sample's own workspace goes before the one passed in, which serves just when there is no
    // sample.
    fWorkspace = fSample != nullptr ? fSample->GetWorkspace() : workspace;
    if (fSample == nullptr) {
        fClose = true;
        return;
    }
    // The map and the groups read the events on every pass: the data stay
    // in memory until the dialog ends.
    fSampleLock = std::make_unique<StObjectLocker>(fSample);
    // Comes after the lock and before the gates are computed, since the gates are worked out from
    // the loaded events.
    fSample->Reload();
    fPopulation->ComputePopulationGates();
    if (fWorkspace != nullptr)
        fWorkspace->AddListener(this);

    LWindow* w = GetDialog();
    // Panes are found by their four-character id and type. The pointers are tested together after
    // the last lookup, not one by one.
    dropBoxA = FindRequiredPane<SDropBox>(w, 'DrpA', "dropBoxA");
    nameA = FindRequiredPane<LCaption>(w, 'ANam', "nameA");
    graphPane = FindRequiredPane<SPicture>(w, 'PGrf', "graphPane");
    legendPane = FindRequiredPane<SPicture>(w, 'PLeg', "legendPane");
    cre8Upper = FindRequiredPane<LStdCheckBox>(w, 'CrUp', "cre8Upper");
    cre8Middle = FindRequiredPane<LStdCheckBox>(w, 'CrMd', "cre8Middle");
    cre8Lower = FindRequiredPane<LStdCheckBox>(w, 'CrLo', "cre8Lower");
    drawGated = FindRequiredPane<LStdCheckBox>(w, 'DrGt', "drawGated");
    popX = FindRequiredPane<GAxisPopup>(w, 'pop1', "popX");
    popY = FindRequiredPane<GAxisPopup>(w, 'pop2', "popY");
    lowerBound = FindRequiredPane<LBroadcasterEditField>(w, 'LBnd', "lowerBound");
    upperBound = FindRequiredPane<LBroadcasterEditField>(w, 'HBnd', "upperBound");
    gateBase = FindRequiredPane<LBroadcasterEditField>(w, 'GBas', "gateBase");
    cre8Button = FindRequiredPane<LPushButton>(w, 'Cre8', "cre8Button");
    colorUpper = FindRequiredPane<SPopUpColorPalette>(w, 'ColU', "colorUpper");
    colorMiddle = FindRequiredPane<SPopUpColorPalette>(w, 'ColM', "colorMiddle");
    colorLower = FindRequiredPane<SPopUpColorPalette>(w, 'ColL', "colorLower");
    colorBack = FindRequiredPane<SPopUpColorPalette>(w, 'ColB', "colorBack");
    hgbd = FindRequiredPane<SCaption>(w, 'HGBd', "hgbd");
    lgbd = FindRequiredPane<SCaption>(w, 'LGBd', "lgbd");
    mfsa = FindRequiredPane<SCaption>(w, 'MFSA', "mfsa");
    mfsb = FindRequiredPane<SCaption>(w, 'MFSB', "mfsb");
    specA = FindRequiredPane<SCaption>(w, 'ASpc', "specA");
    specB = FindRequiredPane<SCaption>(w, 'BSpc', "specB");
    sensA = FindRequiredPane<SCaption>(w, 'ASen', "sensA");
    sensB = FindRequiredPane<SCaption>(w, 'BSen', "sensB");
    pValA = FindRequiredPane<SCaption>(w, 'APVl', "pValA");
    pValB = FindRequiredPane<SCaption>(w, 'BPVl', "pValB");
    sampNum = FindRequiredPane<SCaption>(w, 'NSmp', "sampNum");
    colorContrast = FindRequiredPane<SPopupMenu>(w, 'Cont', "colorContrast");
    compValue1 = FindRequiredPane<LBroadcasterEditField>(w, 'Cmp1', "compValue1");
    compValue2 = FindRequiredPane<LBroadcasterEditField>(w, 'Cmp2', "compValue2");
    nrmValue1 = FindRequiredPane<LBroadcasterEditField>(w, 'Nrm1', "nrmValue1");
    nrmValue2 = FindRequiredPane<LBroadcasterEditField>(w, 'Nrm2', "nrmValue2");
    colMenu = FindRequiredPane<SPopupMenu>(w, 'ColN', "colMenu");
    parmMenu = FindRequiredPane<SPopupMenu>(w, 'smpP', "parmMenu");
    autoMenu1 = FindRequiredPane<SPopupMenu>(w, 'Aut1', "autoMenu1");
    autoMenu2 = FindRequiredPane<SPopupMenu>(w, 'Aut2', "autoMenu2");
    fileInfo = FindRequiredPane<SCaption>(w, 'File', "fileInfo");
    // One missing pane is enough to give up, because the code below and DoBivLoop use these
    // pointers without testing them.
    if (dropBoxA == nullptr || graphPane == nullptr || legendPane == nullptr || popX == nullptr ||
        popY == nullptr || colMenu == nullptr || parmMenu == nullptr || autoMenu1 == nullptr ||
        autoMenu2 == nullptr || compValue1 == nullptr || compValue2 == nullptr || nrmValue1 == nullptr ||
        nrmValue2 == nullptr || cre8Upper == nullptr || cre8Middle == nullptr || cre8Lower == nullptr ||
        drawGated == nullptr || lowerBound == nullptr || upperBound == nullptr || gateBase == nullptr ||
        cre8Button == nullptr || colorUpper == nullptr || colorMiddle == nullptr || colorLower == nullptr ||
        colorBack == nullptr || colorContrast == nullptr || nameA == nullptr || fileInfo == nullptr ||
        sampNum == nullptr || specA == nullptr || specB == nullptr || sensA == nullptr || sensB == nullptr ||
        pValA == nullptr || pValB == nullptr || hgbd == nullptr || lgbd == nullptr || mfsa == nullptr ||
        mfsb == nullptr) {
        fClose = true;
        return;
    }

    // Set before the listener is added, so these two changes send the dialog no message.
    nrmValue1->SetText("0");
    nrmValue2->SetText("0");
    for (LBroadcasterEditField* field : {compValue1, compValue2, nrmValue1, nrmValue2}) field->AddListener(this);

    // Until a file has been read, the three menus hold this one item and DoBivLoop keeps them
    // disabled.
    BivFillMenu(colMenu, {SString("Choose")});
    BivFillMenu(autoMenu1, {SString("Choose")});
    BivFillMenu(autoMenu2, {SString("Choose")});
    parmMenu->DeleteAllMenuItems();
    // The test takes the parameter number counted from 1, GetParm the index counted from 0, hence
    // i - 1 below.
    for (SInt16 i = 1; i <= fSample->GetNParms(); ++i) {
        if (!FListValueGate::IsSampleInformationParameter(fSample, i))
            continue;
        if (GParameter* parm = fSample->GetParm(SInt16(i - 1), false)) {
            SString text;
            parm->GetDescriptor(text);
            // The descriptor is the key: SampleInfoParameter later finds the parameter again by
            // this same text.
            parmMenu->AppendMenuItem(std::string(text.Data(), size_t(text.Length())));
        }
    }
    // There is no return here: the rest of the constructor still fills the panes, whose values the
    // destructor writes to the globals.
    if (parmMenu->CountMenuItems() == 0) {
        Notify("This data file has no parameters with sample information.");
        fClose = true;
    }
    parmMenu->SetValue(1);

    dropBoxA->SetAcceptableWS(fWorkspace);
    SString path;
    fPopulation->PopulationPath(path);
    const SampleIDT id = fSample->GetSampleID();
    // The path set here is what DoBivLoop reads back as fDropName and what Create uses to find the
    // parent of new gates.
    dropBoxA->SetContents(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, path);

    for (GAxisPopup* axis : {popX, popY})
        if (axis->GetMenuUtility() != nullptr) {
            // Loads the axis menus from the sample first; the preferred axes below are chosen
            // among the items this yields.
            fSample->AttachToPopup(axis->GetMenuUtility(), false, 0);
            axis->LoadValues();
        }
    std::vector<SString> axisItems;
    for (SInt32 i = 1; i <= popX->CountMenuItems(); ++i) axisItems.push_back(BivMenuText(popX, i));
    // Both start at item 1, so the first item stands for an axis that BivPreferredAxes leaves
    // unchanged.
    SInt16 xItem = 1, yItem = 1;
    BivPreferredAxes(axisItems, xItem, yItem);
    popX->SetValue(xItem);
    popY->SetValue(yItem);

    for (SCaption* caption : {specA, specB, sensA, sensB, pValA, pValB}) BivSetCaption(caption, SString());
    nameA->SetDescriptor(SString(path).PStr());
    BivSetCaption(sampNum, SString("# of Samples"));

    // The settings live in globals between dialogs: the panes start from them here and the
    // destructor writes the panes back.
    const BivDrawSettings s = BivDrawSettings::FromGlobals();
    cre8Upper->SetValue(s.createUpper);
    cre8Middle->SetValue(s.createMiddle);
    cre8Lower->SetValue(s.createLower);
    drawGated->SetValue(s.drawGated);
    lowerBound->SetText(std::to_string(s.boundLo));
    upperBound->SetText(std::to_string(s.boundHi));
    colorUpper->SetColor(s.colorUp);
    colorMiddle->SetColor(s.colorMid);
    colorLower->SetColor(s.colorLo);
    colorBack->SetColor(s.colorBack);
    colorContrast->SetValue(bcd_colorContrast);
    gateBase->SetText(std::string(bcmd_gateBaseName.Data(), size_t(bcmd_gateBaseName.Length())));
    fContrastItem = bcd_colorContrast;
    fContrast = 0.5;
    fStored = s;
    // DoBivLoop clamps the bounds to -100..100, so 9999 can never match. The first pass therefore
    // sees changed bounds, even if the panes hold the same numbers as the globals.
    fStored.boundLo = fStored.boundHi = 9999;
    // The present axes are taken as known, so the first pass reports no change of axes; the flags
    // set below bring about its drawing.
    fXName = BivMenuText(popX, popX->GetValue());
    fYName = BivMenuText(popY, popY->GetValue());
    fFirstPass = fRedrawMap = fRedrawLegend = fRecompute = true;
    w->Show();
}

// Stores the settings and deletes the groups just for the registered dialog, since a refused one
// has no values of its own to keep.
BivCompMapDialog::~BivCompMapDialog()
{
    if (sBCMD == this) {
        bcd_createUpper = cre8Upper->GetValue() != 0;
        bcd_createMiddle = cre8Middle->GetValue() != 0;
        bcd_createLower = cre8Lower->GetValue() != 0;
        bcd_drawGated = drawGated->GetValue() != 0;
        bcd_boundLo = BivPaneInteger(lowerBound);
        bcd_boundHi = BivPaneInteger(upperBound);
        bcd_colorContrast = colorContrast->GetValue();
        bcd_colorUp = colorUpper->GetColor();
        bcd_colorMid = colorMiddle->GetColor();
        bcd_colorLo = colorLower->GetColor();
        bcd_colorBack = colorBack->GetColor();
        // The gate name base is cut to the longest length allowed for the global; a shorter text
        // is kept whole.
        SString base = BivPaneText(gateBase);
        if (base.Length() > kBivGateBaseNameMax)
            base = SString(base.Data(), kBivGateBaseNameMax);
        bcmd_gateBaseName = base;
        // The groups are populations placed under fPopulation, so they would remain there if the
        // dialog ended without deleting them.
        DeleteGroups();
        sBCMD = nullptr;
    }
    if (fWorkspace != nullptr)
        fWorkspace->RemoveListener(this);
}

// The closing of the workspace is handled before fListening is looked at, so it takes effect
// during a batch too.
void BivCompMapDialog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == msg_WorkspaceClosing) {
        fClose = true;
        // The sample goes with the workspace: let go of it now.
        fSampleLock.reset();
        return;
    }
    // A batch reads the panes itself.
    if (fListening)
        FStDialogEditor::ListenToMessage(inMessage, ioParam);
}

// Turns a request to close into a flag. Returning false keeps the dialog in place; Run's loop then
// ends and Open deletes the dialog, so it is destroyed in one place.
Boolean BivCompMapDialog::AllowSubRemoval(LCommander*)
{
    fClose = true;
    return false;
}

// One round takes one message, lets its handler change panes or set flags, and then makes one
// DoBivLoop pass that does the work. The same pass runs when there was nothing to handle, which is
// how typed text and changed colours are noticed.
void BivCompMapDialog::Run()
{
    while (!fClose) {
        const MessageT message = DoDialog();
        bool upper = false, small = false, up = false;
        switch (message) {
            case 'Aut1':
            case 'Aut2': {
                SPopupMenu* picker = message == 'Aut1' ? autoMenu1 : autoMenu2;
                // Item 1 is "Choose", so values begin at item 2.
                if (picker->GetValue() > 1) {
                    const SString text = BivMenuText(picker, picker->GetValue());
                    (message == 'Aut1' ? compValue1 : compValue2)->SetText(std::string(text.Data(), size_t(text.Length())));
                    // With 0 no item is selected, and the test above stays false until the next
                    // pick.
                    picker->SetValue(0);
                    // DoBivLoop notices a changed text by itself; the flag also forces a rebuild
                    // when the picked value equals the text already there.
                    fRebuildGroups = true;
                }
                break;
            }
            case 'Clos': fClose = true; break;
            case 'ColN': CharacteristicChosen(); break;
            case 'Copy': CopyGraph(); break;
            case 'Cre8': Create(fDropSample, fDropName); break;
            case 'Help': LaunchHelpUrl(kBivMapHelpPage); break;
            case 'Read': {
                FSSpec file;
                // A null handle means no text was read, and the earlier characteristics stay in
                // use.
                Handle h = ReadHandleFromTextFile(&file);
                if (h == nullptr)
                    break;
                // The text must be taken from the handle before the handle is disposed of on the
                // next line.
                const SString text(*h, SInt32(GetHandleSize(h)));
                DisposeHandle(h);
                const std::string path = FSSpecPath(file);
                // Keeps what follows the last slash: "data/set1.txt" gives "set1.txt". Without a
                // slash the whole path is used.
                const size_t slash = path.find_last_of('/');
                ReadCharacteristics(text, SStringOfStd(slash == std::string::npos ? path : path.substr(slash + 1)));
                break;
            }
            case 'smpP':
                // Another sample parameter changes which events belong to which sample. The
                // groups, the map and the statistics are out of date, and so are the cached totals
                // per sample.
                fRedrawMap = fRecompute = fRebuildGroups = true;
                fTotalsValid = false;
                break;
            default:
                // Tells whether the message is a bound button, and if so which bound, step size
                // and direction; other messages fall through without effect.
                if (BivBoundStepOfMessage(message, upper, small, up))
                    AdjustBounds(upper, small, up);
                break;
        }
        DoBivLoop();
        if (gTaskManager != nullptr)
            gTaskManager->DoOneTask();
        // Cleared after the first pass, since DoBivLoop uses it to colour the texts once even when
        // no colour has changed.
        fFirstPass = false;
    }
}

// Replaces the earlier file's characteristics and resets the menus that depend on them. The groups
// are not made here: the flag leaves that to the next DoBivLoop pass.
void BivCompMapDialog::ReadCharacteristics(const SString& text, const SString& fileName)
{
    BivParseCharacteristics(text, fChars);
    SString caption("Current File: ");
    caption.Append(fileName);
    BivSetCaption(fileInfo, caption);
    // The number of menu items that stand before the first characteristic. It must be renewed with
    // the menu, because the menu choice and the batch loop both count from it.
    fFixedItems = BivFixedCharacteristicItems(fChars);
    BivFillMenu(colMenu, BivCharacteristicMenuItems(fChars));
    // Not item 1: CreateListGates returns early for "Choose", whereas with 0 it goes on and
    // deletes the groups made from the earlier file.
    colMenu->SetValue(0);
    fFileRead = true;
    fRebuildGroups = true;
    FillAutoMenu(-1);
    // A lone characteristic stands at item 2, right after "Choose", and is selected without
    // waiting for the user.
    if (fChars.Count() == 1) {
        colMenu->SetValue(2);
        // Setting the menu in code does not broadcast: the characteristic is chosen here.
        FillAutoMenu(0);
    }
}

// Acts on the picked menu item, which can be a characteristic or one of the fixed entries.
// BivChoiceOfMenuItem tells them apart with the help of fFixedItems and gives the index k for a
// characteristic.
void BivCompMapDialog::CharacteristicChosen()
{
    SInt32 k = -1;
    switch (BivChoiceOfMenuItem(colMenu->GetValue(), fFixedItems, k)) {
        case BivMenuChoice::kCharacteristic:
            FillAutoMenu(k);
            fRebuildGroups = true;
            break;
        // No rebuild is asked for, so the present groups and their map stay on view.
        case BivMenuChoice::kChoose: FillAutoMenu(-1); break;
        case BivMenuChoice::kBatch: DoBatch(); break;
        case BivMenuChoice::kSeparator:
            // A separator is no choice, so the menu goes back to "Choose".
            colMenu->SetValue(1);
            FillAutoMenu(-1);
            break;
    }
}

// Gives both value menus the same items, "Choose" first, so value i stands at item i + 2. The
// callers pass -1 when no characteristic is chosen.
void BivCompMapDialog::FillAutoMenu(SInt32 k)
{
    const SStringArray values = BivCharacteristicValues(fChars, k);
    std::vector<SString> items{SString("Choose")};
    for (SInt32 i = 0; i < values.GetCount(); ++i) items.push_back(*values[i]);
    BivFillMenu(autoMenu1, items);
    BivFillMenu(autoMenu2, items);
}

// Gives the index into fChars, or -1 when the menu is on a fixed item or the index lies past the
// characteristics read.
SInt32 BivCompMapDialog::ChosenCharacteristic() const
{
    SInt32 k = -1;
    if (BivChoiceOfMenuItem(colMenu->GetValue(), fFixedItems, k) != BivMenuChoice::kCharacteristic || k >= fChars.Count())
        return -1;
    return k;
}

SString BivCompMapDialog::CharacteristicText() const { return BivMenuText(colMenu, colMenu->GetValue()); }

// Looks the parameter up by its menu text at each call, so a change of the menu needs no stored
// pointer to be updated. Gives null without a sample or a match.
GParameter* BivCompMapDialog::SampleInfoParameter() const
{
    if (fSample == nullptr)
        return nullptr;
    return fSample->FindParmByDescriptor(BivMenuText(parmMenu, parmMenu->GetValue()), true, true);
}

// The menus hold descriptors, while graph specs and gates need parameter names. A text that
// matches no parameter is passed on as it stands. The result has X at 0 and Y at 1.
void BivCompMapDialog::AxisNames(SStringArray& names) const
{
    const SString* axes[2] = {&fXName, &fYName};
    for (SInt32 k = 0; k < 2; ++k) {
        GParameter* p = fSample != nullptr ? fSample->FindParmByDescriptor(*axes[k], true, false) : nullptr;
        names[k]->Assign(p != nullptr ? p->Name() : *axes[k]);
    }
}

// Clears the pointers as well, so a second call does nothing and the null tests elsewhere mean
// that a group is missing.
void BivCompMapDialog::DeleteGroups()
{
    for (FPopulationNode** group : {&fGroup1, &fGroup2}) {
        if (*group != nullptr)
            (*group)->Delete();
        *group = nullptr;
    }
}

// Rebuilds both groups from the chosen characteristic and the two values. An early return after
// the deletion leaves no groups, and the single graph is then drawn in place of the comparison.
void BivCompMapDialog::CreateListGates()
{
    fRebuildGroups = false;
    // On "Choose" the present groups, map and results are left as they are.
    if (colMenu->GetValue() == 1)
        return;
    // Set before the checks below, because once the old groups are gone the map and the statistics
    // are out of date even if no new groups follow.
    fRedrawMap = fRecompute = true;
    // The new groups take the same two names, so the old ones have to go first.
    DeleteGroups();
    // Emptied so that a batch line for a failed characteristic does not repeat the previous event
    // counts.
    fResults.events1 = fResults.events2 = SString();
    if (BivIsBlankText(fValue1) || BivIsBlankText(fValue2))
        return;
    const SInt32 k = ChosenCharacteristic();
    GParameter* parm = SampleInfoParameter();
    if (k < 0 || parm == nullptr)
        return;
    SStringArray names;
    names.InsertItemAt(0, parm->Name());
    // The list holds the samples whose characteristic equals the value. If samples 2 and 5 have
    // the first value, group 1 gets the events whose sample parameter is 2 or 5.
    TSArray<SInt32> list1 = BivSamplesWithValue(fChars, k, fValue1);
    TSArray<SInt32> list2 = BivSamplesWithValue(fChars, k, fValue2);
    // Copies are passed on, so the creation cannot alter the global names used for the search in
    // the constructor.
    SString name1(tempSubGateName1), name2(tempSubGateName2);
    fGroup1 = FListValueGate::CreateListValueGate(fPopulation, name1, list1, names);
    fGroup2 = FListValueGate::CreateListValueGate(fPopulation, name2, list2, names);
    // The event counts below are taken from the computed groups, so this has to come first.
    for (FPopulationNode* group : {fGroup1, fGroup2})
        if (group != nullptr)
            group->ComputePopulationGates();
    if (fGroup1 != nullptr)
        fResults.events1.Assign(fGroup1->Count(true));
    if (fGroup2 != nullptr)
        fResults.events2.Assign(fGroup2->Count(true));
}

// The texts ending in A, with hgbd, follow the upper class colour; those ending in B, with lgbd,
// follow the lower one. The colours pass through BivReadableTextColor first, so a caption may
// differ from the palette colour.
void BivCompMapDialog::RecolorTexts()
{
    const RGBColor up = BivReadableTextColor(colorUpper->GetColor());
    const RGBColor lo = BivReadableTextColor(colorLower->GetColor());
    for (SCaption* c : {specA, sensA, pValA, hgbd, mfsa}) {
        c->SetCaptionColor(up);
        c->Refresh();
    }
    for (SCaption* c : {specB, sensB, pValB, lgbd, mfsb}) {
        c->SetCaptionColor(lo);
        c->Refresh();
    }
    if (cre8Upper != nullptr) cre8Upper->SetTextColor(up);
    if (cre8Lower != nullptr) cre8Lower->SetTextColor(lo);
}

// One pass compares the panes with the values of the last pass, turns differences into flags, and
// then does the flagged work. Flags set by message handlers join those found here. Running it with
// nothing changed and no flag set draws and computes nothing.
void BivCompMapDialog::DoBivLoop()
{
    if (fClose)
        return;
    // 1. values and normalisers
    const SString v1 = BivPaneText(compValue1), v2 = BivPaneText(compValue2);
    const SInt32 n1 = BivPaneInteger(nrmValue1), n2 = BivPaneInteger(nrmValue2);
    // A changed normaliser leaves the group members as they are, yet it takes the same route,
    // since the rebuild is what asks for a new map and new statistics.
    if (!v1.IsEqual(fValue1) || !v2.IsEqual(fValue2) || n1 != fNorm1 || n2 != fNorm2) {
        fValue1 = v1;
        fValue2 = v2;
        fNorm1 = n1;
        fNorm2 = n2;
        // Kept for the batch table and pictures, which take the values from fResults.
        fResults.value1 = v1;
        fResults.value2 = v2;
        fRebuildGroups = true;
    }
    // 2. the file's menus
    for (LPane* pane : std::initializer_list<LPane*>{colMenu, autoMenu1, autoMenu2})
        fFileRead ? pane->Enable() : pane->Disable();
    // 3. groups
    if (fRebuildGroups)
        CreateListGates();
    // 4. settings and text colours
    BivDrawSettings now;
    now.createUpper = cre8Upper->GetValue() != 0;
    now.createMiddle = cre8Middle->GetValue() != 0;
    now.createLower = cre8Lower->GetValue() != 0;
    now.drawGated = drawGated->GetValue() != 0;
    // Limits the value used but not the text on view: a typed 250 counts as 100.
    now.boundLo = std::clamp<SInt32>(BivPaneInteger(lowerBound), -100, 100);
    now.boundHi = std::clamp<SInt32>(BivPaneInteger(upperBound), -100, 100);
    now.colorUp = colorUpper->GetColor();
    now.colorMid = colorMiddle->GetColor();
    now.colorLo = colorLower->GetColor();
    now.colorBack = colorBack->GetColor();
    // The middle and background colours are left out because no caption uses them.
    if (fFirstPass || !BivSameColor(now.colorUp, fStored.colorUp) || !BivSameColor(now.colorLo, fStored.colorLo))
        RecolorTexts();
    // 5. the drop box chooses where gates go
    SDropSampleID dropSample;
    SString dropName;
    dropBoxA->GetContentInfo(dropSample, dropName);
    // The drop box decides just where Create puts its gates. The events that are split and
    // compared remain those of fPopulation.
    if (!dropName.IsEqual(fDropName)) {
        dropBoxA->SetIcon(3);
        dropBoxA->Refresh();
        nameA->SetDescriptor(SString(dropName).PStr());
        fDropName = dropName;
        fDropSample = dropSample;
        fRedrawMap = fRecompute = true;
    }
    // 6. change rules
    BivChanges changes;
    const SString x = BivMenuText(popX, popX->GetValue()), y = BivMenuText(popY, popY->GetValue());
    changes.axes = !x.IsEqual(fXName) || !y.IsEqual(fYName);
    // These comparisons need the old fStored, which is overwritten further down.
    changes.drawGated = now.drawGated != fStored.drawGated;
    changes.bounds = now.boundLo != fStored.boundLo || now.boundHi != fStored.boundHi;
    // With equal bounds, say 20 and 20, the middle class is empty, so its box changes nothing on
    // the map and is ignored.
    changes.createBoxes = now.createUpper != fStored.createUpper || now.createLower != fStored.createLower ||
                          (now.createMiddle != fStored.createMiddle && now.boundLo != now.boundHi);
    changes.colors = !BivSameColor(now.colorUp, fStored.colorUp) || !BivSameColor(now.colorMid, fStored.colorMid) ||
                     !BivSameColor(now.colorLo, fStored.colorLo) || !BivSameColor(now.colorBack, fStored.colorBack);
    const SInt32 contrastItem = colorContrast->GetValue();
    changes.contrast = contrastItem != fContrastItem;
    const BivRedraws redraws = BivRedrawsFor(changes, now.drawGated);
    // Joined with the flags already set, so a request from a message handler or from the group
    // rebuild is not lost.
    fRedrawMap = fRedrawMap || redraws.map;
    fRedrawLegend = fRedrawLegend || redraws.legend;
    fRecompute = fRecompute || redraws.statistics;
    fXName = x;
    fYName = y;
    // The drawing and the statistics below read fStored, not the panes, so it has to be renewed
    // before step 7.
    fStored = now;
    fContrastItem = contrastItem;
    // The previous exponent is handed in along with the item, so the result may depend on it.
    fContrast = BivContrastExponent(contrastItem, fContrast);
    now.boundLo != now.boundHi ? cre8Middle->Enable() : cre8Middle->Disable();
    // Gates need both groups and at least one checked class; a checked middle class counts just
    // when MiddleCounts agrees.
    const bool canCreate = fGroup1 != nullptr && fGroup2 != nullptr &&
                           (now.createUpper || now.createLower || now.MiddleCounts());
    canCreate ? cre8Button->Enable() : cre8Button->Disable();
    // 7. the work
    if (fClose) {
        fRedrawMap = fRedrawLegend = false;
        return;
    }
    if (fRedrawLegend) {
        // The flag is cleared before the work, so a request raised while drawing is kept for the
        // next pass. The two blocks below do the same.
        fRedrawLegend = false;
        DrawLegend();
    }
    // Must come before the statistics, which read the fDiff that DrawComparatorGraph stores.
    if (fRedrawMap) {
        fRedrawMap = false;
        fGroup1 != nullptr ? DrawComparatorGraph() : DrawSingleGraph();
    }
    if (fRecompute) {
        fRecompute = false;
        ComputeStats();
        ComputeCompStats();
    }
}

// Changes just the text of the bound; the DoBivLoop pass of the same round reads it and starts the
// redrawing.
void BivCompMapDialog::AdjustBounds(bool upper, bool small, bool up)
{
    const SInt32 lo = BivPaneInteger(lowerBound), hi = BivPaneInteger(upperBound);
    const SInt32 stepped = BivSteppedBound(upper, small, up, lo, hi);
    (upper ? upperBound : lowerBound)->SetText(std::to_string(stepped));
}

void BivCompMapDialog::DrawLegend()
{
    SDimension16 size;
    legendPane->GetFrameSize(size);
    legendPane->SetPicture(BivDrawLegendPicture(fStored, size.width, size.height));
}

// Plots the whole population on the chosen axes. With density set it uses the middle class colour
// and serves as the layer under the difference map. The caller owns the picture; null means there
// was no population, sample or plot.
Pic* BivCompMapDialog::GetSingleGraph(bool density)
{
    if (fPopulation == nullptr || fSample == nullptr)
        return nullptr;
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    SStringArray names;
    AxisNames(names);
    GraphSpec spec(prefs);
    spec.SetXAxisName(*names[0]);
    spec.SetYAxisName(*names[1]);
    spec.SetType(density ? kBivDensityPlot : kBivPseudoColor);
    // The same background as the map, so the layers and the single graph match.
    spec.SetBackColor(fStored.colorBack);
    SLayoutOptionRec options;
    if (density) {
        spec.SetForeColor(fStored.colorMid);
        options.lineColor = fStored.colorMid;
    }
    fPopulation->SetLimits(&spec, -1);
    SDimension16 size;
    graphPane->GetFrameSize(size);
    // A Rect runs top, left, bottom, right, so the height comes before the width.
    const Rect r{0, 0, size.height, size.width};
    FMultiPlot plotter(prefs);
    std::unique_ptr<PicList> plot(plotter.PlotGraph(fPopulation, &spec, spec.GetFlags(), &options, -1, &r, nullptr));
    if (!plot)
        return nullptr;
    Rect frame = r;
    auto pic = std::make_unique<Pic>("bivCSingle");
    {
        // The inner block ends the recording before the picture is handed out.
        StPicOpen open(pic.get(), frame);
        plot->Draw(&frame);
    }
    return pic.release();
}

void BivCompMapDialog::DrawSingleGraph() { graphPane->SetPicture(GetSingleGraph(false)); }

// Builds the difference of the two groups, stores it in fDiff, and records the picture in layers:
// the density graph if wanted, then the coloured bins. If a group is missing or nothing could be
// built, the picture holds no bins.
void BivCompMapDialog::DrawComparatorGraph()
{
    // A missing group gives the mask -1, which the test below turns down. StMask keeps the masks
    // until the method ends, as the building needs them.
    StMask mask1(fGroup1 != nullptr ? fGroup1->GetFullMask() : -1);
    StMask mask2(fGroup2 != nullptr ? fGroup2->GetFullMask() : -1);
    SStringArray names;
    AxisNames(names);
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    GraphSpec spec(prefs);
    spec.SetXAxisName(*names[0]);
    spec.SetYAxisName(*names[1]);
    spec.SetType(kBivPseudoColor);
    BivDifference d;
    const bool made = fGroup1 != nullptr && fGroup2 != nullptr && mask1.Get() >= 0 && mask2.Get() >= 0 &&
                      BivBuildDifference(BivEventSet{fSample, mask1.Get()}, BivEventSet{fSample, mask2.Get()},
                                         *names[0], *names[1], &spec, fContrast, d);
    if (made)
        BivNormaliseWith(d, fNorm1, fNorm2, fContrast);
    // Replaced even when nothing was built, so that the map of earlier groups cannot serve the
    // statistics or gates of the present ones.
    fDiff = std::move(d);

    SDimension16 size;
    graphPane->GetFrameSize(size);
    Rect frame{0, 0, size.height, size.width};
    // Made before the recording starts, because GetSingleGraph opens a recording of its own.
    std::unique_ptr<Pic> under(fStored.drawGated ? GetSingleGraph(true) : nullptr);
    auto pic = std::make_unique<Pic>("bivCGraph2");
    {
        StPicOpen open(pic.get(), frame);
        if (under)
            under->Draw(&frame);
        // Bins are painted only when both groups have events.
        if (fDiff.HasDensities()) {
            // With drawGated on, bins outside the checked classes become 0, transparent in ARGB,
            // so that the density graph drawn before them shows through. Grid rows count from the
            // bottom and pixel rows from the top: bin row 0 lands in pixel row kBivGridSide - 1.
            std::vector<UInt32> argb;
            BivPaintMap(fDiff, fStored, argb);
            if (fStored.drawGated)
                for (SInt32 y = 0; y < kBivGridSide; ++y)
                    for (SInt32 x = 0; x < kBivGridSide; ++x)
                        if (!BivInCheckedClass(fDiff.diff[size_t(y) * kBivGridSide + size_t(x)], fStored))
                            argb[size_t(kBivGridSide - 1 - y) * kBivGridSide + size_t(x)] = 0;
            BivRecordMapPixels(argb);
        }
    }
    graphPane->SetPicture(pic.release());
}

// Works on events: how the two groups fall into the upper and lower classes. Texts and captions
// are emptied first, so an early return leaves blanks and not the figures of the previous map.
void BivCompMapDialog::ComputeStats()
{
    fResults.specA = fResults.specB = fResults.sensA = fResults.sensB = SString();
    for (SCaption* c : {specA, specB, sensA, sensB}) BivSetCaption(c, SString());
    if (!fDiff.HasGrid() || fGroup1 == nullptr || fGroup2 == nullptr)
        return;
    BivClassStats stats;
    if (!BivComputeClassStats(fDiff, fGroup1, fGroup2, fXName, fYName, fStored.boundLo, fStored.boundHi, stats))
        return;
    // Each group needs events in the outer classes. With hiA 40 and loA 10 but hiB and loB both 0,
    // all four figures stay blank.
    if (stats.hiB + stats.loB == 0 || stats.hiA + stats.loA == 0)
        return;
    fResults.sensA = BivFormatPercent(stats.sensA);
    fResults.specA = BivFormatPercent(stats.specA);
    fResults.sensB = BivFormatPercent(stats.sensB);
    fResults.specB = BivFormatPercent(stats.specB);
    BivSetCaption(sensA, fResults.sensA);
    BivSetCaption(specA, fResults.specA);
    BivSetCaption(sensB, fResults.sensB);
    BivSetCaption(specB, fResults.specB);
}

// Works on samples where ComputeStats works on events. It counts the events per sample in the
// population, in the upper region and in the lower region, and BivCompareGroups tests the samples
// of the one value against those of the other.
void BivCompMapDialog::ComputeCompStats()
{
    // The sample counts fall back to 0 and the p values to blank, so that a batch line after an
    // early return carries nothing over from the previous characteristic.
    fResults.samples1.Assign(SInt32(0));
    fResults.samples2.Assign(SInt32(0));
    fResults.pUpper = fResults.pLower = SString();
    BivSetCaption(pValA, SString());
    BivSetCaption(pValB, SString());
    const SInt32 k = ChosenCharacteristic();
    GParameter* parm = SampleInfoParameter();
    FGateMgr* gates = fSample != nullptr ? fSample->GetGateMgr() : nullptr;
    if (BivIsBlankText(fValue1) || BivIsBlankText(fValue2) || k < 0 || parm == nullptr || gates == nullptr)
        return;
    StMask full(fPopulation->GetFullMask());
    if (full.Get() < 0)
        return;
    // The totals need a walk over the events but depend just on the population and the sample
    // parameter, not on bounds or characteristic. They are kept until the parameter menu clears
    // fTotalsValid.
    if (!fTotalsValid) {
        fTotals = TSArray<SInt32>();
        // Sizes the list by the largest sample value found. If n is 13 and counts has 10 entries,
        // slots 10 to 12 become 0.
        const SInt32 n = BivSampleSlots(BivLargestValue(gates, full.Get(), parm));
        TSArray<SInt32> counts;
        gates->CountsByListValues(full.Get(), parm, counts);
        // Events that round past the last slot are left out.
        for (SInt32 s = 0; s < n; ++s) fTotals[s] = s < counts.GetCount() ? counts[s] : 0;
        fTotalsValid = true;
    }
    TSArray<SInt32> up, lo;
    // Without a grid both lists stay empty and are handed on that way.
    if (fDiff.HasGrid()) {
        SStringArray names;
        AxisNames(names);
        // A copy of the population's mask with bit 0 added, which brings in the temporary gate:
        // events are counted when they lie in the population and in the region.
        StMask withTemp(GMM_NewMask(full.Get()));
        if (withTemp.Get() >= 0) {
            GMM_ModifyBit(withTemp.Get(), 0, 1);
            // The second temporary gate takes the place of the first, so the upper events must be
            // counted before the lower gate is made.
            BivMakeTempGate(fDiff, gates, names, fStored.boundHi, 100);
            gates->CountsByListValues(withTemp.Get(), parm, up);
            // -101 lies below the smallest bound, -100, so the range has no effective lower edge.
            BivMakeTempGate(fDiff, gates, names, -101, fStored.boundLo);
            gates->CountsByListValues(withTemp.Get(), parm, lo);
        }
    }
    BivGroupTest test;
    BivCompareGroups(fChars, k, fValue1, fValue2, fTotals, up, lo, test);
    fResults.samples1.Assign(test.samples1);
    fResults.samples2.Assign(test.samples2);
    fResults.pUpper = test.pUpperText;
    fResults.pLower = test.pLowerText;
    BivSetCaption(pValA, fResults.pUpper);
    BivSetCaption(pValB, fResults.pLower);
    // The carriage return breaks the line. With values Yes and No the caption reads "# of
    // Samples", "Yes: 4" and "No: 6" on three lines.
    SString text("# of Samples\r");
    text.Append(fValue1).Append(": ").Append(test.samples1).Append('\r');
    text.Append(fValue2).Append(": ").Append(test.samples2);
    BivSetCaption(sampNum, text);
}

// Makes a gate for each checked class under the population that the path names. The sample id is
// not used, so the parent is looked up in the dialog's own sample whichever sample the drop came
// from.
void BivCompMapDialog::Create(const SDropSampleID&, const SString& name)
{
    if (!fDiff.HasGrid() || fPopulation == nullptr)
        return;
    SString base = BivPaneText(gateBase);
    // A base of "Diff" and a characteristic "Status" give "Diff Status".
    base.Append(" ").Append(CharacteristicText());
    // The drop box's path names the parent in the dialog's own sample.
    FSampleNode* sampleNode = fPopulation->ParentSampleNode();
    FAnalysisNode* found = nullptr;
    if (sampleNode == nullptr || !sampleNode->HasPopulation(name, found))
        return;
    auto* parent = dynamic_cast<FPopulationNode*>(found);
    if (parent == nullptr)
        return;
    SStringArray names;
    AxisNames(names);
    // The mark shows which way the groups differ: for values Yes and No the upper gate gets
    // "Yes>No", the middle "Yes~No" and the lower "Yes<No".
    const auto suffix = [this](const char* mark) {
        SString s(fValue1);
        s.Append(mark).Append(fValue2);
        return s;
    };
    // The upper and lower ranges are those of the temporary gates in ComputeCompStats, so the
    // gates made here cover the regions whose p values are shown.
    if (fStored.createUpper)
        BivMakeGate(fDiff, parent, names, base, suffix(">"), fStored.boundHi, 100);
    if (fStored.MiddleCounts())
        BivMakeGate(fDiff, parent, names, base, suffix("~"), fStored.boundLo, fStored.boundHi);
    if (fStored.createLower)
        BivMakeGate(fDiff, parent, names, base, suffix("<"), -101, fStored.boundLo);
}

// Draws the graph into a 32-bit bitmap on the background colour and puts that bitmap inside a
// black frame. The caller owns the copy; null means the pane holds no picture.
Pic* BivCompMapDialog::FramedGraphCopy(const char* bitmapName, const char* copyName)
{
    PicItem* graph = graphPane->GetPicture();
    if (graph == nullptr)
        return nullptr;
    Rect r = graph->BoundingRect(false);
    const RGBColor black{0, 0, 0};
    PicBitmap bitmap(32, &black, &fStored.colorBack, bitmapName);
    {
        // The block closes the bitmap before it is drawn into the copy further down.
        StPicOpen open(&bitmap, r);
        graph->Draw(&r);
    }
    // Room for a line of one pixel on each side. A graph of 0,0,300,300 gets a frame of
    // 0,0,302,302 and is drawn at 1,1,301,301.
    Rect framed{r.top, r.left, SInt16(r.bottom + 2), SInt16(r.right + 2)};
    auto copy = std::make_unique<Pic>(copyName);
    {
        StPicOpen open(copy.get(), framed);
        sPicGraph.RGBForeColor(&black);
        sPicGraph.FrameRect(&framed);
        Rect inside{SInt16(r.top + 1), SInt16(r.left + 1), SInt16(r.bottom + 1), SInt16(r.right + 1)};
        bitmap.Draw(&inside);
    }
    return copy.release();
}

void BivCompMapDialog::CopyGraph()
{
    // The copy stays owned here and is freed at the end of the method, after the scrap call.
    std::unique_ptr<Pic> copy(FramedGraphCopy("BivDif Compressor", "BivDif Copy"));
    if (copy && copy->GetPicHandle() != nullptr)
        UScrap::SetData(ResType('PICT'), reinterpret_cast<Handle>(copy->GetPicHandle()), Boolean(true));
}

// Adds one frame: the framed graph with a table of six rows below it. The figures come from
// fResults and the characteristic menu, so DoBivLoop must have run for the current item first.
void BivCompMapDialog::AddGraphicToMovie(PicList* movie)
{
    PicItem* graph = graphPane->GetPicture();
    if (movie == nullptr || graph == nullptr)
        return;
    const Rect R = graph->BoundingRect(false);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(128, traits);
    const SInt32 s = traits.size;
    std::unique_ptr<Pic> copy(FramedGraphCopy("BivDif Compressor2", "BivDif Copy2"));
    Rect F = R;
    // Six rows of s + 4 pixels and a gap of 6 make 6s + 30. With size 12 that is 102 pixels, and
    // the last baseline lies at 6 + 12 + 5 * 16 = 98.
    F.bottom = SInt16(R.bottom + 6 * s + 30);
    auto frame = std::make_unique<Pic>("BCMD frame");
    {
        StPicOpen open(frame.get(), F);
        StPicGroup group(true);
        if (copy) {
            Rect at = copy->BoundingRect(false);
            copy->Draw(&at);
        }
        const RGBColor black{0, 0, 0};
        sPicGraph.RGBForeColor(&black);
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        const SString rows[6][3] = {
            {CharacteristicText(), fResults.value1, fResults.value2},
            {SString("# Samples:"), fResults.samples1, fResults.samples2},
            {SString("p Value:"), fResults.pUpper, fResults.pLower},
            {SString("Specificity:"), fResults.specA, fResults.specB},
            {SString("Sensitivity:"), fResults.sensA, fResults.sensB},
            {SString("# Events:"), fResults.events1, fResults.events2}};
        for (SInt32 k = 0; k < 6; ++k) {
            const SInt16 y = SInt16(R.bottom + 6 + s + k * (s + 4));
            SString label(rows[k][0]);
            // Labels end at 150, so they line up on the right; the two value columns start at 160
            // and 210.
            sPicGraph.MoveTo(SInt16(150 - label.TextWidth()), y);
            label.DrawText();
            sPicGraph.MoveTo(160, y);
            SString(rows[k][1]).DrawText();
            sPicGraph.MoveTo(210, y);
            SString(rows[k][2]).DrawText();
        }
        // The coloured lines stand 4 pixels left of their columns, the upper colour beside the
        // first value and the lower colour beside the second.
        sPicGraph.PenSize(2, 2);
        const RGBColor upColor = colorUpper->GetColor(), loColor = colorLower->GetColor();
        sPicGraph.RGBForeColor(&upColor);
        sPicGraph.MoveTo(156, SInt16(R.bottom + 6));
        sPicGraph.LineTo(156, F.bottom);
        sPicGraph.RGBForeColor(&loColor);
        sPicGraph.MoveTo(206, SInt16(R.bottom + 6));
        sPicGraph.LineTo(206, F.bottom);
        sPicGraph.PenNormal();
    }
    movie->AddPic(frame.release(), F, 0x7FFFFFFF);
}

// Runs the same two values through the characteristics of the file, one menu item after another,
// and uses DoBivLoop for the work as if the user had picked each. It gathers a picture and a table
// line for each one and opens both results at the end.
void BivCompMapDialog::DoBatch()
{
    // Keeps pane messages from the base dialog while the batch changes the menu; set back at the
    // end.
    fListening = false;
    Rect movieFrame{0, 0, 400, 400};
    auto movie = std::make_unique<PicList>(movieFrame, nullptr, 'PLst');
    SString table;
    {
        // These guards last for the loop and end with the block, before the result windows are
        // opened.
        StEventInterceptor intercept(kQYEventsRestricted);
        StSetMonitorTitle title(kBivMapBatchTitle);
        table = BivBatchHeader(BivPaneText(compValue1), BivPaneText(compValue2));
        UInt8 cancelled = 0;
        StCancelFlag cancelFlag(cancelled);
        const SInt32 f = fFixedItems;
        // Characteristics begin right after the fixed items, which the batch passes over.
        for (SInt32 i = f + 1; i <= colMenu->CountMenuItems(); ++i) {
            const SInt32 N = colMenu->CountMenuItems();
            colMenu->SetValue(i);
            // A cancel ends the loop after the present item and not at once, so the table has no
            // half-done line.
            bool last = false;
            // The share of items already done: with 4 fixed items out of 14, item 9 gives (9 - 4 -
            // 1) / 10 = 0.4.
            if (gTaskManager != nullptr && gTaskManager->DoTick(float(i - f - 1) / float(N - f), 1, false))
                last = true;
            if (cancelled != 0)
                last = true;
            // Setting the menu in code sends no message and the two values have not changed, so
            // without these flags DoBivLoop would keep the previous characteristic's groups.
            fRebuildGroups = fRecompute = true;
            DoBivLoop();
            if (gTaskManager != nullptr) {
                gTaskManager->DoOneTask();
                gTaskManager->DoOneTask();
            }
            if (N <= kBivMaxFramedItems)
                AddGraphicToMovie(movie.get());
            // Added whether or not a picture was made, and after DoBivLoop has filled fResults for
            // this item.
            table.Append(BivBatchLine(CharacteristicText(), fResults));
            if (last)
                break;
        }
    }
    movie->SetBoundingRect(false);
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    // An empty movie opens no window and is freed here; otherwise it is released to the window.
    if (movie->GetCount() > 0) {
        SPicListController* controller = SPicListController::New(prefs);
        controller->MakeWindow(movie.release(), nullptr, SString(), nullptr, fWorkspace, SString());
        controller->FromBivCompMapDialog(SString(kBivMapTitle));
    }
    // A failed allocation leaves out the table window. The handle holds exactly the text, with no
    // end mark.
    Handle text = NewHandle(table.Length());
    if (text != nullptr) {
        std::memcpy(*text, table.Data(), size_t(table.Length()));
        SString name(kBivMapTitle);
        new FTableViewer(text, name, fWorkspace);
    }
    // The menu stays on the last item handled, so the next pass rebuilds the groups for it.
    fRebuildGroups = true;
    fListening = true;
}
