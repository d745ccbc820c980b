#pragma once
// The derived parameters of one sample: creating definition records of each
// kind, turning them into parameters of the sample, looking them up, keeping
// names unique and deleting them. These are the sample's operations; they
// work on the sample's own array of definitions (fDerivationSpecs), which
// the sample writes into and reads from the workspace, so a manager may be
// made for a sample whenever one is needed.
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Parameters/DerivedParameterArray.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"

#include <memory>
#include <utility>
#include <vector>

class FSample;
class GParameter;
class SStringArray;
class SXMLElement;
enum class EReductionKind;
struct CalibrationStandard;

// Prefix of a parameter in a prepared formula ("QY_Parmx_" + list index, or
// + "#" for the event number).
extern const char* const kQYParmNamePlaceHolderStart;
// Longest formula TestAlgebra accepts.
constexpr SInt32 kMaxDerivedFormulaLength = 250;
// Per-event sample quality scores.
constexpr float minTScore = 4.0f;
constexpr float maxTScore = 10.0f;

// Results of AddNewDerivedParm.
enum : UInt8 {
    kDPReplacedParameter = 0,   // added, replacing a derived parameter of the same name
    kDPAddedParameter = 1,      // added under a new name
    kDPNotAdded = 2,            // the record failed its check; the sample is unchanged
};

class FunctionInterpreter;

// A formula compiled for evaluation over events.
struct CompiledDerivedFormula {
    CompiledDerivedFormula();
    ~CompiledDerivedFormula();
    SString text;   // the prepared formula; the interpreter reads from it
    std::unique_ptr<FunctionInterpreter> interpreter;
    // Each unassigned variable with its parameter; null for the event number.
    std::vector<std::pair<SInt32, GParameter*>> variables;
};

class DerivedParameterManager {
public:
    explicit DerivedParameterManager(FSample& sample);
    virtual ~DerivedParameterManager();
    DerivedParameterManager(const DerivedParameterManager&) = delete;
    DerivedParameterManager& operator=(const DerivedParameterManager&) = delete;

    DerivedParameterArray& GetDerivationSpecs() { return *fDerivationSpecs; }
    FSample& GetSample() { return fSample; }

    virtual bool HasParmOfType(DPType type);
    virtual void DeleteAllDerivedParms();
    virtual void DeleteDerivedParms(DPType type);
    virtual void DeleteDerivedParameter(GParameter* parameter);
    // record: a block from NewDPRecord (its size is its block size); a copy
    // is kept, the caller still frees it.
    virtual UInt8 AddNewDerivedParm(char* record);
    virtual SInt16 GetDerivedSpecNumber(GParameter* parameter);
    virtual bool GetAlgebraicSpecification(GParameter* parameter, SString& text);
    virtual bool GetAlgebraicSpecification(SInt16 index, SString& text, float gain);
    virtual char* CopyDerivedParmSpec(SInt16 index);
    virtual void MakeParameterNameUnique(SString& name);
    virtual void AddDerivedParms();
    virtual char* CreateTimeParameterSpec();
    virtual char* CreateRatioParameterSpec(GParameter* a, GParameter* b, unsigned char log,
                                           unsigned char addNumerator, float top, float decades);
    virtual char* CreateSumParameterSpec(GParameter* a, GParameter* b);
    virtual char* CreateLogParameterSpec(GParameter* source);
    virtual char* CreateLinearParameterSpec(GParameter* source);
    virtual char* CreateCalibParameterSpec(CalibrationStandard& standard);
    virtual char* CreateGainOffsetParameterSpec(GParameter* source, float gain, float offset);
    virtual char* CreateAlgebraicParameterSpec(SString& formula, SString& name, SString& label, bool log,
                                               SInt16 range, double offset, float decades, float gain);
    virtual char* CreatePCAParameterSpec(SString& specification, SString& name, SString& label, bool log,
                                         SInt16 range, double offset, float decades, float gain);
    virtual char* CreateSampleQCParameterSpec(SStringArray& ignore);
    // Computes the values of a derived parameter of the sample.
    virtual void ComputeParm(GParameter* parameter);
    // Events first .. end - 1 of an algebraic parameter whose value array
    // exists and whose sources are loaded. Ranges of one parameter may run
    // on different threads at once: each has its own interpreter and writes
    // only its own events.
    void ComputeAlgebraicRange(GParameter* parameter, SInt32 first, SInt32 end);
    virtual void RemoveDerivedParms();
    virtual void AddDerivedParm(SInt16 index);
    virtual void AddQCParm(SStringArray& ignore);
    // error may be null.
    virtual bool TestAlgebra(SString& formula, SString* error);
    virtual bool HasDerivedParameters() { return fDerivationSpecs->GetCount() > 0; }
    virtual void AddCalibratedParameter(SInt32 standardIndex);
    virtual bool GetElapsedTime(SInt32& seconds);
    virtual void SetTimeParameterInfo(DerivedParameterCommon* record, SInt32 seconds);
    virtual SInt32 GetElapsedTimeFromUser();
    // Rewrites an upper-cased formula in place.
    virtual void DP_ReplaceParameterNames(SString& formula);
    // Compiles formula (parameter names as the user writes them) and binds
    // its variables to the event number or the sample's parameters; false
    // when it does not parse or names anything else.
    bool CompileFormula(const SString& formula, CompiledDerivedFormula& out);
    virtual void StreamDerivedParametersToXML(SXMLElement* parent);
    virtual void StreamDerivedParametersFromXML(SXMLElement* parent);
    // The parameters of one series of base (exact names); an empty base
    // takes every parameter of the kind.
    virtual bool DeletetSNEParms(const SString& base);
    virtual bool DeletePCAParms(const SString& base);
    virtual bool DeleteLDAParms(const SString& base);
    // The parameters of exactly the series of base, an empty base included:
    // what a tool's re-creation replaces, never another series.
    bool DeleteReductionSeries(EReductionKind kind, const SString& base);

protected:
    // The sample's node learns that parameters changed (all of them when
    // none are given) and rebuilds its parameter menus; the group manager
    // applies the group analyses to the sample again. Nothing without a
    // node or workspace.
    virtual void NodeParametersChanged(GParameter* parameter = nullptr);
    virtual void UpdateDimensionMenus();
    virtual void ReAddAllGroupAnalyses();

    // The channel at which percent of the sample's events are reached (no
    // interpolation), from the histogram of the parameter over every event
    // of the sample, one bucket per channel.
    virtual SInt32 ChannelPercentile(GParameter* parameter, double percent);

    // The kinds' computations (record: the parameter's definition).
    virtual void ComputeTime(GParameter* parameter, const char* record);
    virtual void ComputeRatio(GParameter* parameter, const char* record);
    virtual void ComputeSum(GParameter* parameter, const char* record);
    virtual void ConvertScaling(GParameter* parameter, const char* record);
    virtual void ConvertGainOffset(GParameter* parameter, const char* record);
    virtual void ConvertCalibration(GParameter* parameter, const char* record);
    virtual void ComputeAlgebraic(GParameter* parameter, const char* record);
    void ComputeAlgebraicEvents(GParameter* parameter, const char* record, SInt32 first, SInt32 end);
    virtual void ComputeQCParm(GParameter* parameter, const char* record);
    // Principal components and discriminants, from the coefficients the
    // record's text keeps.
    virtual void ComputePCA(GParameter* parameter, const char* record);
    // The geometric mean of the parameter's scale values of events first to
    // end - 1 (positive values only; 0 when there are none). Stands in for
    // the parameter statistics over the sample's whole population.
    virtual double SegmentGeometricMean(GParameter* parameter, SInt32 first, SInt32 end);

    // Placeholders as DP_ReplaceParameterNames writes them, leaving out the
    // parameter skip (checked before it is replaced).
    void ReplaceParameterNames(SString& formula, GParameter* skip);
    bool TestAlgebra(SString& formula, SString* error, GParameter* skip);
    // Checks a record before it is added; true when it may be added.
    bool ValidateNewRecord(char* record, UInt32 size, GParameter* replaced);
    // Removes the parameter at list index from the sample and destroys it.
    void DestroyParameterAt(SInt32 index);

private:
    bool DeleteReductionParms(EReductionKind kind, const SString& base, bool emptyBaseTakesAll);
    FSample& fSample;
    DerivedParameterArray* fDerivationSpecs;   // the sample's
};
