// The group's database tables: "gating.dat", "boundary.dat" and
// "statistics.dat" in a new folder named after the group, written by the
// member nodes that stand for the selected nodes of the group tree.
#include "Source/Groups/FGroup.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <memory>
#include <string>

namespace {

constexpr SInt16 kDBExportingDataTitle = 2;

const char* const kTableFileNames[] = {"gating.dat", "boundary.dat", "statistics.dat"};

// The three tables, each written to a temporary file beside its name that
// takes the name only when Commit succeeds. Until then a failure removes
// them all, so a failed export leaves no table behind.
class DBTables {
public:
    // Raises the error of making a file.
    explicit DBTables(const FSSpec& folder)
    {
        for (size_t i = 0; i < 3; ++i) {
            FSSpec reserved;
            ThrowIfOSErr_(SafeCreateFileExclusive(folder, kTableFileNames[i], reserved));
            fSafe[i] = std::make_unique<StSafeNewFile>(reserved);
            auto stream = std::make_unique<SFileStream>(fSafe[i]->Temporary());
            stream->OpenDataFork(fsRdWrPerm);
            fStreams[i] = std::move(stream);
        }
    }
    ~DBTables()
    {
        for (auto& stream : fStreams) {
            if (!stream) continue;
            try {
                stream->Close();
            } catch (...) {
                // The files go with their safe saves.
            }
        }
        if (fCommitted) return;
        // A table that took its name before a later one failed goes too.
        for (auto& safe : fSafe)
            if (safe && safe->IsCommitted()) FSpDelete(&safe->Reserved());
    }
    DBTables(const DBTables&) = delete;
    DBTables& operator=(const DBTables&) = delete;

    SFileStream& Gating() { return *fStreams[0]; }
    SFileStream& Boundary() { return *fStreams[1]; }
    SFileStream& Statistics() { return *fStreams[2]; }

    // Closes the three files and gives them their names; raises the error of
    // a failing step.
    void Commit()
    {
        for (auto& stream : fStreams) {
            std::unique_ptr<SFileStream> closing = std::move(stream);
            closing->Close();
        }
        for (auto& safe : fSafe) safe->Commit();
        fCommitted = true;
    }

private:
    std::unique_ptr<StSafeNewFile> fSafe[3];
    std::unique_ptr<SFileStream> fStreams[3];
    bool fCommitted = false;
};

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
        DBTables tables(folder);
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
        throw;
    }
}
