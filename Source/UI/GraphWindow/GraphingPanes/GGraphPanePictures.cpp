// The graph pane's pictures outside its window: the exported graph (axes,
// title, labels, plot and gates) and the frame lists of kinetics and
// parameter movies, whose plots the graph node computes later in one task
// per frame.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "SClass/Utilities/StPicTextState.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <algorithm>
#include <memory>

namespace {


// One movie frame. Its frame task finds it through a registered reference
// (and the movie's parameter through another); both are withdrawn when the
// frame goes, so a task still queued for a discarded movie draws nothing.
class GMovieFrameList : public PicList {
public:
    // The list registers itself when it is built and keeps the number that the frame task will
    // carry in place of a pointer. A parameter reference of 0 marks a frame made without a
    // parameter, as those of the time movie are, and the destructor then has nothing to withdraw
    // for it.
    GMovieFrameList(Rect frame, const char* title, GParameter* parameter)
        : PicList(frame, title, 'PLst'),
          fReference(RegisterTaskReference<PicList>(this)),
          fParameterReference(parameter != nullptr ? RegisterTaskReference<GParameter>(parameter) : 0)
    {
    }
    ~GMovieFrameList() override
    {
        WithdrawTaskReference(fReference);
        if (fParameterReference != 0) WithdrawTaskReference(fParameterReference);
    }
    SInt32 Reference() const { return fReference; }
    SInt32 ParameterReference() const { return fParameterReference; }

private:
    SInt32 fReference;
    SInt32 fParameterReference;
};

class MovieTaskDataStream : public LHandleStream, public SCommonStreamIO {
};

// The input of a 'TMuv' or 'PMuv' frame task (the parameter reference only
// for 'PMuv'); numbers big-endian.
void WriteMovieFrameInput(TaskInput& input, UInt32 code, const Rect& plot, SInt32 first, SInt32 end, UInt32 flags,
                          const GraphSpec& spec, const GMovieFrameList& frame, SInt32 index, bool drawGates)
{
    // The order written here is the task's input format: four shorts for the plot, then first,
    // end, flags, the specification, the frame reference, the index, the parameter reference for
    // kMakeParmFrameTask alone, and one byte for the gates. Whatever reads the input has to take
    // the fields in this same order, so a change here must be matched there.
    MovieTaskDataStream stream;
    SCommonStreamIO& out = stream;
    out << SInt16(plot.top) << SInt16(plot.left) << SInt16(plot.bottom) << SInt16(plot.right);
    out << first << end << flags;
    // The copied specification is disposed of on both paths: before a failed write's exception
    // goes on, and after a successful write once its bytes are in the stream.
    Handle specData = spec.CopyToHandle(false);
    try {
        out.WriteHandle(specData);
    } catch (...) {
        DisposeHandle(specData);
        throw;
    }
    DisposeHandle(specData);
    out << frame.Reference() << index;
    if (code == kMakeParmFrameTask) out << frame.ParameterReference();
    const UInt8 gates = drawGates ? 1 : 0;
    out.WriteBlock(&gates, 1);
    input.code = code;
    // Detaching takes the handle out of the stream before the stream is destroyed. From here the
    // caller has to pass the input on to a job or dispose of the handle.
    input.data = stream.DetachDataHandle();
}

constexpr SInt16 kMovieFrameTaskTitle = 15;
constexpr UInt32 kMovieFrameTaskPriority = 1800;
constexpr SInt16 kKineticsMovieTitle = 59;
constexpr SInt16 kParameterMovieTitle = 60;
constexpr SInt32 kMovieMemoryNeeded = 1000000;
constexpr SInt32 kMovieFrameMemoryNeeded = 75000;
constexpr ExceptionCode kMovieOutOfMemory = 148;
constexpr ExceptionCode kMovieCancelled = 12034;
constexpr SInt16 kMovieBandPenMode = 39;

void ReportMovieBuildFailure(const LException& e)
{
    // A message appears for memFullErr alone. Other codes, such as kMovieCancelled, end the build
    // without a message from here, and the list makers return null after this call.
    if (e.GetErrorCode() == memFullErr) Notify("There is not enough memory to lay out the movie's frames.");
}

// The metrics of the axis text style, measured in a scratch recording (no
// window is focused while movie frames are laid out).
FontInfo MovieAxisFontInfo(const TextTraitsRecord& traits)
{
    Pic scratch("GGraphPane metrics");
    Rect r = {0, 0, 1, 1};
    StPicOpen open(&scratch, r);
    FontInfo info{};
    SetTextMode(traits, &info);
    return info;
}

}  // namespace

// ---- the exported picture ------------------------------------------------------------------

Pic* GGraphPane::GetPicture(short gates)
{
    FSample* sample = GetSample();
    AssertMsg_(sample != nullptr, "sample");
    StObjectLocker lock(static_cast<SPurgeableObject*>(sample));
    if (const SInt16 err = sample->Reload(true)) Throw_(err);

    // Every drawing goes into the picture's own world; its text state is
    // set where it draws.
    GraphSpec* spec = GetGraphSpec();

    auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView());
    AssertMsg_(enclosure != nullptr, "encl");
    Rect plotRect, frameRect;
    enclosure->GetRects(plotRect, frameRect);
    // Room is added above the enclosure's frame for the title, whose baseline DrawContext puts at
    // top + 15. For a frame starting at 100 the picture starts at 80 and the title sits at 95,
    // clear of the frame itself.
    frameRect.top = SInt16(frameRect.top - 20);
    frameRect.bottom = SInt16(frameRect.bottom + 10);

    // A vector export needs fPlotPicture, while a raster one is content with the bitmap. A raster
    // type with no bitmap but with a picture at hand is plotted again if the specification stores
    // bitmaps, and is drawn from that picture if it does not.
    const bool vector = spec->CanExportPict(GetEventCount());
    // A raster type without a stored bitmap draws its picture into a
    // temporary one, so only a missing picture asks for a plot there.
    const bool missing = vector ? fPlotPicture == nullptr
                                : fPlotBitmap == nullptr && (spec->StoreBitmap() || fPlotPicture == nullptr);
    if (missing) Plot();

    auto picture = std::make_unique<Pic>("GGraphPane GetPic");
    {
        StPicOpen open(picture.get(), frameRect);
        StPicGroup group(true);
        DrawContext(spec, enclosure, frameRect, plotRect, 1);
        GrafPtr port = nullptr;
        ::GetPort(&port);
        // The origin is set to the port's corner minus the plot's, so that pane coordinates land
        // inside the plot. With the port at 0, 0 and the plot at top 40, left 60, the origin
        // becomes -40, -60 and a gate point at 0, 0 is drawn at 40, 60.
        Rect bounds = {0, 0, 0, 0};
        if (port != nullptr) ::GetPortBounds(port, &bounds);
        auto drawGates = [&] {
            sPicGraph.SetOrigin(SInt16(bounds.top - plotRect.top), SInt16(bounds.left - plotRect.left));
            try {
                DrawOtherPaneItems(gates);
            } catch (...) {
                // The origin is put back on failure as well, so that the shared sPicGraph is not
                // left shifted for whatever draws through it next.
                sPicGraph.ResetOrigin(bounds.top, bounds.left);
                throw;
            }
            sPicGraph.ResetOrigin(bounds.top, bounds.left);
        };
        // ExportGatesUnderGraph decides the layering: gates recorded first lie beneath the plot,
        // gates recorded after it lie on top. The two tests are opposites, so the gates go in
        // once, provided the answer stays the same between them.
        if (ExportGatesUnderGraph()) drawGates();
        DrawGraphPlot(plotRect, spec->GetType(), vector, fPlotPicture, fPlotBitmap);
        if (!ExportGatesUnderGraph()) drawGates();
    }
    // The recording scope has ended by now and the caller becomes the owner. If anything above
    // throws, the unique_ptr frees the unfinished picture.
    return picture.release();
}

// GetPicture calls this inside an open recording, so the axes, title and labels become part of
// that picture. Bit 0x1 asks for the window title, which is drawn even when
// DrawAxisLabelsAsContext turns the axis labels off.
void GGraphPane::DrawContext(GraphSpec* spec, GGraphEnclosure* /*enclosure*/, Rect frame, Rect plot, UInt32 options)
{
    if (Pic* axes = GetAxesPic()) axes->Draw(nullptr);
    StPicTextState textState;
    StColorPenState penState;
    TextTraitsRecord traits = spec->GetAxisTraits();
    FontInfo info{};
    SetTextMode(traits, &info);
    sPicGraph.RGBForeColor(&traits.color);
    const SInt32 lineH = info.ascent + info.descent;

    if (options & 0x1) {
        LWindow* window = GetWindow();
        if (window != nullptr) {
            Str255 title;
            window->GetDescriptor(title);
            sPicGraph.MoveTo(frame.left, SInt16(frame.top + 15));
            SString(title).DrawText();
        }
    }
    if (!DrawAxisLabelsAsContext()) return;
    SString xLong, yLong;
    GetLongAxesLabels(xLong, yLong);
    const SString x = spec->GetXAxisLabel(xLong);
    SString y = spec->GetYAxisLabel(yLong);
    // The distances grow with the text height. For a lineH of 12 the X label's baseline lies 2 *
    // 12 + 10 = 34 below the plot, and the Y label lies 20 + 10 = 30 to the left of it.
    x.DrawTextCentered(SInt16((plot.left + plot.right) / 2), SInt16(plot.bottom + 2 * lineH + 10), 0, 0x4000, 0, -1);
    const SInt32 w = y.TextWidth();
    // The rotated label runs upward from its starting point, so starting half its width below the
    // plot's middle centres it. For a plot from 0 to 200 and a label 60 wide it starts at 130 and
    // ends at 70.
    sPicGraph.DrawRotatedText(SInt16(plot.left - (20 * lineH) / 12 - 10), SInt16((plot.top + plot.bottom) / 2 + w / 2),
                              -90, 0, y, traits);
}

// ---- movie frames ----------------------------------------------------------------------------

Pic* GGraphPane::BuildAxesPic(GGraphEnclosure* enclosure)
{
    Rect plot, frame;
    enclosure->GetRects(plot, frame);
    // Declared before the recorder, so that on an exception the recorder is destroyed first, while
    // the picture it refers to still exists.
    auto picture = std::make_unique<Pic>("GGraphPane axesPic");
    StPicOpen open(picture.get(), frame);
    enclosure->DrawAxes();
    if (fTwistNode == nullptr) return picture.release();

    StPicTextState textState;
    StColorPenState penState;
    GraphSpec* spec = GetGraphSpec();
    TextTraitsRecord traits = spec->GetAxisTraits();
    FontInfo info{};
    SetTextMode(traits, &info);
    sPicGraph.RGBForeColor(&traits.color);
    SString xLong, yLong;
    GetLongAxesLabels(xLong, yLong);
    const SString x = spec->GetXAxisLabel(xLong);
    SString y = spec->GetYAxisLabel(yLong);
    // The labels are placed from the frame's edges here, not at a distance from the plot as in
    // DrawContext, because a movie's picture ends near the frame. The X baseline sits one descent
    // above the bottom, and the Y label one line height in from the left.
    x.DrawTextCentered(SInt16((plot.left + plot.right) / 2), SInt16(frame.bottom - info.descent), 0, 0x4000, 0, -1);
    const SInt32 w = y.TextWidth();
    traits.justification = 2;
    sPicGraph.DrawRotatedText(SInt16(frame.left + info.ascent + info.descent), SInt16((plot.top + plot.bottom) / 2 + w / 2),
                              -90, 0, y, traits);
    return picture.release();
}

void GGraphPane::MakeTimeMovie(short frames, bool accumulate, bool drawGates)
{
    FWorkspace* workspace = fTwistNode != nullptr ? fTwistNode->GetWorkspace() : nullptr;
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    // The job may end (Stop) while its frames are laid out, and then deletes itself.
    const MultiTaskJobRef job(MultiTaskPlaceHolder::CreateMTPH(workspace, prefs, kKineticsMovieTitle, SString()));
    Rect movieRect = {0, 0, 0, 0};
    PicList* list = MakeTimePicList(frames, movieRect, accumulate, drawGates, job.Get());
    // A live job is handed the list even when it is null, which happens when there was nothing to
    // show or the build failed. If the job is gone, the list still belongs to this method and has
    // to be deleted here.
    if (MultiTaskPlaceHolder* live = job.Get())
        live->MakeMovie(list, movieRect);
    else
        delete list;
}

void GGraphPane::MakeParameterMovie(short frames, GParameter* parameter, bool equalRanges, bool accumulate,
                                    bool drawGates)
{
    FWorkspace* workspace = fTwistNode != nullptr ? fTwistNode->GetWorkspace() : nullptr;
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    // The job may end (Stop) while its frames are laid out, and then deletes itself.
    const MultiTaskJobRef job(MultiTaskPlaceHolder::CreateMTPH(workspace, prefs, kParameterMovieTitle, SString()));
    Rect movieRect = {0, 0, 0, 0};
    PicList* list = MakeParameterPicList(frames, parameter, equalRanges, movieRect, accumulate, drawGates, job.Get());
    // The job is asked for again after the build, because an answer taken before it may be out of
    // date by now.
    if (MultiTaskPlaceHolder* live = job.Get())
        live->MakeMovie(list, movieRect);
    else
        delete list;
}

PicList* GGraphPane::MakeTimePicList(short frames, Rect& movieRect, bool accumulate, bool drawGates,
                                     MultiTaskPlaceHolder* placeHolder)
{
    // Progress events run while frames are laid out: a job stopped there goes.
    const MultiTaskJobRef jobRef(placeHolder);
    if (!SMemoryManager::MemoryAvailable(kMovieMemoryNeeded)) return nullptr;
    if (fTwistNode == nullptr) return nullptr;
    FSample* sample = GetSample();
    if (sample == nullptr) return nullptr;
    // An empty population has nothing to show (and no window length).
    const SInt32 count = fTwistNode->Count(true);
    const SInt32 rows = sample->GetNRows();
    if (count <= 0 || rows <= 0) return nullptr;
    auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView());
    if (enclosure == nullptr) return nullptr;

    GraphSpec* own = GetGraphSpec();
    // The limits are set on a separate specification made from the window's own. The frames'
    // inputs are written from this one, so they share one scale while the window's graph keeps its
    // settings.
    GraphSpec spec(own, own->GetPrefsSource());
    const TextTraitsRecord traits = spec.GetAxisTraits();
    fTwistNode->SetLimits(&spec);

    Rect plot, frame;
    enclosure->GetRects(plot, frame);
    Rect movie = frame;
    movie.top = SInt16(movie.top - 20);
    movie.bottom = SInt16(movie.bottom + 6);
    StClipRgnState clip;
    clip.ClipToIntersection(frame);
    std::unique_ptr<Pic> axes;
    std::unique_ptr<PicList> master;
    try {
        axes.reset(BuildAxesPic(enclosure));
        master = std::make_unique<PicList>(movie, "GGraphPane master time", 'PLst');
        GParameter* time = sample->FindTimeParm(true);
        AssertMsg_(time != nullptr, "timeParm");

        // A window spans at least 5 percent of the rows, more for populations under 20 events, and
        // never less than one step, so no rows fall between two frames. With 10000 rows, 1000
        // events and 50 frames the window is 500 and the step 200: the frames cover rows 0 to 500,
        // 200 to 700 and so on.
        const float fraction = std::max(1.0f / float(count), 0.05f);
        const float window = std::max(fraction * float(rows), float(rows) / float(frames));
        const float step = float(rows) / float(frames);
        const UInt32 flags = GetGraphFlags();
        bool last = false;
        for (SInt32 i = 0; i < frames && !last; ++i) {
            if (!SMemoryManager::MemoryAvailable(kMovieFrameMemoryNeeded)) Throw_(kMovieOutOfMemory);
            const SInt32 start = i * SInt32(step);
            const SInt32 first = accumulate ? 0 : start;
            SInt32 end = start + SInt32(window);
            // The first window to run past the last row is cut there and ends the movie, so there
            // may be fewer frames than asked for. In the example above frame 48 starts at 9600,
            // its end of 10100 becomes 10000, and the movie has 49 frames.
            if (end > rows) {
                end = rows;
                last = true;
            }
            // The label gives the time at the window's middle row, even when accumulate makes the
            // plotted range begin at row 0. Rows 200 to 700 show the time of row 450.
            const double t = time->GetScaleValue((end + start) / 2, false);
            SString label("Time: ");
            SString value;
            value.Assign(double(float(t)), 0);
            label.Append(value).Append(" seconds.");

            auto display = std::make_unique<Pic>("GGraphPane time display");
            {
                StPicOpen open(display.get(), movie);
                StColorPenState pen;
                TextTraitsRecord labelTraits = traits;
                SetTextMode(labelTraits, nullptr);
                sPicGraph.RGBForeColor(&labelTraits.color);
                sPicGraph.MoveTo(movie.left, SInt16(movie.top + 15));
                label.DrawText();
            }
            auto frameList = std::make_unique<GMovieFrameList>(plot, "GGraphPane time piclist", nullptr);
            frameList->CopyPic(axes.get(), axes->BoundingRect(false), 0x7FFFFFFF);
            frameList->AddPic(Pic::PlaceholderPict("Time Movie Frame", plot), plot, 0x7FFFFFFF);
            // Counted straight after the placeholder goes in, so the number is the placeholder's
            // one-based place in the list, and the task carries it along with the frame's
            // reference. Adding the time label before this line would make the index point at the
            // label.
            const SInt32 index = SInt32(frameList->GetCount());

            TaskInput input;
            WriteMovieFrameInput(input, kMakeTimeFrameTask, plot, first, end, flags, spec, *frameList, index,
                                 drawGates);
            if (MultiTaskPlaceHolder* live = jobRef.Get())
                live->AddTask(kMovieFrameTaskTitle, kMovieFrameTaskPriority, fTwistNode, input);
            else if (input.data != nullptr)
                DisposeHandle(input.data);
            else if (input.data != nullptr)
                DisposeHandle(input.data);

            frameList->CopyPic(display.get(), movie, 0x7FFFFFFF);
            const Rect bounds = frameList->SetBoundingRect(false);
            master->AddPic(frameList.release(), bounds, 0x7FFFFFFF);
        }
    } catch (const LException& e) {
        ReportMovieBuildFailure(e);
        return nullptr;
    }
    movieRect = movie;
    return master.release();
}

PicList* GGraphPane::MakeParameterPicList(short frames, GParameter* parameter, bool equalRanges, Rect& movieRect,
                                          bool accumulate, bool drawGates, MultiTaskPlaceHolder* placeHolder)
{
    // Progress events run while frames are laid out: a job stopped there goes.
    const MultiTaskJobRef jobRef(placeHolder);
    if (!SMemoryManager::MemoryAvailable(kMovieMemoryNeeded)) return nullptr;
    if (fTwistNode == nullptr || parameter == nullptr) return nullptr;
    FSample* sample = GetSample();
    if (sample == nullptr) return nullptr;
    const SInt32 count = fTwistNode->Count(true);
    if (count <= 0) return nullptr;
    auto* enclosure = dynamic_cast<GGraphEnclosure*>(GetSuperView());
    if (enclosure == nullptr) return nullptr;

    GraphSpec* own = GetGraphSpec();
    TextTraitsRecord traits = own->GetAxisTraits();
    const FontInfo info = MovieAxisFontInfo(traits);
    const SInt32 lineH = info.ascent + info.descent;

    Rect plot, frame;
    enclosure->GetRects(plot, frame);
    frame.bottom = SInt16(frame.bottom + 6);
    std::unique_ptr<Pic> axes;
    std::unique_ptr<Pic> legend;
    std::unique_ptr<PicList> master;
    try {
        axes.reset(BuildAxesPic(enclosure));
        const SInt32 mask = GetMask();
        sample->LoadParm(parameter);
        GHistogram histogram(parameter, sample->GetGateMgr(), mask, 256, 0, -1, false, false);
        histogram.Smooth(-1, 0, 99999999);

        const bool eventNumber = parameter->IsEventNumber();
        // Event numbers are labelled from the running count in c, which grows only in the
        // gathering branch below. Equal channel ranges would leave c at 0 and the labels without
        // meaning.
        if (eventNumber) equalRanges = false;
        // The legend is recorded near the origin and put in place later by moving L. For event
        // numbers it is a box 192 wide, centred within the 256 of the other kind. Otherwise a
        // lineH of 12 gives a height of 80: 64 for the histogram box and the rest for the
        // parameter's name.
        Rect L = eventNumber ? Rect{0, 32, 30, 224} : Rect{0, 0, SInt16(lineH + 68), 256};
        legend = std::make_unique<Pic>("GGraphPane legendPict");
        {
            StPicOpen open(legend.get(), L);
            StColorPenState pen;
            if (eventNumber) {
                sPicGraph.FrameRect(&L);
            } else {
                SInt32 peak = SInt32(histogram.CentralPeakHeight());
                // An empty histogram would otherwise hand Plot a vertical scale of 0.
                if (peak == 0) peak = 1;
                const SInt16 width = SInt16(L.right - L.left);
                const SInt16 height = SInt16(L.bottom - L.top - lineH - 4);
                histogram.Plot(L.left, SInt16(L.bottom - lineH - 4), width, height, 0,
                               SInt32(float(peak) * GHistogram::GetScalerFactor()), nullptr);
                Rect box = {0, 0, 64, 256};
                sPicGraph.FrameRect(&box);
                SString descriptor;
                parameter->GetDescriptor(descriptor);
                SetTextMode(traits, nullptr);
                sPicGraph.MoveTo(SInt16(L.left + (L.right - L.left) / 2 - descriptor.TextWidth() / 2),
                                 SInt16(lineH + 66));
                descriptor.DrawText();
            }
        }
        // Below the axes and their labels: one plot height down from the
        // frame's top would lay the legend over the X axis's numbers and label.
        ::OffsetRect(&L, plot.left, frame.bottom);

        master = std::make_unique<PicList>(frame, "GGraphPane master parm", 'PLst');
        // The events a frame should gather, by whole division: 1000 events in 30 frames give 33.
        // Ten events in 30 frames would give 0, and the gathering loop would then never advance,
        // hence the least value of 1.
        const SInt32 perFrame = std::max<SInt32>(1, count / frames);
        GraphSpec spec(own, own->GetPrefsSource());
        fTwistNode->SetLimits(&spec);
        Rect U;
        ::UnionRect(&plot, &L, &U);
        SAnimationCursor cursor(128, 95, 10, 16, false);
        const UInt32 flags = GetGraphFlags();

        SInt32 start = 0, c = 0, end = 0;
        for (SInt32 i = 0; i < frames; ++i) {
            if (cursor.DoTick(float(i) / float(frames), 1.0f / float(frames))) Throw_(kMovieCancelled);
            if (!SMemoryManager::MemoryAvailable(kMovieFrameMemoryNeeded)) Throw_(kMovieOutOfMemory);
            GHistogram::ReleasePersistentHistogram();

            // One more than the events counted before this frame, while c becomes the count after
            // it. If the first two frames gather 33 and 42 events, their labels read 1 - 33 and 34
            // - 75.
            const SInt32 first = c + 1;
            if (equalRanges) {
                // The 256 channels are split evenly, so 32 frames take 8 channels each. With more
                // than 256 frames the share would fall below one channel, and 1 is used.
                end = start + SInt32(std::max(256.0f / float(frames), 1.0f));
            } else {
                // Channels are taken whole until perFrame events are reached. With perFrame 33 and
                // channels holding 10, 12 and 20 events, the frame ends after the third with 42
                // events and the next one begins at the fourth. Index 256 counts as empty, and
                // passing it stops the loop when the events run out.
                end = start;
                SInt32 gathered = 0;
                while (end <= 256 && gathered < perFrame) {
                    gathered += end >= 0 && end <= 255 ? histogram.EventsAt(end) : 0;
                    ++end;
                }
                c += gathered;
            }
            const SInt32 firstChannel = accumulate ? 0 : start;

            auto frameList = std::make_unique<GMovieFrameList>(U, "GGraphPane parm frame", parameter);
            frameList->CopyPic(axes.get(), axes->BoundingRect(false), 0x7FFFFFFF);
            frameList->AddPic(Pic::PlaceholderPict("Parameter Movie Frame", plot), plot, 0x7FFFFFFF);
            const SInt32 index = SInt32(frameList->GetCount());

            auto display = std::make_unique<Pic>("GGraphPane gate disp");
            {
                StPicOpen open(display.get(), U);
                StColorPenState pen;
                if (eventNumber) {
                    SString text("Event number");
                    if (c > first) text.Append("s");
                    text.Append(": ").Append(first);
                    if (c > first) text.Append(" - ").Append(c);
                    SetTextMode(traits, nullptr);
                    sPicGraph.RGBForeColor(&kRed);
                    text.DrawTextCentered(SInt16(L.left + (L.right - L.left) / 2),
                                          SInt16(L.top + (L.bottom - L.top) / 2 + lineH / 2),
                                          SInt16(L.right - L.left), 0x4000, 0, -1);
                } else {
                    // One pixel stands for one channel, since the histogram is drawn 256 wide, so
                    // channel 40 lies 40 to the right of the legend's left edge. The 1 and 63 keep
                    // the band inside the top and bottom lines of the box.
                    Rect band = {SInt16(L.top + 1), SInt16(L.left + firstChannel), SInt16(L.top + 63),
                                 SInt16(L.left + end + 1)};
                    sPicGraph.RGBForeColor(&kRed);
                    sPicGraph.PenMode(kMovieBandPenMode);
                    sPicGraph.PaintRect(&band);
                    sPicGraph.PenMode(0);
                }
            }
            frameList->CopyPic(legend.get(), L, 0x7FFFFFFF);
            frameList->CopyPic(display.get(), U, 0x7FFFFFFF);
            const Rect bounds = frameList->SetBoundingRect(false);

            TaskInput input;
            WriteMovieFrameInput(input, kMakeParmFrameTask, plot, firstChannel, end, flags, spec, *frameList, index,
                                 drawGates);
            if (MultiTaskPlaceHolder* live = jobRef.Get())
                live->AddTask(kMovieFrameTaskTitle, kMovieFrameTaskPriority, fTwistNode, input);
            else if (input.data != nullptr)
                DisposeHandle(input.data);
            else if (input.data != nullptr)
                DisposeHandle(input.data);
            master->AddPic(frameList.release(), bounds, 0x7FFFFFFF);

            // The next range begins where this one ended. Once end passes channel 255 nothing is
            // left to show, so the movie may have fewer frames than asked for.
            start = end;
            if (end > 255) break;
        }
    } catch (const LException& e) {
        ReportMovieBuildFailure(e);
        return nullptr;
    }
    movieRect = master->BoundingRect(false);
    master->SetBoundingRect(false);
    return master.release();
}
