/*
 * Implements a population's child node that fits cell-cycle models to the histogram of one X
 * parameter. The option flags decide which models exist; option slots name ranges, which are
 * looked up by name and scaled to histogram buckets when a model is computed. Constructors first
 * set defaults and preferences, then overlay values copied or read. Both readers take the X
 * parameter before the ranges, because a range is converted for that parameter, and remake the
 * graph last. Data changes discard the histogram and invalidate the models in place, while edits
 * to the models recheck whether the node still matches its group's node.
 */
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// The population constructor and OpenForPopulation both pass this name, so the node that is made
// and the one that is asked for stay under the same name.
const char* const kCellCycleNodeName = "Cell Cycle";

namespace {

constexpr SInt16 kCCCorruptStreamNotice = 76;
constexpr SInt16 kCCLowestRangeLevel = 15;

// One row ties an XML attribute to a bit of the feature word. byDefault is handed to both the
// writer and the reader, so changing it changes how a document without the attribute is
// understood.
struct CCFlagAttribute {
    const char* name;
    UInt32 bit;
    bool byDefault;
};
// XML attributes of the feature flags, in the order they are written.
constexpr CCFlagAttribute kCCFlagAttributes[] = {
    {"drawComponents", kCCDrawComponents, true}, {"drawSum", kCCDrawSum, false},
    {"fillModels", kCCFillModels, false},         {"filterDebris", kCCFilterDebris, false},
    {"filterDoublets", kCCFilterDoublets, false}, {"modelApoptosis", kCCModelApoptosis, false},
    {"splitSPhase", kCCSplitSPhase, false},       {"autoScale", kCCAutoScale, false},
    {"hideModelUI", kCCHideModelUI, false},       {"hideConstraintsUI", kCCHideConstraintsUI, true},
    {"hideAdvancedUI", kCCHideAdvancedUI, true},  {"overlayStats", kCCOverlayStats, false},
};

// These strings are the saved XML format, and writer and reader share them. Renaming one cuts the
// node off from documents saved under the old name.
const char* const kCCAttrParameter = "parameter";
const char* const kCCAttrMinimum = "minimum";
const char* const kCCAttrMaximum = "maximum";
const char* const kCCAttrStatistic = "overlayStatistic";
const char* const kCCElemOptions = "ModelOptions";
const char* const kCCElemRange = "Range";
const char* const kCCAttrRangeName = "name";
const char* const kCCAttrLower = "lower";
const char* const kCCAttrUpper = "upper";
const char* const kCCElemCoefficients = "Coefficients";
const char* const kCCElemStringArray = "StringArray";
const char* const kCCAttrRange = "range";
const char* const kCCAttrValue = "value";

// Tells the user first and then throws. Being noreturn, it lets ReadSelf carry on below each check
// without a return of its own.
[[noreturn]] void ThrowCorruptCCNodeStream()
{
    Notify(kQyntelNotifyStringsTable, kCCCorruptStreamNotice, "");
    Throw_(err_BadStreamData);
}

SString CCNameText(const unsigned char* name) { return SString(name); }

// A length byte and at most 255 characters.
void CCWriteShortText(SCommonStreamIO& stream, const SString& text)
{
    // The length goes out as one byte, so the text is cut before its size is taken: 300 characters
    // become the first 255, and length byte and block still agree. ReadPString takes this form
    // back in.
    const std::string s = StdOfSString(text).substr(0, 255);
    stream << UInt8(s.size());
    stream.WriteBlock(s.data(), SInt32(s.size()));
}

// A NaN on either side counts as equal to whatever is on the other side, so an unset number does
// not by itself separate a node from its group.
bool CCFloatsEqual(float a, float b) { return std::isnan(a) || std::isnan(b) || a == b; }

}  // namespace

// ---- construction ---------------------------------------------------------------------

FCCNode::FCCNode(UInt32 type) : TFitNode(type) { InitCCInfo(); }

FCCNode::FCCNode(FPopulationNode* population) : TFitNode(kCellCycleNodeName, kCellCycleNode, population)
{
    // Sets every field below to a known state from the preferences; the base constructors know
    // nothing of them.
    InitCCInfo();
}

FCCNode::FCCNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace, const FAnalysisReadContext& context)
    : TFitNode(stream, type, workspace)
{
    InitCCInfo();
    // A constructor that throws never gets its own destructor run, so the second callback supplies
    // the cleanup for ranges and models already read when the stream turns out damaged.
    ReadOwnRecord([&] { ReadSelf(stream, context.sample); }, [this] { ReleaseOwned(); });
}

FCCNode::FCCNode(FCCNode* other) : TFitNode(other)
{
    // Runs even when other is null, which then yields a node with default settings. The copied
    // values below replace the defaults. Ranges and the statistic are not copied here; DupSelf and
    // CopyContentSelf do that.
    InitCCInfo();
    if (other == nullptr) return;
    SaveWindowPosition();
    fFeatures = other->GetFeatureFlags();
    SetGInfo(other->GetGInfo());
    SetModelsInfo(other->GetModelsInfo());
    SetModelsOptions(other->GetModelsOptions());
}

FCCNode::~FCCNode() { ReleaseOwned(); }

FCCNode* FCCNode::OpenForPopulation(FPopulationNode* population)
{
    return OpenUnder(population, kCellCycleNodeName, true,
                     [population](FCCNode*) { population->ShowSublist(true); });
}

// Shared by the destructor and by the failed read in the stream constructor, so it has to cope
// with a node that is only partly filled.
void FCCNode::ReleaseOwned()
{
    ReleaseLinearStandIn();
    ReleaseModels();
    RemoveAllRanges();
    RemoveAllStats();
}

STreeNode* FCCNode::CopyNode() { return new FCCNode(this); }

FCCNode* FCCNode::Alias(SInt32) const { return AliasNode(); }

TwistListNode* FCCNode::DupSelf(FGateOwner* owner)
{
    SaveWindowPosition();
    // The copy is taken from the node the alias resolves to, so that its settings, ranges and
    // statistic all come from one source.
    FCCNode* source = Alias(0);
    auto* dup = new FCCNode(source);
    dup->SetGInfo(source->GetGInfo());
    dup->SetModelsInfo(source->GetModelsInfo());
    dup->SetModelsOptions(source->GetModelsOptions());
    dup->SetFeatureFlags(source->GetFeatureFlags());
    // The markers are converted for the sample that receives the copy, not for the one it came
    // from. An owner that is not a sample makes the cast null, and the ranges are then copied
    // without conversion.
    dup->CopyRangesFrom(source, CCNameText(source->fGInfo.xParameter), dynamic_cast<FSample*>(owner));
    dup->fPendingRanges = fPendingRanges;
    if (source->AnyStats()) dup->fStats = source->fStats;
    return dup;
}

void FCCNode::CopyContentSelf(TwistListNode* source)
{
    // A source of another type is reported and leaves this node untouched, since nothing has been
    // changed yet at this point.
    auto* other = dynamic_cast<FCCNode*>(source);
    if (other == nullptr) {
        AssertionFailed("srcCC", __FILE__, __LINE__);
        return;
    }
    other = other->Alias(0);
    CopyRecordsFrom(other);
    SetFeatureFlags(other->GetFeatureFlags());
    // The old markers go before the new ones come, otherwise two ranges could share a name and
    // FindMarkerByName would keep finding the old one.
    RemoveAllRanges();
    CopyRangesFrom(other, CCNameText(other->fGInfo.xParameter), ParentSample());
    RemoveAllStats();
    fStats = other->fStats;
    FGraphNode::CopyContentSelf(source);
}

// ---- records --------------------------------------------------------------------------

void FCCNode::InitCCInfo()
{
    // Order matters from here on: the records are emptied, then the default options set, then the
    // preferences laid over them, and only then are the models made, because they are made from
    // the options.
    fDebrisLow = fDebrisHigh = 0.0f;
    fBoundarySet = 0;
    fComputing = 0;
    fGInfo = CellCycleGInfo{};
    fPhasePointCount = 0;
    fStats.clear();
    InitializeModelInfo();
    InitModelsOptions(fOptions);
    fFeatures = kCCDefaultFeatureFlags;
    FWorkspace* ws = GetWorkspace();
    // Fetches the preference record for an id and reads one boolean member of it, so each line
    // below has to name the matching id and field.
    auto on = [ws](UInt32 id, bool PreferencesRecord::*field) { return Preference(ws, id).*field; };
    // Preferences only add to the defaults here. One that is off leaves its bit as
    // kCCDefaultFeatureFlags has it and does not clear it.
    if (on(CC_DrawSum, &PreferencesRecord::CC_DrawSum)) fFeatures |= kCCDrawSum;
    if (on(CC_DrawComponents, &PreferencesRecord::CC_DrawComponents)) fFeatures |= kCCDrawComponents;
    if (on(CC_PatternFill, &PreferencesRecord::CC_PatternFill)) fFeatures |= kCCFillModels;
    if (on(CC_RemoveDoublets, &PreferencesRecord::CC_RemoveDoublets)) fFeatures |= kCCFilterDoublets;
    if (on(CC_RemoveDebris, &PreferencesRecord::CC_RemoveDebris)) fFeatures |= kCCFilterDebris;
    if (on(CC_UseWatson, &PreferencesRecord::CC_UseWatson)) fOptions.show[kCCShowWatson] = 1;
    if (on(CC_UseDJF, &PreferencesRecord::CC_UseDJF)) fOptions.show[kCCShowDeanJettFox] = 1;
    CreateModelsFromOptions();
    SetGraphFromData(false);
}

// Frees what the record owns and nulls each pointer, so a second call deletes only nulls. nModels
// and valid keep their values; the caller must reset them before the record is filled again.
void CCDeleteModelsOf(CCModelsInfo& info)
{
    delete info.histogram;
    info.histogram = nullptr;
    for (SInt32 i = 0; i < info.nModels; ++i) {
        delete info.models[i];
        info.models[i] = nullptr;
    }
}

// Appends deep copies behind the models into already holds, so it has to have room for them. The
// source count is clamped to 0..10 before it is used as an index limit. An empty source slot stays
// an empty slot, which keeps the positions alike.
void CCCopyModelsInto(CCModelsInfo& into, const CCModelsInfo& from)
{
    const SInt32 n = std::clamp(from.nModels, SInt32(0), kCCMaxModels);
    for (SInt32 i = 0; i < n; ++i) {
        CCModel* model = from.models[i];
        into.models[into.nModels++] = model != nullptr ? model->CopyModel() : nullptr;
    }
}

void FCCNode::CreateModelsFromOptions()
{
    // The old models go first, since AddModel appends. A synch or dividing flag only selects the
    // variant of its model: with the main flag off it creates nothing.
    DeleteModels();
    const UInt8* show = fOptions.show;
    if (show[kCCShowWatson]) AddModel(kCCTypeWatson);
    if (show[kCCShowDeanJettFox]) AddModel(show[kCCShowDeanJettFoxSynch] ? kCCTypeDJFSynch : kCCTypeDJF);
    if (show[kCCShow2Populations]) AddModel(show[kCCShow2PopulationsDividing] ? kCCTypeTwoPopDividing : kCCTypeTwoPop);
}

void FCCNode::AddModel(SInt16 kind)
{
    // Ten slots: a further model is refused rather than written past them.
    if (fModels.nModels >= kCCMaxModels) {
        AssertionFailed("nModels < 10", __FILE__, __LINE__);
        return;
    }
    // The new model takes ownership of the next slot. A kind for which no model is made leaves the
    // count alone, yet the window refresh and the group check still follow.
    if (CCModel* model = CCModel::CreateNewModel(kind)) {
        fModels.models[fModels.nModels] = model;
        // On a node that already has a fitted histogram the newcomer is computed at once.
        // Otherwise it waits, as there are no data to fit.
        if (fModels.valid && fModels.histogram != nullptr) {
            CCParameterOptions options[kCCOptionSlots];
            ConvertOptions(options);
            SString none;
            model->Compute(fModels.histogram, options, this, none);
        }
        // Counted only after Compute, so code that walks the models during the computation does
        // not meet one that is half done.
        ++fModels.nModels;
    }
    RefreshCCWindow();
    CheckGroupOwnership();
}

void CCConvertOptions(const CCModelsOptions& options, const CCModelsInfo& models,
                      const std::function<ObRangeMarker*(const SString&)>& find, CCParameterOptions* out)
{
    // Range markers live on a scale of 256 steps, the histogram on its own bucket count. With 1024
    // buckets the factor is 4, so a marker from 40 to 80 becomes buckets 160 to 320. Without a
    // histogram the recorded bucket count is used.
    const SInt32 buckets = models.histogram != nullptr ? models.histogram->GetNBuckets() : models.nBuckets;
    const float factor = float(buckets) / 256.0f;
    for (SInt32 s = 0; s < kCCOptionSlots; ++s) {
        const FixValueOptions& slot = options.slot[s];
        out[s].kind = slot.kind;
        out[s].value = slot.value;
        // A high below the low marks a slot without a range. It stays so when the slot names no
        // range or one that is not found.
        out[s].low = 0.0f;
        out[s].high = -1.0f;
        if (ObRangeMarker* marker = find(CCNameText(slot.name))) {
            SInt16 low = 0, high = 0;
            marker->GetGateRange(low, high);
            // The cast back to SInt16 drops the fraction: with 128 buckets the factor is 0.5, and
            // a marker at 41 gives 20.5, stored as 20.
            out[s].low = float(SInt16(float(low) * factor));
            out[s].high = float(SInt16(float(high) * factor));
        }
    }
}

void FCCNode::ConvertOptions(CCParameterOptions* out)
{
    CCConvertOptions(fOptions, fModels, [this](const SString& name) { return FindMarkerByName(name, nullptr); }, out);
}

bool FCCNode::ValidModelExists()
{
    // Slots can be null, because copying a record keeps the source's empty slots.
    for (SInt32 i = 0; i < fModels.nModels; ++i)
        if (fModels.models[i] != nullptr && fModels.models[i]->IsValid()) return true;
    return false;
}

// ---- X parameter and graph ------------------------------------------------------------

GParameter* FCCNode::GetXParameter(bool load)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    // Asking for the parameter can change the node: an empty name, or one this sample does not
    // have, is replaced by the default choice, which also remakes the graph. Null comes back only
    // when there is no sample or no parameter to choose.
    if (fGInfo.xParameter[0] == 0) SetDefaultXParm();
    if (GParameter* p = sample->FindParmByName(CCNameText(fGInfo.xParameter), load)) return p;
    return SetDefaultXParm();
}

GParameter* FCCNode::SetDefaultXParm()
{
    // The choice runs from best to worst: linear fluorescence, then fluorescence on a log scale
    // whose values fit linearly, then any linear parameter such as scatter, then simply the first
    // one. The chosen name is stored in the node.
    FSample* sample = ParentSample();
    if (sample == nullptr || sample->GetNParms() <= 0) return nullptr;
    const bool pulseArea = Preference(GetWorkspace(), CC_UsePulseArea).CC_UsePulseArea;
    auto linear = [](GParameter* p) {
        UInt8 log = 0;
        double offset = 0;
        float decades = 0, range = 0;
        p->GetAxisValues(log, offset, decades, range);
        return log == 0;
    };
    auto fluorescence = [](GParameter* p, const SString& name) { return GParameter::IsFluorescenceParameter(name, p); };
    // Returns the first parameter in the sample's order that the test accepts, so that order
    // settles ties. Missing parameters are skipped.
    auto first = [&](auto&& accept) -> GParameter* {
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p == nullptr) continue;
            SString name;
            p->GetName(name);
            if (accept(p, name)) return p;
        }
        return nullptr;
    };
    // A DNA stain's wide data that the program put on a log scale are
    // fitted linear: after the linear ones, they come before the scatter.
    GParameter* chosen = nullptr;
    using Kind = bool (*)(GParameter*);
    const Kind kinds[] = {+linear, [](GParameter* p) { return FitsLinearValues(p); }};
    for (Kind fitted : kinds) {
        // The pulse-area preference only decides within one kind. A linear parameter that is no
        // pulse area is therefore still taken before a pulse area on a log scale.
        if (chosen == nullptr && pulseArea)
            chosen = first([&](GParameter* p, const SString& n) {
                return fluorescence(p, n) && fitted(p) && GParameter::IsPulseArea(n);
            });
        if (chosen == nullptr)
            chosen = first([&](GParameter* p, const SString& n) { return fluorescence(p, n) && fitted(p); });
    }
    if (chosen == nullptr) chosen = first([&](GParameter* p, const SString&) { return linear(p); });
    // The last resort ignores scale and type, so that a sample without a suitable parameter still
    // gets an X axis.
    if (chosen == nullptr) chosen = sample->GetParm(0, false);
    if (chosen == nullptr) return nullptr;
    SString name;
    chosen->GetName(name);
    CCCopyName(name, fGInfo.xParameter);
    SetGraphFromData(true);
    return chosen;
}

void FCCNode::RefreshCCWindow()
{
    if (ValidWindow(1)) InvalidateGraph();
}

void FCCNode::GetLayoutRect(Rect& r) { r = Rect{0, 0, 300, 505}; }

void FCCNode::GetContentRect(Rect& r) { r = Rect{6, 45, 261, 441}; }

// ---- group ownership ------------------------------------------------------------------

void FCCNode::CheckGroupOwnership()
{
    // A node outside a group has nothing to check. Inside one it stays a member only while the
    // group's node has an equivalent child with equal settings; with no such child it leaves as
    // well.
    FGroup* group = GetSource();
    if (group == nullptr) return;
    FCCNode* equivalent = nullptr;
    if (FGroupNode* groupNode = group->GetNode())
        equivalent = dynamic_cast<FCCNode*>(groupNode->FindEquivalentChild(this));
    if (equivalent != nullptr && CompareCellCycleFields(fGInfo, equivalent->fGInfo, fOptions, equivalent->fOptions))
        return;
    SetSource(nullptr, false);
}

// Compares what shapes the fit: the X parameter with its Y limits, the model choice and the option
// slots. Feature flags such as drawing the sum are not passed in, so changing them does not take a
// node out of its group.
bool FCCNode::CompareCellCycleFields(const CellCycleGInfo& a, const CellCycleGInfo& b, const CCModelsOptions& oa,
                                     const CCModelsOptions& ob)
{
    if (!CCNameText(a.xParameter).IsEqual(CCNameText(b.xParameter)) || a.minimum != b.minimum ||
        a.maximum != b.maximum)
        return false;
    if (oa.show[kCCShowWatson] != ob.show[kCCShowWatson] || oa.show[kCCShowDeanJettFox] != ob.show[kCCShowDeanJettFox] ||
        oa.show[kCCShow2Populations] != ob.show[kCCShow2Populations])
        return false;
    // The synch flag matters only while the model it modifies is shown; when that is off,
    // differing flags have no effect and are ignored.
    if (oa.show[kCCShowDeanJettFox] && oa.show[kCCShowDeanJettFoxSynch] != ob.show[kCCShowDeanJettFoxSynch])
        return false;
    for (SInt32 s = 0; s < kCCOptionSlots; ++s) {
        const FixValueOptions& x = oa.slot[s];
        const FixValueOptions& y = ob.slot[s];
        if (x.kind != y.kind) return false;
        switch (x.kind) {
            // Only the range's name counts. A range of the same name may lie elsewhere in each
            // sample without breaking the match.
            case WithinRange:
                if (!CCNameText(x.name).IsEqual(CCNameText(y.name))) return false;
                break;
            // The value of a dependent slot is compared only for the four mean slots. In other
            // slots of this kind a differing number is ignored.
            case BasedOnOther:
                if ((s == kCCSlotG1Mean || s == kCCSlotG2Mean || s == kCCSlotSecondG1Mean || s == kCCSlotSecondG2Mean) &&
                    !CCFloatsEqual(x.value, y.value))
                    return false;
                break;
            case FixedToValue:
            case LessThanValue:
                if (!CCFloatsEqual(x.value, y.value)) return false;
                break;
            // For the remaining kinds neither name nor value is compared, so leftovers from an
            // earlier setting do not matter.
            default: break;
        }
    }
    return true;
}

// ---- invalidation ---------------------------------------------------------------------

void FCCNode::InvalidateModels(bool cancel)
{
    // The cancel request has to precede the delete below, because models are computed from this
    // histogram.
    if (cancel) RequestCancel();
    delete fModels.histogram;
    fModels.histogram = nullptr;
    // The models stay in their slots and are only marked invalid, so the choice of models survives
    // and a later fit can fill them again.
    for (SInt32 i = 0; i < fModels.nModels; ++i)
        if (fModels.models[i] != nullptr) fModels.models[i]->Invalidate();
    fModels.valid = false;
    ReleaseLinearStandIn();
    DrawObjectChanged();
    RefreshCCWindow();
    // A high of zero also clears the flag that a debris boundary is set, so none is left over from
    // the discarded fit.
    SetBoundary(0.0f, 0.0f);
}

void FCCNode::InvalidateDataSelf()
{
    // The coefficient texts belong to the old data. InvalidateModels leaves them alone, so they
    // are cleared here, where the data themselves have changed.
    fSaved.Clear();
    InvalidateModels(true);
    FGraphNode::InvalidateDataSelf();
}

// ---- ranges ---------------------------------------------------------------------------

ObRangeMarker* FCCNode::NthCCRange(SInt32 position) const
{
    // Positions count from 1, as FindMarkerByName reports them, with 0 for not found. Passing that
    // 0 in here gives null rather than the first range.
    return position >= 1 && position <= CCRanges() ? fRanges[size_t(position - 1)] : nullptr;
}

ObRangeMarker* FCCNode::FindMarkerByName(const SString& name, SInt32* position) const
{
    // The position is zeroed before the first return, so the caller never reads a stale one. With
    // duplicate names the earliest range wins.
    if (position != nullptr) *position = 0;
    if (name.IsEmpty()) return nullptr;
    for (size_t i = 0; i < fRanges.size(); ++i) {
        SString held;
        fRanges[i]->GetName(held);
        if (held.IsEqual(name)) {
            if (position != nullptr) *position = SInt32(i + 1);
            return fRanges[i];
        }
    }
    return nullptr;
}

void CCOptionsToXML(SXMLElement* element, const CCModelsOptions& options)
{
    // The unique_ptr holds the element until AddElement takes it over, so it is freed if a step in
    // between throws.
    auto out = std::make_unique<SXMLElement>(SString(kCCElemOptions), kCCOptionSlots);
    for (SInt32 s = 0; s < kCCOptionSlots; ++s)
        FCCNode::StreamFVOToXML(out.get(), kCCOptionSlotXMLNames[s], options.slot[s]);
    for (SInt32 f = 0; f < kCCModelFlags; ++f) out->Add(kCCModelFlagXMLNames[f], options.show[f] != 0, false);
    element->AddElement(out.release());
}

void CCOptionsFromXML(SXMLElement* element, CCModelsOptions& options)
{
    SXMLElement* in = element->GetFirstElement(kCCElemOptions);
    // A document without the element leaves the options as they were, which on a new node means
    // defaults plus preferences.
    if (in == nullptr) return;
    for (SInt32 s = 0; s < kCCOptionSlots; ++s) FCCNode::StreamXMLToFVO(in, kCCOptionSlotXMLNames[s], options.slot[s]);
    for (SInt32 f = 0; f < kCCModelFlags; ++f) {
        bool on = false;
        in->Get(kCCModelFlagXMLNames[f], on, false);
        options.show[f] = on ? 1 : 0;
    }
}

void CCRangesToXML(SXMLElement* element, const std::vector<ObRangeMarker*>& ranges)
{
    for (ObRangeMarker* marker : ranges) {
        auto range = std::make_unique<SXMLElement>(SString(kCCElemRange), 0);
        SString name;
        marker->GetName(name);
        range->AddAttribute(kCCAttrRangeName, name);
        range->Add(kCCAttrLower, marker->GetRawPoint(0));
        range->Add(kCCAttrUpper, marker->GetRawPoint(1));
        element->AddElement(range.release());
    }
}

// Hands each stored range to add in document order and leaves the building of markers to the
// caller. child starts null and then serves as the cursor; a missing corner reads as the zero
// point.
void CCRangesFromXML(SXMLElement* element, const std::function<void(const SString&, Point, Point)>& add)
{
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(kCCElemRange, child) != nullptr) {
        SString name;
        child->GetAttributeValue(kCCAttrRangeName, name, "");
        Point lower{0, 0}, upper{0, 0};
        child->Get(kCCAttrLower, lower, Point{0, 0});
        child->Get(kCCAttrUpper, upper, Point{0, 0});
        add(name, lower, upper);
    }
}

// Layout: the count, then for each range its name and four 16-bit numbers, h before v for both
// corners. CCReadRanges depends on exactly this order.
void CCWriteRanges(SCommonStreamIO& stream, const std::vector<ObRangeMarker*>& ranges)
{
    stream << SInt32(ranges.size());
    for (ObRangeMarker* marker : ranges) {
        SString name;
        marker->GetName(name);
        CCWriteShortText(stream, name);
        const Point a = marker->GetRawPoint(0);
        const Point b = marker->GetRawPoint(1);
        stream << SInt16(a.h) << SInt16(a.v) << SInt16(b.h) << SInt16(b.v);
    }
}

bool CCReadRanges(SCommonStreamIO& stream, const std::function<void(const SString&, Point, Point)>& add)
{
    SInt32 ranges = 0;
    stream >> ranges;
    // Zero ranges is a valid record; a negative count can only be damage, and the caller raises
    // the error.
    if (ranges < 0) return false;
    for (SInt32 i = 0; i < ranges; ++i) {
        Str255 name;
        stream.ReadPString(name);
        SInt16 h1 = 0, v1 = 0, h2 = 0, v2 = 0;
        stream >> h1 >> v1 >> h2 >> v2;
        // The stream holds h first, but a Point is built with v first, hence the swapped order.
        add(SString(name), Point{v1, h1}, Point{v2, h2});
    }
    return true;
}

// Builds a marker that the caller must take over. Its raw points can be set only when the sample
// has the X parameter; otherwise name and points are appended to pending. The marker is returned
// in both cases, so finding a range by name works before its points are known.
ObRangeMarker* CCNewReadRange(const SString& name, Point first, Point second, const SString& xName,
                              FSample* sample, SString& pending)
{
    auto marker = std::make_unique<ObRangeMarker>(SDimension16{256, 256}, false);
    marker->SetShowAnnotation(false);
    if (sample != nullptr) marker->SetConverters(new FScaleConverter(xName, sample), nullptr);
    if (sample != nullptr && sample->FindParmByName(xName, false) != nullptr) {
        const Point points[2] = {first, second};
        marker->SetRawPoints(points, 2);
    } else {
        // Each range adds five fields, each closed by a tab: a range named G1 from h 60 to 90 at
        // level 128 adds G1, 60, 128, 90, 128.
        pending.Append(name);
        pending.Append('\t');
        for (SInt32 value : {SInt32(first.h), SInt32(first.v), SInt32(second.h), SInt32(second.v)}) {
            pending.Append(value);
            pending.Append('\t');
        }
    }
    marker->SetMaskBit(1);
    marker->SetName(name);
    marker->SetTinting(false);
    return marker.release();
}

void FCCNode::AddReadRange(const SString& name, Point first, Point second, FSample* sample)
{
    // Both ends get one height, taken from the first point and raised to at least 15; the second
    // point's own height is dropped. Levels 4 and 40 give 15 for both, levels 128 and 40 give 128.
    first.v = second.v = std::max<SInt16>(first.v, kCCLowestRangeLevel);
    // Uses the node's X parameter name, so a reader must have filled that in before it adds
    // ranges.
    fRanges.push_back(CCNewReadRange(name, first, second, CCNameText(fGInfo.xParameter), sample, fPendingRanges));
}

// ---- small state ----------------------------------------------------------------------

void FCCNode::SetBoundary(float low, float high)
{
    fDebrisLow = low;
    fDebrisHigh = high;
    // The flag follows high alone, so a boundary from 0 to 50 counts as set and one from 0 to 0 as
    // cleared.
    fBoundarySet = high > 0.0f ? 1 : 0;
}

void FCCNode::GetBoundary(float& low, float& high) const
{
    low = fDebrisLow;
    high = fDebrisHigh;
}

void FCCNode::SetAltYInfo(double min, double max, const SString& label)
{
    fAltYMin = min;
    fAltYMax = max;
    // The label is held to 32 characters; a longer one loses its end.
    fAltYLabel = label.GetLength() > 32 ? SString(label.Data(), 32) : label;
}

void FCCNode::GetAltYInfo(double& min, double& max, SString& label) const
{
    min = fAltYMin;
    max = fAltYMax;
    label = fAltYLabel;
}

void FCCNode::GetPhaseStats(SInt16& count, FloatPoint*& points, double& min, double& range)
{
    count = fPhasePointCount;
    // Hands out the node's own points, not a copy, so the caller must not free them or keep them
    // beyond the node.
    points = fPhasePoints;
    min = fAltYMin;
    // The width and not the upper limit: limits of 50 and 200 give a range of 150.
    range = fAltYMax - fAltYMin;
}

void FCCNode::StoreStat(const SString& attributes)
{
    // Storing replaces, so the list holds at most one statistic, and an empty text removes it.
    fStats.clear();
    if (!attributes.IsEmpty()) fStats.push_back(attributes);
}

SString FCCNode::GetStat() const { return fStats.empty() ? SString() : fStats.back(); }

// ---- binary form ----------------------------------------------------------------------

void FCCNode::WriteSelf(SCommonStreamIO& stream)
{
    FGraphNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("CC node specifics."), SString());
    // These three flags are repeated in the feature word further down. They keep their place
    // because the reader expects the bytes here; it relies on them only for streams from before
    // that word.
    stream << UInt8((fFeatures & kCCDrawComponents) ? 1 : 0) << UInt8((fFeatures & kCCDrawSum) ? 1 : 0)
           << UInt8((fFeatures & kCCFillModels) ? 1 : 0);
    WriteModelRecords(stream);
    stream << fFeatures;
    CCWriteRanges(stream, fRanges);
    stream.WriteBlock("STAT", 4);
    CCWriteShortText(stream, GetStat());
    fSaved.StreamTo(stream);
}

// Reading needs the sample to convert ranges, which this signature cannot supply. The stream
// constructor calls the form below instead.
void FCCNode::ReadSelf(SCommonStreamIO&) { AssertionFailed("false", __FILE__, __LINE__); }

void FCCNode::ReadSelf(SCommonStreamIO& stream, FSample* sample)
{
    SInt32 version = stream.GetVersion();
    // A negative version is treated as newer than every threshold, so all the optional parts below
    // are read.
    if (version < 0) version = 0x7FFFFFFF;
    UInt8 components = 0, sum = 0, fill = 0;
    if (version >= kCCDrawFlagsVersion) stream >> components >> sum;
    if (version >= kCCFillFlagVersion) stream >> fill;
    // Held aside until the rest of the record is in. The slots refer to ranges by name, so the
    // options are applied after the ranges exist.
    CCModelsOptions options;
    if (!ReadModelRecords(stream, options)) ThrowCorruptCCNodeStream();
    if (version >= kCCFeatureWordVersion) {
        stream >> fFeatures;
    } else {
        // Older streams have no feature word, so it is put together from the defaults and the
        // single bytes. A byte the version did not store stays 0 and adds nothing.
        fFeatures = kCCDefaultFeatureFlags;
        if (components == 1) fFeatures |= kCCDrawComponents;
        if (sum == 1) fFeatures |= kCCDrawSum;
        if (fill == 1) fFeatures |= kCCFillModels;
    }
        if (!CCReadRanges(stream, [&](const SString& name, Point first, Point second) {
            AddReadRange(name, first, second, sample);
        }))
        ThrowCorruptCCNodeStream();
    if (version >= kCCStatisticVersion) {
        char tag[4];
        stream.ReadBlock(tag, 4);
        Str255 stat;
        stream.ReadPString(stat);
        StoreStat(SString(stat));
    }
    if (version >= kCCCoefficientsVersion && !fSaved.StreamFrom(stream)) ThrowCorruptCCNodeStream();
    SetModelsOptions(options);
    SetGraphFromData(false);
}

// ---- XML form -------------------------------------------------------------------------

void FCCNode::StreamFVOToXML(SXMLElement* parent, const char* name, const FixValueOptions& o)
{
    auto child = std::make_unique<SXMLElement>(SString(name), 0);
    // A kind outside the table is written as NotFixed, which also keeps the index into the name
    // table within bounds.
    const SInt32 kind = o.kind < kFixValueKindCount ? SInt32(o.kind) : SInt32(NotFixed);
    child->AddAttribute(kCCOptionTypeXMLName, SString(kFixValueKindXMLNames[kind]));
    child->AddAttribute(kCCAttrRange, CCNameText(o.name), "");
    child->Add(kCCAttrValue, double(o.value), 0.0);
    parent->AddElement(child.release());
}

void FCCNode::StreamXMLToFVO(SXMLElement* parent, const char* name, FixValueOptions& o)
{
    // Set first, so that a missing element or an unknown kind text ends up as NotFixed. When the
    // element is missing, name and value keep what they held.
    o.kind = NotFixed;
    SXMLElement* child = parent->GetFirstElement(name);
    if (child == nullptr) return;
    SString kind;
    child->GetAttributeValue(kCCOptionTypeXMLName, kind, "");
    for (SInt32 k = 0; k < kFixValueKindCount; ++k)
        if (kind.IsEqual(SString(kFixValueKindXMLNames[k]))) o.kind = UInt8(k);
    SString range;
    child->GetAttributeValue(kCCAttrRange, range, "");
    CCCopyName(range, o.name);
    double value = 0.0;
    child->Get(kCCAttrValue, value, 0.0);
    o.value = float(value);
}

void FCCNode::StreamSelfToXML(SXMLElement* element)
{
    FGraphNode::StreamSelfToXML(element);
    for (const CCFlagAttribute& flag : kCCFlagAttributes)
        element->Add(flag.name, (fFeatures & flag.bit) != 0, flag.byDefault);
    element->AddAttribute(kCCAttrParameter, CCNameText(fGInfo.xParameter));
    element->Add(kCCAttrMinimum, fGInfo.minimum);
    element->Add(kCCAttrMaximum, fGInfo.maximum);
    element->AddAttribute(kCCAttrStatistic, GetStat(), "");
    CCOptionsToXML(element, fOptions);
    CCRangesToXML(element, fRanges);
    if (fSaved.GetCount() > 0) element->AddElement(fSaved.StreamToXML()->Wrap(kCCElemCoefficients));
}

void FCCNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FGraphNode::StreamSelfFromXML(element, context);
    for (const CCFlagAttribute& flag : kCCFlagAttributes) {
        bool on = flag.byDefault;
        element->Get(flag.name, on, flag.byDefault);
        // Sets or clears the bit, so here the document overrides what the preferences put in at
        // construction. Bits without an attribute in the table are kept.
        fFeatures = on ? (fFeatures | flag.bit) : (fFeatures & ~flag.bit);
    }
    SString parameter;
    // A document without the attribute keeps the present name, and the limits below likewise fall
    // back to their present values.
    if (element->GetAttributeValue(kCCAttrParameter, parameter)) CCCopyName(parameter, fGInfo.xParameter);
    element->Get(kCCAttrMinimum, fGInfo.minimum, fGInfo.minimum);
    element->Get(kCCAttrMaximum, fGInfo.maximum, fGInfo.maximum);
    CCOptionsFromXML(element, fOptions);
    FSample* sample = context.sample;
    // Has to come after the parameter name is read, since AddReadRange converts for that name and
    // parks the points as text if the sample lacks it.
    CCRangesFromXML(element, [&](const SString& name, Point lower, Point upper) {
        AddReadRange(name, lower, upper, sample);
    });
    SString stat;
    element->GetAttributeValue(kCCAttrStatistic, stat, "");
    StoreStat(stat);
    SXMLElement* saved = SXMLElement::Unwrap(SXMLElement::Unwrap(element, kCCElemCoefficients), kCCElemStringArray);
    if (saved != nullptr) fSaved.StreamFromXML(saved);
    // The options were written straight into fOptions, so the models still reflect the
    // constructor's choice until they are remade here.
    CreateModelsFromOptions();
    SetGraphFromData(false);
}

// ---- the window, through the windows' service ----

void FCCNode::Open() { Open(static_cast<Rect*>(nullptr)); }
bool FCCNode::Open(Rect* bounds)
{
    // A window opened in place of one that told the notice does not tell it again.
    if (!ValidWindow(1)) fLogNoticeGiven = OpeningNoticesCarried() ? 1 : 0;
    return OpenOwnWindow(bounds);
}
// The node does not touch its window directly. It sends a kind of news, and the window decides
// what to redraw.
void FCCNode::StatsIntoTable() { TellWindow(FitWindowNews::kStatistics); }
void FCCNode::UpdateDimensionMenuSelf() { TellWindow(FitWindowNews::kDimensionMenu); }
void FCCNode::TellWindowModelValid(bool valid)
{
    TellWindow(valid ? FitWindowNews::kModelValid : FitWindowNews::kModelInvalid);
}
void FCCNode::TellWindowRangesChanged() { TellWindow(FitWindowNews::kRangesChanged); }
void FCCNode::TellWindowStatChanged() { TellWindow(FitWindowNews::kStatChanged); }

// With the workspace's LE_AddPlatformTables, the fit's table right of r.
void FCCNode::AddAdditionalLayoutObjects(FLayoutView* view, Rect& r)
{
    // With no view, or with the preference off, nothing is added and r stays as it came.
    if (view == nullptr || !Preference(GetWorkspace(), LE_AddPlatformTables).LE_AddPlatformTables) return;
    FitNodeWindows::Get().AddLayoutObjects(*this, view, r);
}
