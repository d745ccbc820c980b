#pragma once
// One data file of a workspace: where the file is, its file-level record
// (SampleInfo), its parameters, its share of the keyword header, the results
// of its validity checks, and the tasks run for it. Loading and purging of
// the events, relocation, the workspace forms, histograms and menus, export
// and concatenation build on these names.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SMatrix.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Gates/FGateOwner.h"
#include "Source/Sample/SampleIDT.h"
#include "Source/Sample/SampleInfo.h"

class DerivedParameterArray;
class FFCSHeader;
class FGroup;
class FSampleNode;
class FWorkspace;
class GEvNumParameter;
class GHistogram;
class GParameter;
class GenericPreferences;
class SStringAVTable;

// The result of one data-consistency check: ValidityFlag (Valid, Invalid,
// Pending, InvalidInternal) of the typed XML attributes.

// Task codes, types and priorities of the sample's tasks.
constexpr UInt32 kSampleTaskNodeDeleted = 'NdDl';
constexpr UInt32 kSampleTaskValidity = 'SmpV';
constexpr UInt32 kSampleTaskExport = 'XPrt';
constexpr UInt32 kSampleTaskConcatenate = 'ConC';
constexpr SInt16 kSampleTaskTypeExport = 27;
constexpr SInt16 kSampleTaskTypeConcatenate = 57;
constexpr SInt16 kSampleTaskTypeValidity = 57;
constexpr UInt32 kSampleTaskPriorityExport = 1500;
constexpr UInt32 kSampleTaskPriorityValidity = 1400;

// Broadcast after a keyword or the compensation changed; the argument is a
// SampleChangeMessage.
constexpr MessageT kSampleChangedMessage = 9009;
struct SampleChangeMessage {
    FSampleNode* node;
    SString keyword;   // empty after a compensation change
};

// Pseudo-keywords of remote samples and the computed keyword.
extern const SString kSampleURL;          // "#File_URL"
extern const SString kSampleURLServer;    // "#File_RemoteServer"
extern const SString kSampleURLPath;      // "#File_RemotePath"
extern const SString sQY_ParentDirectory; // "QY_ParentDirectory"
// Written after the CXP/Gallios/Navios scale correction.
extern const SString sQY_CXPScaleCorrection;   // "QY_CXPScaleCorrection"
extern const SString kText_Sample;        // "Sample": the attribute of the descriptor
extern const SString kOpenFormula;        // "{{"
extern const SString kCloseFormula;       // "}}"

class FSample : public LBroadcaster, public FGateOwner {
public:
    // An empty sample (filled later from a workspace's XML, or by a test).
    explicit FSample(FWorkspace* workspace = nullptr);
    // A sample for a data file added to the workspace; location kind 1.
    FSample(FSSpec& file, FWorkspace* workspace);
    // A sample of a desk summary file: adopts the parameters; an empty sample
    // number becomes the sample ID's number, an empty name the sample number.
    FSample(SampleInfo* info, GParameter** parameters, FWorkspace* workspace);
    // The same for the summary of remote data files (names kept as given).
    FSample(SampleInfo* info, FWorkspace* workspace, GParameter** parameters);
    ~FSample() override;
    FSample(const FSample&) = delete;
    FSample& operator=(const FSample&) = delete;

    static void InitSampleInfo(SampleInfo& info);
    static void CopySampleInfo(const SampleInfo& from, SampleInfo& to);

    // The sample whose nodes are being read from a workspace.
    static void SetCurrentSample(FSample* sample);
    static FSample* GetCurrentSample();

    // ---- identity and record ----
    SInt32 GetNRows() const override { return fSampleInfo.eventCount; }
    // Fixes the event count; a later read of the file keeps it.
    virtual void SetNRows(SInt32 n);
    virtual SInt16 GetNParms() const { return fSampleInfo.parameterCount; }
    virtual SampleIDT GetSampleID() const { return fSampleInfo.sampleID; }
    virtual void SetSampleID(SampleIDT id) { fSampleInfo.sampleID = id; }
    virtual void SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample);
    virtual void ModifySampleIDForBatchIteration(FGroup* group, SInt32 n, SampleIDT& id);
    virtual SInt32 GetCompensatorID() const { return fSampleInfo.compensationID; }
    virtual bool IsCompensated() const { return fSampleInfo.compensationID != 0; }
    virtual void SetCompensatorID(SInt32 matrix);
    virtual EFileLocationT GetFileLocator() const
    {
        return static_cast<EFileLocationT>(fSampleInfo.locationKind);
    }
    virtual void SetFileLocator(EFileLocationT kind) { fSampleInfo.locationKind = kind; }
    virtual void GetSampleURL(SString& out) const { out.Assign(fSampleInfo.url); }
    const SampleInfo& GetInfo() const { return fSampleInfo; }
    SampleInfo& GetInfo() { return fSampleInfo; }
    // The name the sample is shown under: the node's name, else the sample's
    // own name, else the data file's name.
    virtual void GetDescriptor(SString& out) const;
    virtual FWorkspace* GetWorkspace() const { return fWorkspace; }
    // The data file (volume 0 = not resolved). The alias part comes with
    // relocation; for now the specification alone is kept.
    virtual const FSSpec& GetFSSpec() const { return fFileSpec; }
    virtual void SetSpecAndAlias(const FSSpec& file);

    // ---- node ----
    virtual FSampleNode* GetNode() const { return fNode; }
    FSampleNode* GetOwnerNode() const override { return fNode; }
    // Only the first node is kept.
    virtual void SetNode(FSampleNode* node);
    void ClearNode() { fNode = nullptr; }
    void AddNodeReference() { ++fNodeRefCount; }
    // Returns the count before the removal.
    SInt16 RemoveNodeReference() { return fNodeRefCount--; }
    SInt16 GetNodeReferenceCount() const { return fNodeRefCount; }
    virtual bool WasDeleted() const;

    // ---- keyword header (shared with the workspace, released not deleted) ----
    // Setting it a second time is an internal error.
    virtual void SetFCSHeader(FFCSHeader* header);
    virtual FFCSHeader* GetFCSHeader() const { return fFCSHeader; }
    virtual float GetFCSVersion() const { return fFCSVersion; }
    void SetFCSVersion(float version) { fFCSVersion = version; }

    // ---- flags ----
    virtual bool IsLoading() const { return fLoading != 0; }
    virtual bool DataLoaded() const { return fDataLoaded != 0; }
    virtual bool HasBeenCompensated() const { return fCompensated != 0; }
    virtual void SetCompensated() { fCompensated = 1; }
    bool EventCountSet() const { return fEventCountSet != 0; }
    bool IsSample() const override { return true; }
    virtual bool HasDerivedParameters() const;
    virtual void SetDefaultUncompTransformMatrix(bool on) { fDefaultUncompTransform = on ? 1 : 0; }

    // ---- validity ----
    virtual ValidityFlag ConsKinChecked() const { return fTimeChecked; }
    virtual ValidityFlag ConsTrendChecked() const { return fTrendChecked; }
    virtual ValidityFlag ConsERateChecked() const { return fRateChecked; }
    virtual void SetConsKinChecked(ValidityFlag f) { fTimeChecked = f; }
    virtual void SetConsTrendChecked(ValidityFlag f) { fTrendChecked = f; }
    virtual void SetConsERateChecked(ValidityFlag f) { fRateChecked = f; }
    virtual void ClearAllConsistencyChecks();
    // Queues the data-consistency check ('SmpV').
    virtual void VerifyValidity(bool clearFirst);

    // ---- tasks ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    // Non-zero when the events are loaded (the remote cache comes later).
    virtual SInt32 DataStatus() const;
    // Seams of the export and concatenation tasks: each takes over the
    // settings handle. Until the writers exist they dispose of it.
    virtual void WriteTheFile(char** settings);
    virtual void Concatenate(char** record);

    // ---- purgeable ----
    void Purge(SInt32 what) override;
    SInt64 GetSize() const override;

    // ---- parameters ----
    virtual GParameter* GetParm(SInt16 index, bool load);
    virtual GParameter* GetParmNoLoad(SInt16 index) const;
    virtual SInt16 FindParmIndex(GParameter* parameter) const;
    virtual SInt16 FindParmIndex(const SString& name);
    // Exact name first, then ignoring case; the event-number parameter's
    // name brings that parameter back into the list.
    virtual GParameter* FindParmByName(const SString& name, bool load);
    virtual GParameter* FindParmByDescriptor(const SString& text, bool split, bool load);
    virtual GParameter* FindParmByChannelReagent(const SString& descriptor, bool load);
    virtual GParameter* FindParmByChannelReagent(const SString& name, const SString& stain,
                                                 bool load);
    virtual void TranslateParameterName(SString& name);
    virtual bool HasParmsAndReagents(SStringArray& pairs, SInt16 n);
    virtual bool HasParmsAndReagents(SStringAVTable& table);
    virtual GParameter* FindTimeParm(bool load);
    GParameter* FindTimeParameter();
    virtual GParameter* FindEventParmInList();
    virtual GParameter* UncompensatedEquivalent(GParameter* p);
    virtual GParameter* CompensatedEquivalent(GParameter* p);
    virtual GParameter* PulseAreaEquivalent(GParameter* p);
    virtual GParameter* PulseHeightEquivalent(GParameter* p);
    virtual void ParameterCounts(SInt32& all, SInt32& fluorescence, SInt32& area);
    virtual void GetParameterList(SStringArray& out, bool withStain, GenericPreferences* prefs,
                                  UInt32 options);
    virtual void ReagentString(SString& out);
    virtual bool ReagentsMatch(const SString& text);
    virtual void LoadStainNames(FWorkspace* workspace);
    // Appends (the sample owns it from now on); with keepEventNumberLast the
    // event-number parameter stays the last one.
    virtual void AddParameter(GParameter* parameter, bool keepEventNumberLast);
    virtual void AddEventNumParm(bool force);
    virtual bool RemoveEventNumParm();
    GEvNumParameter* GetEventNumParm() const { return fEventNumParm; }
    virtual void RemoveCompensationParms();
    virtual void RemoveComputedParms();
    virtual void AddComputedParms();
    virtual void ResynchHeaderAndParmInfo(SInt32 n);
    virtual void FixParmNames();
    // The file's display choice for the parameter: 0 none, 1 linear, 2 log.
    virtual SInt16 DisplayPreference(GParameter* parameter);
    void AdjustTimeParameterGain();
    void RescaleTimeParameter();
    virtual float GetCXPCorrection();
    virtual SString GetUncompTransformMatrix(GParameter* p, SInt32 fallbackIndex);
    virtual void NewCompInvalidate();
    // Rebuilds a parameter's default transformation (comes with compensation).
    virtual void SetNewCustomDefaultTransform(GParameter* parameter);
    // The elapsed acquisition time in seconds from $BTIM/$ETIM; false when
    // it cannot be had.
    virtual bool GetElapsedTime(double& seconds);

    // ---- keywords ----
    virtual bool GetKeywordValue(const SString& name, SString& value, bool raw);
    virtual bool SetKeywordValue(const SString& name, const SString& value, bool quiet,
                                 bool keepNodeData);
    virtual bool AnyKeywordHasValue(const SString& text, unsigned char exact);
    virtual bool HasAttribute(const SString& name, SString& value);
    virtual void GetAttributeValue(const SString& name, SString& value);
    virtual bool AttributeValueMatch(const SString& name, const SString& value);
    virtual bool CalculateQYML(SString& text, SString& result, SInt32 sigFigs, bool computeNow);
    virtual void FixKeywords();
    // Tells listeners and the layout editor that the node's statistics
    // changed (histograms come later).
    virtual void StatisticChanged(FSampleNode* node);

    // ---- wide data (read by GParameter::ReconfigureAttributes) ----
    // Bits 0..3: convert forward scatter, side scatter, fluorescence, all
    // non-scatter parameters of wide data to a log scale.
    virtual UInt32 GetLogParameterConversionFlag() const { return fLogConversionFlags; }
    virtual void Get32BitConversionFactors(const SString& name, float& gain, float& areaDecades,
                                           float& otherDecades, SInt16& shift, bool& manual,
                                           bool& roundedUp);

protected:
    void Init(FWorkspace* workspace);
    // The preferences of the workspace, else the application's (may be null).
    GenericPreferences* SamplePreferences() const;
    // The value of a keyword "$P" + n + letter (evaluated); false when absent.
    bool GetParmKeyword(SInt32 n, const char* letter, SString& value);
    static SString ParmKeyText(SInt32 n, const char* letter);
    void TellNodeParmsInvalid(GParameter** parameters, SInt16 count);

    UInt8 fLoading = 0;
    UInt8 fDataLoaded = 0;
    UInt8 fCompensated = 0;
    UInt8 fEventCountSet = 0;
    ValidityFlag fTimeChecked = Pending;
    ValidityFlag fTrendChecked = Pending;
    ValidityFlag fRateChecked = Pending;
    SampleInfo fSampleInfo;
    SString fFileName;
    DerivedParameterArray* fDerivationSpecs = nullptr;
    TSArray<GParameter*> fParameters;
    SMatrix<GHistogram*> fHistograms;
    SStringArray fHistogramPaths;
    GEvNumParameter* fEventNumParm = nullptr;
    FWorkspace* fWorkspace = nullptr;
    FSSpec fFileSpec;
    FSampleNode* fNode = nullptr;
    SInt16 fNodeRefCount = 0;
    FFCSHeader* fFCSHeader = nullptr;
    float fFCSVersion = 0.0f;
    // 32-bit conversion settings of the workspace at construction.
    bool f32BitLogScaleTopEnd = false;
    SInt32 f32BitFirstChannel = 0;
    float f32BitTopDecadeOffset = 0.0f;
    float f32BitAreaDecades = 0.0f;
    float f32BitOtherDecades = 0.0f;
    UInt32 fLogConversionFlags = 0;
    SString fResolvedURL;
    UInt8 fDefaultUncompTransform = 1;
};
