#pragma once
// One statistic of the population (or whole sample) above it: a median, a
// percentile, a count, a frequency ... It takes no children, keeps its last
// computed value as text, computes it in the recalculation task, shows it in
// the outline and in graph windows and layouts, and is written into the
// binary workspace stream, workspace XML, QYML statistic commands, table
// column definitions and a group's database tables.
//
// A copy kept for the clipboard or a drag never computes: its own value
// stays empty, and invalidating it clears its master's value.
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Parameters/StatisticTypes.h"

class SFileStream;
class SXMLElement;

// The node kind of a statistic node.
constexpr UInt32 kStatNodeType = 5;
// Notice 33: "You can't rename a statistics node."
constexpr SInt16 kCantRenameStatNotice = 33;
// Streams up to this version hold the old fixed 136-byte record.
constexpr SInt32 kLastFixedStatRecordVersion = 28;
// The longest text each of the statistic's strings keeps.
constexpr SInt32 kStatFieldMaxLength = 255;

// XML attribute names of the statistic node's element.
extern const char* const XMLAttr_ST_Statistic;     // "statNode_statistic"
extern const char* const XMLAttr_ST_StatisticOld;  // "statistic"
extern const char* const XMLAttr_ST_Variable;      // "statisticVariable"
extern const char* const XMLAttr_ST_Prefix;        // "prefix"
extern const char* const XMLAttr_ST_Value;         // "statValue"
extern const char* const XMLAttr_ST_ValueOld;      // "value"
extern const char* const XMLAttr_ST_Parameter;     // "parameter"
extern const char* const XMLAttr_ST_Stain;         // "stain"

class FStatNode : public FAnalysisNode {
public:
    // A statistic named name (which becomes its prefix) at the row indent.
    FStatNode(const SString& name, UInt32 indent, EStatType kind, const SString& parameter,
              const SString& stain, SInt32 percentile, FWorkspace* workspace);
    // An empty node (kind 0) for the XML reader.
    explicit FStatNode(UInt32 type);
    // The outline record, then the statistic's own record (ReadSelf).
    FStatNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // A copy: the source master's kind, parameter, percentile, prefix and
    // stain; no value.
    explicit FStatNode(FStatNode* source);
    // A master tells the windows and layouts that its value is gone.
    ~FStatNode() override;

    // ---- the classes of kinds, under the names the dialogs and layouts use ----
    static bool NeedsParameter(EStatType kind) { return ::NeedsParameter(kind); }
    static bool StatStoredByPopNode(EStatType kind) { return ::StatStoredByPopNode(kind); }
    static EStatType StatNameLookup(const SString& name, SInt32& percentile)
    {
        return ::StatNameLookup(name, percentile);
    }
    static SString MakeAncestorStatName(const SString& prefix, const SString& ancestor)
    {
        return ::MakeAncestorStatName(prefix, ancestor);
    }
    static bool TableParmIsNotParameter(const SString& text) { return ::TableParmIsNotParameter(text); }

    // ---- the statistic ----
    // The master of a copy; the node itself otherwise.
    FStatNode* Alias(SInt32) const override;
    using FAnalysisNode::Alias;
    // Stores the kind and fields and forgets the value. Kinds without a
    // parameter keep parameter and stain empty; a sample parameter of that
    // name gives its own stain.
    virtual void SetData(EStatType kind, const SString& parameter, SInt32 percentile, const SString& prefix,
                         const SString& stain);
    // The stain taken again from the sample's parameter, the name rebuilt.
    virtual void SetNewStainName();
    using FAnalysisNode::GetInfo;
    void GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain) override;
    // The value text (empty: not computed). A value read from a file is
    // given only while the sample's events are not loaded (once they are,
    // the value is computed from them) and only when it is a finite number
    // or the invalid-statistic text.
    virtual void GetInfo(SString& out);
    // The value was read from a file and not yet computed from the events.
    bool ValueIsStored() const { return fValueStored != 0; }
    EStatType GetStatType() const { return fStatType; }
    SInt32 GetPercentile() const { return fPercentile; }
    const SString& GetPrefix() const { return fPrefix; }
    const SString& GetParameter() const { return fParameter; }
    const SString& GetStain() const { return fStain; }
    // The display name with " = " and the value when there is one.
    virtual void GetFullName(SString& out);
    // The display name of this node's statistic with value (when not empty).
    virtual void ConstructName(SString& out, const SString& value);
    virtual void ConstructName(SString& out, EStatType kind, const SString& prefix, const SString& parameter,
                               const SString& stain, const SString& value);
    // Outline and graph windows of the parent drop the shown value.
    virtual void ResetDisplayedStatistics();
    bool IsNameEquivalent(const SString& name) override;

    // ---- computation ----
    // Only a master without value, or with a value read from a file,
    // computes; force computes even when the sample's events are not loaded
    // (a value from the file stays when they cannot be read).
    void RecalculateSelf(bool force) override;
    // What a worker may count ahead for this statistic: the histogram of
    // its parameter over its population, when it is to be computed and is
    // computed from one.
    void AddMeasureAhead(std::vector<GateComputeAhead::Measure>& out);
    // Clears the master's value.
    void InvalidateDataSelf() override;
    // A statistic whose parameter left the sample deletes itself (true).
    bool NewParmInvalidateDataSelf(GParameter** changed, SInt16 count) override;

    // ---- outline ----
    // Name and annotation always; the statistic column with a parent sample.
    bool UsesColumnType(UInt8 kind, SInt32 extra = 0) override;
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0, bool forExport = false,
                          bool* errorShown = nullptr) override;
    // Refused with notice 33.
    bool Rename() override;
    // Computes the value when the node has a parent sample.
    void Open() override;
    using FAnalysisNode::Open;
    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;

    // ---- QYML, layouts, tables ----
    // path: "Ungated" under a sample node, else the parent's population path;
    // commands[0]: the prefix, with ":" and the parameter when it has one.
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;
    // The node's QYML statistic command (the first two arguments are not
    // used); with the sample's identity when asked and there is a sample.
    void GetQYMLStatText(const SString& statistic, const SString& parameter, SString& out,
                         bool withSampleID) override;
    // The display name, " = " and the QYML command (with "%" after it for
    // the frequencies).
    virtual void GetLayoutText(SString& out);
    // One "Column" element for the table editor.
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 kind) override;
    // The node's row of "statistics.dat".
    void PutPopulationRecordSelf(SFileStream& gating, SFileStream& boundary, SFileStream& statistics,
                                 SInt32 parentKey, SInt32 key) override;

    // ---- saved forms ----
    // The outline record, then kind, percentile, stain, parameter, value,
    // prefix.
    void WriteSelf(SCommonStreamIO& stream) override;
    using FAnalysisNode::ReadSelf;
    // The statistic's own record after the outline record (the fixed
    // 136-byte block up to version 28).
    virtual void ReadSelf(SCommonStreamIO& stream);
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

private:
    // The outline name: the display name without value.
    void RebuildName();
    // The stain of the sample's parameter of that name, when there is one.
    void TakeStainFromSample();
    // The value as shown: see GetInfo.
    void ShownValue(SString& out);
    // The value as saved: see GetInfo, without computing.
    void SavedValue(SString& out) const;
    // The value as a file holds it.
    void TakeStoredValue(const SString& text);

    EStatType fStatType = kStat_None;
    SInt32 fPercentile = 0;
    // Short texts as a rule: 32 characters inline keep the node small (a
    // workspace holds tens of thousands of statistics); longer ones go to
    // the heap.
    SString32 fPrefix;
    SString32 fValue;
    SString32 fParameter;
    SString32 fStain;
    // fValue came from a file: what it was saved with, not what the events give.
    UInt8 fValueStored = 0;
};
