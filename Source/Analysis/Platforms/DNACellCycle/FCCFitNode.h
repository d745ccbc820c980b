#pragma once
// FCCFitNode: what the cell-cycle and proliferation nodes keep alike: the
// models fitted to the histogram of one X parameter with their options,
// the X parameter and the Y limits, the coefficient texts of the last fit,
// the named ranges (owned) with the text of those read before their sample
// was known, and the flag of a fit under way.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModelOptions.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <vector>

class CCModel;
class FSample;
class ObRangeMarker;

constexpr SInt32 kCCMaxModels = 10;

// The X parameter and the Y display limits; maximum 0 scales Y itself.
struct CellCycleGInfo {
    Str31 xParameter = {0};
    SInt32 minimum = 0;
    SInt32 maximum = 0;
};

struct CCModelsInfo {
    bool valid = false;
    GHistogram* histogram = nullptr;   // owned by the node
    SInt32 nBuckets = 0;
    SInt32 nModels = 0;
    CCModel* models[kCCMaxModels] = {};  // owned by the node
};

class FCCFitNode : public FGraphNode {
public:
    using FGraphNode::FGraphNode;

    // ---- records ----
    static void InitModelsOptions(CCModelsOptions& options);
    virtual void InitializeModelInfo();
    virtual void DeleteModels();
    virtual CCModelsInfo* GetModelsInfo() { return &fModels; }
    virtual void SetModelsInfo(CCModelsInfo* info);
    virtual CCModelsOptions GetModelsOptions() const { return fOptions; }
    virtual void SetModelsOptions(CCModelsOptions options);
    virtual CellCycleGInfo GetGInfo() const { return fGInfo; }
    virtual void SetGInfo(CellCycleGInfo info);
    SStringArray& GetSavedCoefficients() { return fSaved; }
    const SString& GetPendingRangeText() const { return fPendingRanges; }
    virtual bool IsComputing() const { return fComputing != 0; }
    // The models the options ask for, in place of the node's.
    virtual void CreateModelsFromOptions() = 0;
    // Leaves the group when the node no longer matches the group's node.
    virtual void CheckGroupOwnership() = 0;

    // ---- X parameter and graph ----
    virtual void GetXParameter(unsigned char* out);
    virtual void SetXParameter(GParameter* parameter);
    virtual void SetGraphFromData(bool check);
    // The node goes when its sample loses the X parameter; a changed X
    // parameter invalidates it.
    bool NewParmInvalidateDataSelf(GParameter** changed, SInt16 count) override;

    // ---- ranges ----
    virtual void RemoveAllRanges();

protected:
    // The binary form both nodes share: the X parameter, the Y limits, the
    // models and their options.
    void WriteModelRecords(SCommonStreamIO& stream);
    // Reads that form; the stored models only pass (they are made again
    // from options once the caller has read the rest). False on a damaged
    // model count, which the caller tells in its own words.
    bool ReadModelRecords(SCommonStreamIO& stream, CCModelsOptions& options);
    // What a copy of other's content starts with: the pending range text,
    // the X parameter and limits, the models and their options.
    void CopyRecordsFrom(FCCFitNode* other);
    // Frees the histogram and the models without notifying.
    void ReleaseModels();
    // Copies of source's markers, converted for xName in sample when there is one.
    void CopyRangesFrom(const FCCFitNode* source, const SString& xName, FSample* sample);

    SStringArray fSaved;
    CCModelsInfo fModels;
    CCModelsOptions fOptions;
    CellCycleGInfo fGInfo;
    UInt8 fComputing = 0;
    std::vector<ObRangeMarker*> fRanges;  // owned
    SString fPendingRanges;
};
