#pragma once
// The abstract base of every gate kind: the four-character type code, the
// gate bit, the stain and parameter names of the axes, and the optional
// vector transformation that lets a two-axis gate lie on combinations of
// parameters. Also the common part of the binary gate record. Membership
// is computed by the gate manager, never here.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/ListsAndIterators/ParameterTransformation.h"

class FAnalysisNode;
class FPopulationNode;
class FSample;
class GenericPreferences;
class ObPolygon;
class SCommonStreamIO;
class SXMLElement;
struct SXMLReadContext;

// The XML element of a gate of this type code ("PolygonGate" for every code
// outside the named kinds); null for code 0.
const char* GateXMLElementName(UInt32 type);
// The null-terminated list of gate element names.
extern const char* const XMLElem_GT_Types[];


// The type codes that are not polygon gates.
enum : UInt32 {
    kGateTypeBackground = 'Back',
    kGateTypeBoolean = 'Bool',
    kGateTypeDownSample = 'DwnS',
    kGateTypeEventNumber = 'Evnt',
    kGateTypeListValue = 'LisV',
    kGateTypeRegion = 'Regn',
    kGateTypeTree = 'Tree',
};

// The common part of a binary gate record as read, before the kind's data.
struct GateRecordCommon {
    UInt32 type = 0;
    bool hasTransformation = false;
    float pivot = 0.25f;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<ParameterTransformation> entries;
    SStringArray parmNames;
};

class FGate {
public:
    FGate();
    explicit FGate(UInt32 type);
    // A copy for another bit and population, with the default transformation.
    FGate(const FGate& source, SInt16 gateBit, FPopulationNode* population);
    virtual ~FGate();
    FGate(const FGate&) = delete;
    FGate& operator=(const FGate&) = delete;

    // The common children of the gate element.
    virtual void StreamSelfToXML(SXMLElement* element);
    virtual void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context);
    virtual bool IsGateEquivalent(FGate* other);
    virtual UInt32 GetGateType() const { return fGateType; }
    virtual void SetGateType(SInt32 type) { fGateType = static_cast<UInt32>(type); }
    virtual FPopulationNode* GetPopulation() const { return fPopulation; }
    virtual void SetPopulation(FPopulationNode* population) { fPopulation = population; }

    virtual bool IsListValueGate() { return false; }
    virtual bool IsRegionGate() { return false; }
    virtual bool IsRectangular() { return false; }
    virtual bool IsMagnetic() { return false; }
    virtual bool IsReferential() { return false; }
    virtual bool IsTethered() { return false; }
    virtual bool IsOneDimensionalGate() { return false; }
    virtual bool GetOutside() { return false; }
    virtual bool IsDownSampleGate() { return false; }
    virtual bool IsEventGate() { return false; }
    virtual bool IsTreeGate() { return false; }
    virtual bool IsBackgroundGate() { return false; }
    virtual bool IsBooleanGate() { return false; }
    // False when a value read from a file cannot be what a person made
    // (a vertex of no finite or absurd size, bounds out of order); both
    // stored forms refuse such a gate as damaged.
    virtual bool HasValuesInRange() const { return true; }

    // Whether a parameter of the gate is a fluorescence parameter in its
    // population's sample, which the caller hands in (a name the sample does
    // not know is not; no sample: false).
    virtual bool GatesOnFluorescence(FSample* sample);
    virtual void GetReferentialQYML(SString& text) { text.Clear(); }
    virtual void SetReferentialQYML(const SString&) {}
    virtual void CreateTethering(ObPolygon*) {}
    virtual void SetTethering(const SString&) {}
    virtual void ResetTethering() {}
    virtual void GetTethering(SString& text) { text.Clear(); }
    virtual ObPolygon* GetTetheredReference() { return nullptr; }
    virtual void UpdateReferential() {}
    virtual void UpdateTethering() {}
    virtual void SetMagnetic(bool) {}
    virtual void SetOutside(bool) {}

    virtual SInt16 GetGateBit() const { return fGateBit; }
    virtual void SetGateBit(SInt16 bit) { fGateBit = bit; }
    virtual void AttachConverters(FSample*) {}

    // Writes the common part of the binary record (newest form).
    virtual void WriteSelf(SCommonStreamIO& stream);

    virtual void SetStainNamesBlank();
    virtual void GetStainNames(SStringArray& names) { names = fStainNames; }
    virtual void SetStainNames(SStringArray& names) { fStainNames = names; }
    virtual void InitStainNames(FSample* sample) = 0;
    virtual void GetParmNames(SStringArray& names) = 0;
    virtual void SetParmNameArray(SStringArray& names) { fParmNames = names; }

    virtual void GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder);
    virtual void GetTransformations(TSArray<ParameterTransformation>*& array);
    virtual void SetTransformations(StPtrTNoCheck<ParameterTransformation>& holder);
    virtual void SetTransformations(TSArray<ParameterTransformation>& array);
    virtual float GetTransformPivot() { return fTransformPivot; }
    virtual void SetTransformPivot(float pivot) { fTransformPivot = pivot; }
    virtual void GetTransformScales(float& xMin, float& xMax, float& yMin, float& yMax);
    virtual void SetTransformScales(float xMin, float xMax, float yMin, float yMax);
    virtual bool UsesTransformedParms();
    // No coordinate: the text is cleared and the answer is false.
    virtual bool GetCoordinate(SInt32, bool, SString& text)
    {
        text.Clear();
        return false;
    }
    virtual void GetCoordinateString(SString& text) { text.Clear(); }
    virtual void GetVertexQYMLString(SString& text) { text.Clear(); }
    virtual void GetOffsetVectorString(SString& text) { text.Clear(); }
    virtual void GetInfo(float& a, float& b, float& c, bool /*raw*/) { a = b = c = 0.0f; }

    // The gate element, owned by the caller; null for code 0.
    SXMLElement* StreamToXML();

    // Reads one binary record (the stream's format version decides its
    // form) and builds the kind; null for code 0. Damaged data raise 10001,
    // and so do values out of range unless outOfRange is given: then the
    // record, read whole, gives null and *outOfRange is set. preferences:
    // the workspace's, which drawn gates keep (null without a workspace).
    static FGate* CreateNewGate(SCommonStreamIO& stream, SString& populationName, FSample* sample,
                                GenericPreferences* preferences, bool* outOfRange = nullptr);
    // The gate of a gate element (any name of XMLElem_GT_Types); null for
    // null or any other element. Damaged data and values out of range raise
    // 10001.
    static FGate* StreamFromXML(SXMLElement* element, FSample* sample, const SXMLReadContext& context);
    // A copy of any kind for another bit and population; null for null.
    static FGate* DuplicateGate(FGate* source, SInt16 gateBit, FPopulationNode* population);

    // Reads the common part of a record of format version `version`; raises
    // the stream's exception on short or damaged data.
    static void ReadCommonPart(SCommonStreamIO& stream, SInt32 version, GateRecordCommon& out);
    // Sets what ReadCommonPart gave on a new gate (pivot, entries, window,
    // names).
    void ApplyCommonPart(const GateRecordCommon& common);

protected:
    UInt32 fGateType = 0;
    SInt16 fGateBit = 0;
    FPopulationNode* fPopulation = nullptr;
    SStringArray fStainNames;
    SStringArray fParmNames;
    TSArray<ParameterTransformation> fTransformations;
    float fTransformPivot = 0.25f;
    float fXMin = 0.0f, fXMax = 1.0f;
    float fYMin = 0.0f, fYMax = 1.0f;
};
