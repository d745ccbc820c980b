// The cell-cycle node's results going out: the overlay statistic, the
// attributes shown, QYML statistic commands, table-editor columns, the layout
// table's text and annotations (the tables themselves are filled beside the
// windows, Source/UI/Platforms/DNACellCycle/FCCNodeTables.cpp).
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const kCCStatsInvalidText = "Invalid";

// The attribute-text value of name, empty when absent.
SString CCStatAttribute(SAttribValueSet& set, const char* name, bool& present)
{
    const char* value = set.FindAttribute(name);
    // The flag tells a missing attribute from one that is there with an empty value, as both
    // return empty text.
    present = value != nullptr;
    return SString(value != nullptr ? value : "");
}

}  // namespace

// ---- overlay statistic -----------------------------------------------------------------------

void FCCNode::SetStat(SString attributes)
{
    // The new text is stored before the window is told and the data invalidated, so whatever reads
    // it in response finds the new statistic.
    StoreStat(attributes);
    TellWindowStatChanged();
    InvalidateData(false);
}

// Builds "type:stain", or "type:channel" when there is no stain. Attributes statType "Mean" and
// channel "FL2" give "Mean:FL2"; without a statType the colon is left out as well.
SString FCCNode::GetPresentableStat() const
{
    SAttribValueSet set;
    set.SetAttributeList(GetStat());
    bool has = false;
    SString out;
    const SString type = CCStatAttribute(set, "statType", has);
    if (has) {
        out.Append(type);
        out.Append(':');
    }
    const SString stain = CCStatAttribute(set, "stain", has);
    // Emptiness is tested here and not presence, so a stain attribute with an empty value also
    // falls back to the channel.
    if (!stain.IsEmpty())
        out.Append(stain);
    else
        out.Append(CCStatAttribute(set, "channel", has));
    return out;
}

void FCCNode::ReadStatString(const SString& s, EStatType& kind, SString& channel, SString& stain, SInt32& percentile)
{
    SAttribValueSet set;
    set.SetAttributeList(s);
    bool has = false;
    // The percentile is read first because the lookup of the statistic's kind takes it as an
    // argument. A missing or non-numeric parameter reads as 0.
    percentile = std::atol(CCStatAttribute(set, "parameter", has).Data());
    kind = FStatNode::StatNameLookup(CCStatAttribute(set, "statType", has), percentile);
    channel = CCStatAttribute(set, "channel", has);
    stain = CCStatAttribute(set, "stain", has);
}

// ---- attribute choice ------------------------------------------------------------------------

SInt16 FCCNode::BuildAttributeList(unsigned char* flags, bool usePreference)
{
    // The flags are built in layers: defaults, then what the models and the overlay add, and last
    // the preference, which can only take away. The caller's buffer must hold kCCAttributeCount
    // entries. The returned count includes entry 0 when it is set, although the listings start at
    // 1.
    const bool split = ShowSSubPhases();
    for (SInt16 i = 0; i < kCCAttributeCount; ++i) flags[i] = AttributeByDefault(i) ? 1 : 0;
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        if (fModels.models[m] == nullptr) continue;
        // One model is enough to set a flag, so a listed attribute need not apply to all the
        // models.
        for (SInt16 i = 0; i < kCCAttributeCount; ++i)
            if (fModels.models[m]->AttributeApplicable(i, split)) flags[i] = 1;
    }
    // The overlay turns on the whole run of phase statistics. Without split S phases only the
    // first S entry is kept, and the other three are cleared even if a default or a model had set
    // them.
    if (OverlayLineGraph()) {
        for (SInt16 i = kAttrStatBelowG1; i <= kAttrStatAboveG2; ++i) flags[i] = 1;
        if (!split) flags[kAttrStatS2] = flags[kAttrStatS3] = flags[kAttrStatS4] = 0;
    }
    if (usePreference) {
        const SStringArray& wanted =
            Preference(GetWorkspace(), CC_LayoutTableStatistics).CC_LayoutTableStatistics;
        // An empty preference list means no filter, not an empty table.
        if (wanted.GetCount() > 0) {
            for (SInt16 i = 0; i < kCCAttributeCount; ++i) {
                // A name in the preference can't bring back an attribute that is off at this
                // point.
                if (flags[i] == 0) continue;
                SString name;
                GetAttributeName(i, name);
                bool listed = false;
                for (SInt32 k = 0; k < wanted.GetCount() && !listed; ++k) listed = wanted[k]->IsEqual(name);
                if (!listed) flags[i] = 0;
            }
        }
    }
    SInt16 count = 0;
    for (SInt16 i = 0; i < kCCAttributeCount; ++i) count = SInt16(count + (flags[i] != 0 ? 1 : 0));
    return count;
}

// ---- model lookup ----------------------------------------------------------------------------

namespace {

// Attribute code of a model on the node's histogram; a valid model needs one
// to answer even its name, so an empty one stands in when the node has none.
void CCStatsModelAttribute(CCModel* model, GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    if (histogram != nullptr) {
        model->GetModelAttribute(histogram, code, split, text);
        return;
    }
    GHistogram blank(kCCMaxHistogramBuckets, kCCMaxHistogramBuckets);
    model->GetModelAttribute(&blank, code, split, text);
}

// Every model with every set flag from 1 (the model's name is never listed):
// visit(display name of the model, attribute name); after each model's
// attributes, endModel().
template <class Visit, class EndModel>
void CCStatsEachModelAttribute(const CCModelsInfo& models, bool split, const unsigned char* flags, Visit visit,
                               EndModel endModel)
{
    for (SInt32 m = 0; m < models.nModels; ++m) {
        // A null model is passed over without endModel(), so it leaves no empty row in a caller
        // that ends rows there.
        if (models.models[m] == nullptr) continue;
        SString display;
        CCStatsModelAttribute(models.models[m], models.histogram, kAttrModel, split, display);
        for (SInt16 i = 1; i < kCCAttributeCount; ++i) {
            if (flags[i] == 0) continue;
            SString name;
            GetAttributeName(i, name);
            visit(display, name);
        }
        // Called even when no flag was set, so each non-null model still closes its row.
        endModel();
    }
}

}  // namespace

// True means that the code is a phase statistic, not that a value was found; the text stays empty
// when there is none. False tells the caller to ask the model instead.
bool FCCNode::PhaseAttributeValue(SInt16 code, SString& text)
{
    text.Clear();
    const SInt16 n = NSSubPhases();
    // The phase points run from left to right: 0 is below G1, 1 is G1, then come n S slices, G2
    // and above G2. With n 3, S1 to S3 are points 2 to 4, G2 is 5 and above G2 is 6; S4 has no
    // point and stays at -1.
    SInt16 point = -1;
    if (code == kAttrStatBelowG1) point = 0;
    else if (code == kAttrStatG1) point = 1;
    else if (code >= kAttrStatS1 && code <= kAttrStatS4) point = code - kAttrStatS1 < n ? SInt16(2 + code - kAttrStatS1) : -1;
    else if (code == kAttrStatG2) point = SInt16(n + 2);
    else if (code == kAttrStatAboveG2) point = SInt16(n + 3);
    else return false;
    SInt16 count = 0;
    FloatPoint* points = nullptr;
    double min = 0, range = 0;
    GetPhaseStats(count, points, min, range);
    // Checking against count covers both the -1 of an absent slice and statistics with fewer
    // points than expected.
    if (point >= 0 && point < count) text.Assign(points[point].y, 3);
    return true;
}

void FCCNode::ModelAttributeValue(CCModel* model, SInt16 code, SString& text)
{
    // Phase statistics belong to the node, so they read the same whichever model is asked; the
    // model is used only for the other codes.
    if (!PhaseAttributeValue(code, text)) CCStatsModelAttribute(model, fModels.histogram, code, ShowSSubPhases(), text);
}

// The name is compared with the models' display names, byte for byte, so a difference in case is a
// different model.
bool FCCNode::ModelInUse(const char* name)
{
    if (name == nullptr) return false;
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        if (fModels.models[m] == nullptr) continue;
        SString display;
        CCStatsModelAttribute(fModels.models[m], fModels.histogram, kAttrModel, ShowSSubPhases(), display);
        if (std::strcmp(display.Data(), name) == 0) return true;
    }
    return false;
}

// Looks for the model by display name in this node and hands the question to the parent when none
// matches. False from this node means that recalculation was not asked for and the models are not
// valid; out is then left untouched.
bool FCCNode::GetStatValue(const SString& attribute, const SString& model, SString& out, bool flag, bool recalc)
{
    if (recalc)
        CalcModels();
    else if (!fModels.valid)
        return false;
    // Set ahead of the search, so a known model with an unknown attribute returns true with the
    // not-applicable text.
    out.Assign(kText_NotApplicable);
    const bool split = ShowSSubPhases();
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        CCModel* candidate = fModels.models[m];
        if (candidate == nullptr) continue;
        SString display;
        CCStatsModelAttribute(candidate, fModels.histogram, kAttrModel, split, display);
        // The first model with a matching name answers; a later one with the same name is never
        // reached.
        if (!display.IsEqual(model)) continue;
        const SInt16 code = FindAttributeByName(attribute);
        if (code < 0 || code >= kCCAttributeCount) return true;
        ModelAttributeValue(candidate, code, out);
        return true;
    }
    FAnalysisNode* parent = dynamic_cast<FAnalysisNode*>(Parent());
    if (parent == nullptr) return true;
    // Population and cell-cycle parents are singled out because their call takes flag and recalc;
    // for other parents the shorter call is used and both are lost.
    if (auto* population = dynamic_cast<FPopulationNode*>(parent))
        return population->GetStatValue(attribute, model, out, flag, recalc);
    if (auto* cellCycle = dynamic_cast<FCCNode*>(parent))
        return cellCycle->GetStatValue(attribute, model, out, flag, recalc);
    return parent->GetStatValue(attribute, model, out);
}

bool FCCNode::GetStatValue(const SString& attribute, const SString& model, SString& out)
{
    // The short form asks for recalculation, so it doesn't stop at models that are not valid.
    return GetStatValue(attribute, model, out, false, true);
}

void FCCNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    commands.Clear();
    unsigned char flags[kCCAttributeCount];
    // The layout preference filters these commands, unlike the table editor's columns, which are
    // built from the full set.
    BuildAttributeList(flags, true);
    CCStatsEachModelAttribute(
        fModels, ShowSSubPhases(), flags,
        [&commands](const SString& display, SString name) {
            // The name arrives by value, so the lambda can extend it into "attribute:model"
            // without touching the caller's string. Commands are added at the end and so stay
            // grouped by model.
            name.Append(':');
            name.Append(display);
            commands.InsertItemAt(commands.GetCount(), name);
        },
        [] {});
}

// ---- table editor ----------------------------------------------------------------------------

SXMLElement* FCCNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    // The caller owns the returned element; until the release a throw frees it with the columns
    // added so far.
    auto columns = std::make_unique<SXMLElement>(SString(), 1);
    unsigned char flags[kCCAttributeCount];
    BuildAttributeList(flags, false);
    FSample* sample = ParentSample();
    SampleIDT id{};
    if (sample != nullptr) {
        id = sample->GetSampleID();
        // The ID is changed in place for the batch iteration, so this must come before the columns
        // are built from it. Without a sample the ID stays zeroed.
        ModifySampleIDForBatchIteration(*sample, group, iteration, id);
    }
    FAnalysisNode* alias = Alias(0);
    // The subset text comes from the parent of the first alias, not from this node's own parent.
    const SString subset = SubsetTextOf(alias != nullptr ? alias->Parent() : nullptr);
    CCStatsEachModelAttribute(
        fModels, ShowSSubPhases(), flags,
        [&](const SString& display, const SString& name) {
            columns->AddElement(NewTableStatisticColumn(id, XMLValue_TE_CO_Statistic, subset, name, display));
        },
        [] {});
    return columns.release();
}

// ---- layouts ---------------------------------------------------------------------------------

SString FCCNode::LayoutTableText()
{
    // Builds a heading row and then one row per model, with tabs between cells and a return after
    // each row. With attributes A and B and one model the text is the subset, A, B, then an empty
    // first cell and two commands.
    unsigned char flags[kCCAttributeCount];
    BuildAttributeList(flags, true);
    SString path;
    PopulationPath(path);
    FAnalysisNode* alias = Alias(0);
    SString text = SubsetTextOf(alias != nullptr ? alias->Parent() : nullptr);
    // This loop must skip the same entries as CCStatsEachModelAttribute, starting at 1 and passing
    // over cleared flags, or the headings no longer stand above their columns.
    for (SInt16 i = 1; i < kCCAttributeCount; ++i) {
        if (flags[i] == 0) continue;
        SString name;
        GetAttributeName(i, name);
        text.Append('\t');
        text.Append(name);
    }
    text.Append('\r');
    FSample* sample = ParentSample();
    SampleIDT id{};
    if (sample != nullptr) id = sample->GetSampleID();
    CCStatsEachModelAttribute(
        fModels, ShowSSubPhases(), flags,
        [&](const SString& display, const SString& name) {
            SString command, statistic(name), parameter(display);
            // Without a sample a null is passed in place of the ID, so the zeroed one never gets
            // into a command.
            QYML::ConstructStatCommand(command, path, statistic, parameter, sample != nullptr ? &id : nullptr, false);
            text.Append('\t');
            text.Append(command);
        },
        [&text] { text.Append('\r'); });
    return text;
}

void FCCNode::GetAdditionalAnnotations(SString& out, bool brief)
{
    out.Clear();
    const bool split = ShowSSubPhases();
    bool queued = false;
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        CCModel* model = fModels.models[m];
        if (model == nullptr) continue;
        // The return goes in front of each later model, so the text doesn't end with one. Testing
        // the text and not the index keeps a null first model from leaving a blank line.
        if (!out.IsEmpty()) out.Append('\r');
        SString display;
        CCStatsModelAttribute(model, fModels.histogram, kAttrModel, split, display);
        out.Append(display);
        // The brief form gives just the name and a period, and goes on before validity is looked
        // at, so it never schedules the task below.
        if (brief) {
            out.Append('.');
            continue;
        }
        out.Append(": ");
        if (!model->IsValid()) {
            // "Invalid", or why the fit failed; a failed fit gives the same on recalculation.
            SString why;
            CCStatsModelAttribute(model, fModels.histogram, kAttrRMSD, split, why);
            out.Append(why.IsEmpty() ? SString(kCCStatsInvalidText) : why);
            out.Append('.');
            // Only a model that is invalid without a recorded failure schedules the task, and
            // queued limits that to once per call however many such models there are.
            if (!queued && model->GetFailure() == CCFitFailure::kNone) {
                ScheduleTask('RSCl', 1890);
                queued = true;
            }
            continue;
        }
        const SInt16 codes[3] = {kAttrPctG1, kAttrPctS, kAttrPctG2};
        for (int k = 0; k < 3; ++k) {
            SString name, value;
            GetAttributeName(codes[k], name);
            CCStatsModelAttribute(model, fModels.histogram, codes[k], split, value);
            out.Append(name);
            out.Append(" = ");
            out.Append(value);
            // Semicolons separate the three values and a period closes the line, as in "M: A = 40;
            // B = 35; C = 25."
            out.Append(k < 2 ? "; " : ".");
        }
    }
}
