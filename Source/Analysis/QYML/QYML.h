#pragma once
// QYML: text in which commands between angle brackets stand for keyword
// values, statistics and node properties. A QYML object breaks one text
// into pieces, evaluates every command piece for the sample the caller gave
// it and puts the results together, computing statistics that are not yet
// known through tasks of the task manager when the parse mode asks so.
//
// The splitting and building operations are static: many callers use them
// without a translator.
//
// Evaluation only reads samples and the analysis tree; it never reaches
// files, commands or the network.
#include "Platform/Framework/LBroadcaster.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class LArray;
class FSample;
class FAnalysisNode;
class FGroup;
struct SampleIDT;
class SampleIDTArray;

// ---- piece types and their command words ------------------------------------
enum QYMLPieceType : UInt8 {
    kQYMLTextPiece = 0,
    kQYMLKeywordPiece = 1,
    kQYMLStatisticPiece = 2,
    kQYMLPropertyPiece = 3,
};

extern const char* const QYMLTextString;      // "Text"
extern const char* const QYMLKeyString;       // "Keyword"
extern const char* const QYMLStatString;      // "Statistic"
extern const char* const QYMLPropertyString;  // "Property"
// The four words, indexed by piece type.
extern const char* const QYMLNames[4];

// What ParseText does with a statistic whose value is not yet known.
enum QYMLMode : UInt8 {
    kQYMLQueueTasks = 0,       // a task per such piece
    kQYMLComputeNow = 1,       // computed at once
    kQYMLGuess = 2,            // a value of typical width, for measuring
    kQYMLPlaceholder = 3,      // an empty result
    kQYMLRefreshAll = 4,       // a task for every piece, known or not
    kQYMLSelfDeleting = 5,     // as 0; the object deletes itself after its last task
};

// The guess of mode 2.
extern const char* const kQYMLGuessValue;     // "-1.234e-03"

// Messages of the translator (LBroadcaster).
constexpr MessageT msg_QYMLTaskDone = 'QYts';   // a task finished, others pending
constexpr MessageT msg_QYMLAllDone = 'QYtx';    // the last pending task finished
constexpr MessageT msg_QYMLTaskError = 'QYer';  // a task failed; parameter: SInt32* result

// Title index of the translator's tasks and progress ("Parsing QYML string").
constexpr SInt16 kQYMLTaskType = 61;

// One piece of a broken text; an LArray item copied by value.
struct QYMLPieceInfo {
    SInt32 start = 0;          // offset in the broken text
    SInt32 length = 0;         // never 0 in a recorded piece
    QYMLPieceType type = kQYMLTextPiece;
    FSample* sample = nullptr; // not owned; the sample the command is evaluated for
    SInt32 outputStart = -1;   // offset of the result in the output; -1 none yet
    SInt32 outputLength = 0;
};

// ---- node properties of property commands (defined with the command
// evaluation) -------------------------------------------------------------------
extern const char* const QYMLNodeProperty_Comment;                 // "Comment"
extern const char* const QYMLNodeProperty_Name;                    // "GateName"
extern const char* const QYMLNodeProperty_IndentedName;            // "IndentedGateName"
extern const char* const QYMLNodeProperty_SampleName;              // "SampleName"
extern const char* const QYMLNodeProperty_Path;                    // "Path"
extern const char* const QYMLNodeProperty_GateCoordinates;         // "GateCoordinates"
extern const char* const QYMLNodeProperty_GateQYML;                // "GateQYML"
extern const char* const QYMLNodeProperty_GateOffset;              // "GateOffsetVector"
extern const char* const QYMLNodeProperty_GateInfo;                // "GatePositionArea"
extern const char* const QYMLNodeProperty_CompMatrixName;          // "CompensationMatrixName"
extern const char* const QYMLNodeProperty_CompMatrix;              // "CompensationMatrix"
extern const char* const QYMLNodeProperty_GateVertexBase;          // "GateVertex"
extern const char* const QYMLNodeProperty_GateVertex;              // "GateVertex_xx_yy"
extern const char* const QYMLNodeProperty_CompMatrixValueBase;     // "CompMatrixValue"
extern const char* const QYMLNodeProperty_CompMatrixElement;       // "CompMatrixValue_xx_yy"
extern const char* const QYMLNodeProperty_CompMatrixNameBase;      // "CompMatrixName"
extern const char* const QYMLNodeProperty_CompMatrixColName;       // "CompMatrixName_xx"
extern const char* const QYMLNodeProperty_CompMatrixFluorNameBase; // "CompMatrixFluorName"
extern const char* const QYMLNodeProperty_CompMatrixFluorName;     // "CompMatrixFluorName_xx"
extern const char* const QYMLNodeProperty_CompMatrixDetectorNameBase; // "CompMatrixDetectorName"
extern const char* const QYMLNodeProperty_CompMatrixDetectorName;  // "CompMatrixDetectorName_xx"
extern const char* const QYMLNodeProperty_GateParameters;          // "GateParameters"

// Sets the string library's significant figures for its scope and restores
// the previous setting on every exit, exceptions included.
class StQYMLSigFigs {
public:
    explicit StQYMLSigFigs(SInt32 sigFigs) : fSaved(SString::fFloatingPointSigFigs)
    {
        SString::fFloatingPointSigFigs = sigFigs;
    }
    ~StQYMLSigFigs() { SString::fFloatingPointSigFigs = fSaved; }
    StQYMLSigFigs(const StQYMLSigFigs&) = delete;
    StQYMLSigFigs& operator=(const StQYMLSigFigs&) = delete;

private:
    SInt32 fSaved;
};

class QYML : public LBroadcaster, public TaskScheduler, public TaskExecutor {
public:
    // State of the translation (fParsedTextFlag).
    enum : UInt8 { kParsedComplete = 0, kParsedInvalid = 1, kParsedParsing = 2 };

    explicit QYML(bool flag = false);
    ~QYML() override;
    QYML(const QYML&) = delete;
    QYML& operator=(const QYML&) = delete;

    // ---- translation (the object) ------------------------------------------------
    // Frees broken text, output and pieces; state invalid, released.
    virtual void ReleaseMemory();
    // Breaks text (ends at length or at its first NUL) into pieces. Returns
    // the broken text's length, 0 when stopped (outputs then untouched).
    // Both outputs stay owned by the translator.
    virtual SInt32 BreakText(const char* text, SInt32 length, char*& brokenText, LArray*& pieces);
    // Translates every piece; priority is that of every queued task.
    virtual void ParseText(QYMLMode mode, UInt32 priority, bool* allResolved);
    // State 0: the final text (kept by the object) and its length; else null and 0.
    virtual UInt8 GetParsedText(char*& text, SInt32& length);
    // The text so far in piece order, placeholder for pieces without a
    // result, in a new handle the caller owns (DisposeHandle).
    virtual UInt8 GetCurrentText(Handle& handle, const char* placeholder);
    // The same in a new NUL-terminated block the caller owns (DisposePtr).
    virtual UInt8 GetCurrentText(char*& text, const char* placeholder);

    // ---- tasks -------------------------------------------------------------------------
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    // The safe way to get rid of a translator whose tasks may be queued or
    // running: never frees it under a running task.
    virtual void Delete();

    // ---- pieces and dependencies ----------------------------------------------------
    // The node whose change changes the piece's value, or null.
    virtual FAnalysisNode* GetDependentNode(QYMLPieceInfo& piece);
    virtual SInt32 TaskCount();
    // Source form of piece n (1-based); true for a command piece.
    virtual bool GetDisplayValue(SInt32 pieceNumber, SString& text);

    // ---- sample references in the broken text (text only sizes out) ---------------------
    virtual void ReplaceSample(SString& out, const char* text);
    virtual bool RecordBatchSampleID(FGroup* group, SString& out, const char* text);
    virtual void RemapSampleIDs(SampleIDTArray& oldIDs, SampleIDTArray& newIDs, SString& out,
                                const char* text);
    virtual void AddReferencedSamples(SampleIDTArray& ids);

    // ---- settings ---------------------------------------------------------------------
    virtual void SetTextTranslation(SStringTable& table);
    virtual void SetUniversalPath(SString& path);
    virtual void SetUniversalSample(FSample* sample);

    // The piece's characters in this translator's broken text.
    virtual SString GetTextPiece(QYMLPieceInfo& piece);
    // The same from a given broken text (null: internal error "inText", empty result).
    static SString GetTextPiece(QYMLPieceInfo& piece, const char* brokenText);

    // ---- the language (static) -----------------------------------------------------------
    // Whether a complete command begins at text; end is then the offset
    // behind its closing ">".
    static bool ValidQYMLCommandStart(const char* text, SInt32 length, SInt32& end);
    static void GetKeyCommandPieces(const SString& command, SString& sampleText, SString& keyword);
    static void GetStatCommandPieces(const SString& command, SString& target, SString& statistic,
                                     SString& parameter, bool useUniversal,
                                     SString universalTarget);
    static void GetPropCommandPieces(const SString& command, SString& target, SString& property,
                                     bool useUniversal, SString universalTarget);
    // "/" in front of a target that is no identity form ("*...", "/...", "0.x").
    static void FixPath(SString& target);
    // Splits a command piece's characters (no angle brackets); false for type 0.
    static bool GetCommandPieces(QYMLPieceType type, SString& command, SString& parameter,
                                 SString& nodePath, SString& sampleText, SString* name,
                                 bool useUniversal, SString universalTarget);
    static bool GetCommandPieces(QYMLPieceInfo& piece, char* brokenText, SString& parameter,
                                 SString& nodePath, SString& sampleText, SString* name,
                                 bool useUniversal, SString universalTarget);
    // Splits a whole command in source form and determines its type.
    static bool GetCommandPieces(SString& command, QYMLPieceType& type, SString& name,
                                 SString& nodePath, SString& sampleText, bool useUniversal,
                                 SString universalTarget);
    static void ConstructKeyCommand(SString& out, SString& keyword, SampleIDT* identity,
                                    bool batch);
    static void ConstructStatCommand(SString& out, SString& path, SString& statistic,
                                     SString& parameter, SampleIDT* identity, bool batch);
    static void ConstructStatCommand(SString& out, SString& path, SString& statistic,
                                     SampleIDT* identity);
    static void ConstructPropCommand(SString& out, SString& path, SString& property,
                                     SampleIDT* identity, bool batch);
    static void ConstructCommand(SString& out, QYMLPieceType type, SampleIDT identity,
                                 SString& path, SString& name, bool batch);

    // The translator's own significant figures for statistic values; -1 the
    // string library's default. Written by callers directly.
    SInt32 fSigFigs = -1;

    UInt8 ParsedState() const { return fParsedTextFlag; }
    bool IsStopped() const { return fStopped != 0; }
    LArray* Pieces() const { return fPieces; }
    const char* BrokenText() const { return fBrokenText; }

protected:
    // ---- output steps (each writes through OutputPieceResult) -----------------------------
    // Appends text to the output; returns the offset where it lies.
    virtual SInt32 AppendToOutput(SString& text);
    // Computes the statistic if needed; false when it failed (nothing written).
    virtual bool ParseStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual bool ParseKeyToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual bool ParsePropToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual bool ParseTextToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual bool GuessStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual bool PlacHStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    // Writes the value the node already holds; false when it must be computed.
    virtual bool FindStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber);
    virtual void SubmitTask(SInt32 pieceNumber, UInt32 priority);
    // Resolves nodePath below the piece's sample node; null when it leads nowhere.
    virtual FAnalysisNode* GetNode(QYMLPieceInfo& piece, SString& nodePath);
    // Joins the results in piece order and evaluates the "{{ }}" formulas.
    virtual void FinalSort();

    // ---- per-command rewriting of sample references -----------------------------------------
    virtual void RemapSampleIDsInKeyword(SampleIDTArray& oldIDs, SampleIDTArray& newIDs,
                                         SString& out, SString& command);
    virtual void RemapSampleIDsInStat(SampleIDTArray& oldIDs, SampleIDTArray& newIDs,
                                      SString& out, SString& command);
    virtual void RemapSampleIDsInProp(SampleIDTArray& oldIDs, SampleIDTArray& newIDs,
                                      SString& out, SString& command);
    virtual bool RecordBatchSampleIDInKeyword(FGroup* group, SString& out, SString& command);
    virtual bool RecordBatchSampleIDInProp(FGroup* group, SString& out, SString& command);
    virtual bool RecordBatchSampleIDInStat(FGroup* group, SString& out, SString& command);
    virtual void ReplaceSampleInStatPiece(SString& out, SString& command, FSample* sample);
    virtual void ReplaceSampleInPropPiece(SString& out, SString& command, FSample* sample);
    virtual void ReplaceSampleInKeywordPiece(SString& out, SString& command, FSample* sample);
    virtual void AddReferencedSamplesInKeyword(SampleIDTArray& ids, SString& command);
    virtual void AddReferencedSamplesInStat(SampleIDTArray& ids, SString& command);
    virtual void AddReferencedSamplesInProp(SampleIDTArray& ids, SString& command);

    // ---- helpers shared by the output steps (not virtual) ---------------------------------------
    // Appends result, records where it lies in the piece and stores the piece
    // back at pieceNumber (1-based).
    void OutputPieceResult(QYMLPieceInfo& piece, SInt32 pieceNumber, SString& result);
    // result passed through the text translation.
    void TranslateResult(SString& result);
    // Piece n (1-based) into piece; false when n is out of range.
    bool FetchPiece(SInt32 pieceNumber, QYMLPieceInfo& piece) const;
    SInt32 PieceCount() const;

    UInt8 fStopped = 0;
    UInt8 fReleased = 1;
    UInt8 fParsedTextFlag = kParsedInvalid;
    UInt8 fAssembled = 0;
    LArray* fPieces = nullptr;
    char* fBrokenText = nullptr;
    char* fOutput = nullptr;
    SInt32 fOutputLength = 0;
    SInt32 fTasks = 0;
    UInt8 fSelfDelete = 0;
    SStringTable fTextTranslation;
    UInt8 fUseUniversalPath = 0;
    SString fUniversalPath;
    FSample* fUniversalSample = nullptr;

private:
    SInt32 fOutputCapacity = 0;  // bytes allocated for fOutput
    UInt8 fDeleting = 0;         // Delete is cancelling the tasks; it deletes the object itself
};
