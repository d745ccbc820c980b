
// The compensation wizard: gating of the controls. Finds each control's
// positive and negative populations in its tree and, when they are missing,
// makes them: a scatter gate from the density of forward against side
// scatter, a positive and a negative range gate from the peaks of the
// primary colour, and cleanup gates that narrow a positive to its
// brightest peak.
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/Geometry/QDPolygon.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes a cell of an existing control row only; the window's own
// writer would add rows for any row number.
void CWGateSetCell(FCompWizard& wizard, UInt32 row, SInt32 col, const SString& text)
{
    if (row == 0 || row > wizard.ControlCount()) return;
    wizard.SetCellText(row, UInt32(col), text);
}

// A gate that lives only while its scope does.
class StCWGateTemporary {
public:
    StCWGateTemporary(FGateMgr* manager, SInt16 bit) : fManager(manager), fBit(bit) {}
    ~StCWGateTemporary()
    {
        if (fBit > 0) fManager->DeleteGate(fBit);
    }
    StCWGateTemporary(const StCWGateTemporary&) = delete;
    StCWGateTemporary& operator=(const StCWGateTemporary&) = delete;
    SInt16 Bit() const { return fBit; }

private:
    FGateMgr* fManager;
    SInt16 fBit;
};

std::string CWGateStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

bool CWGateIsWizardMade(const std::string& name)
{
    return name.rfind(kCleanedGatePrefix, 0) == 0 || name.rfind(kManualGatePrefix, 0) == 0;
}

bool CWGateEndsWith(const std::string& name, const std::string& tail)
{
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

bool CWGateIsCleanup(const std::string& name) { return CWGateIsWizardMade(name) && !CWGateEndsWith(name, kScatterGateSuffix); }

std::string CWGateNodeName(FAnalysisNode* node)
{
    SString name;
    if (node != nullptr) node->GetName(name);
    return CWGateStd(name);
}

std::vector<PeakInfoT> CWGatePeaks(GHistogram& histogram, UInt32 flags)
{
    LArray* found = nullptr;
    histogram.BucketFindPeaks(found, flags);
    std::vector<PeakInfoT> peaks;
    if (found != nullptr) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(found->GetCount()); ++i) {
            PeakInfoT peak;
            if (found->FetchItemAt(i, &peak)) peaks.push_back(peak);
        }
        delete found;
    }
    return peaks;
}

// The 256-bucket histogram of a parameter over a population's events (a
// sample node: all events).
std::unique_ptr<GHistogram> CWGateHistogram(FPopulationNode* node, GParameter* parameter)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr || parameter == nullptr) return nullptr;
    node->ComputePopulationGates();
    sample->LoadParm(parameter);
    StGetFullMask mask(node);
    return std::make_unique<GHistogram>(parameter, sample->GetGateMgr(), mask.Get(), 256, 0, -1, false, false);
}

// A range gate of buckets low..high on the parameter, computed over every
// event; its bit (0 when none was free).
SInt16 CWGateTemporaryRange(FGateMgr* manager, GenericPreferences* prefs, GParameter* parameter, SInt32 low,
                            SInt32 high, FPopulationNode* node)
{
    SString name;
    parameter->GetName(name);
    GraphSpec spec(prefs);
    spec.SetGraphSpec(name, SString(), kGraphTypeHistogram, 0, 0);
    auto marker = std::make_unique<ObRangeMarker>();
    marker->SetFrameSize(SDimension16{256, 256});
    marker->SetXAxisName(name);
    marker->SetGateRange(SInt16(low), SInt16(high), 0.5f);
    FPolygonGate* gate = manager->MakeGate(&spec, marker.get(), node);
    if (gate == nullptr) return 0;
    marker.release();  // the gate's now
    const SInt16 bit = gate->GetGateBit();
    manager->SetMemberValid(bit, false);
    manager->ComputeGateByIndex(bit, -1);
    return bit;
}

// Makes sure the mask can hold the manager's bits.
void CWGateSizeMask(SInt32 mask, FGateMgr* manager)
{
    unsigned char* bytes = nullptr;
    SInt16 size = 0;
    GMM_MaskInfo(mask, bytes, size);
    const SInt16 wanted = SInt16(manager->GetMaskSize());
    if (size < wanted) GMM_ExpandMask(mask, SInt16(wanted - size));
}

}  // namespace

// ---- usable parameters ----

bool FCompWizard::UseAreaParameters(FSample* sample)
{
    if (sample == nullptr) return false;
    SInt32 all = 0, fluorescence = 0, area = 0;
    sample->ParameterCounts(all, fluorescence, area);
    return area > 1;
}

bool FCompWizard::UseParameter(FSample* sample, GParameter* parameter, bool area)
{
    if (sample == nullptr || parameter == nullptr || parameter->IsCompensated()) return false;
    SString name;
    parameter->GetName(name);
    if (!GParameter::IsFluorescenceParameter(name, parameter)) return false;
    GParameter* equivalent = area ? sample->PulseAreaEquivalent(parameter) : sample->PulseHeightEquivalent(parameter);
    return equivalent == nullptr || equivalent == parameter;
}

// ---- positive and negative populations ----

FPopulationNode* FCompWizard::GetPositiveGate(UInt32 row)
{
    if (IsUniversalNegative(row)) return nullptr;
    const SString path = CellText(row, kCWColPositive);
    FSampleNode* node = ControlNode(row);
    if (path.IsEmpty() || node == nullptr) return nullptr;
    FPopulationNode* found = nullptr;
    node->HasPopulation(path, found);
    return found;
}

FPopulationNode* FCompWizard::GetNegativeGate(UInt32 row, bool useUniversal)
{
    const SString cell = CellText(row, kCWColNegative);
    const std::string text = CWGateStd(cell);
    FSampleNode* node = nullptr;
    SString path;
    if (!text.empty() && text[0] == '*') {
        const size_t separator = text.find(kSampleGateSeparator);
        if (separator == std::string::npos) {
            AssertionFailed("iPos >= 0", __FILE__, __LINE__);
            return nullptr;
        }
        const SString sampleName(text.substr(1, separator - 1).c_str());
        path = SString(text.substr(separator + std::strlen(kSampleGateSeparator)).c_str());
        for (UInt32 other = 1; other <= ControlCount(); ++other)
            if (CellText(other, kCWColSampleName).IsEqual(sampleName)) {
                node = ControlNode(other);
                break;
            }
    } else if (text.empty() && useUniversal) {
        FPopulationNode* positive = GetPositiveGate(row);
        if (positive == nullptr) return nullptr;
        const float statistic = ComputeUniNegCompStat(positive);
        UInt32 best = 0;
        float bestDistance = 0.0f;
        for (UInt32 other = 1; other <= ControlCount(); ++other) {
            // Only universal negatives that have a negative can serve.
            if (!SampleIncluded(other) || !IsUniversalNegative(other)) continue;
            if (GetNegativeGate(other, false) == nullptr) continue;
            const float distance = std::fabs(fUniNegStats[other] - statistic);
            if (best == 0 || distance < bestDistance) {
                best = other;
                bestDistance = distance;
            }
        }
        return best == 0 ? nullptr : GetNegativeGate(best, false);
    } else {
        // An empty cell names no population (not the whole sample).
        if (text.empty()) return nullptr;
        node = ControlNode(row);
        path = cell;
    }
    if (node == nullptr) return nullptr;
    FPopulationNode* found = nullptr;
    node->HasPopulation(path, found);
    return found;
}

void FCompWizard::FindPosNegGates(UInt32 row, bool takeColourFromName)
{
    FSampleNode* sampleNode = ControlNode(row);
    if (sampleNode == nullptr) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    FSample* sample = sampleNode->GetSample();
    if (sampleNode->ChildPopulation() == nullptr) SetDesiredMessageID(kCompWizMsgNoPopulation);

    FPopulationNode* positive = nullptr;
    FPopulationNode* negative = nullptr;
    bool colourCandidate = false;  // found at a leaf or as a marked-positive first child
    FPopulationNode* at = sampleNode;
    for (;;) {
        FPopulationNode* first = at->ChildPopulation();
        if (first == nullptr) {
            if (at != sampleNode) {
                const std::string name = CWGateNodeName(at);
                // An unstained control's single leaf is its negative whatever its name.
                if (CWGateIsWizardMade(name) || name.find('+') != std::string::npos || IsUniversalNegative(row)) {
                    positive = at;
                    colourCandidate = true;
                }
            }
            break;
        }
        FPopulationNode* second = first->NextPopulation();
        if (second == nullptr) {
            at = first;
            continue;
        }
        if (second->NextPopulation() != nullptr) break;  // three or more: nothing
        const bool firstMarked = CWGateNodeName(first).find('+') != std::string::npos;
        if (firstMarked) {
            positive = first;
            negative = second;
            colourCandidate = true;
        } else if (CWGateNodeName(second).find('+') != std::string::npos) {
            positive = second;
            negative = first;
        } else {
            StEventInterceptor restricted(1);
            const bool area = UseAreaParameters(sample);
            double sumFirst = 0.0, sumSecond = 0.0;
            for (SInt16 i = 0; sample != nullptr && i < sample->GetNParms(); ++i) {
                GParameter* parameter = sample->GetParm(i, true);
                if (!UseParameter(sample, parameter, area)) continue;
                bool enough = false;
                const double a = first->Median(parameter, enough);
                const double b = second->Median(parameter, enough);
                sumFirst += a * a;
                sumSecond += b * b;
            }
            if (sumSecond >= sumFirst) {
                positive = second;
                negative = first;
            } else {
                positive = first;
                negative = second;
            }
        }
        break;
    }

    if (takeColourFromName && colourCandidate && positive != nullptr) {
        const std::string name = CWGateNodeName(positive);
        if (CWGateIsCleanup(name)) {
            const bool manual = name.rfind(kManualGatePrefix, 0) == 0;
            std::string colour =
                name.substr(std::strlen(manual ? kManualGatePrefix : kCleanedGatePrefix));
            if (!colour.empty() && colour.back() == '+') colour.pop_back();
            if (sample != nullptr && sample->FindParmByName(SString(colour.c_str()), false) != nullptr) {
                AssignFluorToRow(row, SString(colour.c_str()));
                if (manual) CWGateSetCell(*this, row, kCWColUserColor, SString("\xA5"));
            }
        }
    }

    CWGateSetCell(*this, row, kCWColPositive, SString());
    CWGateSetCell(*this, row, kCWColNegative, SString());
    SString path;
    if (!IsUniversalNegative(row)) {
        if (positive != nullptr) {
            positive->PopulationPath(path);
            CWGateSetCell(*this, row, kCWColPositive, path);
        }
        if (negative != nullptr) {
            negative->PopulationPath(path);
            CWGateSetCell(*this, row, kCWColNegative, path);
        }
    } else {
        FPopulationNode* used = negative != nullptr ? negative : positive;
        if (used != nullptr) {
            used->PopulationPath(path);
            CWGateSetCell(*this, row, kCWColNegative, path);
        }
    }
}

// ---- making the gates ----

namespace {

// The peak whose bounds pre-select bright events for the scatter gate: the
// bucket range, or false for the percentile range.
bool CWGateBrightRange(GHistogram& histogram, const std::vector<PeakInfoT>& peaks, SInt32& low, SInt32& high)
{
    const SInt32 total = histogram.GetTotal();
    const float zero = histogram.ScaleToBin(0.0f);
    SInt32 chosen = -1;
    bool stopped = false;
    for (SInt32 i = SInt32(peaks.size()) - 1; i >= 0; --i) {
        const PeakInfoT& peak = peaks[size_t(i)];
        if (chosen < 0) {
            if (peak.position > 254.0f) continue;
            if (peak.area > float(total / 40) && peak.area > 25.0f) chosen = i;
            continue;
        }
        const PeakInfoT& best = peaks[size_t(chosen)];
        const float scale = histogram.BinToScale(peak.position);
        const float bestScale = histogram.BinToScale(best.position);
        if (peak.area > float(total / 10) && peak.area > 25.0f && scale < 0.2f * bestScale) {
            stopped = true;
            break;
        }
        if (peak.area * 2.0f > best.area && peak.area > 25.0f && scale > 0.25f * bestScale) chosen = i;
    }
    if (chosen >= 0) {
        const PeakInfoT& best = peaks[size_t(chosen)];
        if (stopped || best.position >= zero + (256.0f - zero) * 0.25f) {
            low = SInt32(best.leftEdge);
            high = SInt32(best.rightEdge);
            return true;
        }
    }
    low = SInt32(histogram.ChannelToBin(histogram.ChannelPercentile(80.0f, false)));
    high = SInt32(histogram.ChannelToBin(float(histogram.BiggestValue())));
    return false;
}


// The scatter gate "cw_Size" below the control's sample node; false when
// none could be made.
bool CWGateMakeScatterGate(FCompWizard& wizard, UInt32 row)
{
    FSampleNode* sampleNode = wizard.ControlNode(row);
    FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
    if (sample == nullptr || sample->GetNParms() < 2) return false;
    FGateMgr* manager = sample->GetGateMgr();
    if (manager == nullptr) return false;
    FWorkspace* workspace = sample->GetWorkspace();
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);

    // Forward and side scatter, each on its pulse area when there is one.
    GParameter* forward = nullptr;
    GParameter* side = nullptr;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* parameter = sample->GetParm(i, true);
        if (GParameter* area = sample->PulseAreaEquivalent(parameter)) parameter = area;
        if (parameter == nullptr) continue;
        SString name;
        parameter->GetName(name);
        if (forward == nullptr && GParameter::IsForwardScatter(name)) forward = parameter;
        if (side == nullptr && GParameter::IsSideScatter(name, parameter)) side = parameter;
    }
    GParameter* first = sample->GetParm(0, true);
    GParameter* second = sample->GetParm(1, true);
    if (forward == nullptr) forward = first == side ? second : first;
    if (side == nullptr) side = second == forward ? first : second;
    if (forward == nullptr || side == nullptr) return false;

    float* grid = nullptr;
    SInt32 events = 0;
    {
        StMask restriction(sampleNode->GetFullMask());
        std::vector<std::unique_ptr<StCWGateTemporary>> temporaries;
        auto require = [&](GParameter* parameter, SInt32 low, SInt32 high, bool keepTenth) {
            const SInt16 bit = CWGateTemporaryRange(manager, prefs, parameter, low, high, sampleNode);
            if (bit <= 0) return;
            temporaries.push_back(std::make_unique<StCWGateTemporary>(manager, bit));
            CWGateSizeMask(restriction, manager);
            const SInt32 before = keepTenth ? manager->Count(restriction) : 0;
            GMM_ModifyBit(restriction, bit, 1);
            if (keepTenth && manager->Count(restriction) < before / 10) GMM_ModifyBit(restriction, bit, 0);
        };
        if (GParameter* colour = sample->FindParmByName(wizard.CellText(row, kCWColPrimaryColor), true)) {
            GHistogram histogram(colour, manager, -1, 256, 0, -1, false, false);
            const std::vector<PeakInfoT> peaks = CWGatePeaks(histogram, 0x1A);
            SInt32 low = 0, high = 0;
            CWGateBrightRange(histogram, peaks, low, high);
            require(colour, low, high, false);
        }
        require(forward, 0, 254, true);
        require(side, 0, 254, true);

        StPtrTNoCheck<GParameter*> parms(2);
        parms[0] = forward;
        parms[1] = side;
        SInt32 onAxis = 0;
        if (Build2DHistogram(parms, nullptr, manager, restriction, 256, 256, events, grid, onAxis) != noErr)
            return false;
    }
    FAutoGateMaker maker(grid, events, true);
    if (events <= 0) return false;

    double weight = 0.0, sumX = 0.0, sumY = 0.0;
    for (SInt32 y = 0; y < 256; ++y)
        for (SInt32 x = 0; x < 256; ++x) {
            const double d = maker.GridAt(x, y);
            weight += d;
            sumX += d * x;
            sumY += d * y;
        }
    if (weight <= 0.0) return false;
    const SInt32 cx = SInt32(sumX / weight), cy = SInt32(sumY / weight);
    if (cx > 255 || cy > 255) {
        AssertionFailed("false", __FILE__, __LINE__);
        return false;
    }
    // The densest of the centroid bin and its neighbours towards lower x and y.
    SInt32 sx = cx, sy = cy;
    for (SInt32 x : {std::max(cx - 1, SInt32(0)), cx})
        for (SInt32 y : {std::max(cy - 1, SInt32(0)), cy})
            if (maker.GridAt(x, y) > maker.GridAt(sx, sy)) {
                sx = x;
                sy = y;
            }
    auto grow = [&maker](SInt32 x, SInt32 y) {
        const float d = maker.GridAt(x, y);
        maker.AutoRegionFind(x, y, std::max(0.1f * d, 1.0f), 0.5f * d);
    };
    grow(sx, sy);
    maker.FindModeInCurrentRegion(sx, sy);
    grow(sx, sy);
    maker.InflateRegion(1);
    PolyHandle outline = nullptr;
    const SInt32 n = maker.ConvertToPolygon(outline);
    if (outline == nullptr || n <= 0) {
        if (outline != nullptr) KillPoly(outline);
        return false;
    }
    std::vector<Point> points(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) points[size_t(i)] = (*outline)->polyPoints[i];
    KillPoly(outline);

    SString xName, yName;
    forward->GetName(xName);
    side->GetName(yName);
    GraphSpec spec(prefs);
    spec.SetGraphSpec(xName, yName, kGraphTypePseudocolor, 0, 0);
    auto polygon = std::make_unique<ObPolygon>(UInt32(kObPolygonType));
    polygon->SetFrameSize(SDimension16{256, 256});
    polygon->SetXAxisName(xName);
    polygon->SetYAxisName(yName);
    // The vertices are kept as scale values: the converters come first.
    polygon->SetConverters(new FScaleConverter(xName, sample), new FScaleConverter(yName, sample));
    polygon->SetRawPoints(points.data(), n);
    polygon->SetAnnotationPosition(2);
    const SString name((std::string(kCleanedGatePrefix) + kScatterGateSuffix).c_str());
    polygon->SetName(name);
    FPolygonGate* gate = manager->MakeGate(&spec, polygon.get(), sampleNode);
    if (gate == nullptr) return false;
    polygon.release();  // the gate's now
    manager->SetMemberValid(gate->GetGateBit(), false);
    FPopulationNode* added = AddGatePopulation(gate, sampleNode, name);
    if (added == nullptr) return false;
    added->SetGraphSpec(&spec, true, 1);
    return true;
}

}  // namespace

FPopulationNode* FCompWizard::CreateCleanupGate(FPopulationNode* parent, GParameter* parameter, long low, long high,
                                                SString name)
{
    FSample* sample = parent != nullptr ? parent->ParentSample() : nullptr;
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    if (manager == nullptr || parameter == nullptr) return nullptr;
    FWorkspace* workspace = sample->GetWorkspace();
    SString xName;
    parameter->GetName(xName);
    GraphSpec spec(WorkspacePrefsOf(workspace));
    spec.SetGraphSpec(xName, SString(), kGraphTypeHistogram, kGraphFlagSmoothing, 0);
    auto marker = std::make_unique<ObRangeMarker>();
    marker->SetFrameSize(SDimension16{256, 256});
    marker->SetName(name);
    marker->SetXAxisName(xName);
    FPolygonGate* gate = manager->MakeGate(&spec, marker.get(), parent);
    if (gate == nullptr) return nullptr;
    ObRangeMarker* kept = marker.release();  // the gate's now
    gate->AttachConverters(sample);
    kept->SetGateRange(SInt16(low), SInt16(high), 0.5f);
    manager->SetMemberValid(gate->GetGateBit(), false);
    FPopulationNode* added = AddGatePopulation(gate, parent, name);
    if (added != nullptr) added->SetGraphSpec(&spec, true, 1);
    return added;
}

void FCompWizard::CreateGatingHierarchy(UInt32 row, bool byUser)
{
    FSampleNode* sampleNode = ControlNode(row);
    FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
    if (sample == nullptr) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    if (sampleNode->ChildPopulation() == nullptr && !CWGateMakeScatterGate(*this, row)) return;

    // The target: down the first children to a leaf; a branching stops it.
    FPopulationNode* target = sampleNode->ChildPopulation();
    while (target != nullptr) {
        FPopulationNode* child = target->ChildPopulation();
        if (child == nullptr) break;
        if (target->NextPopulation() != nullptr) return;
        target = child;
    }
    if (target == nullptr) return;
    GParameter* parameter = sample->FindParmByName(CellText(row, kCWColPrimaryColor), true);
    if (parameter == nullptr) return;
    SString parameterName;
    parameter->GetName(parameterName);
    const std::string prefix = byUser ? kManualGatePrefix : kCleanedGatePrefix;
    // A split made before is not split again.
    {
        const std::string name = CWGateNodeName(target);
        for (const char* prefixText : {kCleanedGatePrefix, kManualGatePrefix})
            for (const char* sign : {"+", "-"})
                if (name == std::string(prefixText) + CWGateStd(parameterName) + sign) return;
    }

    std::unique_ptr<GHistogram> histogram = CWGateHistogram(target, parameter);
    if (!histogram) return;
    const std::vector<PeakInfoT> peaks = CWGatePeaks(*histogram, 0x9A);
    if (peaks.size() <= 1) return;
    const SInt32 total = histogram->GetTotal();
    const float zero = histogram->ScaleToBin(0.0f);

    SInt32 positive = -1;
    for (SInt32 i = SInt32(peaks.size()) - 1; i >= 0; --i) {
        const PeakInfoT& peak = peaks[size_t(i)];
        if (peak.position >= 254.0f || peak.area <= float(total / 40) || peak.area <= 25.0f) continue;
        if (positive < 0) {
            positive = i;
            continue;
        }
        const PeakInfoT& chosen = peaks[size_t(positive)];
        if (histogram->BinToScale(peak.position) > histogram->BinToScale(chosen.position) / 3.0f)
            positive = i;
        else if (chosen.area < float(total / 20) && peak.area > float(total / 10) &&
                 peak.position > zero + (256.0f - zero) * 0.25f)
            positive = i;
    }
    if (positive <= 0) return;
    SInt32 negative = -1;
    for (SInt32 i = 0; i < positive; ++i) {
        const PeakInfoT& peak = peaks[size_t(i)];
        if (peak.area > float(total / 10) && peak.area > 25.0f) {
            negative = i;
            break;
        }
    }
    if (negative < 0) return;
    const PeakInfoT& plus = peaks[size_t(positive)];
    const PeakInfoT& minus = peaks[size_t(negative)];
    CreateCleanupGate(target, parameter, long(plus.leftEdge), long(plus.rightEdge),
                      SString((prefix + CWGateStd(parameterName) + "+").c_str()));
    CreateCleanupGate(target, parameter, long(minus.leftEdge), long(minus.rightEdge),
                      SString((prefix + CWGateStd(parameterName) + "-").c_str()));
}

// ---- cleanup gates ----

FPopulationNode* FCompWizard::RemoveOtherCleanedGates(FPopulationNode* node, SString& keepSuffix, bool includeManual)
{
    if (node == nullptr) return nullptr;
    if (CWGateIsCleanup(CWGateNodeName(node))) {
        FPopulationNode* parent = node->ParentPopulation();
        if (parent == nullptr) return nullptr;
        node = parent;
    }
    const std::string keep = CWGateStd(keepSuffix);
    bool deleted = false;
    FPopulationNode* kept = nullptr;
    for (FPopulationNode* child = node->ChildPopulation(); child != nullptr;) {
        FPopulationNode* next = child->NextPopulation();
        const std::string name = CWGateNodeName(child);
        if (CWGateIsWizardMade(name) && CWGateEndsWith(name, keep)) {
            kept = child;
            break;
        }
        const bool manual = name.rfind(kManualGatePrefix, 0) == 0;
        if (CWGateIsCleanup(name) && (!manual || includeManual)) {
            child->Delete();
            deleted = true;
        }
        child = next;
    }
    if (deleted)
        if (IAnalysisHost* host = node->GetHost()) host->RedrawWindow();
    return kept;
}

FPopulationNode* FCompWizard::CleanedGate(FPopulationNode* positive, SString& colour, bool byUser)
{
    if (positive == nullptr) return nullptr;
    if (FPopulationNode* existing = RemoveOtherCleanedGates(positive, colour, byUser)) return existing;
    FSample* sample = positive->ParentSample();
    GParameter* parameter = sample != nullptr ? sample->FindParmByName(colour, true) : nullptr;
    if (parameter == nullptr) return nullptr;
    std::unique_ptr<GHistogram> histogram = CWGateHistogram(positive, parameter);
    if (!histogram) return nullptr;
    const std::vector<PeakInfoT> peaks = CWGatePeaks(*histogram, 0x18);
    const SInt32 total = histogram->GetTotal();
    SInt32 chosen = -1;
    for (SInt32 i = SInt32(peaks.size()) - 1; i >= 0; --i) {
        const PeakInfoT& peak = peaks[size_t(i)];
        if (peak.area <= float(total / 40) || peak.area <= 25.0f || peak.position >= 254.0f) continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const PeakInfoT& best = peaks[size_t(chosen)];
        if (peak.area * 2.0f > best.area &&
            histogram->BinToScale(peak.position) > 0.25f * histogram->BinToScale(best.position))
            chosen = i;
    }
    if (chosen < 0) return nullptr;
    const PeakInfoT& peak = peaks[size_t(chosen)];
    const std::string name = std::string(byUser ? kManualGatePrefix : kCleanedGatePrefix) + CWGateStd(colour);
    return CreateCleanupGate(positive, parameter, long(peak.leftEdge), long(peak.rightEdge), SString(name.c_str()));
}

void FCompWizard::AddCleanups(SInt32 row, bool byUser)
{
    if (!PaneIsOn(kCWPaneCleanup)) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    SAnimationCursor cursor(0, 0, 0, 0);
    const UInt32 first = row < 0 ? 1 : UInt32(row);
    const UInt32 last = row < 0 ? ControlCount() : UInt32(row);
    for (UInt32 r = first; r <= last; ++r) {
        FPopulationNode* positive = GetPositiveGate(r);
        FPopulationNode* negative = GetNegativeGate(r, false);
        if (positive != nullptr && CWGateIsCleanup(CWGateNodeName(positive))) positive = positive->ParentPopulation();
        if (negative != nullptr && CWGateIsCleanup(CWGateNodeName(negative))) negative = negative->ParentPopulation();
        if (positive == nullptr) continue;
        // A positive and negative split of one population needs no cleanup;
        // a split's two gates, both read as cleanup gates above, have
        // become the same population by now.
        if (negative != nullptr && negative->Parent() == positive->Parent()) continue;
        SString colour = CellText(r, kCWColPrimaryColor);
        FPopulationNode* cleaned = CleanedGate(positive, colour, byUser);
        SString path;
        if (cleaned == nullptr) {
            CWGateSetCell(*this, r, kCWColPositive, path);
        } else {
            cleaned->PopulationPath(path);
            CWGateSetCell(*this, r, kCWColPositive, path);
        }
    }
    FormatList();
}

void FCompWizard::RemoveCleanups()
{
    CompWizMath::StCompWizFlag busy(fBusy, true);
    for (UInt32 r = 1; r <= ControlCount(); ++r) {
        FPopulationNode* positive = GetPositiveGate(r);
        if (positive == nullptr) continue;
        const std::string name = CWGateNodeName(positive);
        if (name.rfind(kCleanedGatePrefix, 0) != 0 || CWGateEndsWith(name, kScatterGateSuffix)) continue;
        // The positive half of a split is no cleanup: its parent holds both halves.
        if (CWGateEndsWith(name, "+")) continue;
        FPopulationNode* parent = positive->ParentPopulation();
        SString path;
        if (parent != nullptr && parent->GetType() != kSampleNode) parent->PopulationPath(path);
        CWGateSetCell(*this, r, kCWColPositive, path);
    }
}

void FCompWizard::ChangeCleanups()
{
    if (PaneIsOn(kCWPaneCleanup))
        AddCleanups(-1, false);
    else
        RemoveCleanups();
    CompDefChanged();
}

void FCompWizard::ChangeScatterGates()
{
    if (!PaneIsOn(kCWPaneScatter)) return;
    {
        CompWizMath::StCompWizFlag busy(fBusy, true);
        SAnimationCursor cursor(0, 0, 0, 0);
        for (UInt32 r = 1; r <= ControlCount(); ++r) CreateGatingHierarchy(r, false);
    }
    AddCleanups(-1, false);
}

void FCompWizard::GateChangedFor(FGraphNode* node)
{
    if (node == nullptr) return;
    CompWizMath::StCompWizFlag busy(fBusy, true);
    FWorkspace* workspace = nullptr;
    for (UInt32 r = 1; r <= ControlCount(); ++r) {
        FPopulationNode* positive = GetPositiveGate(r);
        FPopulationNode* negative = GetNegativeGate(r, false);
        const bool above = (positive != nullptr && positive->Parent() == node) ||
                           (negative != nullptr && negative->Parent() == node);
        if (!above) continue;
        auto automatic = [](FPopulationNode* p) {
            const std::string name = CWGateNodeName(p);
            return p != nullptr && name.rfind(kCleanedGatePrefix, 0) == 0 && !CWGateEndsWith(name, kScatterGateSuffix);
        };
        if (automatic(negative)) {
            negative->Delete();
            CWGateSetCell(*this, r, kCWColNegative, SString());
        }
        if (automatic(positive)) {
            FPopulationNode* parent = positive->ParentPopulation();
            SString path;
            if (parent != nullptr && parent->GetType() != kSampleNode) parent->PopulationPath(path);
            positive->Delete();
            CWGateSetCell(*this, r, kCWColPositive, path);
        }
        CreateGatingHierarchy(r, false);
        AddCleanups(SInt32(r), false);
        if (FSampleNode* sampleNode = ControlNode(r)) workspace = sampleNode->GetWorkspace();
    }
    if (workspace != nullptr) AnalysisHostOf(workspace)->RedrawWindow();
}
