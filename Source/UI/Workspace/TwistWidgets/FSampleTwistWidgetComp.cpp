// The samples pane's commands that change the parameters of the selected
// samples: compensation matrices, derived and calibrated parameters, and the
// display transformations of compensated parameters.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Platforms/DerivedParameters/UParameterDialogs.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <cstring>
#include <vector>

// The default is one function-local object, built on the first call and returned by later ones. An
// explicit specialization cannot be declared inside the unnamed namespace below, so it stands
// ahead of it.
template <>
IParameterDialogs& ServiceSlot<IParameterDialogs>::Default()
{
    static HeadlessParameterDialogs sDefault;
    return sDefault;
}

namespace {

constexpr SInt16 kNoticeCompensationUnchanged = 55;
constexpr SInt16 kConfirmDeleteDerived = 28;
constexpr SInt16 kConfirmDeletePCA = 67;
constexpr SInt16 kConfirmDeleteLDA = 68;
constexpr SInt16 kConfirmDeleteTSNE = 69;
constexpr SInt16 kConfirmAllowTransformations = 47;
constexpr SInt16 kTransformationHelpPage = 79;
constexpr ResIDT kTransformationDialog = 172;
constexpr SInt32 kUsageDeriveParameters = 27;
constexpr SInt32 kUsageMakeCompensator = 36;
constexpr SInt32 kUsageDefineTransformation = 40;
// Shared by two commands: ManualTransformation and RemoveTransformation both add to this counter.
constexpr SInt32 kUsageTransformationEdit = 41;
// The width factor the transformation machinery is given with the user's
// decades and extra decades.
constexpr float kTransformationWidthBasis = 5.0f;
const char kRemoveTransformationPrefix[] = "RemoveTransformation";

// The nodes an operation works on: the node given, else the selected ones
// in outline order.
std::vector<FAnalysisNode*> CompNodesToWork(FSampleTwistWidget& pane, FAnalysisNode* node)
{
    // A given node replaces the selection entirely. The result is a separate list, so callers walk
    // a fixed set of nodes while their work changes the outline.
    std::vector<FAnalysisNode*> nodes;
    if (node != nullptr) {
        nodes.push_back(node);
        return nodes;
    }
    TSArray<FAnalysisNode*> selected;
    pane.GetSelectedNodes(selected);
    for (SInt32 i = 0; i < selected.GetCount(); ++i) nodes.push_back(selected[i]);
    return nodes;
}

// The samples of those nodes, a sample repeated by consecutive nodes once.
std::vector<FSample*> CompSamplesToWork(FSampleTwistWidget& pane, FAnalysisNode* node)
{
    std::vector<FSample*> samples;
    // Remembering one sample is enough because outline order keeps the rows of a sample together:
    // rows of A, A, B give A, B. Nodes without a sample are passed over and leave the memory as it
    // was.
    FSample* previous = nullptr;
    for (FAnalysisNode* n : CompNodesToWork(pane, node)) {
        FSample* sample = n->ParentSample();
        if (sample == nullptr || sample == previous) continue;
        previous = sample;
        samples.push_back(sample);
    }
    return samples;
}

// The population an operation on transformations works on.
FPopulationNode* CompPopulationToWork(FSampleTwistWidget& pane, FAnalysisNode* node)
{
    // A given node that is no population yields null, without falling back on the selection. With
    // no node given, the first selected row alone decides, even if a later one is a population.
    if (node != nullptr) return dynamic_cast<FPopulationNode*>(node);
    std::vector<FAnalysisNode*> nodes = CompNodesToWork(pane, nullptr);
    return nodes.empty() ? nullptr : dynamic_cast<FPopulationNode*>(nodes.front());
}

// Does nothing without a workspace or a group manager, so callers need not test for either.
void ReAddGroupAnalysesOf(FWorkspace* workspace, FSample* sample)
{
    if (workspace != nullptr && workspace->GetGroupMgr() != nullptr)
        workspace->GetGroupMgr()->ReAddAllGroupAnalyses(sample, nullptr);
}

// The name of matrix id in the workspace's own list ("Acquisition-defined"
// for -1): with several workspaces open the last one made is not this one.
void CompMatrixName(FWorkspace* workspace, SInt32 id, SString& name)
{
    if (workspace != nullptr && workspace->GetCalcDimMgr() != nullptr)
        workspace->GetCalcDimMgr()->GetName(id, name);
    else
        FCalcDimMgr::GetNthName(id, name);
}

// A missing pane and a pane of the wrong class both end as null in the cast and trip the
// assertion. Callers use the result without testing it.
template <class Pane>
Pane* RequiredPane(LWindow* dialog, PaneIDT id, const char* check)
{
    auto* pane = dynamic_cast<Pane*>(dialog->FindPaneByID(id));
    AssertMsg_(pane != nullptr, check);
    return pane;
}

}  // namespace

// ---- compensation ------------------------------------------------------------------------------

void FSampleTwistWidget::DoCompensation(SInt32 matrixID, SString& matrixText, FAnalysisNode* node, bool ask)
{
    const std::vector<FSample*> samples = CompSamplesToWork(*this, node);
    if (samples.empty()) return;
    Refresh();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
    // One "Change" covers the samples that follow.
    bool askNow = ask;
    // While askNow is true each sample may raise the question; the first true result turns it off
    // for the rest. If the first of three samples returns false, the second is asked about again.
    for (FSample* sample : samples) {
        if (sample->IsLoading()) continue;
        if (sample->AddCompensationParms(matrixID, matrixText, askNow)) askNow = false;
        // The parameters are added before this point, so the menu, the invalidation and the
        // group's analyses that are added back all work on the new set. The image is refitted
        // last, when the rows have settled.
        if (sample->GetNode() != nullptr) sample->GetNode()->UpdateDimensionMenu();
        sample->NewCompInvalidate();
        ReAddGroupAnalysesOf(fWorkspace, sample);
        AdjustImageSize();
    }
}

void FSampleTwistWidget::ApplySampleDefinedComps(FAnalysisNode* node)
{
    // Same sequence as in DoCompensation, but the matrix comes from each sample's own keywords,
    // and asking is on from the start because no caller can switch it off.
    bool askNow = true;
    for (FSample* sample : CompSamplesToWork(*this, node)) {
        if (sample->ApplyKeywordCompensation(askNow)) askNow = false;
        if (sample->GetNode() != nullptr) sample->GetNode()->UpdateDimensionMenu();
        sample->NewCompInvalidate();
        ReAddGroupAnalysesOf(fWorkspace, sample);
        AdjustImageSize();
    }
    Refresh();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

bool FSampleTwistWidget::ReadMatrixFile(SString& outText)
{
    FSSpec chosen;
    // Cleared first so that an empty spec after a failed read means the user cancelled, while a
    // filled one means a file was picked.
    FSClearSpec(&chosen);
    Handle file = ReadHandleFromFile('TEXT', 'TEXT', 'TEXT', 'TEXT', &chosen);
    if (file == nullptr) {
        // Cancelled, or picked and unreadable: the latter is named.
        if (TestFSSpec(&chosen))
            NotifyAboutFile(kNoticeCompensationUnchanged, FileDisplayName(chosen), SString("it could not be read"));
        else
            Notify(kNoticeCompensationUnchanged, "");
        return false;
    }
    // A handle carries no terminating zero, so its size gives the length. The handle belongs to
    // this function and is released once the text has been copied.
    outText.Assign(*file, static_cast<SInt32>(GetHandleSize(file)));
    DisposeHandle(file);
    // Matrix texts keep CR line ends: a file written with LF or CR LF
    // would otherwise become one line, the whole matrix its name.
    outText.Replace("\r\n", "\r");
    // The CR LF pairs are gone by now, so a remaining LF stands alone. In the opposite order
    // "a\r\nb" would turn into "a\r\rb", with an empty line in between.
    outText.Replace('\n', '\r');
    // A text the reader refuses would join the workspace's matrices as a
    // name no sample can be compensated with.
    SStringArray rowNames, colNames;
    // This parse is a trial: its matrix is thrown away and just the text is handed to the caller.
    double* values = Compensation::Wanted();
    double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix, name;
    const SInt16 error = Compensation::ParseSpecification(outText, rowNames, colNames, values, rows, cols, prefix,
                                                          suffix, name, original, weights, origin, factors);
    // Released before the result is judged, so acceptance and refusal both free the block.
    Compensation::FreeBlock(values);
    // Parsing without an error is not enough: there must be at least one row and a name, since the
    // matrix is later found by its name.
    if (error == noErr && rows > 0 && !name.IsEmpty()) return true;
    // A malformed text, or a parse without rows or name, gives the second message; any other error
    // is reported as lack of memory. By now outText holds the refused text, so callers must go by
    // the return value.
    NotifyAboutFile(kNoticeCompensationUnchanged, FileDisplayName(chosen),
                    SString(error != noErr && error != kCompSpecMalformedErr
                                ? "there was not enough memory to read it"
                                : "it holds no compensation matrix (a name, prefix and suffix, parameter names and "
                                  "a row of values per parameter, on lines of TAB-separated fields)"));
    return false;
}

void FSampleTwistWidget::LoadCompensator(FCalcDimMgr* manager, FAnalysisNode* node)
{
    SString text;
    // ReadMatrixFile has already told the user the reason when it returns false, so nothing more
    // is shown here.
    if (!ReadMatrixFile(text) || manager == nullptr) return;
    bool notified = false;
    // The matrix joins the manager's list before it is applied, because DoCompensation needs its
    // number. The text passed on is the one with CR line ends.
    const SInt32 id = manager->Add(text, notified);
    // Past the last matrix number nothing was added.
    if (id <= 0) return;
    DoCompensation(id, text, node, true);
}

void FSampleTwistWidget::RemoveCompensation(FAnalysisNode* node)
{
    for (FSample* sample : CompSamplesToWork(*this, node)) {
        if (sample->IsLoading()) continue;
        sample->RemoveCompensationParms();
        // In this code 0 means no matrix, -1 the acquisition-defined one, and positive numbers are
        // positions in the manager's list. The number is cleared before the invalidation, so that
        // step already finds the sample without a matrix.
        sample->SetCompensatorID(0);
        sample->NewCompInvalidate();
    }
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

LWindow* FSampleTwistWidget::MakeCompensator(FAnalysisNode* node)
{
    // Counted on request, so calls that open no window count too.
    TaskApplicationService::Get().AddUsage(kUsageMakeCompensator, 1);
    // The sample is sought in three steps: the given node, the first selected row, then the first
    // row of the outline. An empty outline therefore returns null.
    if (node == nullptr) {
        std::vector<FAnalysisNode*> selected = CompNodesToWork(*this, nullptr);
        if (!selected.empty()) node = selected.front();
    }
    if (node == nullptr) node = dynamic_cast<FAnalysisNode*>(fRoot.Child(0));
    if (node == nullptr) return nullptr;
    // A sample row is its own sample node; for a population the enclosing one is looked up. Any
    // other row breaks the assumption that rows lie within a sample.
    FSampleNode* sampleNode = dynamic_cast<FSampleNode*>(node);
    if (sampleNode == nullptr) sampleNode = node->ParentSampleNode();
    AssertMsg_(sampleNode != nullptr, "twistTree and twistTree->GetType() == kSample");
    FSample* sample = sampleNode->GetSample();
    if (sample == nullptr || sample->IsLoading()) return nullptr;
    return CompensationWindows::Get().NewCompWindow(fWorkspace, sample);
}

void FSampleTwistWidget::CompensationWizard()
{
    std::vector<FSampleNode*> sampleNodes;
    for (FAnalysisNode* n : CompNodesToWork(*this, nullptr)) {
        FSample* sample = n->ParentSample();
        FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
        // Compares with the last entry added, so several selected rows of one sample give one
        // entry. The wizard is opened even when the list stays empty.
        if (sampleNode == nullptr || (!sampleNodes.empty() && sampleNodes.back() == sampleNode)) continue;
        sampleNodes.push_back(sampleNode);
    }
    CompensationWindows::Get().OpenCompWizard(fWorkspace, sampleNodes);
}

// ---- derived and calibrated parameters --------------------------------------------------------------

void FSampleTwistWidget::DeriveParameters(FAnalysisNode* node)
{
    if (node == nullptr && CompNodesToWork(*this, nullptr).empty()) return;
    // The menu command names no node: the dialog works on the first selected one.
    if (node == nullptr) node = CompNodesToWork(*this, nullptr).front();
    TaskApplicationService::Get().AddUsage(kUsageDeriveParameters, 1);
    ParameterDialogs::Get().RunDeriveParameters(fWorkspace, node);
    // Runs after the dialog however it ended, since no result is returned that tells whether a
    // parameter was made.
    if (node != nullptr && node->ParentSample() != nullptr) ReAddGroupAnalysesOf(fWorkspace, node->ParentSample());
}

void FSampleTwistWidget::DeleteDerivedParms(FAnalysisNode* node, DPType type)
{
    // PCA, LDA and tSNE have questions of their own; every other type uses the general one.
    SInt16 question = kConfirmDeleteDerived;
    if (type == kDPPCA) question = kConfirmDeletePCA;
    else if (type == kDPLDA) question = kConfirmDeleteLDA;
    else if (type == kDPtSNE) question = kConfirmDeleteTSNE;
    bool asked = false;
    for (FSample* sample : CompSamplesToWork(*this, node)) {
        if (!sample->HasDerivedParameters()) continue;
        // One answer covers all samples, and it is sought at the first sample that has derived
        // parameters, so with none there is no question. Cancelling there leaves every sample
        // unchanged, because no deletion has run yet.
        if (!asked) {
            asked = true;
            if (!ConfirmButtonNames(question, "Remove", "Cancel", 'Canc')) return;
        }
        DerivedParameterManager(*sample).DeleteDerivedParms(type);
        AdjustImageSize();
    }
    Refresh();
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

void FSampleTwistWidget::AddCalibratedParameter(SInt32 tableID, FAnalysisNode* node)
{
    FSample* previous = nullptr;
    for (FAnalysisNode* n : CompNodesToWork(*this, node)) {
        FSample* sample = n->ParentSample();
        if (sample == nullptr) continue;
        // Two selected populations of one sample would otherwise add the same parameter twice. The
        // menu update and the group's analyses are still handled for each node.
        if (sample != previous) DerivedParameterManager(*sample).AddCalibratedParameter(tableID);
        previous = sample;
        if (sample->GetNode() != nullptr) sample->GetNode()->UpdateDimensionMenu();
        ReAddGroupAnalysesOf(fWorkspace, sample);
        AdjustImageSize();
    }
}

// ---- transformations ------------------------------------------------------------------------------

void FSampleTwistWidget::DefineTransformation(FAnalysisNode* node)
{
    // The population found here later serves as the negative one from which the widths are
    // computed. All tests that can end the command silently come before any preference is changed.
    FPopulationNode* population = CompPopulationToWork(*this, node);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr || sample->IsLoading() || fWorkspace == nullptr) return;
    GenericPreferences* prefs = PrefObj(fWorkspace->WorkspacePreferences());
    if (prefs == nullptr) return;

    // Custom transformations must be allowed before the dialog makes sense. The permission is
    // stored at once, so cancelling the dialog afterwards does not take it back.
    if (!prefs->GetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform) {
        if (!ConfirmButtonNames(kConfirmAllowTransformations, "Change Preference", "Cancel", 'Canc')) return;
        prefs->SetUseTransforms();
        // The application's preferences get the same setting, unless they are the very object just
        // changed.
        if (gPrefsMgr != nullptr && gPrefsMgr != prefs) gPrefsMgr->SetUseTransforms();
    }

    StDialogHandler handler(kTransformationDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return;
    LView* custom = RequiredPane<LView>(dialog, 'Cust', "custom");
    LControl* option = RequiredPane<LControl>(dialog, 'COpt', "cOption");
    SPopupMenu* matrices = RequiredPane<SPopupMenu>(dialog, 'CMat', "matrix");
    SDecimalNumberField* extraField = RequiredPane<SDecimalNumberField>(dialog, 'Extr', "extField");
    SDecimalNumberField* decadesField = RequiredPane<SDecimalNumberField>(dialog, 'Deca', "decField");
    LControl* factory = RequiredPane<LControl>(dialog, 'FDef', "factory");

    float factoryDecades = 4.5f, factoryExtra = 0;
    QyntelPrefsObject::GetFactoryDefaultBiExponentials(factoryDecades, factoryExtra);
    const float decades = prefs->GetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades;
    const float extra = prefs->GetPreferenceSource(DT_32BitFPExtra)->DT_32BitFPExtra;

    // Measured once, before the group can be hidden, so that growing and shrinking use the same
    // height and the window returns to its former size.
    SDimension16 customSize;
    custom->GetFrameSize(customSize);
    // Moves the bottom edge alone; a negative value shrinks the window.
    auto growWindow = [&](SInt16 dv) {
        Rect bounds;
        dialog->GetGlobalBounds(bounds);
        bounds.bottom = static_cast<SInt16>(bounds.bottom + dv);
        dialog->DoSetBounds(bounds);
    };
    bool customShown = true;
    // The custom fields start hidden only if both values equal the factory ones. With 4.5 decades
    // but a different extra value they are shown and the option is on.
    if (decades == factoryDecades && extra == factoryExtra) {
        custom->Hide();
        customShown = false;
        growWindow(static_cast<SInt16>(-customSize.height));
        option->SetValue(0);
    } else {
        option->SetValue(1);
    }

    // The current matrix first, then the keywords' one, then the others.
    FCalcDimMgr* manager = fWorkspace->GetCalcDimMgr();
    const SInt32 current = sample->GetCompensatorID();
    matrices->RemoveAll();
    SString name;
    // With three matrices, number 2 current and a keyword matrix present, the menu reads 2,
    // acquisition-defined, 1, 3. If the current one is -1, this step lists it and the next test
    // keeps it from appearing twice.
    if (current != 0) {
        CompMatrixName(fWorkspace, current, name);
        matrices->Append(name);
    }
    if (current != -1 && sample->HasKeywordDefinedCompMatrix(nullptr, nullptr))
        matrices->Append(SString(kAcquisitionDefinedName));
    const SInt32 count = manager != nullptr ? manager->GetCount() : 0;
    for (SInt32 i = 1; i <= count; ++i) {
        if (i == current) continue;
        manager->GetName(i, name);
        matrices->Append(name);
    }
    // Selects the first entry, which is the sample's current matrix whenever it has one.
    if (matrices->GetCount() > 0) matrices->SetValue(1);

    extraField->SetValue(extra);
    decadesField->SetValue(decades);
    // Compares the fields as they stand, not the stored preferences, so the button follows the
    // user's typing. It runs once before the loop and again after each message that keeps the
    // dialog open.
    auto updateFactoryButton = [&] {
        if (extraField->GetFloatValue() != factoryExtra || decadesField->GetFloatValue() != factoryDecades)
            factory->Enable();
        else
            factory->Disable();
    };
    updateFactoryButton();

    for (;;) {
        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'COpt': {
            const bool show = option->GetValue() != 0;
            // A repeated message with an unchanged option must not resize the window a second
            // time.
            if (show != customShown) {
                customShown = show;
                // The window grows before the group appears and shrinks after it is hidden, so the
                // group is not shown in a window too short for it.
                if (show) {
                    growWindow(customSize.height);
                    custom->Show();
                } else {
                    custom->Hide();
                    growWindow(static_cast<SInt16>(-customSize.height));
                }
            }
            break;
        }
        case 'FDef':
            extraField->SetValue(factoryExtra);
            decadesField->SetValue(factoryDecades);
            break;
        case 'Help':
            LaunchHelpUrl(kTransformationHelpPage);
            break;
        // The field values are dropped: SetCustomVisValues is called under 'Comp' alone.
        case 'Canc':
            return;
        case 'Comp': {
            const float newDecades = decadesField->GetFloatValue();
            const float newExtra = extraField->GetFloatValue();
            prefs->SetCustomVisValues(newDecades, newExtra);
            SString chosen;
            matrices->GetCurrentItemTitle(chosen);
            // The menu returns a title, so the number is recovered by comparing names; the first
            // match ends the loop and no match leaves 0. A null manager is not reached, because
            // count is 0 then.
            SInt32 matrixID = 0;
            if (chosen.IsEqual(SString(kAcquisitionDefinedName))) {
                matrixID = -1;
            } else {
                for (SInt32 i = 1; i <= count && matrixID == 0; ++i) {
                    manager->GetName(i, name);
                    if (name.IsEqual(chosen)) matrixID = i;
                }
            }
            SString emptyName;
            // The negative population, computed afresh, gives the widths.
            AssertMsg_(population->ParentSample() == sample, "negative->ParentSample() == this");
            // Must come before the mask is taken, otherwise the mask would reflect the earlier
            // membership.
            population->RecalculateSelf(true);
            // A stack object whose mask is used by the next call, so it has to live until that
            // call returns.
            StGetFullMask negative(population);
            // The extra decades come before the decades here, the reverse of SetCustomVisValues.
            // Both are floats, so exchanging them would still compile.
            sample->CreateTransformation(negative.Get(), matrixID, emptyName, newExtra, kTransformationWidthBasis,
                                         newDecades);
            TaskApplicationService::Get().AddUsage(kUsageDefineTransformation, 1);
            return;
        }
        default:
            break;
        }
        updateFactoryButton();
    }
}

void FSampleTwistWidget::ManualTransformation(FAnalysisNode* node)
{
    FPopulationNode* population = CompPopulationToWork(*this, node);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr || sample->IsLoading()) return;
    // The editor works on the whole sample; the population served just to find it. The use is
    // counted after the editor returns.
    ParameterDialogs::Get().RunTransformEditor(fWorkspace, sample);
    TaskApplicationService::Get().AddUsage(kUsageTransformationEdit, 1);
}

void FSampleTwistWidget::RemoveTransformation(FAnalysisNode* node)
{
    TaskApplicationService::Get().AddUsage(kUsageTransformationEdit, 1);
    FPopulationNode* population = CompPopulationToWork(*this, node);
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr || sample->IsLoading() || fWorkspace == nullptr) return;
    const SInt32 matrixID = sample->GetCompensatorID();
    // Without a matrix there are no tables to set aside and nothing to recompute.
    if (matrixID == 0) return;
    SString matrixName;
    CompMatrixName(fWorkspace, matrixID, matrixName);
    // The tables made for the matrix are set aside under new names, so the
    // recompensation below no longer finds them.
    FWorkspace& tables = *fWorkspace;
    // Tables are numbered from 1 to the count inclusive. Renaming neither adds nor removes one, so
    // the index stays valid during the loop.
    for (SInt32 i = 1; i <= tables.GetCalTableCount(); ++i) {
        SString old;
        tables.GetTableName(i, old);
        // A table belongs to the matrix when its name begins with the matrix name, as "Mix FL1"
        // does for "Mix". An empty matrix name would match every table and is excluded; the length
        // test keeps memcmp within the table's name.
        if (matrixName.IsEmpty() || old.Length() < matrixName.Length() ||
            std::memcmp(old.Data(), matrixName.Data(), static_cast<size_t>(matrixName.Length())) != 0)
            continue;
        SString prefix(kRemoveTransformationPrefix);
        SString renamed;
        // Tries "RemoveTransformation_Mix FL1" first and changes the prefix until the lookup
        // returns 0, meaning that no table has that name. The prefix starts afresh for each table.
        for (;;) {
            renamed.Assign(prefix).Append("_").Append(old);
            if (tables.GetCalibrationTableIndex(renamed) == 0) break;
            prefix.IncrementName();
        }
        tables.SetTableName(i, renamed);
    }
    UInt32 hash = 0;
    // The sample keeps its matrix: its number and hash tell the workspace what to recompensate.
    // This has to follow the renaming loop, or the old tables would still be found.
    sample->GetMatrixHashValue(hash);
    fWorkspace->ForceRecompensation(matrixID, hash, true);
}
