#pragma once
// The reader of one data file for one sample: the FCS HEADER, the TEXT
// keywords and the parameters they describe, then the DATA segment. It is an
// abstract byte stream; FCSFileStream (a file on disk) and FCSHandleStream
// (TEXT held in memory) supply the bytes. A stream serves one read: construct,
// Parse (or ParseTextOnly), take the results, destroy.
#include "Platform/Framework/LStream.h"
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FSample;
struct FCSReadTarget;
class FFCSHeader;
class GParameter;
struct SampleInfo;

// ---- the format ---------------------------------------------------------------------------

constexpr SInt32 kFCSHeaderLength = 58;       // version and six offset fields
constexpr SInt32 kFCSVersionFieldLength = 10;
constexpr SInt32 kFCSOffsetFieldLength = 8;
constexpr float kFCSMinVersion = 1.0f;
constexpr float kFCSMaxVersion = 3.2f;
// More parameters than this are not read: $PAR above it refuses the file and
// parameter keywords naming a higher number are kept without effect.
constexpr SInt32 kFCSMaxParameters = 10000;
// Bytes a DATA segment may hold beyond its described events (writers pad
// to a block, or give an end one past the last byte); more than this and
// more than one event is a description that does not fit its DATA.
constexpr SInt64 kFCSDataPaddingAllowance = 4096;

// The range of a float parameter without $PnR: the 32-bit conversion
// shifts such values by 18 bits.
constexpr UInt32 kFCSFloatDefaultRange = 262144;
// A float parameter whose TEXT lost $PnB or $PnR (a damaged file) gets the
// 32 bits it is read with and that default range; true when one was lost.
bool FCSDescribeLostFloat(GParameter* parm);

// Magic of the two text-based data files of the system.
extern const char* const kQyTextDataMagic;    // "QYTEXTDATA"
extern const char* const kQyRealDataMagic;    // "QYREALDATA"

// The data-file kinds recognised from the first bytes of a file.
enum EQyntelFileType : SInt16 {
    kQyFileUnknown = 0,
    kQyFileData = 1,          // FCS, or one of the two text-based data files
    kQyFileCSData = 2,
    kQyFileWorkspace = 3,
    kQyFileExport = 4,
    kQyFileSummary = 5,
    kQyFileXML = 6,
    kQyFileURLList = 7,
    kQyFileTooLarge = 8,      // from a file only: its length does not fit 32 bits
    kQyFileUnreadable = 9,    // from a file only: it cannot be opened or read
};

// What kind of data file the reader holds.
enum : UInt8 {
    kFCSSpecialNone = 0,
    kFCSSpecialText = 1,      // "QYTEXTDATA"
    kFCSSpecialReal = 2,      // "QYREALDATA"
};

enum byteOrder : UInt8 {
    orderUndefined = 0,
    orderBigEndian = 1,
    orderLittleEndian = 2,
    orderPDP11 = 3,
};

// fDataType
enum : UInt8 {
    kFCSDataTypeNone = 0,
    kFCSDataTypeInteger = 1,  // "I"
    kFCSDataTypeFloat = 2,    // "F"
    kFCSDataTypeDouble = 3,   // "D"
    kFCSDataTypeASCII = 4,    // "A"
};

// fMode
enum : SInt16 {
    kFCSModeUncorrelated = 0, // "U"
    kFCSModeCorrelated = 1,   // "C"
    kFCSModeList = 2,         // "L"
};

// Result codes of the reader (0 is success).
enum : SInt16 {
    kFCSErrNotFCS = 4000,             // not FCS, or HEADER offsets invalid
    kFCSErrBadVersion = 4001,
    kFCSErrBadStructure = 4002,       // bad $DATATYPE/$MODE, or DATA length fits no $PAR
    kFCSErrKeywordNotHandled = 4003,  // never fails a read
    kFCSErrNoData = 4004,             // no parameters or no events
    kFCSErrEncrypted = 4006,
    kFCSErrPDP11 = 4012,
    kFCSErrReported = 12095,          // already reported by its own notice
    kFCSDecodePending = 12096,        // a read ahead's DATA still decoding (FinishParse)
    kFCSNotReadAhead = 12097,         // a read ahead given up: the file is read when wanted
};
// The file differs from the sample's stored keywords and was not relocated.
constexpr SInt32 kFCSErrWrongFile = 44441;

// Notices of the reader (notification table).
enum : SInt16 {
    kNoticeNotFCS = 8,
    kNoticeNoMemoryForFCS = 9,
    kNoticeFCSDataError = 10,
    kNoticeFCSTextError = 11,
    kNoticeCannotReadFileType = 85,
    kNoticeInconsistentHeader = 105,   // "...inconsistent header information: Range & Bits."
    kNoticeLocateDataFile = 164,
    kNoticeBitLength = 190,
    kNoticeNotEnoughEvents = 193,
};

// Task title of the progress cursor while a file is read.
constexpr SInt16 kReadingDataFileTitle = 1;

// Keywords the reader writes into the store.
extern const char* const sKeywordCXPCorrection;     // "QY_CXPCorrection"
extern const char* const sKeywordValueCorrected;    // "Yes"
extern const char* const sKeywordTimestepAsRead;    // "QY_$TIMESTEP"

// The time scale a read gives the time parameter, of `bits` bits, whose
// file states the range r (at least 1) and the step t per tick: the
// channels that range falls into (the step written as $TIMESTEP is
// t x r / channels), and the step earlier versions wrote, which took
// min(range, 32768) channels, range being the parameter's whole range.
double TimeChannels(SInt32 bits, double r);
double PriorRuleTimeStep(double t, double r, double range);
// The step per channel, as text, of a time whose values the reader found
// `cut` bits narrower than its range and made that much finer channels of
// than `step` (a $TIMESTEP text) counts; false when `step` is no positive
// number.
bool TimeStepAfterCut(const SString& step, SInt32 cut, SString& out);
// The text of a time step of that value, as SString::Assign(value, 7)
// gives it (the last few kept).
void TimeStepText(double value, SString& out);

// When true, Parse and the DATA reader advance their progress cursor.
extern bool monitorReads;

// Answers of the file-search dialog (window 1006).
enum : SInt16 {
    kFileSearchBrowse = 0,    // the person finds the file
    kFileSearchRemount = 1,   // mount the missing volume again
    kFileSearchSearch = 2,    // search the disks (also Browse with the Option key)
    kFileSearchCancel = 3,
};

// Finding a sample's data file again. The first three serve the reader when
// the file it was given is not the sample's (its $TOT, $DATE or $BTIM
// differ); by default they ask the sample's location code. The last two ask
// the person; their headless defaults find nothing.
class IFCSRelocationService {
public:
    virtual ~IFCSRelocationService() = default;
    // The file was found beside the files of samples found again and holds
    // the sample's data: the sample now points at it (true).
    virtual bool MatchAgainstRealiases(FSample* sample);
    // The sample forgets its file and the person is asked for it; true when
    // the sample now points at the chosen file.
    virtual bool BrowseNewFile(FSample* sample);
    // The sample's current file.
    virtual bool GetFSSpec(FSample* sample, FSSpec& outSpec);
    // The file-search dialog: the file's name, the folder it was in, whether
    // its volume is missing (re-mounting is offered only then); the sample
    // supplies its date and groups. One of kFileSearch...
    virtual SInt16 AskFileSearchOption(FSample* sample, const SString& fileName,
                                       const SString& folderPath, bool volumeMissing);
    // The open-file dialog (any kind of file); false when cancelled.
    virtual bool ChooseDataFile(FSample* sample, FSSpec& outSpec);
};
using FCSRelocationService = ServiceSlot<IFCSRelocationService>;

class FCSStream : public virtual LStream {
public:
    explicit FCSStream(FSample* sample);
    ~FCSStream() override;
    FCSStream(const FCSStream&) = delete;
    FCSStream& operator=(const FCSStream&) = delete;

    // ---- byte access, supplied by the concrete kinds ----
    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override = 0;
    SInt32 GetMarker() const override = 0;
    void SetLength(SInt32 inLength) override = 0;
    SInt32 GetLength() const override = 0;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override = 0;

    // ---- reading ----
    virtual void InitFields();
    // Drops the parameters and every field read from HEADER and TEXT, keeping
    // the sample, before a file is read again from its start.
    void ForgetDescription();
    // The full read: 0 or a result code; failures are shown as notices.
    // In a read ahead (SetReadAhead) it may answer kFCSDecodePending: the
    // DATA are being decoded on the worker pool, and FinishParse ends the
    // read (on the main thread, when its results are wanted).
    virtual SInt16 Parse(bool readData, SInt32 maskCount, bool reconfigure);
    // A read ahead of need, while the main thread goes on with other work:
    // the DATA of a file whose buffers all fit at once are handed to the
    // pool and not waited for; other files are not read ahead
    // (kFCSNotReadAhead, before their DATA); a file that is not the sample's
    // is not looked for again (the read just fails).
    void SetReadAhead(bool on) { fReadAhead = on; }
    bool IsReadAhead() const { return fReadAhead; }
    // Ends a read whose Parse answered kFCSDecodePending (waits for its
    // decoding) with the result Parse would have given; 0 when none is
    // pending. kFCSNotReadAhead, told to nobody, when the workers could not
    // read the DATA the TEXT announced (the file changed): read it again.
    SInt16 FinishParse();
    // The TEXT only; closes the stream. Failure: notice 11 and the code thrown.
    virtual SInt16 ParseTextOnly();
    // The DATA of a file whose keywords and parameters the sample holds.
    virtual SInt16 ParseDataOnly(SInt32 events, SInt16 nParms, TSArray<GParameter*>& parms,
                                 SInt16 maskCount, bool reconfigure);
    virtual void InferByteOrder(SInt16* bytesPerValue, SInt32* ranges);
    virtual float GetFCSVersion();
    virtual void GetInfo(SampleInfo& info);
    virtual void GetTitle(SString& out);
    // Reads the HEADER and TEXT (the data set the sample would read) and
    // compares $TOT, $DATE and $BTIM with the sample's stored keywords; true
    // when they agree or the sample has none.
    virtual bool CheckIdentity();
    // Hands the parameters over; the stream keeps none it handed over.
    virtual void GetParms(TSArray<GParameter*>& parms);
    virtual void GetSectionPtrs(SInt32& textBegin, SInt32& textEnd, SInt32& dataBegin,
                                SInt32& dataEnd);
    // The keyword store (owned by the stream); with reread the TEXT is added
    // to the existing store again.
    virtual FFCSHeader* GetFCSHeader(bool reread);
    virtual void DeleteFCSHeader();
    // Hands the store over to a caller that keeps it instead of a copy
    // (FFCSHeader::StandInForCopy); the stream keeps nothing of it and
    // reads the TEXT again should it need keywords later.
    FFCSHeader* HandOverFCSHeader();
    virtual void CompareFCSHeaderToSample(bool& match, bool& relocated);
    virtual void DecreaseParmCt(SInt32 n);
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Open(FSSpec& file) = 0;
    // Reads the HEADER at the marker; start is the data set's offset.
    virtual SInt16 ReadFCSHeader(SInt32 start);
    // Reads the next bytes into page (made on first use); the count read.
    virtual SInt32 ReadDataPage(UInt8*& page, UInt8*& end, SInt32 bytes);
    virtual bool RelocateFile();
    virtual void SetBufferSize(SInt32 bytes) = 0;
    virtual OSErr LoadExternalBuffer(char* buffer, SInt32& ioCount) = 0;
    // The next count bytes where the stream holds them already, taken as
    // LoadExternalBuffer would read them; null where it does not.
    virtual const char* TakeHeldBytes(SInt32) { return nullptr; }
    // Where the next ioCount bytes are to be read from the file itself, by a
    // worker: see SBufferedFileStream::PlanExternalRead. False where the
    // stream reads them now (LoadExternalBuffer).
    virtual bool PlanExternalRead(SInt32&, int&, SInt32&) { return false; }
    virtual void InvalidateBuffering() = 0;
    // Files of CXP and BCI systems are read from their second data set.
    virtual void CheckCXPFileBullShit();
    // Range override of mass-cytometry files.
    virtual void AlterRangeByPrefs();
    virtual SInt16 ReadFCSText(bool reread);
    virtual SInt16 ReadUncorrelatedData();
    virtual SInt16 ReadSpecialTextFile(bool real);
    virtual SInt16 ReadFCSData(bool keepLinks, bool reconfigure);
    // The light TEXT pass of the file check: no parameters are set up.
    virtual SInt16 ScanFCSText();
    virtual SInt16 UnpackData(UInt16** channels);
    // After the DATA are decoded: wide columns brought to channels by a shift
    // whose values all fell into the lowest channels (a stated range far
    // above the values: times in seconds, widths, event counts under 2^24)
    // are made again with no more shift than their largest value needs: from
    // the words the decoder left (keptWords, per column, or null), else from
    // `held` when the read's buffers still hold the whole DATA, else from
    // the DATA read again. Columns the decoder left whole as words, no
    // channel made (leftWhole, per column, or null), are collapsed with the
    // bits of their values in leftUsed.
    void SpreadCollapsedWideColumns(const SInt16* widths, const UInt32* masks, UInt16** channels, bool real,
                                    bool reconfigure, const char* held, SInt64 heldBytes,
                                    UInt8* const* keptWords, const UInt8* leftWhole = nullptr,
                                    const UInt32* leftUsed = nullptr);
    struct CollapsedColumn;
    // The wide columns whose channels all fell below kCollapsedChannels (or
    // that were left whole as words), with the bytes of an event; then
    // their cuts recorded once read again.
    std::vector<CollapsedColumn> FindCollapsedWideColumns(const SInt16* widths, UInt16** channels, bool real,
                                                          const UInt8* leftWhole, const UInt32* leftUsed,
                                                          SInt64& bytesPerEvent);
    void CutCollapsedColumns(const std::vector<CollapsedColumn>& columns, bool reconfigure);
    // The steps of a list-mode DATA read (FCSStreamData.cpp): the columns'
    // widths, ranges and arrays; then the buffers handed to the decoder (and
    // the compensation) until every event is in.
    struct DataColumns;
    struct DecodeRun;
    // One list-mode DATA read's columns and buffers; kept by the stream
    // while its decoding is pending.
    struct DataJob;
    struct DataJobDeleter {
        void operator()(DataJob* job) const;
    };
    SInt16 SetUpDataColumns(DataColumns& columns);
    // Bytes a value takes in the DATA (0: none the reader can store); sets
    // packed for widths read from a bit stream.
    SInt16 StoredValueWidth(GParameter* parm, SInt32& bits, bool& packed);
    SInt16 DecodeDataBuffers(DataJob& job, bool keepLinks, bool reconfigure);
    // What follows the decoding: the wait for the workers, compensation's
    // end, the wide columns' second look, the parameters told.
    SInt16 CompleteDecode(DataJob& job, bool keepLinks);
    // The pending DATA read's end (FinishParse): its result.
    SInt16 FinishPendingData();
    // A pending DATA read not finished: waited for and let go.
    void DropPendingData();
    bool StartReadCompensation(DecodeRun& run);
    // Releases what StartReadCompensation set up and unlinks the sample's
    // inputs, once no worker uses them; the run compensates no more.
    void EndReadCompensation(DecodeRun& run);
    // keepWhole: the DATA are wanted whole once decoded (columns a shift may collapse).
    void PlanReadBuffers(DecodeRun& run, bool keepWhole);
    void RunDecodeLoop(DecodeRun& run, class SAnimationCursor& cursor);
    void HandOutBuffers(DecodeRun& run);
    void PostForCompensation(DecodeRun& run);
    // Unlocks and empties the first n parameters' channel arrays.
    void PurgeParameters(SInt32 n);
    virtual SInt16 ReadFCSAnalysis();
    virtual char ReadChar();
    virtual void ReadStr(SString& out, SInt32 n);
    // Keyword handlers: 0, kFCSErrKeywordNotHandled, or the code that
    // refuses the file. Keywords and values are read where they lie (in the
    // store's text, bytes below 32 dropped) except through HandleStdKey.
    virtual SInt16 HandleStdKey(const SString& key, const SString& value);
    virtual void ReadHiLoUserKeywords(std::string_view key, std::string_view value);
    virtual SInt16 HandleUserKey(std::string_view key, std::string_view value);
    virtual SInt16 ParameterKeyword(std::string_view key, std::string_view value);
    virtual SInt16 SetByteOrder(const SString& value);
    virtual SInt16 StoreBytesPerEvent();
    virtual SInt16 BitsPerEvent();
    virtual void SetNParms(SInt32 n);
    virtual void IncreaseParmCt(SInt32 n);
    virtual void HandleTimeTicks();
    virtual GParameter* FindParmByOldName(const SString& name);

    // The data-file kind of the first bytes of a file.
    static SInt16 GetQyntelFileType(const SString& firstBytes);
    // Frees the blocks of DATA buffers the calling thread keeps between reads.
    static void ReleaseKeptReadBuffers();

    // ---- results and state, for callers and tests ----
    SInt32 GetNEvents() const { return fNEvents; }
    SInt16 GetNParms() const { return fNParms; }
    SInt32 GetParValue() const { return fParValue; }
    // The $TIMESTEP text that earlier versions wrote for this read's time
    // parameter where it differs from the one written now; empty otherwise.
    // A workspace saved by them holds it among the sample's keywords.
    const SString& PriorRuleTimestep() const { return fPriorRuleTimestep; }
    UInt8 GetSpecialKind() const { return fSpecialKind; }
    UInt8 GetByteOrder() const { return fByteOrder; }
    UInt8 GetDataType() const { return fDataType; }
    SInt16 GetMode() const { return fMode; }
    SInt32 GetAnalysisBegin() const { return fAnalysisBegin; }
    SInt32 GetAnalysisEnd() const { return fAnalysisEnd; }
    FSample* GetSample() const { return fSample; }
    // Why the last HEADER, TEXT or segment check failed, in words for the
    // person (Mac Roman; empty when the failure named no reason).
    const SString& GetFailureReason() const { return fFailureReason; }
    // Why a read ended with result: the reason the check named, else the
    // result code in words.
    SString FailureReasonFor(SInt32 result) const;
    // The file's name as the person knows it; the sample's name for a stream
    // of no file, empty without either.
    virtual SString FileDisplayName() const;
    // Parameter i (from 0) still held by the stream, or null.
    GParameter* GetParm(SInt32 i) const;
    // The $PnB of parameter i as read.
    SInt32 GetParmBits(SInt32 i) const;

protected:
    // Offsets from the keywords must lie inside the stream and not overlap
    // the TEXT; 0 or 4000.
    // needData: the DATA is about to be read, so it must have offsets.
    SInt16 CheckSegmentOffsets(bool needData) const;
    // The bytes fTextBegin to fTextEnd (an end one past the stream is cut).
    void ReadTextBytes(SString& text);
    // How many TEXT bytes there are to read (0: none).
    SInt32 TextByteCount();
    // Reads count (TextByteCount) TEXT bytes into room; how many came.
    SInt32 ReadTextInto(char* room, SInt32 count);
    // inCode, its reason kept for GetFailureReason.
    SInt16 FailWith(SInt16 inCode, const std::string& inReason) const;
    // Notice n about a read that ended with result, naming the file and why.
    void NotifyReadFailure(SInt16 n, SInt32 result) const;
    // Notice n about the file being read, naming it when it is known, with
    // the reason when there is one.
    void NotifyAboutData(SInt16 n, const SString& reason = SString()) const;
    // $TOT, $DATE and $BTIM equal the sample's stored values (true without
    // stored keywords).
    bool IdentityMatchesSample();
    // Runs the handlers over the store; scan: the light pass.
    SInt16 HandleStoredKeywords(FFCSHeader* store, bool scan);
    // A keyword beginning with "$" (HandleStdKey without the look-up that
    // tells standard keywords setting nothing from unknown ones).
    SInt16 StandardKeyword(std::string_view key, std::string_view value);
    // What a keyword's name alone decides of its handling, so that TEXTs of
    // the same keywords read in a row work it out once (FCSStream.cpp).
    struct KeywordRoute;
    static KeywordRoute RouteOf(std::string_view key);
    // The routes of a keyword beginning with "$", of one read as "$P", a
    // number and a letter, and of one read as "#P", a number and HI or LO.
    static KeywordRoute StandardRouteOf(std::string_view key);
    static KeywordRoute ParameterRouteOf(std::string_view key);
    static KeywordRoute HiLoRouteOf(std::string_view key);
    inline SInt16 FollowRoute(const KeywordRoute& route, std::string_view value);
    // The failure of a keyword's value (the first failure's reason stays).
    // Apart from the keyword loop, which it would otherwise weigh down.
    [[gnu::noinline, gnu::cold]] void KeywordValueFailed(SInt16 result, std::string_view key, std::string_view value);
    // The handlers' work once the keyword is known: a handled standard
    // keyword; parameter n's keyword of that letter (0: none); parameter
    // n's "#PnHI" (hi) or "#PnLO" (lo) or other "#Pn" keyword.
    SInt16 StandardValue(SInt16 keyword, std::string_view value);
    SInt16 ParameterValue(SInt32 n, char letter, std::string_view value);
    // Whether the preferences say $PnG is ignored.
    bool PrefsIgnorePnG() const;
    // $PnN of parameter index + 1: the name, made unique among the
    // parameters' names.
    void ParameterName(SInt32 index, GParameter* parm, std::string_view value);
    // Counts the name of parameter i (from 0) in fNameCounts, or as its
    // index name in fIndexNamed.
    void CountParameterName(SInt32 i);
    void HiLoValue(SInt32 n, char which, std::string_view value);
    // "#TITLE" or "SAMPLE ID" (caseless), and what its value does.
    static bool IsTitleKeyword(std::string_view key);
    void TitleValue(std::string_view value);
    SInt16 ReadTextDataKeywords(bool scan);
    SInt16 ReadRealDataKeywords();
    // One line of fFileText from fTextPos (without its end); false at the end.
    bool NextTextLine(SString& line, char lineEnd = 0);
    // $PAR fewer than the parameters described: cut or refuse.
    SInt16 CheckParValue();
    // The TEXT gives $PAR and a $PnB for each parameter (with fromStore,
    // the $PAR ones, for the light TEXT pass); else 4002 with the reason.
    SInt16 CheckDescription(bool fromStore);
    // Notices for a TEXT read whole whose keywords do not add up: pairs
    // broken by a lost or added delimiter, $PAR below the parameters read.
    void NoticeOddDescription();
    // The value of a keyword in the stream's store ("" when absent).
    void StoreValue(const SString& key, SString& value);
    void StoreValue(const char* key, SString& value);
    // Whether the sample's workspace (or the application) sets a preference.
    class GenericPreferences* SamplePreferences() const;
    // Limits fNEvents to what the DATA segment can hold (notice 193).
    void BoundEventCount();
    // Bits of one event as the DATA holds it, from the parameters read, or
    // with fromStore from the store's $PAR and $PnB (the light TEXT pass sets
    // no parameters up); -1 when the layout has no fixed width or cannot be
    // read (the DATA step reports that). packed: the values are bit-packed.
    SInt64 DescribedEventBits(bool fromStore, bool* packed = nullptr);
    // $TOT events against the DATA segment's length: a segment longer than
    // the events by more than one event and the padding allowance refuses
    // the file (4002, reason kept); with wholeOnly a shorter one too.
    SInt16 CheckDataLength(bool fromStore, bool wholeOnly);
    // The TEXT of the data set whose HEADER was just read, before it joins
    // the store: it ends with its delimiter and gives $PAR, $TOT, every
    // $PnB and $PnR, and the DATA offsets its HEADER leaves at 0; else
    // false, with why in words. described, when given, receives what it
    // says of each of its parameters.
    struct NextSetParameter {
        SString name;      // $PnN cut as CutName does
        SString address;   // @PnADDRESS, empty when none
    };
    bool NextTextIsSound(std::vector<NextSetParameter>* described, std::string& why);
    // Before the next data set's TEXT joins the store: the pairs that
    // describe the set read so far (its layout, its parameters) leave the
    // store, and its parameters and layout are dropped, so that the next
    // set is read with its own keywords alone.
    void ForgetDataSetDescription();
    // 10-bit values stored in 16-bit words ($SYS of these instruments).
    bool TenBitsInSixteen();
    // The notice for a $BYTEORD that names no order the reader knows.
    void NoticeUnknownByteOrder();

    UInt8 fSpecialKind = kFCSSpecialNone;
    // Texts that stay empty on most reads: no heap block until used.
    SString32 fFileText;
    SInt32 fTextPos = 0;
    SInt32 fDataTextPos = 0;
    FSample* fSample = nullptr;
    // What the read is told of fSample and leaves for it (null without a sample).
    FCSReadTarget* fTarget = nullptr;
    FFCSHeader* fFCSHeader = nullptr;
    SInt32 fNEvents;
    SInt16 fNParms;
    SString32 fTitle;
    SString32 fFileName;
    SString32 fSampleNumber;
    SString32 fCells;
    TSArray<GParameter*> fParms;
    // Slot i of fParms: read in place when the array holds it (always, once
    // the count is set), else through the access that grows the array.
    GParameter*& ParmSlot(SInt32 i) { return i < fParms.GetCount() ? fParms.GetData()[i] : fParms[i]; }
    UInt8 fByteOrder;
    float fFCSVersion;
    UInt8 fDataType;
    SInt16 fMode;
    SInt32 fTextBegin, fTextEnd, fDataBegin, fDataEnd, fAnalysisBegin, fAnalysisEnd;
    SInt32 fParValue;
    // The data set's start in the stream (0, or $NEXTDATA of the second).
    SInt32 fDataSetStart = 0;
    // A HEADER was read (handle streams have none).
    bool fHeaderRead = false;
    // The first TEXT read ends with a keyword that has no value.
    bool fTextEndsOnKeyword = false;
    // The $BYTEORD read as most significant byte first because it names no
    // order the reader knows; empty otherwise.
    SString32 fUnknownByteOrder;
    SString32 fPriorRuleTimestep;
    mutable SString32 fFailureReason;
    // How many of the parameters 1 .. fNParms carry each name, so that
    // "$PnN" finds a name in use at once; rebuilt after the list changed.
    // Open addressing over names kept in place: a TEXT names hundreds of
    // parameters, and nodes of a node-based map cost a block each.
    class NameCounts {
    public:
        void Clear(size_t expected);
        SInt32* Find(const char* name, size_t length);        // null: absent
        SInt32& Add(const char* name, size_t length);         // 0 when new
        void Erase(SInt32* count);                            // from Find or Add
        // The same with the name's Hash worked out already.
        static UInt32 Hash(const char* name, size_t length);
        SInt32* FindHashed(const char* name, size_t length, UInt32 hash);
        SInt32& AddHashed(const char* name, size_t length, UInt32 hash);

    private:
        // A value-initialised slot (all zero) is free; no member
        // initialisers, so that a new table is cleared in one go.
        struct Slot {
            UInt32 offset;   // of the name in fNames
            UInt32 length;
            UInt32 hash;
            SInt32 count;
            UInt8 state;     // 0 free, 1 used, 2 erased
        };
        void Rehash();
        // Puts a new name into slot i (free or erased).
        SInt32& Place(size_t i, const char* name, size_t length, UInt32 hash);
        std::vector<Slot> fSlots;
        std::string fNames;      // every name added since Clear, end to end
        size_t fUsed = 0;        // used and erased slots
    };
    NameCounts fNameCounts;
    // Parameter i (from 0) still carries the name "P<i + 1>" it was made
    // with, which fNameCounts leaves out (most are renamed at once).
    std::vector<UInt8> fIndexNamed;
    bool fNameCountsValid = false;
    // Whether $PnG is ignored, asked of the preferences once for all the
    // keywords of one TEXT while they are handled (-1: ask each time).
    SInt8 fIgnorePnG = -1;
    bool fReadAhead = false;
    std::unique_ptr<DataJob, DataJobDeleter> fPending;
};
