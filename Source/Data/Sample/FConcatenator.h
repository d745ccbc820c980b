#pragma once
// The concatenation dialog: how many events each population gives, whether
// keyword parameters are spread randomly, which keywords become parameters,
// how one population across the current group is cut into files, and the
// file-name prefix. The dialog is reached through a service, so that the
// model stays free of windows; its last choices are remembered in the gCon_
// values for the rest of the run.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class FAnalysisNode;
class FSample;
class FWorkspace;

struct ConcatenationSettings {
    bool allEvents = true;
    SInt32 eventCount = 0;       // per population, when not allEvents
    SStringArray keywords;       // keywords that become parameters
    bool batchByNumber = true;
    SInt32 batchCount = 2;       // samples per file when batching by number
    SString batchKeyword;
    SString prefix;
    bool randomize = true;
    // The smallest known population count, set by the dialog (-1: unknown);
    // an event count equal to it is not remembered for the next run.
    SInt32 minimumEvents = -1;
};

class IConcatenationDialogService {
public:
    virtual ~IConcatenationDialogService() = default;
    // Shows the dialog over the samples and their populations (one node per
    // sample), starting from settings; true when the person chose to
    // concatenate, and settings then hold the choices.
    virtual bool RunConcatenationDialog(FWorkspace* workspace, TSArray<FSample*>& samples,
                                        TSArray<FAnalysisNode*>& nodes,
                                        ConcatenationSettings& settings) = 0;
    // The folder that receives the files of batches; false when cancelled.
    virtual bool ChooseFolder(FSSpec& folder) = 0;
};
using ConcatenationDialogService = ServiceSlot<IConcatenationDialogService>;

class FConcatenator {
public:
    FConcatenator(FWorkspace* workspace, TSArray<FSample*>& samples, TSArray<FAnalysisNode*>& nodes);
    FConcatenator(const FConcatenator&) = delete;
    FConcatenator& operator=(const FConcatenator&) = delete;

    // Runs the dialog; false when cancelled. The choices are remembered
    // either way.
    bool DlogLoop();
    // perFile is at least 1.
    void GetSettings(bool& allEvents, SInt32& events, SStringArray& keywords, bool& byCount,
                     SInt32& perFile, SString& keyword, SString& prefix, bool& random);

private:
    FWorkspace* fWorkspace;
    TSArray<FSample*>& fSamples;
    TSArray<FAnalysisNode*>& fNodes;
    ConcatenationSettings fSettings;
};
