/*
 * Keeps one group of samples: who belongs to it, the rules by which samples join or leave, and its
 * saved forms. Membership lives in an ordered list of identities, a set, a count for each sample
 * number and a byte table, which Add and TakeOut must change together; the sample list is a cache
 * built on demand and dropped after such changes. A sample offered to the group runs through
 * SampleMatchesCriteria, which weighs reference group, panels, and formula or keyword criteria,
 * and Add then tells the group manager, so that groups naming this one as reference can react. The
 * rules are written and read both as XML and as a binary stream, the latter in a layout that
 * depends on the stream's version.
 */
#include "Source/Analysis/Groups/FGroup.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/ParseInfo.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "SClass/Strings/SStringAVTable.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include <cmath>
#include <cstring>

// As the keyword of a criterion this text sends the test to AnyKeywordHasValue instead of reading
// one keyword. It is compared exactly, so case matters.
const char* const kMatchAnyKeywordAttribute = "*AnyKeyword*";
// The closing space belongs to the command: a keyword's name starts right behind it.
const char* const kKeywordCommand = "<Keyword ";
// Marks an iteration table whose cell (0, 0) holds this text; cell (0, 1) then gives the position
// of the wanted sample.
const char* const kText_IterateByNth = "*IterateByNth*";


// One above the highest group ID read so far, shared by all groups; a group whose element carries
// no ID takes this value.
UInt32 FGroup::sNextDefaultGroupID = 0;

namespace {

const char* const kGroupElement = "Group";
const char* const kGroupIDAttribute = "groupID";
// The first four are the names every reader knows; the others keep the
// remaining style values through a save (an unknown name reads as plain).
const char* const kTextStyleNames[] = {"Plain", "Bold",    "Italic",   "Underline",
                                       "Outline", "Shadow", "Condense", "Extend"};
// A name's position plus one is the stored connector value, so "Or" is 2. Changing the order would
// change the meaning of stored values.
const char* const kConnectorNames[] = {"And", "Or", "& Not"};
// As with the connectors, position plus one is the stored value: "Equals" is 1 and "Lacks" is 8.
const char* const kComparatorNames[] = {"Equals",     "NotEquals",    "Is > than", "Is > or = to",
                                        "Is < than",  "Is < or = to", "Contains",  "Lacks"};

// Notice 186: the document comes from a version that is not known.
constexpr SInt16 kUnknownVersionNotice = 186;
// Confirmation 1: removing samples from the workspace.
constexpr SInt16 kDeleteSamplesConfirmation = 1;

// A Str63 has one length byte and room for 63 bytes of text.
constexpr SInt32 kCriterionTextLength = 63;

// The list is made at the first call and then shared by all groups for the life of the program.
SStringArray& FavoriteKeywords()
{
    static SStringArray favorites;
    return favorites;
}

// Position of text in names (compared exactly), -1 when absent.
template <size_t N>
SInt32 IndexOfName(const char* const (&names)[N], const SString& text)
{
    for (size_t i = 0; i < N; ++i)
        if (text.IsEqual(SString(names[i]))) return static_cast<SInt32>(i);
    return -1;
}

// Longer text is cut: 70 bytes are stored as the first 63 with a length byte of 63. Bytes behind
// the text keep their old content, so readers must go by the length byte.
void SetCriterionText(Str63 out, const SString& text)
{
    const SInt32 n = text.Length() < kCriterionTextLength ? text.Length() : kCriterionTextLength;
    out[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(out + 1, text.Data(), static_cast<size_t>(n));
}

SString CriterionText(const Str63 text) { return SString(reinterpret_cast<const char*>(text + 1), text[0]); }

// Children of element with that name, in order. Each one handed out counts
// as read, so that the document's unread-item report leaves it out.
template <class F>
void ForEachChild(SXMLElement* element, const char* name, F f)
{
    const SString wanted(name);
    SXMLElement* cursor = nullptr;
    // The cursor, this index and wasRead carry the walk's state from one step to the next, so they
    // must outlive each pass of the loop.
    SInt32 index = -1;
    bool wasRead = false;
    while (SXMLElement* child = element->GetNextElement(cursor, wasRead, index)) {
        if (child->GetName().IsEqualCaseless(wanted))
            f(child);
        else if (!wasRead)
            child->SetAllUnRead(0, false, false);   // stepping marked it
    }
}

SXMLElement* FirstChild(SXMLElement* element, const char* name) { return element->GetFirstElement(name); }

SInt32 CompareBytes(const SString& a, const SString& b)
{
    return SString::Compare(a.Data(), b.Data(), a.Length(), b.Length());
}

// A cut-off length-prefixed string of an old stream.
SString ReadOldString(SCommonStreamIO& stream)
{
    // A length byte can't exceed 255, so this buffer has room for whatever length the stream
    // gives.
    Str255 text;
    stream.ReadPString(text);
    return SString(reinterpret_cast<const char*>(text + 1), text[0]);
}

SString CutCriterionText(const SString& text)
{
    return text.Length() > kCriterionTextLength ? SString(text.Data(), kCriterionTextLength) : text;
}

// An absent cell reads as an empty string, which spares the callers a null test.
SString Cell(const SStringAVTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    return cell != nullptr ? *cell : SString();
}

bool IteratesByNth(const SStringAVTable& iteration)
{
    return iteration.GetNRows() > 0 && Cell(iteration, 0, 0).IsEqual(SString(kText_IterateByNth));
}

// Holds a flag at 1 for the length of a scope and clears it on an exception too. It sets 0 rather
// than restoring the earlier value, so the flag must be tested before a guard is made; a nested
// guard would clear it too early.
class StBusy {
public:
    explicit StBusy(UInt8& flag) : fFlag(flag) { fFlag = 1; }
    ~StBusy() { fFlag = 0; }
    StBusy(const StBusy&) = delete;
    StBusy& operator=(const StBusy&) = delete;

private:
    UInt8& fFlag;
};

}  // namespace

// ---- construction ---------------------------------------------------------------------------

FGroup::FGroup(FWorkspace* workspace) : FGroup(0xFFFFFFFFu, workspace) {}

// The empty parentheses after new zero the byte table. ContainsSample takes a zero byte as proof
// that a sample number is absent, so the table must start out clear.
FGroup::FGroup(UInt32 id, FWorkspace* workspace)
    : fID(id), fWorkspace(workspace), fMemberFlags(new UInt8[kGroupMemberFlagCount]())
{
    InitAttributes(fAttributes);
    Load(true);
}

IAnalysisHost* FGroup::GetHost() const { return AnalysisHostOf(fWorkspace); }

FGroup::~FGroup()
{
    InvalidateList();
    InitAttributes(fAttributes);
}

void FGroup::ExecuteTask(TaskInput& input, TaskOutput& output) { FGateOwner::ExecuteTask(input, output); }

void FGroup::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples) { samples.Clear(); }

// ---- identity -------------------------------------------------------------------------------

void FGroup::SetName(const SString& name)
{
    if (fNode != nullptr) fNode->SetName(name);
}

// The name is held by the node, not by the group: without a node the name reads as empty, and
// SetName has no effect.
void FGroup::GetName(SString& out) const
{
    out.Clear();
    if (fNode != nullptr) fNode->GetName(out);
}

SString FGroup::GetName() const
{
    SString name;
    GetName(name);
    return name;
}

// Turns the style values 2 to 8 into one bit each, 1 shifted left by (style - 2): 4 gives 4 and 8
// gives 64. Plain (1) and values out of range give 0.
UInt8 FGroup::StyleValueToStyle(SInt16 style)
{
    switch (style) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 4;
        case 5: return 8;
        case 6: return 16;
        case 7: return 32;
        case 8: return 64;
        default: return 0;
    }
}

// ---- attributes -----------------------------------------------------------------------------

void FGroup::InitAttributes(GroupAttributes& a)
{
    a.live = 0;
    a.matchPanels.Clear();
    a.nCriteria = 0;
    a.criteria.Clear();
    a.criteriaFormula.Clear();
    a.refGroupName.Clear();
    a.refGroupOnly = 0;
    a.synchronized = 0;
    // The one switch that starts set. ReadCriteria relies on this for streams too old to carry the
    // value.
    a.stainMismatch = 1;
}

// Answers 0 for equal rules and 1 for different ones; the result gives no sort order. The live,
// synchronized and stainMismatch switches are not compared.
SInt32 FGroup::CompareAttributes(const GroupAttributes& a, const GroupAttributes& b)
{
    if (a.nCriteria != b.nCriteria) return 1;
    if (a.refGroupOnly != b.refGroupOnly) return 1;
    if (a.refGroupOnly != 0 && !a.refGroupName.IsEqual(b.refGroupName)) return 1;
    if (!(a.matchPanels == b.matchPanels)) return 1;
    for (SInt32 i = 0; i < a.nCriteria; ++i) {
        // nCriteria is kept apart from the array and may exceed its length; such a case counts as
        // different rather than being read past the end.
        if (i >= a.criteria.GetCount() || i >= b.criteria.GetCount()) return 1;
        const ValCriteria& x = a.criteria[i];
        const ValCriteria& y = b.criteria[i];
        if (x.connector != y.connector || x.comparator != y.comparator) return 1;
        // The length byte and the text it covers are compared: "CD4" takes 4 bytes. Leftover bytes
        // behind the text can't make equal criteria look different, and unequal lengths already
        // differ in the first byte.
        if (std::memcmp(x.keyword, y.keyword, static_cast<size_t>(x.keyword[0]) + 1) != 0) return 1;
        if (std::memcmp(x.value, y.value, static_cast<size_t>(x.value[0]) + 1) != 0) return 1;
    }
    return a.criteriaFormula.IsEqual(b.criteriaFormula) ? 0 : 1;
}

void FGroup::CopyAttributes(GroupAttributes* source)
{
    if (source == nullptr) return;
    // The group's own rules are cleared before copying, so source must not point to this group's
    // fAttributes.
    InitAttributes(fAttributes);
    fAttributes.live = source->live;
    fAttributes.matchPanels = source->matchPanels;
    fAttributes.nCriteria = source->nCriteria;
    for (SInt32 i = 0; i < source->nCriteria && i < source->criteria.GetCount(); ++i)
        fAttributes.criteria.InsertItem(fAttributes.criteria.GetCount(), source->criteria[i]);
    // The count is taken from what was really copied, so it agrees with the array even if the
    // source's count was too high.
    fAttributes.nCriteria = static_cast<SInt16>(fAttributes.criteria.GetCount());
    fAttributes.criteriaFormula = source->criteriaFormula;
    fAttributes.refGroupName = source->refGroupName;
    fAttributes.refGroupOnly = source->refGroupOnly;
    fAttributes.synchronized = source->synchronized;
    fAttributes.stainMismatch = source->stainMismatch;

    // New criteria gather the matching samples once, live or not.
    const UInt8 live = fAttributes.live;
    // AddSampleByCriteria turns samples away when the group is not live, so the switch is forced
    // on while the sample manager offers them. The real value must come back on both ways out, or
    // a group that isn't live would go on gathering.
    fAttributes.live = 1;
    try {
        if (IAnalysisHost* host = GetHost(); host != nullptr && host->SampleManager() != nullptr)
            host->SampleManager()->NewGroupCriteria(this);
    } catch (...) {
        fAttributes.live = live;
        throw;
    }
    fAttributes.live = live;
    if (IAnalysisHost* host = GetHost()) host->MarkModified();
}

// ---- matching -------------------------------------------------------------------------------

bool FGroup::GetAttributeValue(FSample* sample, const SString& keyword, SString& value, unsigned char& numeric)
{
    value.Clear();
    numeric = 0;
    if (sample == nullptr) return false;
    const bool found = sample->GetKeywordValue(keyword, value, false);
    // Whether a keyword is numeric is a property of the workspace's keyword list, not of this
    // sample's value. It is therefore set even when the sample doesn't have the keyword.
    if (IAnalysisHost* host = AnalysisHostOf(sample->GetWorkspace()))
        numeric = host->Keywords().IsNumeric(keyword) ? 1 : 0;
    return found;
}

// Tests one criterion without regard to its connector. The comparison is numeric only if the
// keyword list calls the keyword numeric and the wanted text is a number; otherwise it is a
// comparison of bytes after both sides are put in upper case.
bool FGroup::CriterionMatches(FSample* sample, const ValCriteria& criterion)
{
    const SString keyword = CriterionText(criterion.keyword);
    const SString wanted = CriterionText(criterion.value);
    // Here the comparator only tells Equals from everything else; the other seven all pass 0.
    if (keyword.IsEqual(SString(kMatchAnyKeywordAttribute)))
        return sample->AnyKeywordHasValue(wanted, criterion.comparator == kCriterionEquals ? 1 : 0);

    SString value;
    unsigned char numeric = 0;
    GetAttributeValue(sample, keyword, value, numeric);
    const UInt8 op = criterion.comparator;
    // With the value "9" and the wanted text "10", Less is true as numbers but false as text,
    // since "9" sorts after "1". Contains and Lacks look for a piece of text, so they stay out of
    // the numeric branch even for numbers.
    if (numeric != 0 && wanted.IsNumericString() && op != kCriterionContains && op != kCriterionLacks) {
        float s = 0, c = 0;
        value.CopyTo(s);
        wanted.CopyTo(c);
        switch (op) {
            case kCriterionEquals: return s == c;
            case kCriterionNotEquals: return s != c;
            case kCriterionGreater: return s > c;
            case kCriterionGreaterOrEqual: return s >= c;
            case kCriterionLess: return s < c;
            case kCriterionLessOrEqual: return s <= c;
            default: return false;
        }
    }
    // Copies are put in upper case, so the text comparison ignores case. An empty value is
    // compared like any other: it satisfies NotEquals and Lacks for a wanted text that isn't
    // empty.
    SString s(value), c(wanted);
    s.ToUpper();
    c.ToUpper();
    const SInt32 order = CompareBytes(s, c);
    switch (op) {
        case kCriterionEquals: return order == 0;
        case kCriterionNotEquals: return order != 0;
        case kCriterionGreater: return order > 0;
        case kCriterionGreaterOrEqual: return order >= 0;
        case kCriterionLess: return order < 0;
        case kCriterionLessOrEqual: return order <= 0;
        case kCriterionContains: return s.Find(static_cast<const char*>(c)) >= 0;
        case kCriterionLacks: return s.Find(static_cast<const char*>(c)) < 0;
        default: return false;
    }
}

// whenNoRules is the answer for a group without any rule. AddSampleByCriteria passes false, so
// such a group gathers nothing by itself; RemoveSampleIfNonMatching passes true, so it doesn't
// lose samples placed in it by hand. The call can change fAttributes, because a reference name
// that leads to no group is cleared.
bool FGroup::SampleMatchesCriteria(FSample* sample, bool whenNoRules)
{
    if (sample == nullptr) return false;
    // 1. The reference group; a name that finds no group is forgotten.
    FGroup* reference = nullptr;
    bool inReference = false;
    IAnalysisHost* host = GetHost();
    if (!fAttributes.refGroupName.IsEmpty() && host != nullptr && host->GroupManager() != nullptr)
        reference = host->GroupManager()->FindByName(fAttributes.refGroupName);
    if (reference == nullptr) {
        fAttributes.refGroupName.Clear();
        fAttributes.refGroupOnly = 0;
    } else {
        inReference = reference->ContainsSample(sample);
    }
    // 2. No rules at all.
    if (fAttributes.criteriaFormula.IsEmpty() && fAttributes.matchPanels.GetCount() == 0 &&
        fAttributes.nCriteria == 0 && reference == nullptr)
        return whenNoRules;
    // 3. The reference group decides alone, or limits.
    if (reference != nullptr) {
        // With refGroupOnly set, membership in the reference group is needed but not enough:
        // members still face the tests below. Without it, membership is enough at once, and other
        // samples go on to those tests.
        if (fAttributes.refGroupOnly != 0 && !inReference) return false;
        if (fAttributes.refGroupOnly == 0 && inReference) return true;
    }
    // 4. Panels.
    if (fAttributes.matchPanels.GetCount() > 0) {
        // The sample's whole reagent string must equal one of the panels exactly; the panels are
        // alternatives, so the loop stops at the first match.
        SString reagents;
        sample->ReagentString(reagents);
        bool any = false;
        for (SInt32 i = 0; i < fAttributes.matchPanels.GetCount() && !any; ++i)
            any = fAttributes.matchPanels[i]->IsEqual(reagents);
        if (!any) return false;
    }
    // 5. The formula replaces the keyword criteria.
    if (!fAttributes.criteriaFormula.IsEmpty())
        return ComputeCriterionFormula(fAttributes.criteriaFormula, sample, nullptr);
    // 6. Keyword criteria, folded left to right from true.
    if (fAttributes.nCriteria == 0) return true;
    if (fAttributes.nCriteria > kMaxCriteria)
        AssertionFailed("fAttributes.nCriteria <= kMaxCriteria", __FILE__, __LINE__);
    // Connectors have no precedence. For A with And, B with Or and C with & Not the result is
    // ((true and A) or B) and not C; if A is false, B true and C false, it goes false, true, true.
    // Starting from true lets a first And yield its own result.
    bool result = true;
    for (SInt32 i = 0; i < fAttributes.nCriteria && i < fAttributes.criteria.GetCount(); ++i) {
        const ValCriteria criterion = fAttributes.criteria[i];
        // A connector name that was not recognised in the XML is stored as 0, and such a criterion
        // has no effect on the result.
        if (criterion.connector == 0) continue;
        const bool m = CriterionMatches(sample, criterion);
        switch (criterion.connector) {
            case kConnectorAnd: result = result && m; break;
            case kConnectorOr: result = result || m; break;
            case kConnectorAndNot: result = result && !m; break;
            default: break;
        }
    }
    return result;
}

// Puts the sample's keyword values into the formula text and evaluates it; anything but 0 is a
// match. With a null sample it serves to check the formula: the result is then false in any case,
// and the caller must look at error to learn whether the formula could be parsed.
bool FGroup::ComputeCriterionFormula(const SString& formula, FSample* sample, SString* error)
{
    SString text(formula);
    FKeywordList* keywords = nullptr;
    if (IAnalysisHost* host = sample != nullptr ? AnalysisHostOf(sample->GetWorkspace()) : nullptr)
        keywords = &host->Keywords();

    const SInt32 commandLength = static_cast<SInt32>(std::strlen(kKeywordCommand));
    SInt32 at = text.Find(kKeywordCommand);
    while (at >= 0) {
        // The name runs to the next ">"; ">>" is a ">" of the name.
        SString name;
        // Example: "<Keyword A>>B>" gives the name "A>B". The doubled sign adds one ">" and moves
        // on by 2, and the last ">", which has no second one behind it, ends the name.
        SInt32 p = at + commandLength;
        SInt32 end = -1;
        while (p < text.Length()) {
            const char c = text.Data()[p];
            if (c == '>') {
                if (p + 1 < text.Length() && text.Data()[p + 1] == '>') {
                    name.Append('>');
                    p += 2;
                    continue;
                }
                end = p;
                break;
            }
            name.Append(c);
            ++p;
        }
        // Without a closing ">" the name takes the rest of the text, and the replacement below
        // covers everything to its last character.
        if (end < 0) end = text.Length() - 1;

        // When there is no sample, each keyword is replaced by a quoted x, so the formula around
        // it can still be parsed.
        SString value("x");
        if (sample != nullptr) sample->GetKeywordValue(name, value, false);
        // Keyword values come from data files: unquoted only when they are
        // plainly numbers, else a quoted, escaped string.
        const bool numeric = keywords != nullptr && keywords->IsNumeric(name) && value.IsNumericString();
        SString replacement;
        if (numeric)
            replacement = value;
        else
            Parser::AppendQuotedText(replacement, value);
        text.Replace(at, end - at + 1, static_cast<const char*>(replacement));
        // The search goes on behind the inserted text. A keyword value that itself contains
        // "<Keyword " is therefore not expanded again, and the loop can't run on its own output.
        at = text.Find(kKeywordCommand, at + replacement.Length());
    }

    if (error != nullptr) error->Clear();
    ParseInfo info;
    // The ParseInfo points into this text, so text must neither change nor go away while the
    // interpreter is in use.
    const char* start = text;
    info.formulaStart = start;
    info.segmentStart = start;
    // Points at the last character, not behind it.
    info.segmentEnd = start + text.Length() - 1;
    try {
        FunctionInterpreter interpreter(&info);
        // A check without a sample ends here, before unassigned variables are looked for and
        // before anything is evaluated. A ParseErrorMsg from building the interpreter goes to the
        // handler at the bottom, which fills error.
        if (sample == nullptr) return false;
        if (interpreter.GetNumberOfUnassignedVariables() > 0) {
            if (error != nullptr) error->Assign("Unassigned variables are not allowed.");
            return false;
        }
        double value = 0;
        try {
            SString result;
            bool isString = false;
            value = interpreter.Evaluate(result, isString);
        } catch (...) {
            // Any failure while evaluating counts as 0, so the sample doesn't match. It is not
            // passed on in error, which speaks of the formula and not of one sample's values.
            value = 0;
        }
        // NaN compares unequal to 0 and would pass as a match without the first test.
        return !std::isnan(value) && value != 0;
    } catch (const ParseErrorMsg& e) {
        if (error != nullptr) Parser::ConvertErrorToString(e, *error);
        return false;
    }
}

// Adds a sample to a live group if the rules accept it. Add reports to the group manager, and
// GroupMembershipChanged calls this method, so groups that name each other as reference could come
// back here; fBusy makes such an inner call return false.
bool FGroup::AddSampleByCriteria(FSample* sample)
{
    if (fBusy != 0 || sample == nullptr) return false;
    StBusy busy(fBusy);
    if (ContainsSample(sample) || !IsLive()) return false;
    if (!SampleMatchesCriteria(sample, false)) return false;
    Add(sample->GetSampleID());
    AddAnalysesToSample(sample);
    return true;
}

// Takes a member out if the rules refuse it, whether or not the group is live. The group with ID
// 0, which holds all samples, never loses one this way.
bool FGroup::RemoveSampleIfNonMatching(FSample* sample)
{
    if (sample == nullptr || fID == 0 || !ContainsSample(sample)) return false;
    if (SampleMatchesCriteria(sample, true)) return false;
    UInt32 flags = kDeleteQuestionAsked;
    TakeOut(sample->GetSampleID(), flags);
    InvalidateList();
    return true;
}

void FGroup::RemoveNonMatchingSamples()
{
    if (fID == 0) return;
    TSArray<FSample*> samples;
    // Each removal drops the cached list, so the loop needs its own copy of the sample pointers.
    GetSampleList()->Convert(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) RemoveSampleIfNonMatching(samples[i]);
}

// Reacts only if the changed group is this group's reference, and only by trying to add the
// sample; nothing is taken out here. The sample still has to pass all the tests in
// AddSampleByCriteria.
void FGroup::GroupMembershipChanged(FGroup* changed, FSample* sample)
{
    if (changed == nullptr || fAttributes.refGroupName.IsEmpty()) return;
    if (changed->GetName().IsEqual(fAttributes.refGroupName)) AddSampleByCriteria(sample);
}

// ---- membership -----------------------------------------------------------------------------

void FGroup::SetMemberFlag(UInt32 sampleID, UInt8 value)
{
    // Sample numbers beyond the table have no byte. ContainsSample skips the quick test for them
    // and asks the set alone.
    if (sampleID < kGroupMemberFlagCount) fMemberFlags[sampleID] = value;
}

bool FGroup::ContainsSample(const SampleIDT& id)
{
    // The byte rules out absent sample numbers at once; a member must then
    // agree on all three numbers, as TakeOut compares them.
    if (id.sampleID < kGroupMemberFlagCount && fMemberFlags[id.sampleID] == 0) return false;
    return fMemberSet.count(id) != 0;
}

bool FGroup::ContainsSample(FSample* sample)
{
    return sample != nullptr && ContainsSample(sample->GetSampleID());
}

void FGroup::Add(SampleIDT id)
{
    if (ContainsSample(id)) return;
    fMembers.InsertItem(fMembers.GetCount(), id);
    fMemberSet.insert(id);
    // Several identities can share a sample number and thus one byte; this count tells TakeOut
    // when the last of them has gone.
    ++fMembersOfNumber[id.sampleID];
    SetMemberFlag(id.sampleID, 1);
    InvalidateList();
    IAnalysisHost* host = GetHost();
    if (host == nullptr || host->SampleManager() == nullptr) return;
    FSampleNode* node = host->SampleManager()->FindSampleNodeByID(id);
    if (node == nullptr) return;   // a workspace being read
    // Only the group on display may turn the sample's row visible; the others just record the
    // member.
    if (host->CurrentGroup() == this) node->SetVisible(true);
    // This comes after all the records are updated, because a group that reacts asks this one
    // through ContainsSample whether the sample belongs to it.
    if (FGroupMgr* groups = host->GroupManager()) groups->GroupMembershipChanged(this, node->GetSample());
}

// Removes one identity. For the group with ID 0 it asks first, unless deleteFlags says the
// question was put; the flags carry that answer across a series of calls. After a refusal
// kDeleteCancelled is set as well, and the caller must test it, since a further call with the same
// flags would delete without asking. The id must not refer to an element of fMembers, because it
// is used after that element has been deleted.
void FGroup::TakeOut(const SampleIDT& id, UInt32& deleteFlags)
{
    if (fID == 0 && !TestBits(deleteFlags, kDeleteQuestionAsked)) {
        const bool confirmed =
            AnalysisNodeQuestions::Get().ConfirmButtonNames(kDeleteSamplesConfirmation, "Delete", "Cancel");
        SetBits(deleteFlags, kDeleteQuestionAsked);
        if (!confirmed) {
            SetBits(deleteFlags, kDeleteCancelled);
            return;
        }
    }
    // A node is found only if there is a host with a sample manager, so the code after the node
    // test uses both without testing them again.
    FSampleNode* node = nullptr;
    IAnalysisHost* host = GetHost();
    if (host != nullptr && host->SampleManager() != nullptr) node = host->SampleManager()->FindSampleNodeByID(id);

    // An identity that is not a member leaves everything as it was.
    if (fMemberSet.count(id) == 0) return;
    SInt32 index = -1;
    const SampleIDT* p = fMembers.GetData();
    for (SInt32 i = fMembers.GetCount() - 1; i >= 0 && index < 0; --i)
        if (std::memcmp(&p[i], &id, sizeof(SampleIDT)) == 0) index = i;
    if (index < 0) return;
    fMembers.DeleteItem(index);
    fMemberSet.erase(id);
    // Another identity with the same sample number keeps the byte.
    auto sharing = fMembersOfNumber.find(id.sampleID);
    // With two identities of number 5 the count is 2: the first removal brings it to 1 and the
    // byte stays set, the second brings it to 0, which drops the entry and clears the byte.
    if (sharing != fMembersOfNumber.end() && --sharing->second <= 0) {
        fMembersOfNumber.erase(sharing);
        SetMemberFlag(id.sampleID, 0);
    }
    InvalidateList();

    if (node == nullptr) return;
    // The sample's copies of the group analysis become its own.
    TreeIterator walk(node, false, true);
    STreeNode* each = nullptr;
    while (walk.Next(each)) {
        auto* row = dynamic_cast<TwistListNode*>(each);
        if (row != nullptr && row->GetSource() == this) row->SetSource(nullptr, true);
    }
    // Leaving the group of all samples means leaving the workspace: the sample goes from the
    // sample manager, and its row goes from the tree with everything below it. Leaving another
    // group keeps both.
    if (fID == 0) {
        FSample* sample = node->GetSample();
        if (sample != nullptr) host->SampleManager()->TakeOut(sample, deleteFlags);
        node->DeleteChildren();
        node->SetDeleted(true);
        node->TakeOut();
    }
    host->RedrawWindow();
}

void FGroup::TakeOutAllSamples()
{
    // TakeOut shortens fMembers and goes on using the identity passed by reference, so the loop
    // must run over a copy.
    SampleIDTArray members(fMembers);
    for (SInt32 i = 0; i < members.GetCount(); ++i) {
        // The question counts as asked, so nothing is confirmed here, even for the group with ID
        // 0.
        UInt32 flags = kDeleteQuestionAsked;
        TakeOut(members[i], flags);
    }
    InvalidateList();
}

// Destroys the list that GetSampleList handed out; pointers to it must not be kept across a change
// of membership.
void FGroup::InvalidateList() { fSampleList.reset(); }

// Returns the members in the order of the samples pane, or in joining order when there is no pane.
// The list belongs to the group and stays cached, so a new order in the pane shows only after
// InvalidateList.
FSampleList* FGroup::GetSampleList()
{
    if (fSampleList) return fSampleList.get();
    auto list = std::make_unique<FSampleList>();
    IAnalysisHost* host = GetHost();
    if (TwistListRootNode* rows = host != nullptr ? host->SamplesPaneRoot() : nullptr) {
        for (FAnalysisNode* node = rows->Child(); node != nullptr; node = node->Next()) {
            auto* sampleNode = dynamic_cast<FSampleNode*>(node);
            // The first row that is not a sample ends the walk; rows behind it are not looked at.
            if (sampleNode == nullptr) break;
            FSample* sample = sampleNode->GetSample();
            if (sample != nullptr && ContainsSample(sample)) list->Add(sample);
        }
    } else {
        TSArray<FSample*> samples;
        MemberSamples(samples);
        for (SInt32 i = 0; i < samples.GetCount(); ++i) list->Add(samples[i]);
    }
    // The finished list is stored only now, so an exception while filling it leaves no partial
    // list in the cache.
    fSampleList = std::move(list);
    return fSampleList.get();
}

// Identities for which the host finds no sample are left out, so the result can be shorter than
// the member list.
void FGroup::MemberSamples(TSArray<FSample*>& out) const
{
    out.Clear();
    if (fWorkspace == nullptr) return;
    for (SInt32 i = 0; i < fMembers.GetCount(); ++i)
        if (FSample* sample = GetHost()->SampleByID(fMembers[i])) out.InsertItem(out.GetCount(), sample);
}

SInt32 FGroup::GetIndexOf(FSample* sample) { return sample != nullptr ? GetSampleList()->GetIndexOf(sample) : -1; }

// Counts from 1 and gives -1 when nothing is found. Only the sample number is compared, not the
// rest of the identity.
SInt32 FGroup::GetIndexOf(const SampleIDT& id)
{
    if (fWorkspace == nullptr) {
        // No workspace, no pane: the members in the order they joined.
        for (SInt32 i = 0; i < fMembers.GetCount(); ++i)
            if (fMembers[i].sampleID == id.sampleID) return i + 1;
        return -1;
    }
    FSampleList* list = GetSampleList();
    for (SInt32 i = 1; i <= static_cast<SInt32>(list->GetCount()); ++i) {
        FSample* sample = list->Get(i);
        if (sample != nullptr && sample->GetSampleID().sampleID == id.sampleID) return i;
    }
    return -1;
}

// Counts from 0, unlike the search by identity: the first sample gives 0. The name is compared
// exactly with the sample's "Sample" attribute.
SInt32 FGroup::GetIndexOf(const SString& name)
{
    FSampleList* list = GetSampleList();
    for (SInt32 i = 1; i <= static_cast<SInt32>(list->GetCount()); ++i) {
        SString value;
        FSample* sample = list->Get(i);
        if (sample != nullptr && sample->HasAttribute(SString("Sample"), value) && value.IsEqual(name)) return i - 1;
    }
    return -1;
}

FSample* FGroup::GetNthSample(const SString& n)
{
    if (fWorkspace == nullptr) return nullptr;
    float parsed = 0;
    n.CopyTo(parsed);
    // Converting a float that is too large to an integer is undefined, so values from 2e9 up,
    // infinities and NaN become the largest index instead. Fractions are dropped, and anything
    // below 1 becomes 1: "2.7" asks for sample 2 and "0" for sample 1.
    SInt32 index = std::isfinite(parsed) && parsed < 2e9f ? static_cast<SInt32>(parsed) : 0x7FFFFFFF;
    if (index < 1) index = 1;
    return GetSampleList()->Get(index);
}

// Collects the members that pass every test, in the order they joined, up to maxCount; a maxCount
// of 0 or less sets no limit.
SInt32 FGroup::GetMatchingSamples(const SString& path, SStringAVTable& iteration, SStringAVTable& keywords,
                                  SStringAVTable& reagents, TSArray<FSample*>& out, SInt32 maxCount)
{
    out.Clear();
    if (maxCount <= 0) maxCount = fMembers.GetCount();
    // A request by position yields one sample at most and looks at neither the path nor the other
    // tables.
    if (IteratesByNth(iteration)) {
        if (FSample* sample = GetNthSample(Cell(iteration, 0, 1))) out.InsertItem(0, sample);
        return out.GetCount();
    }
    if (fWorkspace == nullptr) return 0;
    // Each row holds an attribute name and the exact value it must have. All rows must be met, so
    // an empty table lets every sample pass.
    auto meets = [](FSample* sample, SStringAVTable& table) {
        for (SInt32 row = 0; row < table.GetNRows(); ++row) {
            SString value;
            if (!sample->HasAttribute(Cell(table, row, 0), value)) return false;
            if (!value.IsEqual(Cell(table, row, 1))) return false;
        }
        return true;
    };
    for (SInt32 i = 0; i < fMembers.GetCount() && out.GetCount() < maxCount; ++i) {
        FSample* sample = GetHost()->SampleByID(fMembers[i]);
        if (sample == nullptr) continue;
        if (!path.IsEmpty()) {
            FAnalysisNode* found = nullptr;
            // With a path given, a sample that has no node can't hold the population and is passed
            // over.
            if (sample->GetNode() == nullptr || !sample->GetNode()->HasPopulation(path, found)) continue;
        }
        if (!sample->HasParmsAndReagents(reagents)) continue;
        if (!meets(sample, iteration) || !meets(sample, keywords)) continue;
        out.InsertItem(out.GetCount(), sample);
    }
    return out.GetCount();
}

// Builds the keyword and reagent tables of the other form from a model sample, so that the result
// holds the samples that resemble the model in the named keywords and parameters.
SInt32 FGroup::GetMatchingSamples(const SString& path, SStringAVTable& iteration, SStringArray& keywordNames,
                                  SStringArray& parameterNames, bool ignoreStains, FSample* model,
                                  TSArray<FSample*>& out, SInt32 maxCount)
{
    SStringAVTable keywords, reagents;
    if (IteratesByNth(iteration))
        return GetMatchingSamples(path, iteration, keywords, reagents, out, maxCount);
    // Without a model there are no values to compare the keywords with, so the answer is the first
    // sample of the list, or nothing if the list is empty.
    if (model == nullptr && keywordNames.GetCount() > 0) {
        out.Clear();
        if (FSample* first = GetSampleList()->GetFirst()) out.InsertItem(0, first);
        return out.GetCount();
    }
    for (SInt32 i = 0; i < parameterNames.GetCount(); ++i) {
        SString stain;
        if (!ignoreStains && model != nullptr) {
            GParameter* parameter = model->FindParmByName(*parameterNames[i], false);
            // If the model itself doesn't have a named parameter, nothing can resemble it and the
            // result is empty. A keyword missing from the model is treated more mildly further
            // down: it is just not demanded.
            if (parameter == nullptr) {
                out.Clear();
                return 0;
            }
            parameter->GetStain(stain);
        }
        reagents.AddItem(*parameterNames[i], stain);
    }
    if (model != nullptr) {
        for (SInt32 i = 0; i < keywordNames.GetCount(); ++i) {
            SString value;
            if (model->HasAttribute(*keywordNames[i], value)) keywords.AddItem(*keywordNames[i], value);
        }
    }
    return GetMatchingSamples(path, iteration, keywords, reagents, out, maxCount);
}

// ---- keyword choosers -----------------------------------------------------------------------

void FGroup::AddToGlobalAttributeFavorites(const SString& keyword)
{
    SStringArray& favorites = FavoriteKeywords();
    // Keeps each favorite in the list once.
    if (favorites.FindIndexOf(keyword) >= 0) return;
    favorites.InsertItemAt(favorites.GetCount(), keyword);
    favorites.Sort(true);
}

const SStringArray& FGroup::GetGlobalAttributeFavorites() { return FavoriteKeywords(); }

// Appends to out without clearing it: the favorites and a "-" first if asked for, then the
// workspace's keywords. A favorite can thus appear twice. Unless all is set, only keywords that
// the list finds interesting are added.
void FGroup::GetAllAttributeNames(FWorkspace* workspace, SStringArray& out, bool all, bool favorites)
{
    if (workspace == nullptr) return;
    FKeywordList& list = AnalysisHostOf(workspace)->Keywords();
    list.Sort();
    if (favorites && FavoriteKeywords().GetCount() > 0) {
        out.Append(FavoriteKeywords());
        out.InsertItemAt(out.GetCount(), SString("-"));
    }
    // The list's length is not asked for; the loop ends when GetKeyword fails or gives an empty
    // name.
    for (SInt32 i = 0;; ++i) {
        SString name;
        unsigned char numeric = 0;
        if (!list.GetKeyword(i, name, numeric, nullptr) || name.IsEmpty()) break;
        if (all || list.KeyWordIsInteresting(name)) out.InsertItemAt(out.GetCount(), name);
    }
}

// ---- XML form -------------------------------------------------------------------------------

SXMLElement* FGroup::StreamToXML()
{
    // Held by a smart pointer so that an exception frees the partly built tree; the caller
    // receives ownership at the end. Child elements pass to their parent in the same way.
    auto element = std::make_unique<SXMLElement>(SString(kGroupElement), 4);
    StreamGOToXML(element.get());
    // IDs are written as signed numbers: 0xFFFFFFFF appears as -1, and the cast in StreamFromXML
    // turns it back.
    const SInt32 id = static_cast<SInt32>(fID);
    element->Add(kGroupIDAttribute, id);
    const SInt16 style = fStyle >= 1 && fStyle <= 8 ? fStyle : 1;
    element->AddAttribute("TextStyle", SString(kTextStyleNames[style - 1]));
    element->Add("foreground", fColor);

    auto refs = std::make_unique<SXMLElement>(SString("SampleRefs"), fMembers.GetCount());
    for (SInt32 i = 0; i < fMembers.GetCount(); ++i) {
        auto ref = std::make_unique<SXMLElement>(SString("SampleRef"), 0);
        fMembers[i].StreamToXML(ref.get(), nullptr);
        refs->AddElement(ref.release());
    }
    element->AddElement(refs.release());

    // The group with ID 0 is written without rules, and StreamFromXML returns before it would look
    // for them.
    if (fID != 0) {
        const bool live = fAttributes.live != 0, synchronized = fAttributes.synchronized != 0,
                   mismatch = fAttributes.stainMismatch != 0;
        element->Add("live", live);
        element->Add("synchronized", synchronized);
        element->Add("stainMisMatch", mismatch);
        for (SInt32 i = 0; i < fAttributes.matchPanels.GetCount(); ++i)
            element->AddAsElement("MatchPanel", *fAttributes.matchPanels[i]);
        element->AddAsElement("CriteriaFormula", fAttributes.criteriaFormula);
        auto criteria = std::make_unique<SXMLElement>(SString("Criteria"), fAttributes.nCriteria);
        if (!fAttributes.refGroupName.IsEmpty()) criteria->AddAttribute("refGroupName", fAttributes.refGroupName);
        // Written only when set; without the attribute the reader's default leads back to 0.
        if (fAttributes.refGroupOnly != 0) criteria->AddAttribute("refGroupFunction", SString("only"));
        for (SInt32 i = 0; i < fAttributes.nCriteria && i < fAttributes.criteria.GetCount(); ++i) {
            const ValCriteria c = fAttributes.criteria[i];
            auto criterion = std::make_unique<SXMLElement>(SString("Criterion"), 0);
            criterion->AddAttribute("keyword", CriterionText(c.keyword));
            criterion->AddAttribute("value", CriterionText(c.value));
            criterion->AddAttribute(
                "connector", SString(c.connector >= 1 && c.connector <= 3 ? kConnectorNames[c.connector - 1] : ""));
            criterion->AddAttribute(
                "function", SString(c.comparator >= 1 && c.comparator <= 8 ? kComparatorNames[c.comparator - 1] : ""));
            criteria->AddElement(criterion.release());
        }
        element->AddElement(criteria.release());
    }
    return element.release();
}

// Restores the group from its element. The ID comes first, because it decides whether members and
// rules are read at all.
bool FGroup::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    // Elements made in memory keep their attributes as text until asked.
    element->ConvertAttributes();
    SInt32 id = 0;
    if (element->Get(kGroupIDAttribute, id)) {
        fID = static_cast<UInt32>(id);
    } else {
        // After groups 3 and 9 have been read, a group without an ID gets 10 and the counter moves
        // on to 11. The ID 0xFFFFFFFF doesn't move the counter, since adding 1 would wrap to 0.
        fID = sNextDefaultGroupID;
    }
    // IDs read so far stay taken for groups that carry none.
    if (fID != 0xFFFFFFFFu && fID + 1 > sNextDefaultGroupID) sNextDefaultGroupID = fID + 1;

    StreamGOFromXML(element);
    SString style;
    fStyle = 1;
    if (element->GetAttributeValue("TextStyle", style)) {
        const SInt32 index = IndexOfName(kTextStyleNames, style);
        fStyle = static_cast<SInt16>(index >= 0 ? index + 1 : 1);
    }
    element->Get("foreground", fColor);

    SXMLElement* refs = FirstChild(element, "SampleRefs");
    if (fID == 0) {
        // The all-samples group is filled from the sample manager; its list
        // is skipped on purpose, not left unread.
        if (refs != nullptr) refs->SetAllRead();
        return true;
    }
    if (refs != nullptr) {
        // A reference that can't be read is skipped without failing the group, and Add ignores a
        // repeated one.
        ForEachChild(refs, "SampleRef", [&](SXMLElement* ref) {
            SampleIDT sampleID;
            if (sampleID.StreamFromXML(ref, nullptr)) Add(sampleID);
        });
    }
    // The answer is that of the rules alone: it is false when there is no Criteria element,
    // although the members have been taken in by then.
    return ReadV200Criteria(element);
}

bool FGroup::ReadV200Criteria(SXMLElement* element)
{
    if (element == nullptr) return false;
    element->ConvertAttributes();
    bool flag = false;
    // Each of the three switches keeps its present value if its attribute is missing.
    if (element->Get("live", flag)) fAttributes.live = flag ? 1 : 0;
    if (element->Get("synchronized", flag)) fAttributes.synchronized = flag ? 1 : 0;
    if (element->Get("stainMisMatch", flag)) fAttributes.stainMismatch = flag ? 1 : 0;
    SXMLElement* criteria = FirstChild(element, "Criteria");
    if (criteria == nullptr) return false;
    criteria->ConvertAttributes();

    SString name;
    fAttributes.refGroupName.Clear();
    if (criteria->GetAttributeValue("refGroupName", name)) fAttributes.refGroupName = name;
    SString function;
    if (criteria->GetAttributeValue("refGroupFunction", function)) {
        if (function.IsEqual(SString("only"))) {
            fAttributes.refGroupOnly = 1;
        } else if (function.IsEqual(SString("also"))) {
            fAttributes.refGroupOnly = 0;
        } else {
            // An unknown function stops the reading here, before the panels, the criteria and the
            // formula are touched.
            Notify(kUnknownVersionNotice, "");
            return false;
        }
    } else {
        bool also = false;
        criteria->Get("also", also, false);
        fAttributes.refGroupOnly = also ? 1 : 0;
    }

    fAttributes.matchPanels.Clear();
    ForEachChild(element, "MatchPanel", [&](SXMLElement* panel) {
        SString text;
        panel->GetContent(text);
        fAttributes.matchPanels.InsertItemAt(fAttributes.matchPanels.GetCount(), text);
    });
    ReadV200CriteriaList(criteria);
    if (SXMLElement* formula = FirstChild(element, "CriteriaFormula")) {
        SString text;
        formula->GetContent(text);
        fAttributes.criteriaFormula = text;
    }
    return true;
}

void FGroup::ReadV200CriteriaList(SXMLElement* criteria)
{
    fAttributes.criteria.Clear();
    ForEachChild(criteria, "Criterion", [&](SXMLElement* child) {
        // More than the dialog can hold would fail every later match.
        if (fAttributes.criteria.GetCount() >= kMaxCriteria) return;
        ValCriteria c;
        SString text;
        child->ConvertAttributes();
        child->GetAttributeValue("keyword", text);
        SetCriterionText(c.keyword, text);
        // The text is emptied before each read, so that an attribute that is missing can't take
        // over the content of the one before.
        text.Clear();
        child->GetAttributeValue("value", text);
        SetCriterionText(c.value, text);
        text.Clear();
        child->GetAttributeValue("connector", text);
        // IndexOfName gives -1 for an unknown name, so the sum is 0: "Or" at index 1 becomes 2,
        // and an unknown connector becomes 0, which the matching skips.
        c.connector = static_cast<UInt8>(IndexOfName(kConnectorNames, text) + 1);
        text.Clear();
        child->GetAttributeValue("function", text);
        c.comparator = static_cast<UInt8>(IndexOfName(kComparatorNames, text) + 1);
        fAttributes.criteria.InsertItem(fAttributes.criteria.GetCount(), c);
    });
    fAttributes.nCriteria = static_cast<SInt16>(fAttributes.criteria.GetCount());
}

// ---- binary form of the criteria ------------------------------------------------------------

void FGroup::WriteCriteria(SCommonStreamIO& stream)
{
    // The order and widths of everything written from here on must agree with the newest layout
    // that ReadCriteria accepts.
    stream.LogMilestone(SString("Group criteria."), SString());
    // The smaller of the two counts is written, so the number in the stream equals the number of
    // records that follow.
    const SInt16 count = static_cast<SInt16>(
        fAttributes.nCriteria < fAttributes.criteria.GetCount() ? fAttributes.nCriteria : fAttributes.criteria.GetCount());
    stream << static_cast<UInt8>(fAttributes.live);
    stream << static_cast<UInt16>(fAttributes.matchPanels.GetCount());
    stream << static_cast<UInt16>(count);
    // The panel block is left out when there are no panels; the reader makes the same test on the
    // panel count.
    if (fAttributes.matchPanels.GetCount() > 0 && !fAttributes.matchPanels.StreamTo(stream)) Throw_(writErr);
    for (SInt32 i = 0; i < count; ++i) {
        const ValCriteria c = fAttributes.criteria[i];
        stream << static_cast<UInt16>(c.connector) << static_cast<UInt16>(c.comparator);
        stream << CriterionText(c.keyword) << CriterionText(c.value);
    }
    stream << fAttributes.criteriaFormula << fAttributes.refGroupName;
    stream << static_cast<UInt8>(fAttributes.refGroupOnly) << static_cast<UInt8>(fAttributes.synchronized)
           << static_cast<UInt8>(fAttributes.stainMismatch);
}

// Reads the rules in the layout of the stream's version. Everything is reset first, so fields that
// an older version lacks keep their defaults. Version 75, for example, has length-prefixed
// strings, the reference group and the synchronized switch, but no formula and no stainMismatch,
// which stays 1.
void FGroup::ReadCriteria(SCommonStreamIO& stream)
{
    InitAttributes(fAttributes);
    const SInt32 version = stream.GetVersion();
    UInt8 live = 0;
    UInt16 panels = 0, count = 0;
    stream >> live >> panels >> count;
    // Checked before any record is read, so a damaged count can't fill the array beyond what
    // matching allows.
    if (count > static_cast<UInt16>(kMaxCriteria)) Throw_(err_BadStreamData);
    fAttributes.live = live;
    if (panels > 0) {
        if (version > 82) {
            if (!fAttributes.matchPanels.StreamFrom(stream)) Throw_(err_BadStreamData);
        } else {
            for (UInt16 i = 0; i < panels; ++i)
                fAttributes.matchPanels.InsertItemAt(fAttributes.matchPanels.GetCount(), ReadOldString(stream));
        }
    }
    for (UInt16 i = 0; i < count; ++i) {
        UInt16 connector = 0, comparator = 0;
        stream >> connector >> comparator;
        SString keyword, value;
        if (version > 82) {
            stream >> keyword >> value;
        } else {
            keyword = ReadOldString(stream);
            value = ReadOldString(stream);
            // Old records hold a third string that is not used; it must still be read, or the next
            // record would start in the wrong place.
            ReadOldString(stream);
        }
        ValCriteria c;
        c.connector = static_cast<UInt8>(connector);
        c.comparator = static_cast<UInt8>(comparator);
        // Strings in newer streams can have any length, so they are cut to what a criterion can
        // hold.
        SetCriterionText(c.keyword, CutCriterionText(keyword));
        SetCriterionText(c.value, CutCriterionText(value));
        fAttributes.criteria.InsertItem(fAttributes.criteria.GetCount(), c);
    }
    fAttributes.nCriteria = static_cast<SInt16>(count);
    if (version > 82) {
        stream >> fAttributes.criteriaFormula >> fAttributes.refGroupName;
        stream >> fAttributes.refGroupOnly;
    } else if (version > 22) {
        fAttributes.refGroupName = ReadOldString(stream);
        stream >> fAttributes.refGroupOnly;
    }
    if (version > 70) stream >> fAttributes.synchronized;
    if (version > 84) stream >> fAttributes.stainMismatch;
}
