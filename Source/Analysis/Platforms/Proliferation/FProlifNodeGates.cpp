// The proliferation node's range marker (where the undivided peak lies), the
// gates and populations it makes for the fitted generations and the overlay
// of those populations.
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/TruncToShort.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr SInt16 kProlifNoModelNotice = 151;
constexpr const char* kProlifGatePrefixPrompt = "Enter the prefix for the new subsets' names:";
constexpr const char* kProlifGatePrefix = "Generation #";
constexpr short kProlifRangePalette = 128;
constexpr long kProlifFirstRangeColour = 18;
constexpr long kProlifLastRangeColour = 34;
// Side of the square frame in which the gates are laid out; channels are scaled to it.
constexpr SInt16 kProlifFrameSize = 256;

// Undoes the Pascal layout AddModel writes: byte 0 gives the length, the text starts at byte 1.
SString ProlifOptionName(const Str31 name) { return SString(reinterpret_cast<const char*>(name + 1), name[0]); }

}  // namespace

// ---- ranges ---------------------------------------------------------------------------------------

void FProlifNode::AddRange(ObRangeMarker* marker)
{
    // The node works with one range at a time, so a former one has to be deleted first. From here
    // on the node owns the marker, and DeleteRangeFromList frees it.
    AssertMsg_(fRanges.empty(), "fRangeArray.GetCount() == 0");
    marker->SetMaskBit(1);
    NodeModified();
    fRanges.push_back(marker);
    marker->SetShowAnnotation(false);
    // Drops the present fit; the next one takes the marker's name into the slot of the undivided
    // peak.
    InvalidateDataSelf();
}

bool FProlifNode::DeleteRange(const SString& name)
{
    ObRangeMarker* marker = FindMarkerByName(name, nullptr);
    if (marker == nullptr) return false;
    // Asked while the marker still exists. A range that no option names has not shaped the fit, so
    // the fit may stay.
    if (RangeInUse(name)) InvalidateData(false);
    DeleteRangeFromList(marker);
    SetSource(nullptr, false);
    NodeContentChanged();
    return true;
}

void FProlifNode::DeleteRangeFromList(ObRangeMarker* marker)
{
    // A marker that is not in the list is left alone and not deleted, since the node does not own
    // it.
    auto found = std::find(fRanges.begin(), fRanges.end(), marker);
    if (found == fRanges.end()) return;
    fRanges.erase(found);
    delete marker;
    TellWindowRangesChanged();
}

void FProlifNode::RangeChanged(ObRangeMarker* marker)
{
    NodeModified();
    SString name;
    marker->GetName(name);
    // Moving a range alters the fit just as deleting it does, but only when an option slot refers
    // to it by name.
    if (RangeInUse(name)) InvalidateData(false);
    SetSource(nullptr, false);
    NodeContentChanged();
}

// Compares the name with those held in the option slots, where AddModel copies the name of the
// first range.
bool FProlifNode::RangeInUse(const SString& name) const
{
    for (const FixValueOptions& slot : fOptions.slot)
        if (ProlifOptionName(slot.name).IsEqual(name)) return true;
    return false;
}

ObRangeMarker* FProlifNode::FindMarkerByName(const SString& name, SInt16* position) const
{
    for (size_t i = 0; i < fRanges.size(); ++i) {
        // Positions count from 1, in step with NthCCRange, which leaves 0 free to mean "not
        // found". With equal names the first marker wins.
        if (position != nullptr) *position = static_cast<SInt16>(i + 1);
        SString held;
        fRanges[i]->GetName(held);
        if (held.IsEqual(name)) return fRanges[i];
    }
    if (position != nullptr) *position = 0;
    return nullptr;
}

ObRangeMarker* FProlifNode::NthCCRange(SInt16 n) const
{
    AssertMsg_(n <= 1, "inRowNum <= 1");
    // Takes the 1-based position: 1 gives the first marker, while 0, a negative number or one past
    // the end gives null.
    return n >= 1 && static_cast<size_t>(n) <= fRanges.size() ? fRanges[static_cast<size_t>(n - 1)] : nullptr;
}

void FProlifNode::AddAllPolys(ObDrawList& list)
{
    long colour = kProlifFirstRangeColour;
    for (ObRangeMarker* marker : fRanges) {
        marker->SetFillColor(IndexToColor(colour, kProlifRangePalette));
        // Colours run from 18 to 34 and start over, so 17 markers get different colours before one
        // repeats.
        colour = colour == kProlifLastRangeColour ? kProlifFirstRangeColour : colour + 1;
        list.Add(marker);
    }
}

// ---- generation gates -----------------------------------------------------------------------------

void FProlifNode::CreateGates()
{
    // Emptied before any of the early returns, so that ShowOverlay does nothing after a cancelled
    // or failed attempt instead of showing the previous set.
    fGenerationNodes.clear();
    if (!fModels.valid) {
        Notify(kQyntelNotifyStringsTable, kProlifNoModelNotice, "");
        return;
    }
    SString prefix;
    if (!NameQuestionService::Get().Ask(SString(kProlifGatePrefixPrompt), SString(kProlifGatePrefix), prefix)) return;

    auto* parent = dynamic_cast<FPopulationNode*>(Parent());
    if (parent == nullptr) Throw_('nilP');
    GParameter* x = GetXParameter();
    FGateMgr* gates = nullptr;
    FSample* sample = GateSampleOf(this, gates);
    if (x == nullptr || sample == nullptr || gates == nullptr) return;
    SString xName;
    x->GetName(xName);
    GraphSpec* spec = GetGraphSpec(1);
    // Converts channels to frame units. With a range of 1024 the factor is 256 / 1024 = 0.25, so
    // channel 512 lands at 128.
    const float scale = 1.0f / static_cast<float>(x->GetDataRange(true)) * static_cast<float>(kProlifFrameSize);

    const SInt32 n = fGenerations;
    fGenerationNodes.reserve(static_cast<size_t>(n));
    // Gate k runs from the midpoint to peak k + 1 up to one channel below
    // gate k - 1; the first reaches as far above its peak, the last as far
    // below its own as the half-distance before it.
    // A fit gone astray can put peaks anywhere (or at NaN): pinned well
    // inside what the sums below can hold.
    auto peak = [&](SInt32 g) {
        const double position = CCProlif::GetProlifPeakPosition(g, fModels, x);
        // NaN would pass through std::clamp unchanged, and converting it to an integer is
        // undefined. The limit of 2^28 keeps the difference of two peaks within 2^29, well inside
        // 32 bits.
        if (std::isnan(position)) return SInt32{0};
        constexpr double kFar = 1 << 28;
        return static_cast<SInt32>(std::clamp(position, -kFar, kFar));
    };
    // With peaks at 800, 700 and 580 the half-distance starts at 50 and the gates become 750 to
    // 850, then 640 to 749 (half is now 60), then 520 to 639.
    SInt32 p = peak(0);
    SInt32 half = (p - peak(1)) / 2;
    SInt32 upper = p + half;
    for (SInt32 k = 0; k < n; ++k) {
        SInt32 lower = 0;
        if (k == n - 1) {
            lower = p - half;
        } else {
            const SInt32 q = peak(k + 1);
            half = (p - q) / 2;
            lower = p - half;
            // The next peak moves into p only after lower has been worked out from the current
            // one.
            p = q;
        }
        SString name(prefix);
        // A leading zero keeps the names in order when sorted as text: with 12 generations number
        // 3 becomes "03" and 10 stays "10".
        if (n > 9 && k <= 9) name.Append('0');
        name.Append(k);

        // Held by the unique_ptr until a gate has been made from it, so the break after a failed
        // MakeGate frees the marker.
        auto marker = std::make_unique<ObRangeMarker>(SDimension16{kProlifFrameSize, kProlifFrameSize}, false);
        marker->SetName(name);
        marker->SetTinting(false);
        marker->SetConverters(new FScaleConverter(xName, sample), nullptr);
        // Each gate a step higher, so that neighbours do not overlap on the graph.
        const float level = static_cast<float>(k) / static_cast<float>(n) * 0.7f + 0.3f;
        marker->SetGateRange(TruncToShort(static_cast<float>(lower) * scale),
                             TruncToShort(static_cast<float>(upper) * scale), level);
        marker->SetXAxisName(xName);
        FPolygonGate* gate = gates->MakeGate(spec, marker.get(), parent);
        // Without a free gate bit no further generation can be gated.
        if (gate == nullptr) break;
        // The gate has taken the marker over, so it must not be freed here as well.
        marker.release();
        FPopulationNode* node = AddGatePopulation(gate, parent, name);
        if (node == nullptr) break;
        fGenerationNodes.push_back(node);
        // One channel lower, so neighbouring gates do not share a channel. This uses lower from
        // the current round and must stay last.
        upper = lower - 1;
    }
}

void FProlifNode::ShowOverlay()
{
    if (fGenerationNodes.empty()) return;
    FPopulationNode* dependent = FindDependentGateNode();
    if (dependent == nullptr) return;
    // Asks for at least one child besides the generation populations: with 8 of those, 9 children
    // are needed.
    if (dependent->CountChildren() < static_cast<SInt32>(fGenerationNodes.size()) + 1) return;
    // A population deleted since the gates were made must not be touched.
    for (FPopulationNode* node : fGenerationNodes) {
        bool present = false;
        for (FAnalysisNode* child = dependent->Child(); child != nullptr && !present; child = child->Next())
            present = child == node;
        if (!present) return;
    }
    GParameter* x = GetXParameter();
    if (x == nullptr) return;
    SString name;
    x->GetDescriptor(name);
    if (FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(
            fGenerationNodes.data(), static_cast<long>(fGenerationNodes.size()), dependent))
        overlay->CreateXbyAll(name, false);
}
