/*
 * Holds one statistic as text beside the kind, parameter, stain, prefix and percentile that define
 * it. Two fields form its state: an empty fValue is not computed, text with fValueStored 0 came
 * from the events, and text with fValueStored 1 came from a file and gives way once the events can
 * be read. RecalculateSelf turns the definition into text, while SetData and InvalidateDataSelf
 * clear it. Displays go through ShownValue, which may compute, and saving goes through SavedValue,
 * which does not. Whatever changes a defining field ends with RebuildName, because the outline
 * name is derived from those fields.
 */
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

// These strings are part of the saved format. StreamSelfToXML writes "statNode_statistic" and
// "statValue"; the names ending in Old are kept so that StreamSelfFromXML can still read elements
// that use "statistic" and "value".
const char* const XMLAttr_ST_Statistic = "statNode_statistic";
const char* const XMLAttr_ST_StatisticOld = "statistic";
const char* const XMLAttr_ST_Variable = "statisticVariable";
const char* const XMLAttr_ST_Prefix = "prefix";
const char* const XMLAttr_ST_Value = "statValue";
const char* const XMLAttr_ST_ValueOld = "value";
const char* const XMLAttr_ST_Parameter = "parameter";
const char* const XMLAttr_ST_Stain = "stain";

namespace {

// The statistic column of the outline.
constexpr UInt8 kColumnKindStatistic = 2;

// The old fixed record: kind, 3 unused bytes, percentile, then four
// 32-byte fields of one length byte and up to 31 characters.
constexpr SInt32 kFixedStatRecordSize = 136;
// The first text field starts at byte 8, so 8 + 4 * 32 = 136 gives the record size above. Both
// constants must change together.
constexpr SInt32 kFixedStringSize = 32;

// Cuts text to kStatFieldMaxLength, so a text of length 300 keeps its first 255.
void AssignField(SString& field, const SString& text)
{
    field.Assign(text.Data(), std::min(text.Length(), kStatFieldMaxLength));
}

// Tells GetLayoutText which kinds get a percent sign after their command.
bool IsFrequencyKind(EStatType kind)
{
    return kind == kStat_FreqOfTotal || kind == kStat_FreqOfParent || kind == kStat_FreqOfGrandparent ||
           kind == kStat_FreqOf;
}

// Writes just the characters, with neither length nor terminator; a row has to bring its own line
// end.
void WriteText(SFileStream& stream, const SString& text) { stream.WriteBlock(text.Data(), text.Length()); }

// A value from a file is shown only as the program writes values: a finite
// decimal number or the invalid-statistic text.
bool IsShowableStoredValue(const SString& value)
{
    // A negative length would become a huge size_t, so it is raised to 0 first.
    std::string_view text(value.Data(), size_t(std::max<SInt32>(value.Length(), 0)));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Text of blanks alone counts as no value.
    if (text.empty()) return false;
    if (text == kInvalidStatString) return true;
    double number = 0;
    // from_chars does not depend on the locale, so the decimal sign is a point on each system. The
    // parse must use up the whole text: "12.5" passes, "12.5%" stops before the percent sign and
    // is refused. "inf" and "nan" parse but fail the isfinite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(number);
}

// A name of the current XML list; null for kind 0 or an unknown kind.
const char* XMLNameOfKind(EStatType kind)
{
    // The list starts with kind 1 at index 0, so kind 0 would read before its beginning.
    // StreamSelfFromXML adds the 1 back.
    if (kind < 1 || kind > kLastStatType) return nullptr;
    return *XMLValue_AN_ST_Types_v3[kind - 1];
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

FStatNode::FStatNode(const SString& name, UInt32 indent, EStatType kind, const SString& parameter,
                     const SString& stain, SInt32 percentile, FWorkspace* workspace)
    : FAnalysisNode(nullptr, indent, kStatNodeType, name, workspace)
{
    // The base class gets the bare name first; SetData then replaces it with the display name
    // built from the fields.
    SetData(kind, parameter, percentile, name, stain);
}

FStatNode::FStatNode(UInt32 type) : FAnalysisNode(type) { SetData(kStat_None, kBlank, 0, kBlank, kBlank); }

FStatNode::FStatNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : FAnalysisNode(stream, type, workspace)
{
    // While the base constructor runs, a virtual call cannot reach this class's ReadSelf, so the
    // statistic's own record has to be read here, directly after the base has read its part.
    ReadSelf(stream);
}

FStatNode::FStatNode(FStatNode* source) : FAnalysisNode(source)
{
    // Going through the master means that a copy of a copy takes the master's present definition,
    // not the one the first copy was made with.
    FStatNode* master = source->Alias(0);
    SetData(master->fStatType, master->fParameter, master->fPercentile, master->fPrefix, master->fStain);
}

FStatNode::~FStatNode()
{
    SetDestroying(true);
    // A copy skips this, since its master still holds the displayed value. The call has to come
    // before the base part is destroyed, as it needs the parent and the sample.
    if (Alias(0) == this) ResetDisplayedStatistics();
}

STreeNode* FStatNode::CopyNode() { return new FStatNode(this); }

TwistListNode* FStatNode::DupSelf(FGateOwner*) { return new FStatNode(this); }

// ---- the statistic ----------------------------------------------------------------------

FStatNode* FStatNode::Alias(SInt32) const
{
    // The cast gives null both for a node without alias and for an alias of another class. In
    // either case the node is its own master, so callers need no null test.
    auto* master = dynamic_cast<FStatNode*>(fAlias);
    return master != nullptr ? master : const_cast<FStatNode*>(this);
}

void FStatNode::SetData(EStatType kind, const SString& parameter, SInt32 percentile, const SString& prefix,
                        const SString& stain)
{
    // The arguments may be this node's own fields.
    const SStringSt newParameter(parameter), newPrefix(prefix), newStain(stain);
    // The old value belonged to the old definition. Clearing the text and the flag together puts
    // the node back to "not computed".
    fValue.Clear();
    fValueStored = 0;
    fStatType = kind;
    fPercentile = percentile;
    if (NeedsParameter(kind)) {
        AssignField(fParameter, newParameter);
        AssignField(fStain, newStain);
    } else {
        fParameter.Clear();
        fStain.Clear();
    }
    AssignField(fPrefix, newPrefix);
    // The order matters: the lookup uses the fParameter just set and may replace fStain, and the
    // name is built from the result. If the caller passes stain "A" and the sample's parameter has
    // stain "B", the node ends with "B".
    TakeStainFromSample();
    RebuildName();
}

// Leaves fValue alone: the stain is part of the label and is not passed to any computation.
void FStatNode::SetNewStainName()
{
    TakeStainFromSample();
    RebuildName();
}

void FStatNode::TakeStainFromSample()
{
    FSample* sample = ParentSample();
    // Without a sample or a parameter name there is nothing to look up, and the present stain
    // stands.
    if (sample == nullptr || fParameter.IsEmpty()) return;
    if (GParameter* parameter = sample->FindParmByName(fParameter, false)) {
        SString stain;
        parameter->GetStain(stain);
        AssignField(fStain, stain);
    }
}

void FStatNode::RebuildName()
{
    // An empty value gives the name alone, so fName does not vary with the computed number.
    SString32 name;
    ConstructName(name, SString32());
    fName.Assign(name);
}

void FStatNode::GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain)
{
    kind = fStatType;
    percentile = fPercentile;
    parameter.Assign(fParameter);
    stain.Assign(fStain);
}

void FStatNode::GetInfo(SString& out) { ShownValue(out); }

void FStatNode::GetFullName(SString& out)
{
    SString value;
    ShownValue(value);
    ConstructName(out, value);
}

void FStatNode::ShownValue(SString& out)
{
    out.Clear();
    // A computed or empty value is given as it is; this path starts no computation.
    if (!fValueStored) {
        out.Assign(fValue);
        return;
    }
    FSample* sample = ParentSample();
    const bool loaded = sample != nullptr && sample->DataLoaded();
    // The events are here: the value is theirs, never the file's.
    if (loaded) RecalculateSelf(false);
    // If the flag is still set although the events are loaded, the recalculation could not run,
    // for example because the node is locked or has no gate node. The result then stays empty
    // instead of showing the file's number. After a successful recalculation the flag is 0 and the
    // new value is copied below.
    if (fValueStored && (loaded || !IsShowableStoredValue(fValue))) return;
    out.Assign(fValue);
}

void FStatNode::SavedValue(SString& out) const
{
    // Saving computes nothing; a value from a file that is no number is not
    // written back as one.
    out.Clear();
    // Loaded events make no difference here, unlike in ShownValue: a usable file value not yet
    // recomputed is saved again as it was read.
    if (!fValueStored || IsShowableStoredValue(fValue)) out.Assign(fValue);
}

void FStatNode::TakeStoredValue(const SString& text)
{
    AssignField(fValue, text);
    // Keeps the rule that the flag is 1 only when fValue has text. RecalculateSelf relies on it,
    // taking an empty saved text to mean that there was no file value.
    fValueStored = fValue.IsEmpty() ? 0 : 1;
}

void FStatNode::ConstructName(SString& out, const SString& value)
{
    ConstructName(out, fStatType, fPrefix, fParameter, fStain, value);
}

void FStatNode::ConstructName(SString& out, EStatType kind, const SString& prefix, const SString& parameter,
                              const SString& stain, const SString& value)
{
    ConstructStatName(out, kind, prefix, parameter, stain, value);
}

void FStatNode::ResetDisplayedStatistics()
{
    IAnalysisHost* host = GetHost();
    // Nothing is refreshed in a workspace that is closing.
    if (host != nullptr && host->IsBeingClosed()) return;
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    sample->StatisticChanged(ParentSampleNode());
    if (host != nullptr) host->RedrawWindow();
    FAnalysisNode* parent = Parent();
    // A sample node is a population node too, so the cast serves both kinds. Other parents, such
    // as a group, have no graph statistics to reset.
    if (parent != nullptr && (parent->GetType() == kSampleNode || parent->GetType() == kPopulationNode))
        if (auto* population = dynamic_cast<FPopulationNode*>(parent)) population->ResetGraphWindowStatistics();
}

bool FStatNode::IsNameEquivalent(const SString& name)
{
    FStatNode* master = Alias(0);
    // For this kind fParameter holds the name of an ancestor population, so the name is compared
    // as a whole and not taken apart as below.
    if (master->fStatType == kStat_FreqOf) return name.IsEqual(MakeAncestorStatName(master->fPrefix, master->fParameter));
    if (!NeedsParameter(master->fStatType)) return name.IsEqual(master->fPrefix);
    // "(parameter) stain: prefix": the parameter after the parenthesis, the
    // prefix after the last colon and its blank.
    if (name.Find(static_cast<const char*>(master->fParameter), 1) < 0) return false;
    // Searching from the end lets the stain contain colons. In "(FL1) CD4: Median" the last colon
    // is at index 9, so the tail starts at 11 and is "Median".
    const SInt32 colon = name.FindReverse(':');
    if (colon < 0) return false;
    SString tail;
    name.Substring(tail, colon + 2);
    return tail.IsEqual(master->fPrefix);
}

// ---- computation ------------------------------------------------------------------------

void FStatNode::RecalculateSelf(bool force)
{
    // Text with the flag at 0 is a finished value and is kept until something clears it; text with
    // the flag at 1 may still be replaced.
    if (Alias(0) != this || (!fValue.IsEmpty() && !fValueStored) || IsLocked()) return;
    // Works with the IsLocked test above: a call that comes back to this node during the
    // computation returns at once.
    StNodeLocker lock(this);
    FPopulationNode* gate = FindDependentGateNode();
    FSample* sample = ParentSample();
    if (gate == nullptr || sample == nullptr) return;
    SStringSt saved;
    if (fValueStored) {
        // A value from the file stands until the events can be read; then
        // it is computed like any other, and the workspace changes only
        // when it comes out otherwise.
        if (!sample->DataLoaded() && (!force || sample->Reload(true) != noErr || !sample->DataLoaded())) return;
        // The file value is given up only here, when the events are known to be loaded. The
        // earlier returns leave it in place.
        saved.Assign(fValue);
        fValue.Clear();
        fValueStored = 0;
    }
    // The destructor runs on each return below, so every way out makes the comparison. A file
    // value "12.5" that comes out as "12.5" leaves the workspace unmodified; "12.6" or an empty
    // result marks it. It must be declared after saved, which it refers to, because locals are
    // destroyed in reverse order.
    struct MarkIfChanged {
        FStatNode& node;
        const SString& saved;
        ~MarkIfChanged()
        {
            if (!saved.IsEmpty() && !node.fValue.IsEqual(saved)) node.NodeModified();
        }
    } mark{*this, saved};

    SString value;
    if (StatStoredByPopNode(fStatType)) {
        // Kinds that the population node keeps are asked for first, before the test for loaded
        // events, so such a value can be had without them.
        if (gate->GetStatValue(fStatType, fParameter, value, 0, false, true)) {
            AssignField(fValue, value);
            RebuildName();
            // A blank or confirmed value changes nothing on display, so no redraw is started.
            if (fValue.IsBlank() || (!saved.IsEmpty() && fValue.IsEqual(saved))) return;
            if (force || sample->DataLoaded()) ResetDisplayedStatistics();
            return;
        }
    }
    // Only a forced call goes on without loaded events.
    if (!force && !sample->DataLoaded()) return;

    StGetFullMask mask(gate);
    if (fStatType == kStat_None) {
        // No statistic to compute.
    } else if (StatStoredByPopNode(fStatType)) {
        gate->GetStatValue(fStatType, fParameter, value, 0, false, true);
    } else if (gate->ComputePopulationGates()) {
        // Without valid membership bits the value would describe no
        // population: it stays empty until a later recalculation.
        SString parameter(fParameter);
        // The parameter goes in as a local copy, so the call cannot alter fParameter. For a
        // statistic directly under a sample node the gate test above is simply true, since all
        // events belong to the population.
        sample->ComputeStat(fStatType, parameter, mask, fPercentile, value);
    }
    AssignField(fValue, value);
    RebuildName();
    // A value from the file that the events confirm is no change to show.
    if (saved.IsEmpty() || !fValue.IsEqual(saved)) ResetDisplayedStatistics();
}

void FStatNode::AddMeasureAhead(std::vector<GateComputeAhead::Measure>& out)
{
    // The nodes RecalculateSelf computes, from the parameter's histogram
    // over the population (every kind the population node does not keep).
    if (Alias(0) != this || (!fValue.IsEmpty() && !fValueStored) || IsLocked() || fStatType == kStat_None ||
        StatStoredByPopNode(fStatType))
        return;
    FPopulationNode* gate = FindDependentGateNode();
    FSample* sample = ParentSample();
    // Nothing is loaded for counting ahead; a sample without events in memory is left to
    // RecalculateSelf.
    if (gate == nullptr || sample == nullptr || !sample->DataLoaded()) return;
    GParameter* parameter = sample->FindParmByName(fParameter, false);
    if (parameter == nullptr) return;
    GateComputeAhead::AddMeasure(out, StGetFullMask(gate), parameter);
}

void FStatNode::InvalidateDataSelf()
{
    FStatNode* master = Alias(0);
    // Works on the master, where the value lives. The flag goes with the text, so a value from a
    // file is dropped as well and the next recalculation starts afresh.
    master->fValue.Clear();
    master->fValueStored = 0;
    master->RebuildName();
    master->ResetDisplayedStatistics();
    FAnalysisNode::InvalidateDataSelf();
}

bool FStatNode::NewParmInvalidateDataSelf(GParameter** changed, SInt16 count)
{
    // For kStat_FreqOf the field names an ancestor, not a sample parameter. The lookup below would
    // normally miss it and the node would be deleted, so this kind leaves first.
    if (!NeedsParameter(fStatType) || fStatType == kStat_FreqOf) return false;
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    GParameter* parameter = sample->FindParmByName(fParameter, false);
    if (parameter == nullptr) {
        // The node may be gone after this call, so the method returns without touching a member
        // again; true tells the caller about the deletion.
        Delete();
        return true;
    }
    // The comparison is by pointer. A null list matches nothing, and a negative count is treated
    // as an empty list.
    if (changed != nullptr && std::find(changed, changed + std::max<SInt16>(count, 0), parameter) != changed + std::max<SInt16>(count, 0))
        InvalidateDataSelf();
    return FAnalysisNode::NewParmInvalidateDataSelf(changed, count);
}

// ---- outline ----------------------------------------------------------------------------

bool FStatNode::UsesColumnType(UInt8 kind, SInt32)
{
    if (kind == kColumnKindName || kind == kColumnKindAnnotation) return true;
    return kind == kColumnKindStatistic && ParentSample() != nullptr;
}

void FStatNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool forExport,
                                 bool* errorShown)
{
    // The name column leaves the value out, because the statistic column shows it.
    if (column.columnType == kColumnKindName)
        ConstructName(out, SString());
    else if (column.columnType == kColumnKindStatistic)
        ShownValue(out);
    else
        FAnalysisNode::GetDisplayColumn(column, out, row, forExport, errorShown);
}

bool FStatNode::Rename()
{
    Notify(kCantRenameStatNotice, "");
    return false;
}

void FStatNode::Open()
{
    // The forced call may load the sample's events, where an ordinary recalculation would stop.
    if (ParentSample() != nullptr) RecalculateSelf(true);
}

// ---- QYML, layouts, tables --------------------------------------------------------------

namespace {

// "Ungated" under a sample node, else the parent's population path.
void SubsetOf(FAnalysisNode* parent, SString& path)
{
    // Cleared first, so a node without parent gives an empty path.
    path.Clear();
    if (parent == nullptr) return;
    if (parent->GetType() == kSampleNode)
        path.Assign(kText_UngatedName);
    else
        parent->PopulationPath(path);
}

}  // namespace

void FStatNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    // A copy takes its place in the tree from its master's parent.
    FStatNode* master = Alias(0);
    SubsetOf(master->Parent(), path);
    commands.Clear();
    // Prefix "Median" with parameter "FL1" gives "Median:FL1"; a kind without parameter gives the
    // prefix alone.
    SString command(fPrefix);
    if (NeedsParameter(fStatType)) {
        command.Append(':');
        command.Append(fParameter);
    }
    commands.InsertItemAt(0, command);
}

void FStatNode::GetQYMLStatText(const SString&, const SString&, SString& out, bool withSampleID)
{
    FAnalysisNode* parent = Alias(0)->Parent();
    // The path below comes from the parent, so a node outside a tree must not get here.
    AssertMsg_(parent != nullptr, "parent");
    SString path, prefix(fPrefix), parameter;
    parent->PopulationPath(path);
    if (NeedsParameter(fStatType)) parameter.Assign(fParameter);
    // Under a group there is no sample to name.
    FSample* sample = withSampleID ? ParentSample() : nullptr;
    SampleIDT id{};
    if (sample != nullptr) id = sample->GetSampleID();
    // A null identity makes a command that names no sample.
    QYML::ConstructStatCommand(out, path, prefix, parameter, sample != nullptr ? &id : nullptr, false);
}

void FStatNode::GetLayoutText(SString& out)
{
    SString command;
    GetQYMLStatText(SString(), SString(), command, true);
    if (IsFrequencyKind(fStatType)) command.Append('%');
    // The command takes the place of the value, which makes the text a formula and not a fixed
    // number.
    ConstructName(out, command);
}

SXMLElement* FStatNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    // The unique_ptrs own the elements until release() hands each to its parent, so an early exit
    // frees them. The caller owns the element returned.
    auto columns = std::make_unique<SXMLElement>(SString(), 1);
    auto column = std::make_unique<SXMLElement>(SString(XMLElem_TE_Column), 1);
    // Under a group there is no sample to name.
    if (FSample* sample = ParentSample()) {
        SampleIDT id = sample->GetSampleID();
        // id is a local copy, so adjusting it for the batch leaves the sample's own identity as it
        // was.
        ModifySampleIDForBatchIteration(*sample, group, iteration, id);
        auto identity = std::make_unique<SXMLElement>(SString(XMLElem_TE_CO_Sample), 0);
        id.StreamToXML(identity.get(), nullptr);
        column->AddElement(identity.release());
    }
    SString subset;
    SubsetOf(Alias(0)->Parent(), subset);
    column->AddAttribute(XMLAttr_TE_CO_ValueType, SString(XMLValue_TE_CO_StatisticOfNode));
    column->AddAttribute(XMLAttr_TE_CO_Gate, subset);
    column->AddAttribute(XMLAttr_TE_CO_Statistic, fPrefix);
    column->AddAttribute(XMLAttr_TE_CO_Stain, fStain);
    column->AddAttribute(XMLAttr_TE_CO_Parameter, fParameter);
    columns->AddElement(column.release());
    return columns.release();
}

void FStatNode::PutPopulationRecordSelf(SFileStream&, SFileStream&, SFileStream& statistics, SInt32 parentKey,
                                        SInt32)
{
    SString row;
    // The columns have no names and count by position: parent key, prefix, parameter, value.
    row.Append(parentKey);
    row.Append(',');
    row.Append(FPopulationNode::DatabaseField(fPrefix));
    row.Append(',');
    row.Append(FPopulationNode::DatabaseField(fParameter));
    row.Append(',');
    SString value;
    // This may compute: a value read from a file is recalculated here if the sample's events are
    // loaded.
    ShownValue(value);
    // Only a number goes into the row unquoted.
    if (value.IsNumericString(false))
        row.Append(value);
    else
        row.Append(FPopulationNode::DatabaseField(value));
    row.Append('\r');
    WriteText(statistics, row);
}

// ---- saved forms ------------------------------------------------------------------------

void FStatNode::WriteSelf(SCommonStreamIO& stream)
{
    FAnalysisNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Stat node specifics."), SString());
    SString value;
    SavedValue(value);
    // ReadSelf takes the fields in exactly this order. The stream carries no field names, so a
    // change on one side alone would shift everything after it.
    stream << UInt32(fStatType) << fPercentile << fStain << fParameter << value << fPrefix;
}

void FStatNode::ReadSelf(SCommonStreamIO& stream)
{
    // A negative version is the current one.
    const SInt32 version = stream.GetVersion();
    // Version 28 takes the fixed block; 29 and -1 take the fields written by WriteSelf.
    if (version < 0 || version > kLastFixedStatRecordVersion) {
        UInt32 kind = 0;
        // Inline like the fields: a workspace reads tens of thousands.
        SString32 stain, parameter, value, prefix;
        stream >> kind >> fPercentile >> stain >> parameter >> value >> prefix;
        // Only the low byte is the kind: 0x0105 is read as 5.
        fStatType = EStatType(kind & 0xFF);
        AssignField(fStain, stain);
        AssignField(fParameter, parameter);
        TakeStoredValue(value);
        AssignField(fPrefix, prefix);
    } else {
        UInt8 block[kFixedStatRecordSize];
        // The whole block is read at once, so the stream stands behind the record whatever the
        // length bytes say.
        stream.ReadBlock(block, kFixedStatRecordSize);
        fStatType = EStatType(block[0]);
        // The percentile is stored with its high byte first: 0, 0, 0, 95 gives 95.
        fPercentile = SInt32(UInt32(block[4]) << 24 | UInt32(block[5]) << 16 | UInt32(block[6]) << 8 | block[7]);
        // The order differs from the newer record: prefix at byte 8, value at 40, parameter at 72,
        // stain at 104.
        SString* fields[] = {&fPrefix, &fValue, &fParameter, &fStain};
        for (size_t i = 0; i < 4; ++i) {
            const UInt8* field = block + 8 + i * kFixedStringSize;
            // A length byte beyond the field's room reads only the room.
            const SInt32 length = std::min<SInt32>(field[0], kFixedStringSize - 1);
            fields[i]->Assign(reinterpret_cast<const char*>(field + 1), length);
        }
        // The loop has filled fValue without its flag; this sets it. A copy is passed because
        // fValue is also the target.
        TakeStoredValue(SString(fValue));
    }
    // The stain stays as the file has it, since no sample parameter is consulted here.
    RebuildName();
}

void FStatNode::StreamSelfToXML(SXMLElement* element)
{
    FAnalysisNode::StreamSelfToXML(element);
    // A node of no known kind has no name in the list: the attribute is
    // left out and reads back as kind 0.
    if (const char* kind = XMLNameOfKind(fStatType)) element->AddAttribute(XMLAttr_ST_Statistic, SString(kind));
    element->Add(XMLAttr_ST_Variable, fPercentile, SInt32(0));
    element->AddAttribute(XMLAttr_ST_Stain, fStain);
    element->AddAttribute(XMLAttr_ST_Parameter, fParameter);
    SString value;
    SavedValue(value);
    element->AddAttribute(XMLAttr_ST_Value, value, XML_DefaultValue_Blank);
    element->AddAttribute(XMLAttr_ST_Prefix, fPrefix);
}

void FStatNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FAnalysisNode::StreamSelfFromXML(element, context);
    // The old attribute is tried first, and -1 means no match. Which of the two matched also
    // decides which attribute holds the value further down.
    SInt32 index = element->MatchAttributeValueFromList(XMLAttr_ST_StatisticOld, XMLValue_AN_ST_Types, -1);
    bool current = false;
    if (index < 0) {
        index = element->MatchAttributeValueFromList(XMLAttr_ST_Statistic, XMLValue_AN_ST_Types_v3, -1);
        current = index >= 0;
    }
    // Turns the list index back into a kind: index 0 is kind 1. No match, or an index beyond the
    // last kind, gives kStat_None.
    fStatType = index >= 0 && index < kLastStatType ? EStatType(index + 1) : kStat_None;
    GetWholeNumber(element, XMLAttr_ST_Variable, fPercentile, SInt32(0));
    SString32 text;
    element->GetAttributeValue(XMLAttr_ST_Stain, text, XML_DefaultValue_Blank);
    AssignField(fStain, text);
    element->GetAttributeValue(XMLAttr_ST_Parameter, text, XML_DefaultValue_Blank);
    AssignField(fParameter, text);
    element->GetAttributeValue(current ? XMLAttr_ST_Value : XMLAttr_ST_ValueOld, text, XML_DefaultValue_Blank);
    // Marks the text as a file value, so it is shown only until the events can give their own. The
    // buffer can be used again for the prefix, as the value has been copied.
    TakeStoredValue(text);
    element->GetAttributeValue(XMLAttr_ST_Prefix, text, XML_DefaultValue_Blank);
    AssignField(fPrefix, text);
    RebuildName();
}
