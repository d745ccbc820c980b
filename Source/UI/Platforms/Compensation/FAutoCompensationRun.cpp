// Running an automatic-compensation script: controls found by keyword,
// medians of their gates, a spillover matrix per set of samples, and the
// samples compensated with it.
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <vector>

namespace {

constexpr SInt32 kAutoCompUsageCounter = 48;
// Significant figures for the medians: a median of 1234.56789 is kept as a text of eight figures,
// and the later arithmetic reads that text back, not the original double.
constexpr SInt32 kAutoCompMedianFigures = 8;
constexpr SInt32 kAutoCompOnlyUncompensated = 2;
// At this mode and below it the sets come from the samples' own keyword values; any mode above 3
// runs only the set passed in as setName.
constexpr SInt32 kAutoCompAllSamples = 3;
constexpr SInt32 kAutoCompAllScripts = -1;
constexpr SInt32 kAutoCompReportLimit = 200;
const char* const kAutoCompValidationTitle = "AutoCompensation Script validation error.";

// The process-wide figures of numbers written with 0 figures, put back
// however the run ends.
class StAutoCompSigFigs {
public:
    // The old setting is saved in the initializer list, before the body overwrites it; the
    // destructor depends on that order.
    explicit StAutoCompSigFigs(SInt32 figures) : fSaved(SString::fFloatingPointSigFigs)
    {
        SString::fFloatingPointSigFigs = figures;
    }
    ~StAutoCompSigFigs() { SString::fFloatingPointSigFigs = fSaved; }
    // Copying is barred because each copy would write the saved figure back in its own destructor,
    // possibly while another object still needs its setting.
    StAutoCompSigFigs(const StAutoCompSigFigs&) = delete;
    StAutoCompSigFigs& operator=(const StAutoCompSigFigs&) = delete;

private:
    SInt32 fSaved;
};

// One entry per parameter element of the script. The five texts are read once, while the gate
// pointers and medians are filled anew for each set. The populations are borrowed from the sample
// nodes and are not deleted here.
struct AutoCompDefinition {
    SString name, keyword, value, positiveGate, negativeGate;
    FPopulationNode* positive = nullptr;
    FPopulationNode* negative = nullptr;
    // Medians by definition index, as the texts they are kept as.
    std::vector<SString> positiveMedians, negativeMedians;
};

// An absent attribute gives an empty text, so a caller can reuse one string for several reads
// without keeping the previous value.
void AutoCompAttribute(SXMLElement& element, const char* name, SString& out)
{
    if (!element.GetAttributeValue(name, out)) out.Clear();
}

bool AutoCompKeyword(FSample* sample, const SString& keyword, SString& value)
{
    value.Clear();
    return sample->GetKeywordValue(keyword, value, false);
}

// The lookup's result is not looked at, only the text it leaves: a value that stays empty equals
// an empty expected text.
bool AutoCompKeywordEquals(FSample* sample, const SString& keyword, const SString& expected)
{
    SString value;
    AutoCompKeyword(sample, keyword, value);
    return value.IsEqual(expected);
}

// Empty text counts as 0, which lets a control without a gate take part in a subtraction: "250"
// minus "" is 250.
double AutoCompTextNumber(const SString& text)
{
    double v = 0;
    if (!text.IsEmpty()) text.CopyTo(v);
    return v;
}

void AutoCompAppend(SString& text, const char* more) { text.Append(more); }

}  // namespace

// Returns the number of matrices added, and 0 when the script is not found, has no text or cannot
// be parsed. Sets are handled one at a time: find the controls, check their event counts, take
// medians, build the matrix text, add it, then apply it. A set that fails a step is left out
// without undoing matrices made for earlier sets.
SInt32 FAutoCompensation::RunScript(SString& name, SString& setName, SInt32 mode)
{
    TaskApplicationService::Get().AddUsage(kAutoCompUsageCounter, 1);

    SString scriptText;
    bool found = false;
    for (SInt32 i = 0; i < GetScriptCount() && !found; ++i) {
        SString n, t;
        if (GetScript(i, n, t) && n.IsEqual(name)) {
            scriptText = t;
            found = true;
        }
    }
    if (!found || fWorkspace == nullptr) return 0;
    FCalcDimMgr* matrices = fWorkspace->GetCalcDimMgr();
    AssertMsg_(matrices != nullptr, "calcDimMgr");
    if (matrices == nullptr) return 0;

    SXMLElement script;
    // The text is made to end in a carriage return before parsing. The length test comes first
    // because the index would be -1 for an empty text.
    if (scriptText.Length() > 0 && scriptText.Data()[scriptText.Length() - 1] != '\r') scriptText.Append('\r');
    if (scriptText.Length() == 0 || !script.StreamFrom(scriptText)) return 0;

    // The script.
    SString override, primary, secondary, secondaryValue;
    AutoCompAttribute(script, XMLAttr_AC_AS_OverrideComp, override);
    if (SXMLElement* match = script.GetFirstElement(XMLElem_AC_AS_Matching)) {
        AutoCompAttribute(*match, XMLAttr_AC_AS_MatchKey, primary);
        AutoCompAttribute(*match, XMLAttr_AC_AS_SecondaryKey, secondary);
        AutoCompAttribute(*match, XMLAttr_AC_AS_SecondaryValue, secondaryValue);
    }
    // Without a validation element the minimum stays 0, which turns the event check off.
    SInt32 minimumEvents = 0;
    bool halt = false;
    if (SXMLElement* validate = script.GetFirstElement(XMLElem_AC_AS_ValidateComp)) {
        SString text;
        AutoCompAttribute(*validate, XMLAttr_AC_VC_MinEvents, text);
        minimumEvents = SInt32(AutoCompTextNumber(text));
        AutoCompAttribute(*validate, XMLAttr_AC_VC_HaltScript, text);
        halt = text.IsEqual(SString("1"));
    }
    std::vector<AutoCompDefinition> defs;
    SXMLElement* cursor = nullptr;
    while (script.GetNextElement(XMLElem_AC_AS_Parameter, cursor) != nullptr) {
        AutoCompDefinition d;
        AutoCompAttribute(*cursor, XMLAttr_AC_AS_ParmName, d.name);
        AutoCompAttribute(*cursor, XMLAttr_AC_AS_ParmKeyword, d.keyword);
        AutoCompAttribute(*cursor, XMLAttr_AC_AS_ParmKeyValue, d.value);
        AutoCompAttribute(*cursor, XMLAttr_AC_AS_PosGate, d.positiveGate);
        AutoCompAttribute(*cursor, XMLAttr_AC_AS_NegGate, d.negativeGate);
        defs.push_back(d);
    }
    const SInt32 n = SInt32(defs.size());
    // A definition with this name is not a detector. It gets no row or column in the matrix, and
    // its negative medians serve the definitions that have no negative gate of their own.
    const SString universalName(XMLValue_AC_AS_UnivNeg);

    // Which samples take part, and the sets.
    FSampleMgr* sampleMgr = fWorkspace->GetSampleMgr();
    std::vector<FSample*> everySample, uncompensated, compensated;
    const SInt32 sampleCount = sampleMgr != nullptr ? sampleMgr->SampleCount() : 0;
    // Samples are numbered from 1 up to and including the count.
    for (SInt32 i = 1; i <= sampleCount; ++i)
        if (FSample* s = sampleMgr->GetSample(i)) everySample.push_back(s);
    SStringArray sets;
    for (FSample* s : everySample) {
        // The secondary keyword limits which samples are compensated and which sets arise from
        // them. It does not limit the controls, which are looked for later among all samples.
        if (!secondaryValue.IsBlank() && !AutoCompKeywordEquals(s, secondary, secondaryValue)) continue;
        bool hasAll = true;
        for (const AutoCompDefinition& d : defs)
            if (!d.name.IsEqual(universalName) && s->FindParmByName(d.name, false) == nullptr) hasAll = false;
        if (n > 0 && !hasAll) continue;
        (s->GetCompensatorID() == 0 ? uncompensated : compensated).push_back(s);
        if (!primary.IsBlank()) {
            SString value;
            AutoCompKeyword(s, primary, value);
            bool known = false;
            // Each distinct value is stored once, in the order first met, so samples with values
            // A, B, A give the sets A and B.
            for (SInt32 k = 0; k < sets.GetCount() && !known; ++k)
                known = sets[k]->IsEqual(value);
            if (!known) *sets[SStringArray::NextNewElement] = value;
        }
    }
    // The split into compensated and uncompensated is made once, before any matrix is applied, so
    // compensating one set does not change the targets of the next.
    std::vector<FSample*> allSamples = uncompensated;
    allSamples.insert(allSamples.end(), compensated.begin(), compensated.end());
    if (mode > kAutoCompAllSamples) {
        sets.Initialize(0);
        *sets[0] = setName;
    }
    // With no sets gathered, one blank set makes the loop below run once. A blank set means that
    // samples are not filtered by the primary keyword.
    if (sets.GetCount() == 0) *sets[0] = SString();
    // In the all-scripts run the script decides: override "1" takes all matching samples, any
    // other or missing value only the uncompensated ones. Mode 3 takes them all whatever the
    // script says.
    const bool onlyUncompensated =
        mode == kAutoCompOnlyUncompensated || (mode == kAutoCompAllScripts && !override.IsEqual(SString("1")));

    SStringArray skippedSets;
    SInt32 made = 0;
    for (SInt32 setIndex = 0; setIndex < sets.GetCount(); ++setIndex) {
        const SString set = *sets[setIndex];
        // The controls of this set.
        SInt32 universal = -1;
        // The search stops at the first definition without a control. Definitions after it may
        // still hold the previous set's pointers, so an incomplete set has to be left before they
        // are read.
        bool complete = true;
        for (SInt32 k = 0; k < n && complete; ++k) {
            AutoCompDefinition& d = defs[size_t(k)];
            d.positive = d.negative = nullptr;
            if (d.name.IsEqual(universalName)) universal = k;
            bool qualified = false;
            // The first sample that fits wins, in sample order. Both gates of a definition have to
            // be found in that same sample.
            for (FSample* s : everySample) {
                if (!set.IsBlank() && !AutoCompKeywordEquals(s, primary, set)) continue;
                if (!AutoCompKeywordEquals(s, d.keyword, d.value)) continue;
                FSampleNode* node = s->GetNode();
                if (node == nullptr) continue;
                // A blank gate name is no requirement and leaves its pointer null; a gate that is
                // named must exist, or the next sample is tried.
                FPopulationNode* positive = nullptr;
                FPopulationNode* negative = nullptr;
                if (!d.positiveGate.IsBlank() && (!node->HasPopulation(d.positiveGate, positive) || positive == nullptr))
                    continue;
                if (!d.negativeGate.IsBlank() && (!node->HasPopulation(d.negativeGate, negative) || negative == nullptr))
                    continue;
                d.positive = positive;
                d.negative = negative;
                qualified = true;
                break;
            }
            complete = qualified;
        }
        if (!complete) {
            *skippedSets[SStringArray::NextNewElement] = set.IsBlank() ? name : set;
            continue;
        }

        // Enough events in every control gate?
        SString report;
        for (AutoCompDefinition& d : defs)
            for (FPopulationNode* p : {d.positive, d.negative}) {
                if (p == nullptr) continue;
                // The gates are computed before the count is read, so that the count reflects
                // them.
                p->ComputePopulationGates();
                const SInt32 count = p->Count(true);
                // With a minimum of 100, a count of 99 is reported and 100 passes. A count of -1
                // is reported too, but anything lower is not.
                if (minimumEvents > 0 && count >= -1 && count < minimumEvents) {
                    SString populationName;
                    p->GetName(populationName);
                    report.Append(populationName);
                    AutoCompAppend(report, p == d.positive ? ": positive gate; " : ": negative gate; ");
                }
            }
        if (!report.IsEmpty()) {
            // Drops the "; " left after the last entry, before the length is measured.
            report.SetLength(report.Length() - 2);
            if (report.Length() > kAutoCompReportLimit) report = SString("several compensation control gates.");
            SString message(kAutoCompValidationTitle);
            message.Append("\rNot enough events in ");
            message.Append(report);
            NotifyPlainText(message);
            // Halting ends the whole loop, so later sets are not tried either. Without it the
            // message is only a warning and the matrix is still made.
            if (halt) break;
        }

        // Medians, kept as texts of 8 figures.
        {
            // The block ends before the matrix numbers are written, so those use the figures
            // setting that was in force before the run.
            StAutoCompSigFigs figures(kAutoCompMedianFigures);
            for (AutoCompDefinition& l : defs) {
                // Refilling with empty texts removes the previous set's medians, and a missing
                // gate then reads as 0 for every detector.
                l.positiveMedians.assign(size_t(n), SString());
                l.negativeMedians.assign(size_t(n), SString());
                // Entry i is the median of detector i within the gates of control l, so l's own
                // detector sits at l's own index.
                for (SInt32 i = 0; i < n; ++i) {
                    if (i == universal) continue;
                    bool enough = false;
                    if (l.positive != nullptr)
                        l.positiveMedians[size_t(i)].Assign(l.positive->Median(defs[size_t(i)].name, enough), 0);
                    if (l.negative != nullptr)
                        l.negativeMedians[size_t(i)].Assign(l.negative->Median(defs[size_t(i)].name, enough), 0);
                }
            }
        }
        // A definition's own negative gate takes precedence. This has to follow the median loop,
        // because the universal entry may come after the definitions that borrow from it.
        if (universal >= 0)
            for (AutoCompDefinition& l : defs)
                if (l.negative == nullptr) l.negativeMedians = defs[size_t(universal)].negativeMedians;

        // A control whose own detector reads the same in both gates has no
        // spillover to divide by: no matrix for this set.
        SString flat;
        // Uses the same rounded texts as the divisor below, so both see the same difference.
        for (SInt32 j = 0; j < n; ++j) {
            if (j == universal) continue;
            const AutoCompDefinition& d = defs[size_t(j)];
            if (AutoCompTextNumber(d.positiveMedians[size_t(j)]) - AutoCompTextNumber(d.negativeMedians[size_t(j)]) ==
                0) {
                if (!flat.IsEmpty()) flat.Append(", ");
                flat.Append(d.name);
            }
        }
        if (!flat.IsEmpty()) {
            SString message(kAutoCompValidationTitle);
            message.Append("\rThe positive and negative controls do not differ in their own detector for ");
            message.Append(flat);
            if (!set.IsBlank()) {
                message.Append(" (");
                message.Append(set);
                message.Append(")");
            }
            message.Append("; no matrix was made.");
            NotifyPlainText(message);
            continue;
        }

        // The matrix.
        SString matrixName("AutoComp");
        if (!set.IsBlank()) {
            matrixName.Append(' ');
            matrixName.Append(set);
        }
        // Set "A" with secondary value "B" gives "AutoComp A B".
        if (!secondaryValue.IsBlank()) {
            matrixName.Append(' ');
            matrixName.Append(secondaryValue);
        }
        // Tabs and line ends separate the fields of the matrix text, so one inside a name would
        // shift everything after it.
        for (char c : {'\t', '\r', '\n'})
            matrixName.Replace(c, ' ');
        // Comes after the replacement, which could make two names alike, and before the text is
        // started, since the name is its first line.
        matrices->EnsureUniqueMatrixName(matrixName);
        SString text(matrixName);
        text.Append("\r<\t>\r");
        // Maps matrix positions to definition indexes without the universal entry: with four
        // definitions and the universal one at index 1, it holds 0, 2, 3. Rows and columns both
        // follow it, which keeps each control's own detector on the diagonal.
        std::vector<SInt32> columns;
        for (SInt32 k = 0; k < n; ++k)
            if (k != universal) columns.push_back(k);
        for (size_t c = 0; c < columns.size(); ++c) {
            SString columnName(defs[size_t(columns[c])].name);
            for (char ch : {'\t', '\r', '\n'})
                columnName.Replace(ch, ' ');
            text.Append(columnName);
            text.Append(c + 1 < columns.size() ? '\t' : '\r');
        }
        // One row per control, each value a share of the rise in its own detector. If that
        // detector reads 1000 in the positive and 100 in the negative gate, the divisor is 900;
        // another detector going from 100 to 280 gives 180 / 900 = 0.2, and the diagonal is 1.
        for (SInt32 j : columns) {
            const AutoCompDefinition& d = defs[size_t(j)];
            double divisor =
                AutoCompTextNumber(d.positiveMedians[size_t(j)]) - AutoCompTextNumber(d.negativeMedians[size_t(j)]);
            // Sets with a zero difference were already turned away above, so this only guards the
            // division.
            if (divisor == 0) divisor = 1;
            for (size_t c = 0; c < columns.size(); ++c) {
                const size_t k = size_t(columns[c]);
                const float value = float(
                    (AutoCompTextNumber(d.positiveMedians[k]) - AutoCompTextNumber(d.negativeMedians[k])) / divisor);
                SString number;
                number.Assign(value, 0);
                text.Append(number);
                text.Append(c + 1 < columns.size() ? '\t' : '\r');
            }
        }
        bool notified = false;
        const SInt32 id = matrices->Add(text, notified);
        // An id of 0 or less means there is no matrix to apply, so the set is neither counted nor
        // used on samples.
        if (id <= 0) continue;
        ++made;

        // Compensate the set's samples with it.
        const std::vector<FSample*>& targets = onlyUncompensated ? uncompensated : allSamples;
        FSampleTwistWidget* outline = fWorkspace->GetSampleWidget();
        for (FSample* s : targets) {
            if (!set.IsBlank() && !AutoCompKeywordEquals(s, primary, set)) continue;
            // Each sample gets its own copy, so nothing a call does to the text reaches the next
            // sample.
            SString matrixText = text;
            // A sample with a node is compensated through the outline when there is one; otherwise
            // the parameters are added to the sample directly.
            if (outline != nullptr && s->GetNode() != nullptr)
                outline->DoCompensation(id, matrixText, s->GetNode(), false);
            else
                s->AddCompensationParms(id, matrixText, false);
        }
    }

    // The all-scripts run follows every sample added to the workspace: a
    // script whose controls are not there yet stays quiet there, or every
    // add would repeat the same message. Runs asked for in the editor say it.
    if (skippedSets.GetCount() > 0 && mode != kAutoCompAllScripts) {
        SString message("AutoCompensation Script \"");
        message.Append(name);
        message.Append("\": the compensation controls were not all found for ");
        for (SInt32 i = 0; i < skippedSets.GetCount(); ++i) {
            if (i > 0) message.Append(", ");
            message.Append(*skippedSets[i]);
        }
        message.Append("; no matrix was made for them.");
        NotifyPlainText(message);
    }
    return made;
}
