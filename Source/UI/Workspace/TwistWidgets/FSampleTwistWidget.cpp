/*
 * Keeps the outline of sample and population rows under an invisible root and turns selected rows
 * into concatenation jobs. ConcatenateFiles filters the selection, compares parameter lists,
 * orders the populations by date and time and runs the dialog. Several populations become one job
 * with a file the user names. A single population goes to ConcatenateBatches, which looks for the
 * same population path in the samples of the current group and makes a job per batch. Both routes
 * end in QueueJob, which packs the job into a record for the task manager.
 */
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/FConcatenator.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr SInt16 kNoticeDifferentParameters = 165;
// The parameter list the concatenation compares.
constexpr UInt32 kConcatenationParameterList = 352;
constexpr SInt32 kConcatenatedFilesCounter = 44;
constexpr SInt32 kConcatenatedPopulationsCounter = 45;

void CollectSelectedInSample(FAnalysisNode* node, TSArray<FAnalysisNode*>& out)
{
    // The parent is added before its descendants, which gives outline order. The descent does not
    // depend on the parent being selected, so a selected population under an unselected sample is
    // found too.
    for (FAnalysisNode* c = node->Child(0); c != nullptr; c = c->Next(0)) {
        if (c->IsSelected()) out.InsertItem(out.GetCount(), c);
        CollectSelectedInSample(c, out);
    }
}

// A job for the task manager, run by the sample of its first population.
// A batch file counts as one more concatenation; the single file was
// counted when the dialog opened.
void QueueJob(FSample* executor, const ConcatenationJob& job, bool batchFile)
{
    TaskInput input;
    input.code = kSampleTaskConcatenate;
    input.data = BuildConcatenationRecord(job);
    // The record exists before the manager is tested, so without a manager it has to be disposed
    // of here. Nothing is counted in that case.
    if (gTaskManager == nullptr) {
        DisposeHandle(input.data);
        return;
    }
    gTaskManager->AddTask(kSampleTaskTypeConcatenate, kSampleTaskPriorityExport, executor, input, nullptr, false);
    if (batchFile) TaskApplicationService::Get().AddUsage(kConcatenatedFilesCounter, 1);
    TaskApplicationService::Get().AddUsage(kConcatenatedPopulationsCounter, float(job.populations.size()));
}

void DateTimeOf(FSample* sample, SString& out)
{
    // Clearing first means a sample without a header yields an empty string and not the caller's
    // previous text.
    out.Clear();
    if (sample->GetFCSHeader() != nullptr) sample->GetFCSHeader()->GetDateTimeString(out);
}

}  // namespace

// Takes out the current first child until none is left, so the loop relies on TakeOut unlinking
// the row from this root.
FSampleTwistWidget::Root::~Root()
{
    while (Child(0) != nullptr) Child(0)->TakeOut();
}

FSampleTwistWidget::FSampleTwistWidget(FWorkspace* workspace)
{
    fWorkspace = workspace;
    SetTextTraits();
}

FSampleTwistWidget::FSampleTwistWidget(LStream* inStream) : TwistWidget(inStream) { mClassID = class_ID; }

FSampleTwistWidget::~FSampleTwistWidget() = default;

void FSampleTwistWidget::InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
    (parent != nullptr ? parent : &fRoot)->InsertChild(node, sorted);
    // A new row changes the height of the outline, so the scrollable image is refitted after the
    // insertion.
    AdjustImageSize();
}

void FSampleTwistWidget::GetSelectedNodes(TSArray<FAnalysisNode*>& out)
{
    out.Clear();
    CollectSelectedInSample(&fRoot, out);
}

void FSampleTwistWidget::ConcatenateFiles()
{
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    // Node and sample stay paired so that the sort below moves both together. A sample can occur
    // several times, once for each of its selected rows.
    std::vector<std::pair<FAnalysisNode*, FSample*>> populations;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        // Sample and population rows only.
        if (dynamic_cast<FPopulationNode*>(selected[i]) == nullptr) continue;
        FSample* sample = selected[i]->ParentSample();
        if (sample != nullptr) populations.emplace_back(selected[i], sample);
    }
    if (populations.empty()) return;

    // Every sample must have the first sample's parameters.
    GenericPreferences* prefs = WorkspacePrefsOf(fWorkspace);
    SStringArray first;
    populations[0].second->GetParameterList(first, false, prefs, kConcatenationParameterList);
    for (size_t i = 1; i < populations.size(); ++i) {
        SStringArray names;
        populations[i].second->GetParameterList(names, false, prefs, kConcatenationParameterList);
        for (SInt32 k = 0; k < names.GetCount(); ++k) {
            // Names are looked up in the first sample's list. If that list is A, B, C, a sample
            // with A, B passes, while one with A, D stops the command at D before any dialog
            // opens.
            if (first.FindIndexOf(*names[k]) < 0) {
                Notify(kNoticeDifferentParameters, "");
                return;
            }
        }
    }

    // In order of acquisition.
    for (size_t i = 0; i + 1 < populations.size(); ++i) {
        // After pass i the earliest remaining entry stands at i: texts 3, 1, 2 become 1, 3, 2 and
        // then 1, 2, 3. The first entry matters later, because it supplies the proposed file name
        // and the sample that runs the job.
        for (size_t j = i + 1; j < populations.size(); ++j) {
            SString a, b;
            DateTimeOf(populations[i].second, a);
            DateTimeOf(populations[j].second, b);
            if (SString::Compare(a.Data(), b.Data(), a.Length(), b.Length()) > 0) std::swap(populations[i], populations[j]);
        }
    }

    // Parallel lists for the dialog: the same index means the same population in both.
    TSArray<FSample*> samples;
    TSArray<FAnalysisNode*> nodes;
    for (auto& p : populations) {
        samples.InsertItem(samples.GetCount(), p.second);
        nodes.InsertItem(nodes.GetCount(), p.first);
    }
    // Counted before the user answers, so a cancelled dialog counts as well. A run that queues
    // three batch files adds 1 here and 3 more in QueueJob.
    TaskApplicationService::Get().AddUsage(kConcatenatedFilesCounter, 1);
    FConcatenator dialog(fWorkspace, samples, nodes);
    if (!dialog.DlogLoop()) return;
    ConcatenationJob job;
    bool byCount = true, random = false;
    SInt32 perFile = 1;
    SString batchKeyword, prefix;
    dialog.GetSettings(job.allEvents, job.maxEvents, job.keywords, byCount, perFile, batchKeyword, prefix,
                       random);
    job.randomize = random;
    if (populations.size() == 1) {
        ConcatenateBatches(populations[0].first, job, byCount, perFile, batchKeyword, prefix);
        return;
    }

    SString name;
    populations[0].second->GetFileName(name);
    // The lower-case copy serves just the extension test, so the name keeps its own case:
    // "Tube1.FCS" becomes "Tube1_cct.fcs".
    SString lower(name);
    lower.ToLower();
    if (lower.EndsWith(".fcs")) name.SetLength(name.Length() - 4);
    name.Append("_cct.fcs");
    if (!FileDialogService::Get().AskSaveFile(std::string(name.Data(), static_cast<size_t>(name.Length())),
                                              job.file))
        return;
    if (RefuseFileInUse(job.file)) return;
    for (auto& p : populations) {
        // The job identifies a population by sample ID and path, not by node pointer. One that
        // cannot be identified is left out and the others go on.
        ConcatenationPopulation identity;
        if (IdentifyConcatenationPopulation(p.first, identity)) job.populations.push_back(identity);
    }
    QueueJob(populations[0].second, job, false);
}

// Works in two passes: the first sorts the group's members into batches, the second finds a file
// name for each batch and queues it. From settings come the event, random and keyword options;
// populations and file are set per batch.
void FSampleTwistWidget::ConcatenateBatches(FAnalysisNode* node, const ConcatenationJob& settings, bool byCount,
                                            SInt32 perFile, const SString& keyword, const SString& prefix)
{
    FSSpec folder;
    if (!ConcatenationDialogService::Get().ChooseFolder(folder)) return;
    ConcatenationPopulation chosen;
    if (!IdentifyConcatenationPopulation(node, chosen) || fWorkspace == nullptr) return;
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    FGroup* group = host->CurrentGroup();
    if (group == nullptr) return;

    struct Batch {
        SString key;
        SString name;
        FSample* first = nullptr;
        std::vector<ConcatenationPopulation> populations;
    };
    std::vector<Batch> batches;
    // Values below 1 become 1, which also keeps the division by runLength defined.
    const SInt32 runLength = perFile > 0 ? perFile : 1;
    for (SInt32 i = 0; i < group->GetCount(); ++i) {
        FSample* sample = host->SampleByID(group->GetMember(i));
        // An empty path needs no lookup, so any member with a sample node contributes. Otherwise
        // the member must have a population at the chosen path.
        const bool has = sample != nullptr && sample->GetNode() != nullptr &&
                         (chosen.path.IsEmpty() || FindConcatenationPopulation(sample->GetNode(), chosen.path) != nullptr);
        size_t b = 0;
        if (byCount) {
            // Runs of the group's samples, whether they contribute or not.
            b = static_cast<size_t>(i / runLength);
            // The index i rises by one, so b is either an existing batch or exactly the next one.
            // With runs of 3, members 0 to 2 give batch 0, named with 001, and members 3 to 5 give
            // batch 1, named with 002.
            if (b == batches.size()) {
                batches.emplace_back();
                char number[16];
                std::snprintf(number, sizeof number, "%03d", static_cast<int>(b + 1));
                MakeBatchFileName(prefix, SString(number), batches.back().name);
            }
        } else {
            // A member whose sample is not found is filed under the empty value. Batches stand in
            // the order in which their values first occur.
            SString value;
            if (sample != nullptr) sample->GetKeywordValue(keyword, value, false);
            while (b < batches.size() && !batches[b].key.IsEqual(value)) ++b;
            if (b == batches.size()) {
                batches.emplace_back();
                batches.back().key.Assign(value);
                MakeBatchFileName(prefix, value, batches.back().name);
            }
        }
        // Tested after the batch is made, so gaps do not shift the numbers: with runs of 2, if the
        // third and fourth members lack the population, the files are numbered 001 and 003.
        if (!has) continue;
        batches[b].populations.push_back({sample->GetSampleID(), chosen.path});
        if (batches[b].first == nullptr) batches[b].first = sample;
    }

    const std::string folderPath = FSSpecPath(folder);
    // Queued files may not be on disk yet, so names given out in this loop are remembered as well.
    std::set<std::string> taken;
    for (Batch& batch : batches) {
        if (batch.populations.empty()) continue;
        // The name comes from keyword values: one safe name in the folder,
        // numbered when another batch or a file there has it already (the
        // task creates it exclusively as well).
        std::string safe;
        // A name that fails either test drops this batch alone; the remaining ones are still
        // queued.
        if (!MakeSafeFileNameMacRoman(batch.name, safe) || !SafeNameStaysInFolder(folderPath, safe)) continue;
        const std::string base = safe;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // name in use.
        auto inUse = [&](const std::string& candidate) {
            return taken.count(candidate) > 0 ||
                   std::filesystem::exists(std::filesystem::symlink_status(folderPath + "/" + candidate));
        };
        // Each number is applied to base and not to the previous attempt, so suffixes do not pile
        // up. Once n passes the limit, the name is emptied and the batch is skipped.
        for (SInt32 n = 2; inUse(safe); ++n) {
            if (n > kSafeFileNameMaxTries) {
                safe.clear();
                break;
            }
            safe = SafeNumberedName(base, n);
        }
        if (safe.empty()) continue;
        taken.insert(safe);
        ConcatenationJob job;
        job.allEvents = settings.allEvents;
        job.maxEvents = settings.maxEvents;
        job.randomize = settings.randomize;
        job.keywords = settings.keywords;
        job.populations = batch.populations;
        // The file is normally new, so "file not found" is an expected result here and not a
        // failure.
        const OSErr err = FSPathMakeFSSpec(folderPath + "/" + safe, &job.file);
        if (err != noErr && err != fnfErr) continue;
        QueueJob(batch.first, job, true);
    }
}
