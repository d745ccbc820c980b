#pragma once
// One data file of a workspace with its parameters and events. Minimal form:
// the event count, the workspace link, the identity, the keyword header and
// the parameter list with look-up by name; the full sample (loading, file
// location, persistence, keywords, export) builds on these names.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "Source/Sample/SampleIDT.h"

class FWorkspace;
class FFCSHeader;
class GParameter;

class FSample {
public:
    explicit FSample(FWorkspace* workspace = nullptr);
    virtual ~FSample();
    FSample(const FSample&) = delete;
    FSample& operator=(const FSample&) = delete;

    virtual SInt32 GetNRows() const { return fEventCount; }
    virtual void SetNRows(SInt32 n) { fEventCount = n; }
    virtual FWorkspace* GetWorkspace() const { return fWorkspace; }
    virtual SampleIDT GetSampleID() const { return fSampleID; }
    virtual void SetSampleID(SampleIDT id) { fSampleID = id; }
    virtual void SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample);

    // Parameters: the sample owns them.
    virtual void AddParameter(GParameter* parameter, bool setSample);
    virtual SInt16 GetNParms() const { return static_cast<SInt16>(fParameters.GetCount()); }
    virtual GParameter* GetParm(SInt16 index, bool load);
    virtual SInt32 FindParmIndex(GParameter* parameter) const;
    // The parameter of that name, first ignoring case, then exactly; null
    // when none.
    virtual GParameter* FindParmByName(const SString& name, bool load);

    // The keyword header (shared, not owned).
    virtual FFCSHeader* GetFCSHeader() const { return fFCSHeader; }
    virtual void SetFCSHeader(FFCSHeader* header) { fFCSHeader = header; }
    virtual bool GetKeywordValue(const SString& key, SString& value, bool noSort);

    // ---- wide data (read by GParameter::ReconfigureAttributes) ----
    // The file's display choice for the parameter: 0 none, 1 linear, 2 log.
    virtual SInt16 DisplayPreference(GParameter* parameter);
    // Bits 0..3: convert forward scatter, side scatter, fluorescence, all
    // non-scatter parameters of wide data to a log scale.
    virtual UInt32 GetLogParameterConversionFlag() const { return fLogConversionFlags; }
    virtual void Get32BitConversionFactors(const SString& name, float& gain, float& areaDecades,
                                           float& otherDecades, SInt16& shift, bool& manual,
                                           bool& roundedUp);

protected:
    SInt32 fEventCount = 0;
    FWorkspace* fWorkspace;
    SampleIDT fSampleID;
    FFCSHeader* fFCSHeader = nullptr;
    TSArray<GParameter*> fParameters;
    UInt32 fLogConversionFlags = 0;
};
