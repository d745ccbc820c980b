#pragma once
// The parameter of a sample as the rest of the system uses it: the link to
// its sample, its stain and kind, conversions through shared lookup tables
// (PCETables.h) with dithering, the reconfiguration of wide data into 16-bit
// channels, name tests and the parameter's FCS keywords.
#include "Source/Data/Parameters/PCETables.h"
#include "Source/Data/Parameters/ParameterKinds.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"

class FGateMgr;
class FSample;
class SLockableObject;
class SStringArray;

// One sparse value of a t-SNE result parameter.
struct SNEDataValue {
    SInt32 eventIndex;
    UInt8 value;
};
static_assert(sizeof(SNEDataValue) == 8);

class GParameter : public SParameter {
public:
    explicit GParameter(FSample* sample);
    GParameter(ParameterInfo& info, FSample* sample);
    GParameter(const SString& name, const SString& stain, FSample* sample);
    GParameter(GParameter* other, FSample* sample);
    ~GParameter() override;

    // Parameters are made and freed a dozen at a time, every read: more of
    // one size than the heap keeps at hand.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // ---- replaced virtual operations ----
    void GetDescriptor(SString& out) override;
    SString* GetDescriptor() override;
    void GetAxisLabel(SString& out, GenericPreferences* prefs) override;
    SString* GetAxisLabel(GenericPreferences* prefs) override;
    SInt64 GetSize() override;
    void SetDataRange(UInt32 range) override;
    void GetParmInfo(ParameterInfo& info) override;
    bool IsCompensated() override { return fKind == kParmCompensated; }
    void CreateDataArray(SInt32 n) override;
    void Purge() override;
    // An array of n events that the caller writes over entirely: one already
    // of that size is kept (fresh pages cost their zeroing on every run), its
    // tables made again as those of a new array would be.
    void ReuseOrCreateDataArray(SInt32 n);
    float ScaleToFloatChannel(double x) override;
    SInt32 ScaleToChannel(double x, bool pin) override;
    double ChannelToScale(SInt32 channel, bool randomize, bool pin, SInt32 eventIndex = 0) override;
    double ChannelToScaleF(float channel) override;
    void GetAxisValues(UInt8& log, double& offset, float& decades, float& range) override;
    void SetAxisValues(UInt8 log, double offset, float decades, SInt32 range) override;
    bool HasCustomLookup() override;
    virtual void SetSample(FSample* sample);
    // SetSample of a plain parameter, with what it would ask the sample
    // given: a sample taking over a read's parameters asks once for all.
    void SetSampleAsAsked(FSample* sample, SInt32 events, bool dither)
    {
        fSample = sample;
        fNumEvents = events;
        fDither = dither ? 1 : 0;
    }

    // ---- creation ----
    void InitGParameter();
    void TakeOver(GParameter* other);
    FSample* GetSample() const { return fSample; }
    // What computations need of the sample, without knowing the sample: the
    // preferences it follows (its workspace's, else the application's; null
    // without a sample) and the sample as the object that keeps a purge away.
    GenericPreferences* SamplePreferences() const { return PreferencesOf(fSample); }
    SLockableObject* SampleLockable() const;
    static GenericPreferences* PreferencesOf(FSample* sample);
    // The sample's parameter of that name, not loaded; null when none.
    static GParameter* FindInSample(FSample* sample, const SString& name);
    // False for parameters whose channels are computed per event rather than
    // kept in an array (the event number).
    virtual bool StoresChannels() const { return true; }

    // ---- description ----
    void SetStain(const SString& stain);
    void SetStain(const char* text, SInt32 length);   // the same from bytes in place
    void GetStain(SString& out) const { out.Assign(fStain); }
    const SString& Stain() const { return fStain; }
    void SetIdx(SInt32 i);
    UInt8 GetKind() const { return fKind; }
    void SetKind(UInt8 kind) { fKind = kind; }
    bool GetDither() const { return fDither != 0; }
    void SetDither(bool on) { fDither = on ? 1 : 0; }
    bool IsFull32() const { return fFull32 != 0; }
    void SetAmplifiers(const SString& text);
    void SetAmplifiers(const char* data, SInt32 length);   // the same from bytes in place
    void SetLogDecadesOffset(float decades, double offset, bool rebuild);
    void SetScaleLo(const SString& text);
    void SetScaleHi(const SString& text);
    void SetDataRangeMax32();
    void SetCalibrationTable(SInt32 n, float offset, float decades);
    bool CalibrationTableChanged(SInt32 n);
    SInt16 GetCalibrationTable() const { return fCalibrationTable; }

    // ---- lookup tables (main thread only) ----
    static void InitPCETables();
    // table is null except for a finished table handed in by another part of
    // the program; it must come from SMemoryManager::MyNewPtr and the entry
    // takes it over.
    void CreatePCETable(double* table, SInt32 stride);
    void DeletePCETable(bool keepCustom);
    void ModifyPCETable();
    bool FindPCETable(SInt16& index);
    PCEEntry* GetPCETable(bool& has);
    void IncrementPCETableRefCt(SInt16 index);
    void DecrementPCETableRefCt(SInt16 index);
    void DefineValuesFromTable();
    void FinishedStreaming();
    bool HasPCETable() const { return fHasPCETable != 0; }
    SInt16 GetPCEIndex() const { return fPCEIndex; }

    double ScaleToDoubleChannel(double x);
    void GetGridValues(float* values, SInt32 capacity, SInt32& count);

    // ---- wide data ----
    void Convert32BitValue(double value, UInt16& channel);
    bool ConvertFCSToLog(bool honourRange);
    // What the wide-data scale settings alone say of this parameter: not in
    // the keep-linear list and converted by its class's flag (the file's
    // display keyword aside).
    bool ScaleSettingsSayLog(const SStringArray& keptLinear, UInt32 logFlags);
    void ReconfigureAttributes(bool customTransform, bool adjustGain, SInt32 matrixIndex);
    SInt16 Get32BitShift() const { return f32BitShift; }
    // Bits taken off the shift of wide linear data because its values lie
    // far below the range the file states (found when the data were read);
    // ReconfigureAttributes keeps taking them off.
    SInt16 Get32BitDataCut() const { return f32BitDataCut; }
    void Set32BitDataCut(SInt16 bits) { f32BitDataCut = bits; }
    // Takes bits more off linear wide data whose shift is above 0: the cut,
    // shift and (with adjustGain) gain ReconfigureAttributes would leave
    // with the larger cut, without a second pass over the keywords.
    void CutFinerBy(SInt32 bits, bool adjustGain);
    SInt16 GetLogConversion() const { return fLogConversion; }
    SInt16 GetPulseKind() const { return fPulseKind; }

    // ---- names ----
    static bool IsPulseArea(const SString& name);
    static bool IsForwardScatter(const SString& name);
    static bool IsSideScatter(const SString& name, GParameter* parameter);
    static bool IsScatterParameter(const SString& name, GParameter* parameter);
    static bool IsFluorescenceParameter(const SString& name, GParameter* parameter);
    static bool IsNonScatterNonFluorParm(const SString& name);
    static bool IsSameFamily(const SString& a, const SString& b);
    static void RemoveHyphenatedPortion(SString& name);

    // ---- statistics over a gate's events first .. end - 1 (end -1: all) ----
    // valid says whether enough events were counted; scale: scale units,
    // else channels. The values are the caller's to load (FSample::LoadParm).
    double Mean(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid);
    double Mode(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid);
    double GeomMean(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid);
    double CV(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid);
    double SD(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid);
    double RobustCV(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid);
    double RobustSD(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid);
    double Median(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid);
    double Percentile(FGateMgr* gates, SInt32 gateMask, float percent, bool scale, SInt32 first, SInt32 end,
                      bool& valid);
    // Median absolute deviation x 1.4826 in percent of the median; invalid
    // (0) when the median is invalid or 0.
    double MADP(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid);
    // The kind over all events as the text shown: the bullet when invalid.
    void ComputeStat(EStatType kind, FGateMgr* gates, SInt32 gateMask, SInt32 percent, SString& text);

    // ---- others ----
    void BinarySearch(SInt32 channel, SInt32& index);
    void FindTimeSlice(SInt32 t1, SInt32 t2, SInt32& i1, SInt32& i2);
    void BlobToSNEData();
    void SNEDataToBlob(SInt32 capacity);
    void SetBlobHandle(Handle blob);
    // Made empty on first use: most parameters never hold one, and a
    // TEXT of hundreds of parameters would pay a block for each.
    Handle GetBlobHandle() const;
    static void DestroyParmData(GParameter** parameters, SInt16 n);
    void CreateFCSInfo(char delimiter, SInt16 n, SString& text, bool fixedWidth, SInt32 bits,
                       bool floatOutput, FSample* sample);

protected:
    // The sample's own work on a parameter (set-up as read, keywords written)
    // reaches its fields.
    friend class SampleParameterWork;

    // The preference QY_RandomizeChannelValues of the sample's workspace.
    bool DitherPreference() const;
    // The gain of linear wide data as their shift sets it from the file's
    // gain (the gain found the first time, when none was kept).
    void GainFollowsShift();
    // Whether "SSC-W" of this parameter has a range of at most 1024, which
    // makes it no side scatter.
    bool NarrowSideWidthRange();
    // Table conversions (the parameter holds a table).
    double TableChannelToScale(const PCEEntry& e, SInt32 ch, bool randomize, bool pin,
                               SInt32 eventIndex) const;
    SInt32 TableSearch(const PCEEntry& e, double x) const;   // the halving search position

    FSample* fSample = nullptr;
    SString32 fStain;
    UInt8 fKind = 0;
    UInt8 fHasPCETable = 0;
    SInt16 fPCEIndex = 0;
    SInt16 fCalibrationTable = 0;
    UInt8 fDither = 1;
    UInt8 fFull32 = 0;
    SInt16 fPulseKind = 0;
    SInt16 fLogConversion = 0;
    float f32BitOffset = 0.0f;
    float f32BitAreaDecades = 0.0f;
    float f32BitOtherDecades = 0.0f;
    SInt16 f32BitShift = 0;
    SInt16 f32BitDataCut = 0;
    mutable Handle fBlob = nullptr;   // null: empty, not made yet
};
