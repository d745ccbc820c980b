// Layout annotations of a graph node and the picture tasks that layouts and
// movies queue on it: a layout frame, the frames of event-slice and
// parameter-range movies, and the annotation text box.
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>

// ---- reading the task data -----------------------------------------------------------------

namespace {

// Joins the handle's bytes to the typed reading operators, so one object can be passed to the
// SCommonStreamIO helpers below.
class TaskDataStream : public LHandleStream, public SCommonStreamIO {
public:
    explicit TaskDataStream(Handle h) : LHandleStream(h) {}
};

// A Handle is a Ptr*, so unique_ptr<Ptr> with this deleter holds the handle itself. The memory
// must go back through DisposeHandle, since delete would free only a pointer the Memory Manager
// still tracks.
struct HandleFree {
    void operator()(Ptr* h) const { DisposeHandle(h); }
};
using OwnedHandle = std::unique_ptr<Ptr, HandleFree>;

// The node owns the input's data from here on.
Handle TakeTaskData(TaskInput& input)
{
    // The input's pointer is cleared in the same step, so whoever cleans up the TaskInput later
    // finds nothing to free a second time.
    Handle h = input.data;
    input.data = nullptr;
    return h;
}

// The order top, left, bottom, right is part of the task data's layout. The movie tasks also call
// this just to step over a rectangle they don't use.
Rect ReadFrame(SCommonStreamIO& in)
{
    Rect r;
    in >> r.top >> r.left >> r.bottom >> r.right;
    return r;
}

OwnedHandle ReadHandleField(SCommonStreamIO& in)
{
    Handle h = nullptr;
    // Starting from null means that a read that stores no handle yields an empty owner, which
    // callers test for.
    in.ReadHandle(h);
    return OwnedHandle(h);
}

UInt8 ReadFlag(SCommonStreamIO& in)
{
    UInt8 b = 0;
    in.ReadBlock(&b, 1);
    return b;
}

// The first bytes of a handle (written from the same record in this
// process) into a record; a shorter handle leaves the rest as a new record.
template <class T>
void CopyRecordFrom(const OwnedHandle& h, T& record, size_t used)
{
    // The bytes are copied raw, which is defined only for types without their own copy logic.
    static_assert(std::is_trivially_copyable_v<T>);
    // The reset comes before the copy, so every byte the handle doesn't supply holds the type's
    // default, even when there is no handle at all.
    record = T{};
    if (!h) return;
    // The smallest of three limits wins. With used at 88 and a 60-byte handle, 60 bytes are
    // copied; a 200-byte handle still gives no more than 88, and never more than the record can
    // hold.
    const size_t n = std::min({size_t(GetHandleSize(h.get())), used, sizeof(T)});
    if (n > 0) std::memcpy(static_cast<void*>(&record), *h, n);
}

// The host's preferences win over the global ones. The result can still be null when gPrefsMgr is,
// which is why GetLayoutAnnotations tests it.
GenericPreferences* TaskPreferencesOf(IAnalysisHost* host)
{
    GenericPreferences* prefs = host != nullptr ? host->AnalysisPreferences() : nullptr;
    return prefs != nullptr ? prefs : gPrefsMgr;
}

// The specification from its handle field, which is freed at once.
void LoadSpecification(GraphSpec& spec, OwnedHandle data)
{
    // Without data the specification keeps what its constructor set up from the preferences.
    if (data) spec.CopyFromHandle(data.get(), false);
}

// Puts item into the target list at index; an item nobody takes is freed.
void ReplaceTargetItem(SInt32 targetReference, SInt32 index, std::unique_ptr<PicItem> item)
{
    // The reference is resolved only now, when the picture is ready, so a list that can no longer
    // be found gives null. Indexes are one-based: with three items, 1 to 3 are accepted and 0 or 4
    // leave the list alone. On these early returns the unique_ptr frees the item.
    PicList* target = ResolveTaskReference<PicList>(targetReference);
    if (target == nullptr || index < 1 || index > SInt32(target->GetCount())) return;
    target->Replace(index, item.release(), false);
}

// Stands in where no text drawing is available. Its null result makes DrawAnnotationBox leave the
// target list unchanged.
class HeadlessAnnotationBox : public IAnnotationBoxService {
public:
    PicItem* DrawTextBoxPic(const SString&, const Rect&, const Rect&, const TextTraitsRecord&) override
    {
        return nullptr;
    }
};

}  // namespace

template <>
IAnnotationBoxService& ServiceSlot<IAnnotationBoxService>::Default()
{
    static HeadlessAnnotationBox service;
    return service;
}

// ---- annotation text ------------------------------------------------------------------------

void FGraphNode::GetLayoutAnnotations(SString& out, bool noRecalc, UInt32 flags, bool withSample,
                                      bool withStatistics, bool noTrailing, bool computeNow, SString& annotation,
                                      SString& extra)
{
    GenericPreferences* prefs = TaskPreferencesOf(GetHost());
    // A named local, so it stays in force until the function returns and covers the numbers
    // appended further down.
    StQYMLSigFigs figures(prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs);
    out.Clear();

    SString text;
    // Each part added from here on ends with a carriage return, and the last one is removed at the
    // end of the function.
    GetAdditionalAnnotations(text, noRecalc);
    if (!text.IsEmpty()) out.Append(text).Append('\r');

    // The path flag has no effect alone; it only chooses the form of the name once the name flag
    // is set. A sample node, or an empty name, is shown with the ungated text.
    if (flags & kAnnotateNodeName) {
        SString name;
        if (flags & kAnnotateNodePath)
            PopulationPath(name);
        else
            GetName(name);
        if (name.IsEmpty() || GetType() == kSampleNode) name = kText_UngatedName;
        out.Append(name).Append('\r');
    }
    if ((flags & kAnnotateSampleName) && withSample) {
        SString name;
        FSample* sample = ParentSample();
        // The file name needs both a sample and the workspace preference. Failing either, the
        // sample node's name is used, and with no such node the line is left blank.
        if (sample != nullptr && Preference(GetWorkspace(), WS_ShowFilename).WS_ShowFilename)
            sample->GetFileName(name);
        else if (FSampleNode* node = ParentSampleNode())
            node->GetName(name);
        out.Append(name).Append('\r');
    }
    if (flags & kAnnotateExtraText) out.Append(extra).Append('\r');

    if (withStatistics && withSample) {
        // One recalculation at most: ScheduleTask ignores a second request
        // while the first is pending.
        auto askForRecalculation = [&] {
            // With computeNow the gates have already been computed in place, so no task is queued;
            // noRecalc forbids queuing altogether.
            if (!noRecalc && !computeNow) ScheduleTask(kRecalculateSelfTask, kRecalculatePriority);
        };
        if (flags & kAnnotateEventCount) {
            // Computing happens only if the count is still negative, meaning not known. The count
            // is then read again, as the computation may have supplied it.
            if (computeNow && Count(true) < 0) ComputePopulationGates();
            const SInt32 count = Count(false);
            out.Append("Event Count: ");
            if (count < 0) {
                askForRecalculation();
                out.Append(kText_NotApplicable);
            } else {
                out.Append(count);
            }
            out.Append('\r');
        }
        if (flags & kAnnotateFrequency) {
            if (computeNow) ComputePopulationGates();
            // The frequency is a fraction, so 0.25 is written as 25. Unlike the count, an unknown
            // frequency writes no line at all.
            const float frequency = Frequency(false);
            if (frequency < 0) {
                askForRecalculation();
            } else {
                out.Append("Frequency: ").Append(double(frequency) * 100.0, 0).Append('\r');
            }
        }
    }

    // The layout's text language reads a single "<" as the start of a command.
    out.QuoteSelf('<');

    // The annotation is added after the text above was quoted, so its own commands keep their
    // single "<" and can still be evaluated.
    if (!annotation.IsEmpty()) {
        SString line(annotation);
        const char* const kPlaceholder = "<Annotation>";
        const SInt32 at = line.Find(kPlaceholder);
        if (at >= 0) {
            SString own;
            GetAnnotation(own);
            // The node's annotation is data, not layout text, so it is quoted before it goes in
            // and can't start a command.
            own.QuoteSelf('<');
            line.Delete(at, SInt32(std::strlen(kPlaceholder)));
            // Only the first placeholder is replaced. In "A <Annotation> B" it is found at 2;
            // deleting its 12 characters leaves " B" from position 2 on as the tail. The tail is
            // copied before the line is cut to "A ", because it is read from the line's own
            // buffer. The node's text and the tail then follow.
            SString tail(line.Data() + at, line.Length() - at);
            line.Delete(at, line.Length() - at);
            line.Append(own).Append(tail);
        }
        out.Append(line).Append('\r');
    }
    if ((flags & kAnnotateTrailing) && !noTrailing) {
        SString trailing = GetTrailingAnnotations(noRecalc);
        trailing.QuoteSelf('<');
        out.Append(trailing);
    }
    // Only the closing carriage return goes, never a character of the text.
    if (!out.IsEmpty() && out.Data()[out.Length() - 1] == '\r') out.Delete(out.Length() - 1, 1);
}

// ---- task bodies -----------------------------------------------------------------------------

void FGraphNode::MakeLayoutFrame(TaskInput& input, TaskOutput& output)
{
    // Set before any work, so the early returns in the task bodies also count as done rather than
    // leaving the task's result open.
    output.result = kTaskDone;
    TaskDataStream in(TakeTaskData(input));
    // The fields have no tags, so the order of these reads is the format: specification, frame,
    // options, cookie, preferences reference. Whatever queues the task must write them in the same
    // order.
    OwnedHandle specData = ReadHandleField(in);
    const Rect frame = ReadFrame(in);
    OwnedHandle optionData = ReadHandleField(in);
    SInt32 cookie = 0;
    SInt32 prefsReference = 0;
    in >> cookie >> prefsReference;

    GraphSpec spec(TaskPreferencesOf(GetHost()));
    LoadSpecification(spec, std::move(specData));
    // Applied after the specification is loaded, so that the requester's preferences have the last
    // word. If the reference resolves to nothing, the source stays as it is.
    if (auto* prefs = ResolveTaskReference<GenericPreferences>(prefsReference)) spec.SetPrefsSource(prefs);
    SLayoutOptionRec options;
    CopyRecordFrom(optionData, options, 88);
    optionData.reset();

    Rect outRect;
    std::unique_ptr<PicList> picture(GetPicture(&spec, frame, &options, false, outRect, false, 0));
    const SInt32 reference = RegisterTaskReference(picture.get());

    Handle result = NewHandle(8);
    if (result == nullptr) {
        // The reference is withdrawn before the throw, because unwinding deletes the picture and
        // the reference would otherwise name a dead object.
        WithdrawTaskReference(reference);
        ThrowIfMemFail_(result);
    }
    const UInt32 fields[2] = {UInt32(reference), UInt32(cookie)};
    // Writes the reference and then the cookie, high byte first whatever the machine's byte order.
    // A reference of 258 becomes the bytes 0, 0, 1, 2.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b) (*result)[i * 4 + b] = char(fields[i] >> (24 - 8 * b));
    if (output.data != nullptr) DisposeHandle(output.data);
    output.data = result;
    picture.release();  // the requester's now, through the reference
}

// Draws one movie frame from the events numbered first to last. A gate for that range is added to
// the population's mask for the length of this call, and the finished plot replaces the item at
// index in the requester's list.
void FGraphNode::MakeTimeFrame(TaskInput& input, TaskOutput& output)
{
    output.result = kTaskDone;
    TaskDataStream in(TakeTaskData(input));
    // Read only to move the stream on to the fields behind it.
    ReadFrame(in);
    SInt32 first = 0, last = 0, plotKind = 0;
    in >> first >> last >> plotKind;
    OwnedHandle specData = ReadHandleField(in);
    SInt32 targetReference = 0, index = 0;
    in >> targetReference >> index;
    const bool withGates = ReadFlag(in) != 0;

    GraphSpec spec(TaskPreferencesOf(GetHost()));
    LoadSpecification(spec, std::move(specData));
    FSample* sample = ParentSample();
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    if (manager == nullptr) return;

    // The mask stands for the gates this population depends on. A negative one means there is
    // nothing to plot, and the movie keeps its present item.
    StGetFullMask mask(FindDependentGateNode());
    if (mask < 0) return;
    const SInt16 bit = manager->NewEventNumberGate();
    // The guard is declared ahead of the plotting and lives until the function returns, so the
    // gate stays in place while PlotFrame uses its bit.
    StTemporaryGate gate(manager, bit);
    if (bit <= 0) return;  // no free gate bit: the item stays as it was
    GMM_ModifyBit(mask, bit, 1);
    GHistogram::ReleasePersistentHistogram();
    // The range must be computed before the plot, which selects events through the mask that now
    // includes this bit.
    manager->ComputeEventNumberGate(bit, first, last);
    std::unique_ptr<PicItem> plot(PlotFrame(spec, plotKind, mask, withGates, bit));
    ReplaceTargetItem(targetReference, index, std::move(plot));
}

// Shared by both movie tasks. The limits are set from the mask before plotting, and the gate
// drawings are added to the same list when asked for. The caller owns the result, which is null if
// nothing was plotted.
PicItem* FGraphNode::PlotFrame(GraphSpec& spec, SInt32 plotKind, SInt32 mask, bool withGates, SInt16 bit)
{
    SetLimits(&spec, mask);
    FMultiPlot plotter(spec.GetPrefsSource());
    std::unique_ptr<PicList> plot(
        plotter.PlotGraph(this, &spec, UInt32(plotKind), nullptr, mask, nullptr, nullptr, GetPlotSeries()));
    if (plot && withGates)
        if (Pic* items = DrawGraphItems(&spec, -2, true, false, false, bit))
            plot->AddPic(items, items->BoundingRect(false), 0x7FFFFFFF);
    return plot.release();
}

// Works like MakeTimeFrame, but the range is of a parameter's channels instead of event numbers,
// so a one-dimensional gate has to be built first. The data carries an extra parameter reference
// just before the flag.
void FGraphNode::MakeParmFrame(TaskInput& input, TaskOutput& output)
{
    output.result = kTaskDone;
    TaskDataStream in(TakeTaskData(input));
    ReadFrame(in);
    SInt32 low = 0, high = 0, plotKind = 0;
    in >> low >> high >> plotKind;
    OwnedHandle specData = ReadHandleField(in);
    SInt32 targetReference = 0, index = 0, parameterReference = 0;
    in >> targetReference >> index >> parameterReference;
    const bool withGates = ReadFlag(in) != 0;

    GraphSpec spec(TaskPreferencesOf(GetHost()));
    LoadSpecification(spec, std::move(specData));
    FSample* sample = ParentSample();
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    GParameter* parameter = ResolveTaskReference<GParameter>(parameterReference);
    if (manager == nullptr || parameter == nullptr) return;

    SString name;
    parameter->GetName(name);
    // A parameter of another sample gates nothing here.
    if (sample->FindParmByName(name, true) != parameter) return;
    FPopulationNode* dependent = FindDependentGateNode();
    StGetFullMask mask(dependent);
    if (mask < 0) return;
    // The gate gets a specification of its own, a histogram on the parameter, so that the one used
    // for plotting isn't altered.
    GraphSpec gateSpec(spec.GetPrefsSource());
    gateSpec.SetGraphSpec(name, SString(), kGraphTypeHistogram, 0, 0);
    auto marker = std::make_unique<ObRangeMarker>();
    marker->SetFrameSize(SDimension16{256, 256});
    marker->SetXAxisName(name);
    // The ends are channels of the range (16 bits, as the marker keeps them).
    const Point ends[2] = {Point{0, SInt16(low)}, Point{0, SInt16(high)}};
    // A Point holds the vertical value first, so the range lies along the horizontal axis: low 100
    // and high 120 give two points at height 0, with horizontal values 100 and 120.
    marker->SetRawPoints(ends, 2);
    FPolygonGate* gate = manager->MakeGate(&gateSpec, marker.get(), dependent);
    if (gate != nullptr) marker.release();  // the gate's now
    // Bit 0 stands for no gate. In that case the marker is still owned here and is freed on
    // return.
    const SInt16 bit = gate != nullptr ? gate->GetGateBit() : 0;
    StTemporaryGate temporary(manager, bit);
    if (bit <= 0) return;
    GMM_ModifyBit(mask, bit, 1);
    // The bit is marked invalid and then computed, and both must come before PlotFrame reads the
    // mask.
    manager->SetMemberValid(bit, false);
    manager->ComputeGateByIndex(bit, -1);
    std::unique_ptr<PicItem> plot(PlotFrame(spec, plotKind, mask, withGates, bit));
    ReplaceTargetItem(targetReference, index, std::move(plot));
}

// Builds the annotation text, evaluates its commands and has the service draw it. The picture
// always replaces the first item of the target list.
void FGraphNode::DrawAnnotationBox(TaskInput& input, TaskOutput& output)
{
    output.result = kTaskDone;
    TaskDataStream in(TakeTaskData(input));
    const Rect box = ReadFrame(in);
    SInt32 targetReference = 0, flags = 0;
    in >> targetReference >> flags;
    const bool withSample = ReadFlag(in) != 0;
    OwnedHandle traitsData = ReadHandleField(in);
    const Rect secondBox = ReadFrame(in);
    const bool computeNow = ReadFlag(in) != 0;
    SString annotation, extra;
    in >> annotation >> extra;
    TextTraitsRecord traits;
    CopyRecordFrom(traitsData, traits, sizeof(TextTraitsRecord));
    traitsData.reset();

    SString text;
    // Trailing annotations are switched off and statistics are on. As noRecalc is false, an
    // unknown count or frequency may queue a recalculation unless computeNow is set.
    GetLayoutAnnotations(text, false, UInt32(flags), withSample, true, true, computeNow, annotation, extra);

    // The text's commands are evaluated for the node's sample.
    QYML language(true);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    // When there are no pieces to evaluate, the text is drawn as it stands.
    if (language.BreakText(text.Data(), text.Length(), broken, pieces) > 0 && pieces != nullptr) {
        FSample* sample = ParentSample();
        // LArray counts from 1 and hands out copies, so each changed piece has to be stored back.
        // This must be finished before ParseText, which evaluates the pieces for the sample they
        // name.
        for (ArrayIndexT i = 1; i <= ArrayIndexT(pieces->GetCount()); ++i) {
            QYMLPieceInfo piece;
            if (!pieces->FetchItemAt(i, &piece)) continue;
            piece.sample = sample;
            pieces->SetItemAt(i, &piece);
        }
        bool allResolved = false;
        language.ParseText(kQYMLComputeNow, kAnnotationParsePriority, &allResolved);
        char* parsed = nullptr;
        SInt32 length = 0;
        // Only a complete parse replaces the text; otherwise the box shows the text with its
        // commands unevaluated.
        if (language.GetParsedText(parsed, length) == QYML::kParsedComplete && parsed != nullptr)
            text.Assign(parsed, length);
    }

    std::unique_ptr<PicItem> picture(AnnotationBoxService::Get().DrawTextBoxPic(text, box, secondBox, traits));
    if (picture) ReplaceTargetItem(targetReference, 1, std::move(picture));
}
