/*
 * Carries the choices of a concatenation from one dialog run to the next within a program run. The
 * constructor copies the remembered gCon_ values into fSettings, DlogLoop lets the dialog service
 * edit them and copies them back, and GetSettings hands them out. Until another dialog service is
 * installed, a default one answers that the person cancelled.
 */
#include "Source/Data/Sample/FConcatenator.h"

#include "Source/Data/FCSAndRelated/DataFileUnitConstants.h"

namespace {

// Without a window nobody can choose: the concatenation is cancelled.
class HeadlessConcatenationDialog : public IConcatenationDialogService {
public:
    bool RunConcatenationDialog(FWorkspace*, TSArray<FSample*>&, TSArray<FAnalysisNode*>&,
                                ConcatenationSettings&) override
    {
        return false;
    }
    bool ChooseFolder(FSSpec&) override { return false; }
};

}  // namespace

template <>
IConcatenationDialogService& ServiceSlot<IConcatenationDialogService>::Default()
{
    static HeadlessConcatenationDialog sDefault;
    return sDefault;
}

// The sample and node lists are held by reference, so both must outlive this object.
FConcatenator::FConcatenator(FWorkspace* workspace, TSArray<FSample*>& samples, TSArray<FAnalysisNode*>& nodes)
    : fWorkspace(workspace), fSamples(samples), fNodes(nodes)
{
    // The remembered choices.
    fSettings.allEvents = gCon_AllEventFlag;
    fSettings.eventCount = gCon_NumberEvents;
    fSettings.keywords = gCon_Keywords;
    fSettings.batchByNumber = gCon_BatchNumberFlag;
    fSettings.batchCount = gCon_BatchCount;
    fSettings.batchKeyword.Assign(gCon_BatchKeyword);
    fSettings.prefix.Assign(gCon_Prefix);
    fSettings.randomize = gCon_RandomizeFlag;
}

bool FConcatenator::DlogLoop()
{
    const bool go = ConcatenationDialogService::Get().RunConcatenationDialog(fWorkspace, fSamples, fNodes, fSettings);
    // Remembered whether confirmed or cancelled.
    gCon_AllEventFlag = fSettings.allEvents;
    if (fSettings.eventCount != fSettings.minimumEvents) gCon_NumberEvents = fSettings.eventCount;
    gCon_Keywords = fSettings.keywords;
    gCon_BatchNumberFlag = fSettings.batchByNumber;
    gCon_BatchCount = fSettings.batchCount;
    // An empty keyword keeps the one remembered before, whereas an empty prefix is remembered as
    // such.
    if (!fSettings.batchKeyword.IsEmpty()) gCon_BatchKeyword.Assign(fSettings.batchKeyword);
    gCon_Prefix.Assign(fSettings.prefix);
    gCon_RandomizeFlag = fSettings.randomize;
    return go;
}

void FConcatenator::GetSettings(bool& allEvents, SInt32& events, SStringArray& keywords, bool& byCount,
                                SInt32& perFile, SString& keyword, SString& prefix, bool& random)
{
    allEvents = fSettings.allEvents;
    events = fSettings.eventCount;
    keywords = fSettings.keywords;
    byCount = fSettings.batchByNumber;
    // Anything below 2, zero and negative counts included, gives 1, so a caller can divide by it.
    perFile = fSettings.batchCount >= 2 ? fSettings.batchCount : 1;
    keyword.Assign(fSettings.batchKeyword);
    prefix.Assign(fSettings.prefix);
    random = fSettings.randomize;
}
