// What the gates' services answer where no analysis tree has installed its
// own (InstallAnalysisServices): a program without populations finds none,
// names nothing and reads no time slice.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"

namespace {

// Gives the not-found answer callers have to test for: null, false, -1 or an empty string. Output
// strings are cleared so that no earlier text is taken for a path. Calls not overridden here, such
// as Median or GateSample, keep the interface's own empty answers.
class NoPopulations final : public IGatePopulationAccess {
public:
    FPopulationNode* FindByPath(FPopulationNode*, const SString&, bool) override { return nullptr; }
    void PopulationPath(FAnalysisNode*, SString& out) override { out.Clear(); }
    void Path(FPopulationNode*, SString& out) override { out.Clear(); }
    bool ComputePopulationGates(FPopulationNode*) override { return false; }
    void ComputeNotGate(FPopulationNode*) override {}
    // -1 names no mask, so there is nothing to release: StMask ignores it, and MaskSelectsAll
    // takes it as letting every event through.
    SInt32 GetFullMask(FPopulationNode*) override { return -1; }
    SInt32 GetNotMask(FPopulationNode*) override { return -1; }
    FPopulationNode* ParentPopulation(FPopulationNode*) override { return nullptr; }
    // A negative count means unknown, whereas 0 would claim an empty population.
    SInt32 Count(FPopulationNode*, bool) override { return -1; }
    FSample* ParentSample(FPopulationNode*) override { return nullptr; }
};

class NoGateTree final : public IPolygonGateTreeAccess {
public:
    FGate* GetGate(FPopulationNode*) override { return nullptr; }
    void GetName(FPopulationNode*, SString& out) override { out.Clear(); }
    void DefiningGateChanged(FPopulationNode*) override {}
    void GateMoved(FPopulationNode*) override {}
    bool IsSampleNode(FPopulationNode*, FSample*) override { return false; }
};

// AllNodes leaves the array as it was passed in, so entries already there remain.
class NoCloneTree final : public ICloneTreeAccess {
public:
    void AllNodes(FAnalysisNode*, TSArray<FAnalysisNode*>&) override {}
    void GetName(FAnalysisNode*, SString& out) override { out.Clear(); }
    void PopulationPath(FAnalysisNode*, SString& out) override { out.Clear(); }
    FAnalysisNode* HasPopulation(FAnalysisNode*, const SString&) override { return nullptr; }
    void CopyContent(FAnalysisNode*, FAnalysisNode*) override {}
    FAnalysisNode* TreeRoot(FSampleNode*) override { return nullptr; }
};

// As a cancelled dialog.
class NoGateNames final : public IGateNameService {
public:
    bool GetGateName(SString&, bool, unsigned char& optionHeld, unsigned char& openAfter, TwistListNode*) override
    {
        // Both flags are set although the answer is false, so a caller reading them finds defined
        // values. The name is left untouched.
        optionHeld = 0;
        openAfter = 0;
        return false;
    }
};

// A kind this program cannot make: damaged data to the reader.
class NoTimeSlices final : public ITimeSliceOutline {
public:
    // Throws before anything is read from the stream, so callers get an exception and never a null
    // polygon.
    ObPolygon* ReadTimeSlice(SHandleStream&) override { Throw_(err_BadStreamData); }
};

}  // namespace

// The default object is built on first use, so this also works when called during static
// initialization. The specializations below follow the same pattern, each with an object of its
// own.
template <>
IGatePopulationAccess& ServiceSlot<IGatePopulationAccess>::Default()
{
    static NoPopulations none;
    return none;
}

template <>
IPolygonGateTreeAccess& ServiceSlot<IPolygonGateTreeAccess>::Default()
{
    static NoGateTree none;
    return none;
}

template <>
ICloneTreeAccess& ServiceSlot<ICloneTreeAccess>::Default()
{
    static NoCloneTree none;
    return none;
}

template <>
IGateNameService& ServiceSlot<IGateNameService>::Default()
{
    static NoGateNames none;
    return none;
}

template <>
ITimeSliceOutline& ServiceSlot<ITimeSliceOutline>::Default()
{
    static NoTimeSlices none;
    return none;
}
