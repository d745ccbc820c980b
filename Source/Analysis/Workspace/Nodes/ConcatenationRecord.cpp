/*
 * Packs a concatenation job into a handle and unpacks it again, and translates between population
 * nodes and the sample identity and path that the record stores. Writer and reader go through the
 * fields in the same order, so a change to one needs the same change in the other. Building a path
 * climbs from the node to the sample node, finding one descends by name, and both take the names
 * from GetInfo.
 */
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <string>
#include <vector>

namespace {

class RecordStream : public LHandleStream, public SCommonStreamIO {
public:
    RecordStream() = default;
    explicit RecordStream(Handle h) : LHandleStream(h) {}
};

// The smallest record of one population: its identity and an empty path.
constexpr SInt32 kMinPopulationBytes = 12 + 4;

}  // namespace

Handle BuildConcatenationRecord(const ConcatenationJob& job)
{
    RecordStream stream;
    UInt8 file[kFSSpecStoredSize];
    FSSpecToStored(job.file, file);
    stream.WriteBlock(file, static_cast<SInt32>(kFSSpecStoredSize));
    stream << static_cast<SInt32>(job.populations.size());
    stream << static_cast<UInt8>(job.allEvents ? 1 : 0);
    stream << job.maxEvents;
    stream << static_cast<UInt8>(job.randomize ? 1 : 0);
    for (const ConcatenationPopulation& p : job.populations) {
        p.sample.PutSelf(&stream);
        stream << p.path;
    }
    job.keywords.StreamTo(stream);
    // Detaching leaves the handle to the caller; it would otherwise still belong to the stream,
    // which ends with this function.
    return stream.DetachDataHandle();
}

bool ReadConcatenationRecord(Handle record, ConcatenationJob& job)
{
    if (record == nullptr) return false;
    // The stream takes over the handle it reads: give it a copy.
    Handle copy = record;
    if (HandToHand(&copy) != noErr) return false;
    RecordStream stream(copy);
    try {
        UInt8 file[kFSSpecStoredSize];
        stream.ReadBlock(file, static_cast<SInt32>(kFSSpecStoredSize));
        if (FSSpecFromStored(file, &job.file) != noErr) return false;
        SInt32 count = 0;
        UInt8 all = 0, random = 0;
        stream >> count >> all >> job.maxEvents >> random;
        job.allEvents = all != 0;
        job.randomize = random != 0;
        // Bounds the count by what the remaining bytes could hold before the loop trusts it: with
        // 40 bytes left and at least 16 per population, a count above 2 is refused. Dividing also
        // avoids the overflow that count times 16 could cause.
        if (count < 0 || count > (stream.GetLength() - stream.GetMarker()) / kMinPopulationBytes) return false;
        job.populations.clear();
        for (SInt32 i = 0; i < count; ++i) {
            ConcatenationPopulation p;
            p.sample.GetSelf(&stream);
            stream >> p.path;
            job.populations.push_back(p);
        }
        job.keywords.Clear();
        if (!job.keywords.StreamFrom(stream)) return false;
    } catch (const LException&) {
        return false;
    }
    return true;
}

bool IdentifyConcatenationPopulation(FAnalysisNode* node, ConcatenationPopulation& out)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr || sample->GetNode() == nullptr) return false;
    out.sample = sample->GetSampleID();
    out.path.Clear();
    std::vector<SString> names;
    FAnalysisNode* n = node;
    // Collects names from the node upwards. For the sample node itself the loop does not run and
    // the path stays empty; a node on the way that is not a population ends the search.
    for (; n != nullptr && n != sample->GetNode(); n = n->Parent()) {
        auto* population = dynamic_cast<FPopulationNode*>(n);
        if (population == nullptr) return false;
        names.emplace_back();
        population->GetInfo(names.back());
    }
    if (n == nullptr) return false;
    // The names were gathered deepest first, so they are joined from the back: {"B", "A"} gives
    // "A/B". Decrementing inside the condition lets the unsigned index stop after 0.
    for (size_t i = names.size(); i-- > 0;) {
        out.path.Append(names[i]);
        if (i > 0) out.path.Append("/");
    }
    return true;
}

FPopulationNode* FindConcatenationPopulation(FSampleNode* root, const SString& path)
{
    if (root == nullptr) return nullptr;
    FAnalysisNode* at = root;
    const std::string text(path.Data(), static_cast<size_t>(path.Length()));
    size_t start = 0;
    // For "A/B" start takes the values 0, 2 and 4, and 4 ends the loop. An empty path still makes
    // one pass, looking for a child with an empty name, so it does not yield the sample node.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string want = text.substr(start, end - start);
        FPopulationNode* found = nullptr;
        // Stops at the first match, so of several siblings with the same name the earliest is
        // taken. Children that are not populations are passed over.
        for (FAnalysisNode* c = at->Child(0); c != nullptr && found == nullptr; c = c->Next(0)) {
            auto* population = dynamic_cast<FPopulationNode*>(c);
            if (population == nullptr) continue;
            SString name;
            population->GetInfo(name);
            if (std::string(name.Data(), static_cast<size_t>(name.Length())) == want) found = population;
        }
        if (found == nullptr) return nullptr;
        at = found;
        start = end + 1;
    }
    return dynamic_cast<FPopulationNode*>(at);
}
