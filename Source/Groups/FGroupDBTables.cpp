// The group's database tables: "gating.dat", "boundary.dat" and
// "statistics.dat" in a new folder named after the group, written by the
// member nodes that stand for the selected nodes of the group tree.
#include "Source/Groups/FGroup.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <memory>
#include <string>

namespace {

constexpr SInt16 kDBExportingDataTitle = 2;
constexpr OSType kTableCreator = 'R*ch';
constexpr OSType kTableFileType = 'TEXT';

const char* const kTableFileNames[] = {"gating.dat", "boundary.dat", "statistics.dat"};

// The three open tables; closed when they go, also after a cancel or an
// error.
class DBTables {
public:
    // Null streams when a file cannot be made.
    explicit DBTables(const FSSpec& folder)
    {
        const std::string folderPath = FSSpecPath(folder);
        for (size_t i = 0; i < 3; ++i) {
            FSSpec spec;
            FSPathMakeFSSpec(folderPath + "/" + kTableFileNames[i], &spec);
            auto stream = std::make_unique<SFileStream>(spec);
            stream->CreateNewDataFile(kTableCreator, kTableFileType);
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
                // The rows written so far stay; nothing more can be done.
            }
        }
    }
    DBTables(const DBTables&) = delete;
    DBTables& operator=(const DBTables&) = delete;

    SFileStream& Gating() { return *fStreams[0]; }
    SFileStream& Boundary() { return *fStreams[1]; }
    SFileStream& Statistics() { return *fStreams[2]; }

private:
    std::unique_ptr<SFileStream> fStreams[3];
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

    DBTables tables(folder);
    TSArray<FSample*> samples;
    MemberSamples(samples);
    const float steps = float(selected.GetCount()) * float(samples.GetCount());
    SAnimationCursor cursor(0, 0, 0, kDBExportingDataTitle);
    SInt32 step = 0;
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        for (SInt32 j = 0; j < selected.GetCount(); ++j, ++step) {
            if (cursor.DoTick(float(step) / steps, 1.0f / steps)) return;
            auto* population = dynamic_cast<FPopulationNode*>(MemberNodeFor(samples[i], selected[j]));
            if (population == nullptr) continue;
            StGetFullMask mask(population);
            population->ComputePopulationGates();
            population->Count(true);
            population->PutPopulationRecord(tables.Gating(), tables.Boundary(), tables.Statistics(), 0);
        }
    }
}
