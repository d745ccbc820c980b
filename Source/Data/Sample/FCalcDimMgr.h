#pragma once
// The compensation matrices of a workspace: a list of matrix texts, each
// identified by its 1-based position (an ID never changes: matrices are not
// removed), with two flags per matrix (used by a sample, has background break
// points), the hide-unused flag, and the binary stored form.
//
// Samples and gates look matrices up through the static entries below: they
// reach the manager of the sample's workspace, or, without a sample (or a
// workspace that has none), the manager made last that still exists, or the
// process-wide one.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <vector>

class FAnalysisNode;
class FSample;
class FPopulationNode;
class SStringArray;
class TwistWidget;
class FWorkspace;
class SCommonStreamIO;
class SXMLElement;

// Names of input transformations.
extern const SString kInputTransformGain1Offset1;          // "InputParameterTransform_Gain1_Offset1"
extern const SString kInputTransformGain1Offset1BigWidth;  // "InputParameterTransform_Gain1_Offset1_BigWidth"

// The workspace's child element that holds the list: "CompensationMatrices".
extern const char* const XMLElem_WS_CalcDimManager;

constexpr SInt32 kMAXCOMPS = 1000;
// Menu commands 16001..16999 apply matrix (command - 16000).
constexpr SInt32 kFirstCompCommand = 16001;
constexpr SInt32 kLastCompCommand = 16999;
extern const char* const kAcquisitionDefinedName;   // "Acquisition-defined"
// "BackgroundInfo" (defined with the background gate).
extern const char* const kBackgroundInfoTag;

class FCalcDimMgr {
public:
    explicit FCalcDimMgr(FWorkspace* workspace = nullptr);
    virtual ~FCalcDimMgr();
    FCalcDimMgr(const FCalcDimMgr&) = delete;
    FCalcDimMgr& operator=(const FCalcDimMgr&) = delete;

    // ---- entries used by samples and gates (static) ----
    // The manager that serves sample (see above); never null.
    static FCalcDimMgr* ManagerFor(const FSample* sample);
    // The text of matrix number matrix (1-based), or for a negative number
    // the matrix the sample's keywords define; text is unchanged when there
    // is none.
    static void FindByID(SInt32 matrix, SString& text, FSample* sample);
    static void RemoveAllMatrices();
    // Cleared, then "Acquisition-defined" for a negative number, else the
    // first line of the matrix's text (empty for 0 or beyond the list).
    static void GetNthName(SInt32 number, SString& name);
    static bool HasBackgroundInfo(SInt32 matrix);
    // Applies matrix id to the node's sample (minimal form: the sample takes
    // the matrix's compensated parameters and drops what it computed).
    static void DoComp(SInt32 id, FPopulationNode* node);

    // ---- this workspace's list ----
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    SInt32 GetCount() const { return static_cast<SInt32>(fTexts.size()); }
    SInt32 NewCalcDimID() const { return GetCount() + 1; }
    // Adds a copy under a name no other matrix has (case counts): a clash
    // shows notification 3 unless notified is already true (then set), and
    // the name is incremented. The new ID, or 0 (with a message) when the
    // list already holds kMAXCOMPS matrices.
    virtual SInt32 Add(const SString& text, bool& notified);
    // The first stored matrix of the same shape whose values (and weights
    // and origin, present in both or in neither) agree within 0.1 % of the
    // stored value, names aside; otherwise the text is added, a name clash
    // resolved silently. Texts that are no readable matrix match only an
    // identical text.
    virtual SInt32 AddIfNotPresent(const SString& text);
    // Changes name with the name increment until no matrix has it, case
    // ignored; the matrix count.
    virtual SInt32 EnsureUniqueMatrixName(SString& name) const;
    // As EnsureUniqueMatrixName, with names emptied and filled with the
    // matrix names (each once) for a name prompt.
    virtual SInt32 CreatePromptInfo(SString& name, SStringArray& names) const;
    // Commands 16001 to 16999 apply matrix (command - 16000).
    static bool IsCompCmd(SInt32 command);
    // Applies the command's matrix through the widget to the node's sample,
    // or without a node to the selected samples, asking before replacing a
    // compensation; false without a widget or for a matrix not there.
    virtual bool ObeyCompCommand(SInt32 command, TwistWidget* widget, FAnalysisNode* node);
    // The first matrix whose name equals name exactly; 0 when none.
    virtual SInt32 FindByName(const SString& name) const;
    // For 1 <= id <= count: the text and its background flag change.
    virtual void Replace(SInt32 id, const SString& text);
    // The stored text of matrix id; false (text unchanged) for none.
    bool GetText(SInt32 id, SString& text) const;
    void GetName(SInt32 id, SString& name) const;
    SInt32 FindText(const SString& text) const;
    void Clear();

    // Flags: false for id <= 0 or beyond the list; setting one beyond the
    // list extends it with false.
    bool GetUsageFlag(SInt32 id) const;
    void SetUsageFlag(SInt32 id, bool used);
    bool GetBackgroundFlag(SInt32 id) const;
    void SetBackgroundInfoFlag(SInt32 id, const SString& text);
    // Usage flags from the compensation of every sample of the workspace.
    virtual void SetAllUsageFlags();
    bool GetHideUnused() const { return fHideUnused; }
    void SetHideUnused(bool hide) { fHideUnused = hide; }

    // Binary form: milestone, signed 32-bit count, hide byte, then per
    // matrix its text (string form) and its usage byte. Read follows the
    // stream's version (31 or below: handle texts; 106 or below: no flags)
    // and adds the texts to this list; a short or corrupt section throws.
    virtual void Write(SCommonStreamIO& stream);
    virtual void Read(SCommonStreamIO& stream);

    // XML form (FCalcDimMgrXML.cpp): one "CompensationMatrix" per matrix
    // with its names and values; texts are rebuilt from them when read and
    // added as the binary reader adds them. A matrix whose names or values
    // hold a TAB, CR or LF is skipped and reported, and samples' matrix
    // numbers follow. A new element the caller owns; reading a null
    // element: false.
    virtual SXMLElement* StreamToXML();
    virtual bool StreamFromXML(SXMLElement* element);

private:
    static bool FlagAt(const std::vector<bool>& flags, SInt32 id);
    static void SetFlagAt(std::vector<bool>& flags, SInt32 id, bool value);
    // Sample matrix numbers after an XML read: number p becomes idOf[p - 1].
    void RenumberSampleMatrices(const std::vector<SInt32>& idOf);

    FWorkspace* fWorkspace;
    std::vector<SString> fTexts;
    std::vector<bool> fBackgroundInfo;   // [id - 1]
    std::vector<bool> fUsage;            // [id - 1]
    bool fHideUnused = false;
};
