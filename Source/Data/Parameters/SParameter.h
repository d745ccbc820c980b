#pragma once
// The plain base of every parameter of a sample: its description as read
// from the data file, the 16-bit channel value of every event, and the
// conversions between channels (0 .. range - 1) and scale values. The sample
// parameter (GParameter) overrides the conversions with lookup tables.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class GenericPreferences;

// The description of one FCS parameter, passed between the data-file reader
// and the sample's parameters.
struct ParameterInfo {
    SInt32 bits = 0;
    SInt32 range = 0;
    SInt32 log = 0;
    float logOffset = 0.0f;
    float topValue = 0.0f;
    float decades = 0.0f;
    float gain = 0.0f;
    Str255 name = {0};
    SString stain;
};

// Names by which the time and event-number parameters are recognised.
extern SString TimeParmName;             // "Time"
extern SString CytomationTimeParmName;   // "DSP(Time)"
extern SString EvParmName;               // "Event #"

// A time value may fall back by this many channels and still count as rising.
constexpr SInt32 kTimeSlop = 4;

class SParameter {
public:
    SParameter();
    virtual ~SParameter();
    SParameter(const SParameter&) = delete;
    SParameter& operator=(const SParameter&) = delete;

    // ---- virtual operations, in slot order ----
    virtual void GetDescriptor(SString& out);
    virtual SString* GetDescriptor();                       // caller owns
    virtual void GetAxisLabel(SString& out, GenericPreferences* prefs);
    virtual SString* GetAxisLabel(GenericPreferences* prefs);   // caller owns
    virtual SInt64 GetSize();
    virtual void SetDataRange(UInt32 range);
    virtual void GetParmInfo(ParameterInfo& info);
    virtual bool IsLoaded();
    virtual bool IsCompensated();
    // -1 keeps the event count. Throws memFullErr (-108) when the array cannot
    // be had after one retry; never leaves a null array behind a success.
    virtual void CreateDataArray(SInt32 n);
    virtual void Purge();
    virtual UInt8 GetByte(SInt32 i);
    virtual UInt16 Get4096(SInt32 i);
    // The channel, pinned to the top channel of the range: a value above it
    // reads as that channel, never as its low bits.
    virtual UInt16 GetShort(SInt32 i);
    virtual UInt16 GetShortUnPinned(SInt32 i);
    virtual void SetShort(SInt32 i, UInt16 value);
    virtual void SetByte(SInt32 i, UInt8 value);
    virtual double GetScaleValue(SInt32 i, bool randomize);
    virtual void SetScaleValue(SInt32 i, double x);
    virtual float ScaleToFloatChannel(double x);
    virtual SInt32 ScaleToChannel(double x, bool pin);
    virtual UInt8 ScaleToByte(double x);
    virtual double ChannelToScale(SInt32 channel, bool randomize, bool pin, SInt32 eventIndex = 0);
    virtual double ChannelToScaleF(float channel);
    virtual void GetAxisValues(UInt8& log, double& offset, float& decades, float& range);
    virtual void SetAxisValues(UInt8 log, double offset, float decades, SInt32 range);
    virtual bool IsTime();
    virtual bool IsEventNumber();
    virtual bool HasCustomLookup();

    // ---- description ----
    void Init();
    void SetName(const SString& name);          // trailing blanks and tabs removed
    void SetName(const char* text, SInt32 length);   // the same from bytes
    void GetName(SString& out) const { out.Assign(fName); }
    const SString& Name() const { return fName; }
    bool IsNamed(const SString& name) const;        // ignoring case
    bool IsNamedNoCase(const SString& name) const;  // exact
    void SetGain(float gain);                   // 0 and NaN become 1
    void SetGain(const SString& text);          // at or below 0 becomes 1
    float GetGain() const { return fGain; }
    float GetFileGain() const { return fFileGain; }
    void SetFileGain(float gain) { fFileGain = gain; }
    SInt16 GetDataLength() const { return fDataLength; }
    void SetDataLength(SInt16 bits) { fDataLength = bits; }
    UInt32 GetDataRange(bool check);
    SInt32 GetNumEvents() const { return fNumEvents; }
    void SetNumEvents(SInt32 n) { fNumEvents = n; }
    bool IsLog() const { return fLog != 0; }
    double GetLogOffset() const { return fLogOffset; }
    float GetDecades() const { return fDecades; }
    SInt16 GetByteShift() const { return fByteShift; }
    SInt16 Get4096Shift() const { return f4096Shift; }
    UInt16 GetChannelMask() const { return fChannelMask; }
    void GetShortLabel(SString& out) const;     // "Unknown" for a blank name
    SString* GetShortLabel() const;             // caller owns

    // ---- data ----
    UInt16* Lock();
    void Unlock();
    UInt16** GetDataHandle() const { return fData; }
    // The channel values for loops that do not resize the data (null when
    // not loaded).
    UInt16* GetDataPtr() const { return fData ? *fData : nullptr; }

    // scale <-> fraction of the range, through the (virtual) conversions.
    void Convert(float& scale, float& fraction, bool toScale);

    // ---- time parameters ----
    static bool IsTime(const SString& name);
    static bool IsEventNumber(const SString& name);
    bool IsMonotonic();
    void MakeMonotonic();

    // Shifts and mask of the per-event accessors; run when the range changes.
    void ComputeRangeConverters();

protected:
    // The unrounded channel of the base formulas.
    double FormulaScaleToChannel(double x) const;
    double FormulaChannelToScale(double channel) const;
    // Rounds a real channel toward zero after a 0.01 nudge away from it;
    // optionally clamps to 0 .. range - 1.
    SInt32 RoundChannel(double c, bool pin) const;

    UInt16** fData = nullptr;
    SString32 fName;   // a name up to 32 characters costs no heap block
    SInt16 fDataLength = 0;
    UInt32 fRange = 0;
    SInt32 fNumEvents = 0;
    UInt8 fLog = 0;
    double fLogOffset = 0.0;
    float fDecades = 0.0f;
    float fGain = 1.0f;
    float fFileGain = -1.0f;
    SInt16 fByteShift = 0;
    SInt16 f4096Shift = 0;
    UInt16 fChannelMask = 0;
    UInt16 fChannelTop = 0;     // range - 1, at most 0xFFFF
    UInt8 fMonotonicChecked = 0;
    UInt8 fMonotonic = 0;
    SString32 fExtraText1;
    SString32 fExtraText2;
};
