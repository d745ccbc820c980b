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
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FCSReadTarget.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Data/Parameters/SampleInfo.h"
#include "Source/Data/Parameters/SampleTypes.h"
#include "Source/Data/Preferences/WideDataScale.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <memory>
#include <vector>

class DerivedParameterArray;
class FCSStream;
class FAnalysisNode;
class Pic;
class SCommonStreamIO;
class SListBox;
class SMenuUtility;
class SPopupMenu;
class SPopupMenuDot;
class FFCSHeader;
class FGroup;
class FPopulationNode;
class FSampleNode;
class FWorkspace;
class GEvNumParameter;
class GHistogram;
class GParameter;
class ParmKeywordMemo;
class GenericPreferences;
class SStringAVTable;
struct MP_CompData;
struct SLayoutOptionRec;

class FSample : public LBroadcaster, public FGateOwner, public MenuValueProvider {
public:
    // An empty sample (filled later from a workspace's XML, or by a test).
    explicit FSample(SampleWorkspaceRef workspace = nullptr);
    // A sample for a data file added to the workspace; location kind 1.
    FSample(FSSpec& file, SampleWorkspaceRef workspace);
    // A sample of a desk summary file: adopts the parameters; an empty sample
    // number becomes the sample ID's number, an empty name the sample number.
    FSample(SampleInfo* info, GParameter** parameters, SampleWorkspaceRef workspace);
    // The same for the summary of remote data files (names kept as given).
    FSample(SampleInfo* info, SampleWorkspaceRef workspace, GParameter** parameters);
    ~FSample() override;
    FSample(const FSample&) = delete;
    FSample& operator=(const FSample&) = delete;
    // Samples come from a slab pool: a workspace may hold a hundred thousand,
    // made and freed together when it opens and closes.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    static void InitSampleInfo(SampleInfo& info);
    static void CopySampleInfo(const SampleInfo& from, SampleInfo& to);


    // ---- identity and record ----
    SInt32 GetNRows() const override { return fSampleInfo.eventCount; }
    // Fixes the event count; a later read of the file keeps it (never past
    // the events the file holds).
    virtual void SetNRows(SInt32 n);
    // The count a workspace holds for the sample (readable false: no count
    // could be read). It stands until the file is read, whose own count
    // replaces it; one that disagrees is told then.
    void TakeStoredEventCount(SInt32 n, bool readable);
    virtual SInt16 GetNParms() const { return fSampleInfo.parameterCount; }
    virtual SampleIDT GetSampleID() const { return fSampleInfo.sampleID; }
    virtual void SetSampleID(SampleIDT id) { fSampleInfo.sampleID = id; }
    virtual void SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample);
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
    // The workspace's side the sample asks; null without a workspace.
    ISampleWorkspace* GetWorkspaceHost() const { return fWorkspaceHost; }
    // The data file; an unresolved one (volume 0) is first resolved from the
    // alias without asking anybody, and kept when found.
    virtual const FSSpec& GetFSSpec() const;
    // Takes the file and makes the alias agree with it.
    virtual void SetSpecAndAlias(const FSSpec& file);

    // ---- node ----
    virtual FSampleNode* GetNode() const { return fNode; }
    FSampleNode* GetOwnerNode() const override { return fNode; }
    // Only the first node is kept; owner is the same node's side the sample asks.
    virtual void SetNode(FSampleNode* node, ISampleOwner* owner);
    void ClearNode()
    {
        fNode = nullptr;
        fOwner = nullptr;
    }
    ISampleOwner* GetOwner() const { return fOwner; }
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
    // 200 when the events are loaded, 100 when a remote file is in the disk cache, else 0.
    virtual SInt32 DataStatus() const;
    // Seams of the export and concatenation tasks: each takes over the
    // settings handle. Until the writers exist they dispose of it.
    virtual void WriteTheFile(char** settings);
    // Through SampleConcatenation (USampleConcatenation.h).
    virtual void Concatenate(char** record);

    // ---- export (FCS writer, text export) ----
    // The file-level FCS keywords, then the sample's own, then "CREATOR".
    void CreateFCSInfo(unsigned char delimiter, SInt32 events, SInt16 parameters,
                       SString& fileName, SString& text, bool realData, bool dropSpillover);
    // Sets one keyword in a TEXT under construction (appends it when absent).
    static void ReplaceFCSInfo(unsigned char delimiter, SString& text, const char* keyword,
                               SString& value);
    // The keywords of parameter n made from keyword values.
    static void CreateKeywordParmFCSInfo(bool real, SString& text, unsigned char delimiter,
                                         SInt32 n, SString& name, float minimum, float maximum,
                                         bool logarithmic);
    // Asks for the file and queues the export of one node (null: the whole
    // sample); 0, or the error of a failed deletion of the file replaced.
    SInt16 ExportSingleNode(SStringArray& parameters, bool headerRow, bool keywords,
                            char* lineEnd, char* delimiter, SInt32 eventCount,
                            FPopulationNode* node, unsigned char format,
                            bool keepUncompensated, SStringArray& extra);
    void MakeExportFilename(SString& name, FPopulationNode* node, unsigned char format,
                            SStringArray& parts);
    // The new folder's directory number, 0 when none was made.
    static SInt32 MakeExportFolder(SString& name, FSSpec& folder);
    // Queues the export task; returns 0.
    SInt16 WriteTheFile(FSSpec& file, SStringArray& parameters, bool headerRow, bool keywords,
                        char* delimiter, char* lineEnd, SInt32 eventCount, SInt32 mask,
                        unsigned char format, bool keepUncompensated, bool replace = false);

    // ---- loading and purging ----
    // Full: the events; not full: HEADER and TEXT only (keywords and
    // parameters). 0, else the code, and the sample is left purged.
    virtual SInt16 LoadFile(bool full);
    // The entry everybody uses: loads when not loaded (0 when nothing was to
    // be done, or when a load of this sample is already under way).
    SInt16 Reload(bool full) override;
    SInt16 Reload() override { return Reload(true); }
    // The reading step of LoadFile, by location kind.
    virtual SInt16 ReadDataFile(bool full);
    virtual SInt32 PurgeAndUntransform();
    // Every parameter adapts its display scaling to its data.
    virtual void ReconfigureParameters(bool workspaceIsNew);
    // The sample has a data file to read (else it holds what it was given).
    bool HasDataFile() const;
    // Made in memory with its events, rather than read from a workspace
    // without them: no measured parameter lacks its values.
    bool HoldsItsEvents();
    // The workspace was created after the newer reading rules began.
    bool WorkspaceIsNew() const;
    // $DATATYPE is F or D.
    bool DataTypeIsFloatingPoint();

    // ---- file location and relocation ----
    // Makes the data file available before a read; 0 when it is at hand,
    // -43 when it cannot be found (or the person gave up), 5677 for a
    // deleted sample.
    virtual SInt16 PrepForRead(bool full);
    // The alias (may be null; the sample owns it).
    Handle GetAliasHandle() const { return fAlias; }
    Handle GetAlias() const { return fAlias; }
    // Adopts an alias read from a workspace (null disposes the current one).
    void SetAliasHandle(Handle alias);
    // The open-file dialog; true when a file that is the sample's was chosen
    // (the sample then points at it and is added to the realias list).
    virtual bool BrowseNewFile();
    // Alias samples only: purges and forgets where the file is.
    virtual void ForceRelocation();
    // Looks for the file beside the files of samples found again; index and
    // criterion -1 continue from the workspace's cursor.
    virtual bool MatchAgainstRealiases(FSSpec* out, SInt32 index, SInt32 criterion);
    // Looks in one folder for the file whose $FIL, $TOT, $DATE and $BTIM are
    // ours; out names it (the location is the caller's to change).
    virtual bool SearchDirectoryForOurFile(FSSpec& folder, FSSpec* out);
    // True when file holds this sample's data: $TOT, $DATE and $BTIM equal
    // the stored keywords (true when there are none yet).
    virtual bool FileMatchesIdentity(FSSpec& file);
    // The location data stored with the sample; dispose: the caller disposes
    // of data after use.
    virtual void GetFileLocationData(Handle& data, SInt32& size, bool& dispose);
    virtual void TranslateURL();
    virtual void SetURLKeywords();
    const SString& GetResolvedURL() const { return fResolvedURL; }
    virtual void GetFileName(SString& out);
    // The texts of the sample information window (new handles, NUL-ended).
    virtual void GetSampleInfo(Handle& info, Handle& parameters, SString& compensation);

    // ---- purgeable ----
    void Purge(SInt32 what) override;
    SInt64 GetSize() const override;

    // ---- parameters ----
    virtual GParameter* GetParm(SInt16 index, bool load);
    virtual GParameter* GetParmNoLoad(SInt16 index) const;
    virtual SInt16 FindParmIndex(GParameter* parameter) const;
    virtual SInt16 FindParmIndex(const SString& name);
    // The first parameter named exactly, else ignoring case; -1 if none.
    // Unlike FindParmIndex, it neither touches the sample nor makes the
    // event-number parameter.
    SInt16 NamedParmIndex(const SString& name) const;
    // Exact name first, then ignoring case; the event-number parameter's
    // name brings that parameter back into the list.
    virtual GParameter* FindParmByName(const SString& name, bool load);
    virtual GParameter* FindParmByDescriptor(const SString& text, bool split, bool load);
    // The statistic text of the named parameter over gate mask a with
    // percentile b; cleared when the sample has no such parameter.
    virtual void ComputeStat(EStatType kind, SString& parameterName, SInt32 a, SInt32 b, SString& result);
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
    // Adds the reagent string to the list's rows once: a row named "N: " and
    // the payload marker, the text in its payload.
    virtual void PutReagentsIntoListSelf(SListBox* list);
    virtual void LoadStainNames(ISampleWorkspace* workspace);
    // Appends (the sample owns it from now on); with keepEventNumberLast the
    // event-number parameter stays the last one.
    virtual void AddParameter(GParameter* parameter, bool keepEventNumberLast);
    virtual void AddEventNumParm(bool force);
    virtual bool RemoveEventNumParm();
    GEvNumParameter* GetEventNumParm() const { return fEventNumParm; }
    // ---- compensation (Source/Data/Platforms/Compensation) ----
    // Deletes every compensated parameter with its cached histograms and
    // clears the compensated flag (the compensator ID stays); 0 when there
    // was none, else the new parameter count.
    virtual UInt16 RemoveCompensationParms();
    // Assigns matrix number matrix (text: its matrix text) to the sample;
    // true only when it replaced another matrix after the person agreed
    // (confirmation 3, asked when ask). A text that does not fit the sample
    // leaves the sample as it was.
    virtual bool AddCompensationParms(SInt32 matrix, SString& text, bool ask);
    // Fills the compensated parameters for all events unless valid already;
    // rescale first gives them new display tables. trialWeights (C values,
    // optional) replace the matrix's detector weights for this run only.
    // Failures leave as exceptions: 12556 for a matrix that cannot be
    // applied, 12033 after a cancel.
    virtual void CalcCompensation(bool rescale, const double* trialWeights = nullptr, SInt32 nTrialWeights = 0);
    // The preparation CalcCompensation and the data-file reader share; the
    // caller frees with ReleaseCompStructures, also after a failure.
    virtual void PreCompensate(MP_CompData& shared, SInt32 slots, const double* trialWeights = nullptr,
                               SInt32 nTrialWeights = 0);
    virtual void ReleaseCompStructures(MP_CompData& shared);
    // Finds the parameters of a parsed matrix: 0, -2 (a measured one is
    // missing) or -1.
    virtual SInt16 MatchParmNames(SStringArray& rowNames, SStringArray& colNames, SInt32 rows, SInt32 cols,
                                  GParameter** outputs, GParameter** inputs, SString& prefix, SString& suffix);
    // New symmetric display tables of the compensated parameters from their
    // measured parameters' 1st and 99th percentiles.
    virtual void RescaleCompParms();
    // Reads a matrix text (values, weights and origin on request, as
    // Compensation::ParseSpecification) and gives the sample a compensated
    // parameter prefix + row name + suffix for each row it lacks. matrixID -1
    // is the sample's own keyword-defined matrix. 0, a memory error, the
    // malformed-text code, or 9877 when a column names no parameter (then
    // nothing is created).
    virtual SInt16 ParseCompensationSpec(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                         double*& values, SInt32& rows, SInt32& cols, SString& prefix,
                                         SString& suffix, SInt32 matrixID, double*& weights, double*& origin);
    // Whether the keywords define a matrix ($SPILLOVER kind 2, $SPILL or
    // SPILL kind 1, $COMP kind 0); value and kind may be null.
    virtual bool HasKeywordDefinedCompMatrix(SString* value, ESpilloverKeywordType* kind);
    // Whether the keywords carry a matrix refused only because no event can
    // be solved by it (singular); keyword receives the keyword's name.
    virtual bool KeywordCompMatrixUnsolvable(SString& keyword);
    // Takes the keyword-defined matrix as the sample's own (matrix -1), as
    // AddCompensationParms; true when the sample changed.
    virtual bool ApplyKeywordCompensation(bool tell);
    // A hash of the keyword-defined matrix (its converted text, numbers to 3
    // figures); false and 0 when there is none.
    virtual bool GetMatrixHashValue(UInt32& hash);
    // A keyword value of the given kind as a matrix text named
    // "Acquisition-defined"; text is empty when the value does not convert.
    virtual void ConvertCompKeywordValue(SString& value, ESpilloverKeywordType kind, SString& text);
    // The keyword-defined matrix as a matrix text, empty without one.
    virtual void ConvertKeyCompToQY(SString& text);
    // While one lives on a thread, the sample's keyword-defined matrix is
    // found, converted and hashed once there: its keywords and parameters
    // must not change meanwhile (one compensation set-up).
    class StKeywordMatrixOnce {
    public:
        explicit StKeywordMatrixOnce(const FSample& sample);
        ~StKeywordMatrixOnce();
        StKeywordMatrixOnce(const StKeywordMatrixOnce&) = delete;
        StKeywordMatrixOnce& operator=(const StKeywordMatrixOnce&) = delete;
        // Ends the scope before the destructor.
        void End();

    private:
        void* fMemo = nullptr;
        void* fOuter = nullptr;
    };
    // The assigned matrix: its "$SPILLOVER" value (square, 2 rows or more),
    // its counts, names (1-based) and values.
    virtual bool GetCompMatrixAsKeyword(SString& value);
    virtual SInt32 GetCompMatrixNFluors();
    virtual SInt32 GetCompMatrixNDetectors();
    virtual bool GetCompMatrixFluorName(SInt32 n, SString& name);
    virtual bool GetCompMatrixDetName(SInt32 n, SString& name);
    virtual bool GetCompMatrixElement(SInt32 row, SInt32 column, float& value);
    virtual void RemoveComputedParms();
    virtual void AddComputedParms();
    virtual void ResynchHeaderAndParmInfo(SInt32 n);
    virtual void FixParmNames();
    // The file's display choice for the parameter: 0 none, 1 linear, 2 log.
    virtual SInt16 DisplayPreference(GParameter* parameter);
    void AdjustTimeParameterGain();
    void RescaleTimeParameter();
    // The same with the time parameter found already (nullptr: none): a read
    // looks for it once for both.
    void AdjustTimeParameterGain(GParameter* time);
    void RescaleTimeParameter(GParameter* time);
    virtual float GetCXPCorrection();
    SString GetUncompTransformMatrix(GParameter* p, SInt32 fallbackIndex);
    // The same into name (a read asks for it with a string on the stack).
    virtual void GetUncompTransformMatrix(GParameter* p, SInt32 fallbackIndex, SString& name);
    virtual void NewCompInvalidate();
    // The wide-data scale settings of the sample's preferences (keep-linear
    // list, convert-to-log flags) may have changed: wide parameters they now
    // put on the other scale, or whose name joined or left the list, are set
    // up again (a loaded sample reads its file again) and what was computed
    // from them is told. True when any changed.
    bool FollowWideDataScale();
    // ---- biexponential transforms (FSampleTransform.cpp) ----
    // Gives the parameter the workspace's default biexponential transform.
    virtual void SetNewCustomDefaultTransform(GParameter* parameter);
    // Makes the biexponential table of channels channels (top value top) and
    // registers it under name with the workspace's lookup-table manager;
    // answers the table's index (0 without a workspace).
    static SInt32 CreateDefaultTransformation(ISampleWorkspace* workspace, SInt32 channels, float top, float extra,
                                              float widthBasis, float positiveDecades, float widthDivisor,
                                              SString& name);
    // Tables for every compensated parameter, their widths taken from the
    // spread below zero of the negative population of this sample, which the
    // caller has computed and whose mask it holds (-1: every event).
    virtual void CreateTransformation(SInt32 negativeMask, SInt32 matrixIndex, SString& text, float extra,
                                      float negativePercent, float positiveDecades);
    // Some compensated parameter uses a table that is none of the standard ones.
    virtual bool HasCustomTransformation();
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

    // ---- workspace forms: binary record and XML element ----
    // The binary record is written in the newest form and read by the
    // stream's format version; ReadSelf fills a sample just made by Init.
    // A damaged record raises the stream's error.
    void WriteSelf(SCommonStreamIO& stream) override;
    void ReadSelf(SCommonStreamIO& stream) override;
    // The "Sample" element; the caller owns it.
    virtual SXMLElement* StreamToXML();
    // Fills an empty sample; false for a null element.
    virtual bool StreamFromXML(SXMLElement* element);

    // ---- derived-parameter definitions (worked by DerivedParameterManager) ----
    DerivedParameterArray* GetDerivationSpecs() const { return fDerivationSpecs; }
    // Makes a parameter of every definition; removes the derived parameters.
    virtual void AddDerivedParms();
    virtual void RemoveDerivedParms();
    virtual void StreamDerivedParametersToXML(SXMLElement* element);
    virtual void StreamDerivedParametersFromXML(SXMLElement* element);
    // Recomputes a derived parameter's values.
    virtual void ComputeParm(GParameter* parameter);
    // Makes the parameter's values available: reloads the events when they
    // are not, then recomputes a derived or t-SNE parameter; the reference
    // becomes the sample's parameter at the same index. False for no
    // parameter or one of another sample.
    virtual bool LoadParm(GParameter*& parameter);

    // ---- histograms and parameter menus ----
    // The style of a control population drawn over another graph: blue on
    // white, unfilled, layer 1 of 2.
    static void FillOptionsForControl(SLayoutOptionRec& options);
    // The cached 256-bin histogram of a parameter over a population (empty
    // path, a path the owner finds no population at, or fewer than 50
    // events: the whole sample). The owning node finds the population. The
    // sample owns the histogram.
    virtual GHistogram* GetParmHistogram(SInt32 parameterIndex, SString populationPath);
    // Drops the cached histograms of the population at that path.
    virtual void InvalidatePopulation(const SString& populationPath);
    // Drops every cached histogram (the events or parameters changed).
    void ClearHistogramCache();
    // The parameter menus: the sample fills attached menus from item
    // firstItem + 1 on, optionally followed by the graph types.
    virtual void AttachToPopup(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem);
    // The same for the menu of a pop-up or of a dot button (null: nothing).
    void AttachToPopup(SPopupMenu* popup, bool withGraphTypes, SInt16 firstItem);
    void AttachToPopup(SPopupMenuDot* button, bool withGraphTypes, SInt16 firstItem);
    void DetachMenu(SMenuUtility* menu) override;
    void LoadMenuItems(SMenuUtility* menu) override;
    virtual bool FillDimensionPopUp(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem,
                                    bool flag32, bool flag512);
    // Appends "-", "Histogram" and "CDF".
    static void AddGraphTypes(SStringArray& list);
    // Whether the sample's compensation matrix carries background information.
    virtual bool HasBackgroundInfo();

    // ---- wide data (read by GParameter::ReconfigureAttributes) ----
    // Bits 0..3: convert forward scatter, side scatter, fluorescence, all
    // non-scatter parameters of wide data to a log scale.
    virtual UInt32 GetLogParameterConversionFlag() const { return fWideScale.logFlags; }
    // manual (whether the file asks for a manual display scale) is looked up
    // only when the caller passes somewhere to put it.
    virtual void Get32BitConversionFactors(const SString& name, float& gain, float& areaDecades,
                                           float& otherDecades, SInt16& shift, bool* manual,
                                           bool& roundedUp);
    // The range the file states for the parameter of that name (while a
    // file is read, the reader's); false when it states none of at least 1.
    bool StatedParmRange(const SString& name, double& range);
    // What a read of the data file is told about the sample and leaves for
    // it (FSampleLoad.cpp): the given fields brought up to date.
    FCSReadTarget& ReadTarget();

    // ---- reading ahead of need (FSampleLoad.cpp; main thread) ----
    // Starts reading the data file before the events are wanted: a small
    // file's events are decoded on the worker pool while the main thread
    // goes on; the next full load takes the read over and installs it. True
    // when a read is under way; false when the sample is loaded, is being
    // loaded, or its file is not a local one at hand, and when the read
    // would tell the person something (a notice, a file to find): the file
    // is then read when it is needed, as ever.
    bool ReadAhead();
    bool HasReadAhead() const { return fReadAhead != nullptr; }
    // Loads the sample now, taking its read ahead over, when that read
    // decoded its DATA as its TEXT said; a read that failed or would tell
    // the person something is dropped instead, and a load that fails tells
    // nothing: the sample's own load reads the file and says what there is
    // to say. True when loaded.
    bool LoadReadAhead();
    // Drops a read ahead that was not taken over (waits for its decoding).
    void DropReadAhead();
    // Drops every read ahead not taken over.
    static void DropAllReadAheads();
    // How many files may be read ahead at once: a file a worker, as many as
    // the cores, and none without the pool.
    static SInt32 ReadAheadDepth();

    // The preferences of the workspace, else the application's (may be null).
    GenericPreferences* SamplePreferences() const;

protected:
    void Init(SampleWorkspaceRef workspace);
    // ConvertCompKeywordValue without refusing a spillover matrix that
    // cannot be solved; true when a "$COMP" value is refused as singular.
    bool ConvertKeywordMatrix(SString& value, ESpilloverKeywordType kind, SString& text);
    // GetMatrixHashValue, made afresh.
    bool HashKeywordMatrix(UInt32& hash);
    // The value of a keyword "$P" + n + letter (evaluated); false when absent.
    bool GetParmKeyword(SInt32 n, const char* letter, SString& value);
    // The same for a keyword the memo does not keep, the letter's
    // ParmKeywordMemo::TableKind given (-1: none).
    bool GetParmKeyword(SInt32 n, const char* letter, SInt32 kind, SString& value);
    static SString ParmKeyText(SInt32 n, const char* letter);
    // SetKeywordValue for a name whose parameter number is known (0: it is
    // no parameter keyword); differs: the name is known to hold no value or
    // another one.
    bool SetKnownKeywordValue(const SString& name, const SString& value, bool quiet, bool keepNodeData,
                              SInt32 parmNumber, bool differs);
    void TellNodeParmsInvalid(GParameter** parameters, SInt16 count);
    // The nodes, the layouts and the workspace told that the values of the
    // parameters changed (none: every one may have).
    void TellParametersChanged(std::vector<GParameter*>& parameters);
    // The index of the parameter whose keywords ($Pn...) describe name: in
    // the reader's list while a file is read; -1 when none.
    SInt16 KeywordParmIndex(const SString& name);
    // StatedParmRange for parameter number n of that name; the text read
    // is left in scratch.
    bool StatedRange(SInt32 n, const SString& name, SStringSt& scratch, double& range);
    // A remote sample's file into the disk cache; fFileSpec names the copy.
    SInt16 FetchRemoteFile();
    // A fresh read's keywords of each parameter (as ResynchHeaderAndParmInfo
    // reads them), fetched once, and whether the attribute pass the reader
    // ran on the parameter stands as the sample's own pass would redo it.
    // The gain is fetched only for a parameter that does not stand.
    struct ReadParmKeywords {
        SString32 amplifiers, name, stain, gain;
        bool hasAmplifiers = false, hasName = false, hasStain = false, hasGain = false;
        bool settled = false;
    };
    // Empty when the read is no fresh one or the keywords might read
    // otherwise after the read (formulas): every step then runs in full.
    std::vector<ReadParmKeywords> FetchReadParmKeywords(FCSStream& stream);
    void ResynchHeaderAndParmInfo(SInt32 n, const std::vector<ReadParmKeywords>& read);
    // Whether the range keyword of parameter n leaves the range of a
    // parameter of that many bits (at most 16) where the attribute pass put it.
    bool NarrowRangeStays(SInt32 n, SInt16 bits);
    // After a read: the reader's parameters become the sample's; settled
    // ones (read, by index) are taken as they are.
    void AdoptReadParameters(FCSStream& stream, const std::vector<ReadParmKeywords>& read);
    // Reads fFileSpec as a whole data file into parameters described afresh.
    SInt16 ReadWholeDataFile(bool full, SInt32 masks, bool newRules);
    // After a read that counted inFile events: the count a workspace held
    // (stored, taken before the read) is held to it once, and the gate
    // manager's rows follow the count the sample now has.
    void SettleEventCount(SInt32 stored, SInt32 inFile);
    // A re-read's time step replaces the stored one that earlier versions
    // wrote for the same file by their rule; a person's own step stays.
    void ReplacePriorRuleTimestep(FCSStream& stream);
    // The same for a read of the DATA alone: the sample's stored keywords
    // stand for the TEXT, the file's own step and range among them.
    void ReplacePriorRuleTimestepAsStored();
    // The steps a read of the file's TEXT gives its time parameter: by
    // earlier versions' rule and by today's, before the DATA is read; false
    // when the stored keywords give no step or range of the file's.
    bool TimeStepsFromFile(GParameter* time, SString& prior, SString& now);
    // After a whole read: a stored step that counts the channels of the
    // TEXT alone follows the finer channels the reader made of the time.
    void StepFollowsFinerTimeChannels(GParameter* time);
    // After a whole read: compensated parameters take the finer channels'
    // gain the reader gave their measured ones.
    void CompensatedFollowFinerChannels();
    // Compensated parameter p takes the gain of its measured parameter u;
    // values it holds, made on its former scale, are made again when asked.
    void CompensatedTakesGainOf(GParameter* p, GParameter* u);
    // Before a read of the DATA alone: wide parameter p (number n) takes
    // back the range and amplifiers its file states.
    void TakeFileDescription(SInt32 n, GParameter* p);
    // The range the file states for parameter n, from the stored keywords;
    // false when there is none of at least 1.
    bool FileRange(SInt32 n, double& r);

    UInt8 fLoading = 0;
    UInt8 fDataLoaded = 0;
    UInt8 fCompensated = 0;
    UInt8 fEventCountSet = 0;
    // What the workspace's count waits for: kNoStoredCount, or to be held to
    // the file's (kStoredCountReadable, kStoredCountUnreadable).
    UInt8 fStoredCount = 0;
    // Told once that no data file can be found without a stored place.
    UInt8 fNoPlaceTold = 0;
    ValidityFlag fTimeChecked = Pending;
    ValidityFlag fTrendChecked = Pending;
    ValidityFlag fRateChecked = Pending;
    SampleInfo fSampleInfo;
    SString fFileName;
    DerivedParameterArray* fDerivationSpecs = nullptr;
    TSArray<GParameter*> fParameters;
    SMatrix<GHistogram*> fHistograms;
    SStringArray fHistogramPaths;
    // The cache's row of a population path (0: the whole sample); -1 when
    // the path has none.
    SInt32 HistogramRowOfPath(const SString& path) const;
    GEvNumParameter* fEventNumParm = nullptr;
    FWorkspace* fWorkspace = nullptr;
    ISampleWorkspace* fWorkspaceHost = nullptr;
    // The data file, once the sample knows one: a workspace may hold a
    // hundred thousand samples nobody looks for, and a file location is a
    // kilobyte.
    std::unique_ptr<FSSpec> fFileSpec;
    // An empty location while there is none.
    const FSSpec& FileSpecNow() const;
    FSSpec& FileSpecToSet();
    FSampleNode* fNode = nullptr;
    ISampleOwner* fOwner = nullptr;
    SInt16 fNodeRefCount = 0;
    FFCSHeader* fFCSHeader = nullptr;
    float fFCSVersion = 0.0f;
    // 32-bit conversion settings of the workspace at construction.
    bool f32BitLogScaleTopEnd = false;
    SInt32 f32BitFirstChannel = 0;
    float f32BitTopDecadeOffset = 0.0f;
    float f32BitAreaDecades = 0.0f;
    float f32BitOtherDecades = 0.0f;
    // The keep-linear list and convert-to-log flags the parameters were
    // last set up with.
    WideDataScale fWideScale;
    // The last read of the whole file found the scale-correction mark in
    // the file's own TEXT (1) or not (0); -1: the read was of another kind.
    SInt8 fFileScaleMark = -1;
    SString fResolvedURL;
    UInt8 fDefaultUncompTransform = 1;
    // A parameter read from a workspace, stored after the others: the
    // event-number name makes the event-number parameter, any other a
    // parameter of the description and kind; blob (may be null) becomes its
    // blob. The sample owns blob from the call on.
    void AddStoredParameter(ParameterInfo& info, const SString& name, UInt8 kind, SInt32 calibration,
                            Handle blob);
    // Menus attached for parameter lists.
    struct AttachedMenu {
        SMenuUtility* menu;
        SInt16 firstItem;
        UInt8 withGraphTypes;
    };
    TSArray<AttachedMenu> fAttachedMenus;
    // Deletes the cached histograms with the sample (after the body of the
    // destructor, before the matrix itself goes).
    struct HistogramCacheOwner {
        SMatrix<GHistogram*>* cache;
        ~HistogramCacheOwner();
    } fHistogramCacheOwner{&fHistograms};
    // The data file's alias (path and name of the file when last found).
    Handle fAlias = nullptr;
    // While a data file is read its keywords and parameters are still the
    // reader's (readKeywords, readParameters): the wide-data factors come
    // from them.
    FCSReadTarget fReadTarget;
    // A read of the data file started ahead of need (null: none).
    struct ReadAheadState;
    ReadAheadState* fReadAhead = nullptr;
    // Takes the read ahead over when it reads what a full read of now
    // would (else drops it): null when there is none to take.
    std::unique_ptr<ReadAheadState> TakeReadAhead(const FSSpec& file, SInt32 masks, bool newRules);
    // The keywords of the parameter whose attributes are being set up, kept
    // while that lasts; null otherwise.
    friend class ParmKeywordMemo;
    ParmKeywordMemo* fParmKeywords = nullptr;
    // Where the store's parameter keywords are, found in one pass: a read
    // asks for several of every parameter. Kept while the store's count and
    // text length stay (any add or removal changes one); values are read
    // from their entries as they are now. Only while the sample is read.
    struct TabledValue {
        SInt32 keyStart = 0;   // of the keyword in the store's text; kAskStore: look it up
        SInt32 position = 0;   // of its entry when gathered
        UInt32 stamp = 0;      // of the gathering that found it; another: absent
    };
    static constexpr SInt32 kAskStore = -2;
    struct ParmKeywordTable {
        const FFCSHeader* store = nullptr;   // null: to be gathered
        const void* comparator = nullptr;
        UInt32 count = 0;
        SInt32 textLength = 0;
        const char* text = nullptr;
        bool usable = false;
        // No value of the store holds a byte below 32 (none is stripped).
        bool plain = false;
        UInt32 stamp = 0;
        // Per keyword number, per kind (ParmKeywordMemo::TableKind).
        std::vector<TabledValue> values;
    } fParmKeywordTable;
    // Whether the table is store's as it is now.
    bool ParmKeywordTableHolds(const FFCSHeader* store) const;
    // After key was set in store, which the table held just before: the
    // other keywords stay as they were.
    void ParmKeywordTableKeeps(const FFCSHeader* store, const SString& key);
    // copy was just made of from: the table of from serves it, when it
    // holds the same keywords at the same places.
    void ParmKeywordTableFollows(const FFCSHeader* from, const FFCSHeader* copy);
    // The raw value of parameter n's keyword of that kind, from the table:
    // 1 found, 0 absent, -1 when the table cannot tell (then look it up).
    SInt32 TabledParmKeyword(FFCSHeader* store, SInt32 n, SInt32 kind, SString& value);
    // Parameter n's keywords of the kinds given, read in place in the store,
    // when the table tells all of them as GetParmKeyword reads each (no
    // byte stripped, no formula): one check of the table for several. False
    // when it does not (the texts are then undefined). A text stays while
    // the store's keywords do.
    bool TabledParmKeywordTexts(SInt32 n, const SInt32* kinds, const char** texts, SInt32* lengths, bool* found,
                                SInt32 count);
    // Whether the table tells parameter n's keywords of store (gathered
    // first when it is not store's); then TabledParmKeywordText reads them.
    bool ParmKeywordTableAnswers(FFCSHeader* store, SInt32 n);
    // As TabledParmKeyword, the value as the store holds it (not stripped).
    SInt32 TabledParmKeywordText(const FFCSHeader* store, SInt32 n, SInt32 kind, const char*& text,
                                 SInt32& length) const;
    // Fills the table from store in one pass over its entries.
    void GatherParmKeywordTable(const FFCSHeader* store);
    // Whether a keyword's value is a QYML formula (evaluated when read).
    static bool HoldsFormula(const SString& value);
    // The parameters, by index, whose attributes the read set up for good:
    // ReconfigureParameters passes them over (empty outside a load).
    std::vector<GParameter*> fReadSettled;
    // Whether the data type keyword named floating-point values when the
    // settled parameters were told (it holds while they are).
    bool fReadSettledReal = false;
};
