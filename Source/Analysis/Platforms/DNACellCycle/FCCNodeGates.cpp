// The cell-cycle node's named ranges (drawn on its histogram, they keep
// model peaks in place) and the phase gates made from its first model.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "Platform/Framework/LException.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/TruncToShort.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr SInt16 kCCRangeInUseNotice = 81;
constexpr SInt16 kCCGatingFailedNotice = 106;
constexpr SInt16 kCCNoModelNotice = 151;
constexpr short kCCRangePalette = 128;
constexpr long kCCFirstRangeColor = 18;
constexpr long kCCLastRangeColor = 34;
constexpr float kCCG1GateLevel = 0.8f;
constexpr float kCCSGateLevel = 0.7f;
constexpr float kCCGateLevelStep = 0.1f;
const char* const kCCGatePrefixPrompt = "Enter the prefix for the new subsets' names:";
const char* const kCCDefaultGatePrefix = "Stage";
// Name, then the two raw points (horizontal, vertical) of each pending range.
constexpr SInt32 kCCPendingRangeTokens = 5;

}  // namespace

// ---- ranges ---------------------------------------------------------------------------

void FCCNode::AddRange(ObRangeMarker* marker)
{
    // The node owns the marker from here on: fRanges holds the bare pointer and
    // DeleteRangeFromList deletes it, so the caller passes a heap object and must not free it. A
    // null is dropped before the node is marked as modified.
    if (marker == nullptr) return;
    marker->SetMaskBit(1);
    NodeModified();
    fRanges.push_back(marker);
    marker->SetShowAnnotation(false);
}

// A range counts as in use when an option slot holds its name. The link is the name and not the
// pointer, so a renamed marker no longer matches a slot that still holds the old one.
bool FCCNode::RangeInUse(const SString& name) const
{
    for (const FixValueOptions& slot : fOptions.slot)
        if (SString(slot.name).IsEqual(name)) return true;
    return false;
}

// False covers two cases, an unknown name and a range still in use; the user is told only of the
// second.
bool FCCNode::DeleteRange(const SString& name)
{
    ObRangeMarker* marker = FindMarkerByName(name, nullptr);
    if (marker == nullptr) return false;
    // This test must come before the deletion, since a slot would otherwise go on naming a range
    // that is gone.
    if (RangeInUse(name)) {
        Notify(kCCRangeInUseNotice, "");
        return false;
    }
    DeleteRangeFromList(marker);
    SetSource(nullptr, false);
    NodeContentChanged();
    return true;
}

void FCCNode::DeleteRangeFromList(ObRangeMarker* marker)
{
    // A marker that isn't in the list is left alone and not deleted. The entry goes before the
    // object, so the list never holds a dead pointer, and the window is told last, when the list
    // is already in its new state.
    const auto found = std::find(fRanges.begin(), fRanges.end(), marker);
    if (found == fRanges.end()) return;
    fRanges.erase(found);
    delete marker;
    TellWindowRangesChanged();
}

void FCCNode::RangeChanged(ObRangeMarker* marker)
{
    NodeModified();
    // A null marker still reports a change of the node but skips the refit.
    if (marker != nullptr) {
        SString name;
        marker->GetName(name);
        // Models are refitted only when an option slot names this range; moving another range
        // leaves them as they are.
        if (RangeInUse(name)) {
            InvalidateData(false);
            CalcModels();
        }
    }
    SetSource(nullptr, false);
    NodeContentChanged();
}

// The caller owns the returned array. Equal entries are merged, so it can be shorter than fRanges,
// and a null prefix or suffix counts as empty text. A range "A" with prefix "x" and suffix "y" is
// listed as "xAy".
SStringArray* FCCNode::CCRanges(const char* prefix, const char* suffix) const
{
    auto names = std::make_unique<SStringArray>();
    for (ObRangeMarker* marker : fRanges) {
        SString name;
        marker->GetName(name);
        SString entry(prefix != nullptr ? prefix : "");
        entry.Append(name);
        entry.Append(suffix != nullptr ? suffix : "");
        names->AddUnique(entry);
    }
    return names.release();
}

void FCCNode::AddAllPolys(ObDrawList& list)
{
    long entry = kCCFirstRangeColor;
    for (ObRangeMarker* marker : fRanges) {
        list.Add(marker);
        marker->SetFillColor(IndexToColor(entry, kCCRangePalette));
        // Both end colors are used, which gives 17 (18 to 34) before the cycle restarts, so the
        // 18th range has the color of the first. The color follows the position in the list, so
        // deleting a range shifts the colors of those after it.
        entry = entry >= kCCLastRangeColor ? kCCFirstRangeColor : entry + 1;
    }
}

// ---- phase gates ----------------------------------------------------------------------

void FCCNode::CreateGates()
{
    // The phases come from the first model: a failed fit gives none.
    const bool firstFailed = fModels.nModels > 0 && fModels.models[0] != nullptr && !fModels.models[0]->IsValid();
    if (!fModels.valid || firstFailed) {
        Notify(kCCNoModelNotice, "");
        return;
    }
    try {
        SString prefix;
        // A false answer ends the command quietly, before any gate exists.
        if (!NameQuestionService::Get().Ask(SString(kCCGatePrefixPrompt), SString(kCCDefaultGatePrefix), prefix))
            return;
        // The emptiness test guards back(), which needs at least one character. "Stage" becomes
        // "Stage " and yields "Stage G1", while an empty prefix yields plain "G1".
        if (!prefix.IsEmpty() && StdOfSString(prefix).back() != ' ') prefix.Append(" ");
        // An empty model list or a null first model passes the check at the top, so it is caught
        // here and ends in the gating-failed notice.
        if (fModels.nModels <= 0 || fModels.models[0] == nullptr) Throw_('nilP');
        float g1Low = 0, g1High = 0, g2Low = 0, g2High = 0;
        GetGateBoundaries(fModels.models[0], fModels.histogram, g1Low, g1High, g2Low, g2High);
        auto named = [&](const char* phase) {
            SString name(prefix);
            name.Append(phase);
            return name;
        };
        CreateGate(named("G1"), g1Low, g1High, kCCG1GateLevel);
        const SInt16 n = NSSubPhases();
        // S is cut into n equal slices between the G1 and G2 gates. With g1High 60, g2Low 120 and
        // n 3 the step is 20, giving S1 60 to 80, S2 80 to 100 and S3 100 to 120.
        const float step = (g2Low - g1High) / float(n);
        float level = kCCSGateLevel;
        float lower = g1High;
        for (SInt16 j = 0; j < n; ++j) {
            SString name = named("S");
            if (n > 1) name.Append(char('1' + j));
            // Each upper bound is worked out from g1High, so rounding doesn't build up over the
            // slices, and the next slice starts at exactly this value.
            const float upper = g1High + float(j + 1) * step;
            CreateGate(name, lower, upper, level);
            lower = upper;
            level -= kCCGateLevelStep;
        }
        // The level has dropped once per S slice by now: with one slice G2 is drawn at 0.6, with
        // three at 0.4.
        CreateGate(named("G2"), g2Low, g2High, level);
    } catch (...) {
        // Exceptions thrown by CreateGate arrive here too. Gates finished before the throw are not
        // taken back by this handler.
        Notify(kCCGatingFailedNotice, "");
    }
}

void FCCNode::CreateGate(const SString& name, float low, float high, float level)
{
    FPopulationNode* population = nullptr;
    FPolygonGate* gate = MakePhaseGate(name, low, high, level, population);
    if (AddGatePopulation(gate, population, name) == nullptr) Throw_('nilP');
}

// Takes low and high in fit units and returns a gate that isn't in the workspace yet; CreateGate
// adds it under the population handed back through the reference.
FPolygonGate* FCCNode::MakePhaseGate(const SString& name, float low, float high, float level,
                                     FPopulationNode*& population)
{
    FSample* sample = ParentSample();
    FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    population = dynamic_cast<FPopulationNode*>(Parent());
    GraphSpec* spec = GetGraphSpec(1);
    GParameter* x = GetXParameter(true);
    // Everything needed is checked together before the marker is allocated, so this throw has
    // nothing to free.
    if (sampleNode == nullptr || manager == nullptr || population == nullptr || spec == nullptr || x == nullptr)
        Throw_('nilP');
    SString xName;
    x->GetName(xName);
    auto marker = std::make_unique<ObRangeMarker>(SDimension16{256, 256}, false);
    marker->SetShowAnnotation(false);
    marker->SetName(name);
    marker->SetTinting(false);
    marker->SetConverters(new FScaleConverter(xName, sample), nullptr);
    // Scales channels to the marker's 256-unit width. With a data range of 1024 the factor is
    // 0.25, and channel 400 lands at 100.
    const float s = 256.0f / float(x->GetDataRange(true));
    // Pinned, not wrapped: a degenerate fit's bound far off the scale must
    // not turn the range the other way.
    marker->SetGateRange(TruncToShort(XChannelOfFitUnits(x, low) * s), TruncToShort(XChannelOfFitUnits(x, high) * s),
                         level);
    marker->SetXAxisName(xName);
    FPolygonGate* gate = manager->MakeGate(spec, marker.get(), population);
    if (gate == nullptr) Throw_('nilP');
    // Ownership is given up only once a gate has come back; until then a throw frees the marker.
    marker.release();  // the gate's now
    return gate;
}

// ---- pending geometry -----------------------------------------------------------------

void FCCNode::SetGateStainNames()
{
    if (fPendingRanges.IsEmpty()) return;
    SStringArray tokens;
    fPendingRanges.GetTokens(tokens, "\t");
    // A record is five tokens, and an incomplete one at the end is ignored: with 12 tokens the
    // records at 0 and 5 are read and the last two tokens dropped.
    for (SInt32 i = 0; i + kCCPendingRangeTokens <= tokens.GetCount(); i += kCCPendingRangeTokens) {
        // A range gone since it was read keeps nothing to restore.
        ObRangeMarker* marker = FindMarkerByName(*tokens[i], nullptr);
        if (marker == nullptr) continue;
        SInt32 values[4] = {0, 0, 0, 0};
        for (SInt32 k = 0; k < 4; ++k) tokens[i + 1 + k]->CopyTo(values[k]);
        // The text stores horizontal before vertical, while Point takes vertical first, hence the
        // swapped indexes: 10, 20, 30, 40 become Point{20, 10} and Point{40, 30}.
        const Point points[2] = {Point{SInt16(values[1]), SInt16(values[0])}, Point{SInt16(values[3]), SInt16(values[2])}};
        marker->SetRawPoints(points, 2);
    }
    // Clearing the text makes a later call return at once, so old points can't overwrite a range
    // moved since.
    fPendingRanges.Clear();
}
