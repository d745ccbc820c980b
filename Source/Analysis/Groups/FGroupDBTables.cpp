// The group's database tables: "gating.dat", "boundary.dat" and
// "statistics.dat" in a new folder named after the group, written by the
// member nodes that stand for the selected nodes of the group tree.
#include "Source/Analysis/Groups/FGroup.h"

#include "Source/Analysis/Groups/DBTableFiles.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleWrite.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <memory>
#include <string>

namespace {

constexpr SInt16 kDBExportingDataTitle = 2;

const char* const kTableFileNames[] = {"gating.dat", "boundary.dat", "statistics.dat"};

}  // namespace

void FGroup::BuildDBTables()
{
    TSArray<TwistListNode*> selected;
    SelectedMemberNodes(selected);
    if (selected.GetCount() == 0) return;
    // The folder's name is made safe and kept inside the chosen place there.
    SString folderName = GetName();
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;

    auto writeTables = [&] {
        DBTableFiles tables(folder, kTableFileNames);
        TSArray<FSample*> samples;
        MemberSamples(samples);
        const float steps = float(selected.GetCount()) * float(samples.GetCount());
        SAnimationCursor cursor(0, 0, 0, kDBExportingDataTitle);
        SInt32 step = 0;
        // A cancel stops the rows; those written so far are kept.
        bool cancelled = false;
        for (SInt32 i = 0; i < samples.GetCount() && !cancelled; ++i) {
            for (SInt32 j = 0; j < selected.GetCount(); ++j, ++step) {
                cancelled = cursor.DoTick(float(step) / steps, 1.0f / steps);
                if (cancelled) break;
                auto* population = dynamic_cast<FPopulationNode*>(MemberNodeFor(samples[i], selected[j]));
                if (population == nullptr) continue;
                StGetFullMask mask(population);
                population->ComputePopulationGates();
                population->Count(true);
                population->PutPopulationRecord(tables.Gating(), tables.Boundary(), tables.Statistics(), 0);
            }
        }
        tables.Commit();
    };
    try {
        writeTables();
    } catch (...) {
        // The folder made for the tables is empty again: it goes too, so
        // that the export can be tried again under the same name.
        FSpDelete(&folder);
        RethrowFileError(kNoticeExportFailed, folder);
    }
}
