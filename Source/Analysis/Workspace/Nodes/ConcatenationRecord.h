#pragma once
// The job of one concatenated file, handed to the sample that writes it as
// the data of task 'ConC'. Populations are held by stable identities (the
// sample's identity and the population's path below the sample node, empty
// for the whole sample), resolved when the task runs, so a population
// deleted in the meantime is skipped instead of being read through a stale
// reference. Numbers big-endian:
//   file            70 bytes, the FSSpec stored form
//   populationCount int32
//   allEvents       u8
//   maxEvents       int32
//   randomize       u8
//   populations     populationCount x (SampleIDT 12 bytes, path as SString)
//   keywordNames    SStringArray stream form
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <vector>

class FAnalysisNode;
class FPopulationNode;
class FSample;
class FSampleNode;
class FWorkspace;

// A population of a sample: the sample node itself when path is empty.
struct ConcatenationPopulation {
    SampleIDT sample;
    SString path;
};

struct ConcatenationJob {
    FSSpec file{};
    bool allEvents = true;
    SInt32 maxEvents = 0;
    bool randomize = false;
    std::vector<ConcatenationPopulation> populations;
    SStringArray keywords;
};

// A new handle holding the job; the caller owns it.
Handle BuildConcatenationRecord(const ConcatenationJob& job);
// Reads a record; false (job unspecified) when it is short or malformed.
bool ReadConcatenationRecord(Handle record, ConcatenationJob& job);

// The identity of a population node of a sample's tree (the sample node or
// a population below it): the names from below the sample node down to it,
// joined by "/". False when the node is neither.
bool IdentifyConcatenationPopulation(FAnalysisNode* node, ConcatenationPopulation& out);
// The population at that path below the sample node, or null.
FPopulationNode* FindConcatenationPopulation(FSampleNode* root, const SString& path);
