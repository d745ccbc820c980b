// Finding samples and analysis nodes of a workspace by identity, by a path
// of population names and by the panes' selection.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/USampleInfoService.h"
#include "Source/Analysis/Tables/FDatabaseTableMaker.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/Documents/Workspace/WorkspaceSelection.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// An empty list of names is met by any sample, even a null one; a null sample fails as soon as one
// name is asked for.
bool HasEveryParameter(FSample* sample, const SStringArray& names)
{
    if (sample == nullptr) return names.GetCount() == 0;
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (sample->FindParmByName(*names[i], false) == nullptr) return false;
    return true;
}

// An optional sign and digits only, within 32 bits: "3.5" or "1e3" would
// otherwise be cut to 3 or 1.
bool ReadWholeNumber(const SString& text, SInt32& value)
{
    const std::string digits(text.Data(), static_cast<size_t>(text.Length()));
    // Steps over one leading sign, so the digit check starts at 1 for "-12" and at 0 for "12".
    const size_t first = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    // The first test catches empty text and a lone sign, where no digit follows.
    if (first == digits.size() || digits.find_first_not_of("0123456789", first) != std::string::npos) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // refuse a good number.
    errno = 0;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    // "2147483648" converts well but lies one above the 32-bit range and is refused; far longer
    // numbers are caught by ERANGE. In both cases value stays untouched.
    if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
    value = static_cast<SInt32>(number);
    return true;
}

}  // namespace

FSample* FWorkspace::GetSampleByID(SampleIDT id) const
{
    return fSampleMgr != nullptr ? fSampleMgr->GetSample(id) : nullptr;
}

FSampleNode* FWorkspace::GetSampleNodeByID(SampleIDT id) const
{
    return fSampleMgr != nullptr ? fSampleMgr->FindSampleNodeByID(id) : nullptr;
}

FGraphNode* FWorkspace::FindGraphNodeByPath(SampleIDT id, const SString& path) const
{
    FSampleNode* sampleNode = GetSampleNodeByID(id);
    FAnalysisNode* found = nullptr;
    // The node is tested first, then HasPopulation fills found. An unknown sample and an unknown
    // path give the same null.
    if (sampleNode == nullptr || !sampleNode->HasPopulation(path, found)) return nullptr;
    // Also null when the path leads to a node that is no graph node.
    return dynamic_cast<FGraphNode*>(found);
}

FPopulationNode* FWorkspace::FindPopulationByPath(SampleIDT id, const SString& path) const
{
    FGraphNode* node = FindGraphNodeByPath(id, path);
    // The sample node stands for the whole sample, not for a population.
    if (node == nullptr || node->GetType() == kSampleNode) return nullptr;
    return dynamic_cast<FPopulationNode*>(node);
}

FGraphNode* FWorkspace::FindGraphNodeByPath(const SString& path) const
{
    // An empty parameter list means no filter, so the first row holding the path decides.
    return FindGraphNodeByPathParms(path, SStringArray());
}

FGraphNode* FWorkspace::FindGraphNodeByPathParms(const SString& path, const SStringArray& parameters) const
{
    if (fSampleWidget == nullptr) return nullptr;
    for (TwistListNode* row = fViews->SampleRows()->Child(short(0)); row != nullptr;
         row = row->Next(short(0))) {
        auto* node = dynamic_cast<FAnalysisNode*>(row);
        // A row of another kind is passed over and does not end the search.
        if (node == nullptr) continue;
        // The filter applies only when names are given. Without them, rows that are not sample
        // nodes are searched as well.
        if (parameters.GetCount() > 0) {
            auto* sampleNode = dynamic_cast<FSampleNode*>(node);
            if (sampleNode == nullptr || !HasEveryParameter(sampleNode->GetSample(), parameters)) continue;
        }
        FAnalysisNode* found = nullptr;
        // The first sample holding the path decides, graph node or not.
        if (node->HasPopulation(path, found)) return dynamic_cast<FGraphNode*>(found);
    }
    return nullptr;
}

void FWorkspace::MakeDBTables()
{
    TwistWidget* last = fSelection->GetLastSelectedWidget();
    // If no pane has been selected yet, last is null and the groups pane is used.
    if (last != nullptr && last == fViews->SamplesPane()) {
        bool several = false;
        bool severalSamples = false;
        fViews->SamplesSelectionStatus(several, severalSamples);
        // Constructing the maker is the whole job: nothing is called on it, and it is gone when
        // the block ends.
        FDatabaseTableMaker maker(fViews->TableWriterOf(fViews->SamplesPane()), several, severalSamples);
        return;
    }
    // The groups pane gets fixed flags; only the samples pane is asked about the extent of its
    // selection.
    FDatabaseTableMaker maker(fViews->TableWriterOf(fViews->GroupsPane()), false, true);
}

void FWorkspace::GetInfo(FAnalysisNode* node)
{
    // A null argument stands for the first selected row; 'get info' from the menu comes in this
    // way.
    if (node == nullptr) node = dynamic_cast<FAnalysisNode*>(fSelection->FirstSelectedRow(false));
    if (node == nullptr) return;
    FSample* sample = node->ParentSample();
    // A node that belongs to no sample has nothing to show, so the dialog stays closed.
    if (sample == nullptr) return;
    SampleInfoService::Get().InfoDialog(sample, node);
}

void FWorkspace::ResetDBKeyCounter()
{
    SString answer;
    if (!NameQuestionService::Get().Ask(SString("Set the database counter to what number?"), SString(), answer))
        return;
    // Needed before the check, which refuses blanks: " 42 " becomes "42" and passes, while "4 2"
    // still fails.
    answer.Trim();
    // A stray answer must not restart the keys other tables already use.
    SInt32 value = 0;
    if (!ReadWholeNumber(answer, value)) return;
    // Negative numbers pass the check and reach the preferences as they are. Without preferences
    // the answer is dropped.
    if (GenericPreferences* prefs = WorkspacePreferences()) prefs->ResetSequentialKey(value);
}

// ---- sample information and database tables ------------------------------------------------------

void RegisterWorkspaceFindCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    constexpr CommandT kGetInfo = 2028;
    table.Add(kGetInfo, [](Status& c) { return c.Other(c.s.samplesOnDuty && c.s.oneSample); }, [](Call& c) {
        // The pane is tested again because obeying does not ask the status rule first. In another
        // pane the command does nothing but still counts as handled.
        if (c.s.samplesOnDuty) c.workspace.GetInfo(nullptr);
        return true;
    });
    table.Add('Suro', Status::WhileThere, [](Call& c) {
        c.workspace.MakeDBTables();
        return true;
    });
    // With no status rule the framework decides whether this is enabled, while the action stays
    // here.
    table.Add('Sur1', nullptr, [](Call& c) {
        c.workspace.ResetDBKeyCounter();
        return true;
    });
}
