// The graph pane's pictures over a real file (111.fcs, 10,000 rows with a
// Time parameter): the exported graph rendered offscreen (plot inside its
// frame, gates where the pane draws them, only when asked; PNGs under
// <build>/screenshots/graph-picture-*.png), the frame ranges of kinetics and
// parameter movies as their queued frame tasks carry them, no movie of an
// empty population, frame tasks made harmless by discarding their list,
// and a movie written and read back. Skipped without the real test data.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include "Platform/PowerPlant/LGWorld.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/SMovie/SMoovCommander.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// Draws a red square at (10, 10)-(50, 50) of its own coordinates as its
// "gates" for any argument but -1, and remembers the argument.
class GatedPicturePane : public graphpanetest::PlotTestPane {
public:
    // The tag appears as the pane's type in kPictureWindowLayout, and SetUp registers the class
    // under it. The layout reader needs both to agree before it can build this pane.
    enum { class_ID = 'TGrP' };
    explicit GatedPicturePane(LStream* stream) : PlotTestPane(stream) {}
    void DrawOtherPaneItems(short gates) override
    {
        // Stored before the early return, so a test can see that -1 arrived as well as any other
        // argument.
        lastGates = gates;
        if (gates == -1) return;
        // Rect order is top, left, bottom, right, so this is a 40 by 40 square of 1,600 pixels.
        // With the pane at column 60, row 20 of the enclosure, it lands on columns 70 to 110 and
        // rows 30 to 70 of the exported picture.
        Rect r = {10, 10, 50, 50};
        sPicGraph.RGBForeColor(&kRed);
        sPicGraph.PaintRect(&r);
    }
    // Starts at 0, a value no test hands to GetPicture. The failed-reload test expects it still to
    // be 0 afterwards.
    short lastGates = 0;
};

// The enclosure is 340 by 300 and the pane is a 256-pixel square inside it. That leaves 60 columns
// at the left for the Y axis, 24 at the right and 24 rows below for the X axis. The expected
// rectangles in the tests are worked out from these numbers.
constexpr char kPictureWindowLayout[] =
    "PPob 1\n'wind' title=\"Picture graph\" bounds=100,60,340,330 {\n"
    "  'Encl' id='GEnc' frame=0,0,340,300 {\n"
    "    'TGrP' id='Ctnt' frame=60,20,256,256\n"
    "  }\n"
    "}\n";
// These repeat the pane's frame from the layout text above and have to change together with it.
constexpr SInt16 kPicPaneLeft = 60, kPicPaneTop = 20, kPicPaneSize = 256;

// 111.fcs loaded, with one population of the event rows first..last.
class PicturesGraph : public graphpanetest::RealFilePopulation<graphpanetest::SwitchableSample> {
public:
    // Both row numbers are inclusive, so 0 and 4999 give 5,000 events. A first row beyond the last
    // gives a population without events.
    PicturesGraph(SInt32 first, SInt32 last) : RealFilePopulation("111.fcs")
    {
        // The row ranges expected of the kinetics frames are fractions of exactly 10,000 rows, so
        // a file of another length makes the graph unusable for these tests and Open stops there.
        ok = ok && sample->GetNRows() == 10000;
        if (ok) AddRows("Rows", first, last);
    }
};

// The fields of a queued movie frame task.
struct MovieFrameTaskFields {
    // Tells the two kinds of frame task apart and decides whether a parameter reference is present
    // in the input.
    UInt32 code = 0;
    Rect plot{};
    // A half-open range: rows for a kinetics frame, channels for a parameter frame. The whole file
    // is 0 to 10000 and all channels are 0 to 256.
    SInt32 first = 0, end = 0;
    UInt32 flags = 0;
    // Length of the graph specification stored inline after this field. The reader steps over it
    // without decoding it.
    SInt32 specBytes = 0;
    // References, not pointers: ResolveTaskReference turns them back into objects and gives null
    // once the object has been withdrawn. The index is the placeholder's position within the
    // frame's own list.
    SInt32 listReference = 0, index = 0, parameterReference = 0;
    UInt8 gates = 0;
};

// Reads four bytes, highest first, and moves the caller's pointer past them, so successive calls
// walk through the input. Each byte is widened to unsigned before shifting, which keeps a high
// first byte from being shifted into a sign bit. Bytes 00 00 03 E8 give 1000.
SInt32 MovieInputBig32(const UInt8*& p)
{
    const SInt32 v = SInt32(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]));
    p += 4;
    return v;
}
// The 16-bit counterpart, used for rectangle edges, which may be negative: bytes FF EC give -20.
SInt16 MovieInputBig16(const UInt8*& p)
{
    const SInt16 v = SInt16(UInt16(p[0]) << 8 | UInt16(p[1]));
    p += 2;
    return v;
}

// Decodes the waiting frame tasks without removing or running them, in queue order, so entry i can
// be compared with frame i of the movie list. It has to be called before DoTasks or DeleteAllTasks
// empties the queue.
std::vector<MovieFrameTaskFields> QueuedMovieFrameTasks()
{
    std::vector<MovieFrameTaskFields> out;
    for (const TaskItem* item : gTaskManager->QueuedTasks()) {
        // Other kinds of task may share the queue and have a different input layout, so they are
        // passed over.
        if (item->input.code != kMakeTimeFrameTask && item->input.code != kMakeParmFrameTask) continue;
        MovieFrameTaskFields t;
        t.code = item->input.code;
        const UInt8* p = reinterpret_cast<const UInt8*>(*item->input.data);
        const UInt8* const begin = p;
        // The reads follow the stored order and cannot be rearranged: 8 bytes of rectangle, 16
        // bytes of range, flags and length, the specification, then the references and one gates
        // byte.
        t.plot.top = MovieInputBig16(p);
        t.plot.left = MovieInputBig16(p);
        t.plot.bottom = MovieInputBig16(p);
        t.plot.right = MovieInputBig16(p);
        t.first = MovieInputBig32(p);
        t.end = MovieInputBig32(p);
        t.flags = UInt32(MovieInputBig32(p));
        t.specBytes = MovieInputBig32(p);
        // The specification has no fixed length, so everything behind it can be found only through
        // the stored byte count.
        p += t.specBytes;
        t.listReference = MovieInputBig32(p);
        t.index = MovieInputBig32(p);
        // Only parameter tasks carry this field. Reading it for a kinetics task would take the
        // gates byte and run past the end of the input.
        if (t.code == kMakeParmFrameTask) t.parameterReference = MovieInputBig32(p);
        t.gates = *p++;
        // The bytes read must add up to the handle's size: 33 plus the specification for a
        // kinetics task, 37 plus it for a parameter task. A field added to the input without
        // changing this reader shows up here.
        EXPECT_EQ(p - begin, GetHandleSize(item->input.data)) << "trailing bytes in the frame input";
        out.push_back(t);
    }
    return out;
}

// The picture drawn into a white world of its bounds, as 0xAARRGGBB pixels.
struct RenderedGraphPicture {
    Rect bounds{};
    std::vector<UInt32> pixels;
    SInt32 width = 0, height = 0;
    // Takes picture coordinates, whose origin need not be the first pixel. With a top of -20 and a
    // width of 340, column 60 of row 20 is pixel (20 + 20) * 340 + 60 = 13660. There is no range
    // check, so the point has to lie within bounds.
    UInt32 At(SInt32 h, SInt32 v) const { return pixels[size_t((v - bounds.top) * width + (h - bounds.left))]; }
    // Counts the pixels that pass the test, after clipping the rectangle to the picture so that At
    // stays in range. A rectangle wholly outside gives 0. The limits are compared as SInt32
    // because Rect edges are narrower.
    template <class Test>
    int CountIn(Rect r, Test test) const
    {
        int n = 0;
        for (SInt32 v = std::max<SInt32>(r.top, bounds.top); v < std::min<SInt32>(r.bottom, bounds.bottom); ++v)
            for (SInt32 h = std::max<SInt32>(r.left, bounds.left); h < std::min<SInt32>(r.right, bounds.right); ++h)
                n += test(At(h, v)) ? 1 : 0;
        return n;
    }
};

// Plays the picture into an offscreen world with the same coordinates as bounds, then copies the
// pixels out row by row. The result is independent of the world, which is gone when the function
// returns.
RenderedGraphPicture RenderGraphPicture(PicItem& pic, const Rect& bounds, const std::string& png)
{
    RenderedGraphPicture out;
    out.bounds = bounds;
    out.width = bounds.right - bounds.left;
    out.height = bounds.bottom - bounds.top;
    // A depth of 32 bits gives the four bytes per pixel that the copy loop below counts on.
    LGWorld world(bounds, 32);
    world.BeginDrawing();
    Rect where = bounds;
    pic.Draw(&where);
    world.EndDrawing();
    PixMapHandle map = GetGWorldPixMap(world.GetMacGWorld());
    // The pixels are locked before their base address is taken, since that address is meant to be
    // used only while they are locked.
    LockPixels(map);
    // A row in memory may be longer than width * 4 bytes, so rows are found by this stride and not
    // by the picture's width.
    const SInt32 rowBytes = GetPixRowBytes(map);
    const char* base = GetPixBaseAddr(map);
    for (SInt32 v = 0; v < out.height; ++v)
        for (SInt32 h = 0; h < out.width; ++h) {
            // Copied bytewise because the base is a char pointer, which promises neither the
            // alignment nor the type of a UInt32.
            UInt32 px = 0;
            std::memcpy(&px, base + size_t(v) * size_t(rowBytes) + size_t(h) * 4, 4);
            out.pixels.push_back(px);
        }
    // An empty name means that no file is written.
    if (!png.empty()) QySaveGWorldPNG(world.GetMacGWorld(), png.c_str());
    return out;
}

// Movie windows open, and job windows still on screen.
size_t CountMovieWindowsOpen()
{
    // Tests compare this count before and after a command instead of expecting a fixed number.
    size_t n = 0;
    for (LWindow* w : LWindow::WindowList()) n += dynamic_cast<SMovieWindow*>(w) != nullptr ? 1 : 0;
    return n;
}

std::vector<MultiTaskPlaceHolder*> ShownMovieJobWindows()
{
    // A job is itself a window in the window list, so it is found by its type. Hidden jobs are
    // left out, as the tests ask only what a person would see.
    std::vector<MultiTaskPlaceHolder*> shown;
    for (LWindow* w : LWindow::WindowList())
        if (auto* job = dynamic_cast<MultiTaskPlaceHolder*>(w); job != nullptr && job->IsVisible()) shown.push_back(job);
    return shown;
}

// The mask drops the alpha byte. The match is exact, so a red blended with another colour does not
// count as part of the gate square.
bool IsPureRedPixel(UInt32 px) { return (px & 0xFFFFFFu) == 0xFF0000u; }

// SetUp and TearDown are written to be repeated: the table-driven tests call the pair at the start
// of each case to get a fresh graph and window. A new member that holds state has to be cleared
// there too, or it leaks from one case to the next.
class GGraphPanePicturesTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<GatedPicturePane>::Register(GatedPicturePane::class_ID);
        // A manager is made only if none exists, and the next line counts on the constructor
        // having set gTaskManager. One that was already there stays in place after the test.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        // The order matters. Jobs go first, because they are windows themselves and hold tasks;
        // then the remaining windows, whose panes refer to the population; then the graph with its
        // sample; and the task manager last, after its queue has been emptied.
        MultiTaskPlaceHolder::DeleteAllJobs();
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        mGraph.reset();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }

    static bool HaveData()
    {
        // The directory name is tested first, as without it the path below would point at the root
        // of the file system.
        return !RealDataDir().empty() && std::filesystem::exists(RealDataDir() + "/fcs/111.fcs");
    }
    // The window of the population of rows first..last, plotted.
    void Open(const char* x, const char* y, UInt32 type, SInt32 first = 0, SInt32 last = 4999)
    {
        // The ASSERT macros below leave only this function, not the test that called it.
        // PICTURES_OPEN_OR_SKIP therefore looks for a fatal failure after the call.
        mGraph = std::make_unique<PicturesGraph>(first, last);
        ASSERT_TRUE(mGraph->ok) << "111.fcs no longer has 10,000 rows";
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kPictureWindowLayout));
        ASSERT_NE(mWindow, nullptr);
        mPane = dynamic_cast<GatedPicturePane*>(mWindow->FindPaneByID('Ctnt'));
        ASSERT_NE(mPane, nullptr);
        // The pane gets its population first and its axes and graph type second, both before the
        // window is shown, so that the first drawing already asks for the right plot.
        mPane->SetTwistNode(mGraph->population);
        mPane->GetGraphSpec()->SetGraphSpec(SString(x), SString(y), type, 0, 20);
        mWindow->Show();
        // Drawing queues the plot; the task pass plots.
        mWindow->UpdatePort();
        graphpanetest::WindowPixels drawn(*mWindow);
        // Runs the whole queue, so the plot task is finished before a test queues movie frames of
        // its own.
        gTaskManager->DoTasks(false);
        ASSERT_EQ(mPane->GetPlotState(), kGraphPlotted);
    }

    // Stays null when a task manager already existed, in which case TearDown leaves that one
    // alone.
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<PicturesGraph> mGraph;
    // Not owned here: TearDown deletes it through the window list, and its pane with it. Both
    // pointers are good only from an Open to the next TearDown.
    LWindow* mWindow = nullptr;
    GatedPicturePane* mPane = nullptr;
};

// A macro and not a function, because its return has to leave the test body itself. Without that,
// a test would go on with a null pane after Open had failed.
#define PICTURES_OPEN_OR_SKIP(...)                                              \
    do {                                                                        \
        if (!HaveData()) QY_FAIL_OR_SKIP_MISSING("no FCS data (111.fcs)");        \
        Open(__VA_ARGS__);                                                      \
        if (HasFatalFailure()) return;                                          \
    } while (0)

// The pane's square in the enclosure's coordinates: rows 20 to 276, columns 60 to 316. Exported
// pictures and movie frames use the same coordinates.
const Rect kPicPlotRect = {kPicPaneTop, kPicPaneLeft, kPicPaneTop + kPicPaneSize, kPicPaneLeft + kPicPaneSize};

}  // namespace

// Exports the graph for each case, renders the picture offscreen and counts pixels region by
// region, so the check does not depend on the exact look of the plot.
TEST_F(GGraphPanePicturesTest, ExportedPictureHoldsThePlotInsideItsFrameAndGatesOnlyWhenAsked)
{
    struct Case {
        UInt32 type;
        short gates;
        bool redSquare;
        const char* shot;
    };
    const Case cases[] = {
        {kGraphTypeDotPlot, -2, true, "graph-picture-dot-gates.png"},
        {kGraphTypeDotPlot, -1, false, "graph-picture-dot.png"},
        {kGraphTypeDensity, -2, true, "graph-picture-density-gates.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // The first pass undoes the SetUp that the test framework has already run; the last case
        // is cleaned up by the framework's own TearDown.
        TearDown();
        SetUp();
        PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", c.type);
        std::unique_ptr<Pic> pic(mPane->GetPicture(c.gates));
        ASSERT_NE(pic, nullptr);
        // The gates argument has to reach the pane's drawing unchanged, including the -1 that
        // suppresses the square.
        EXPECT_EQ(mPane->lastGates, c.gates);
        SString title;
        pic->GetTitle(title);
        EXPECT_EQ(std::string(title.Data(), size_t(title.Length())), "GGraphPane GetPic");
        // The enclosure's frame, 20 pixels higher and 10 lower.
        const Rect frame = {-20, 0, 310, 340};
        // The enclosure is 300 high, so the picture runs from -20 to 310 and is 330 high. The rows
        // above 0 hold the title.
        EXPECT_EQ(pic->OriginalRect(), frame);
        const RenderedGraphPicture shot = RenderGraphPicture(*pic, frame, (QtWindowsTest::ScreenshotDir() / c.shot).string());

        // Events inside the plot rectangle (the square's pixels aside).
        const Rect square = {SInt16(kPicPaneTop + 10), SInt16(kPicPaneLeft + 10), SInt16(kPicPaneTop + 50),
                             SInt16(kPicPaneLeft + 50)};
        // The red pixels are subtracted from the marked ones, because the square alone, with up to
        // 1,600 pixels, would pass the limit of 300 even if no event had been drawn.
        const int marked = shot.CountIn(kPicPlotRect, graphpanetest::IsMarked);
        EXPECT_GT(marked - shot.CountIn(square, IsPureRedPixel), 300) << "no plot";
        // The window title above the frame, axes left of and below the plot.
        EXPECT_GT(shot.CountIn(Rect{-20, 0, 0, 340}, graphpanetest::IsMarked), 10) << "no title";
        // The counted strip ends 3 pixels short of the plot, so that something drawn on the plot's
        // edge is not taken for an axis.
        EXPECT_GT(shot.CountIn(Rect{kPicPaneTop, 0, kPicPlotRect.bottom, kPicPaneLeft - 3}, graphpanetest::IsMarked),
                  20)
            << "no Y axis";
        EXPECT_GT(shot.CountIn(Rect{SInt16(kPicPlotRect.bottom + 3), kPicPaneLeft, 310, kPicPlotRect.right},
                               graphpanetest::IsMarked),
                  20)
            << "no X axis";
        // The gates in the pane's own coordinates land on the plot, on top.
        const int red = shot.CountIn(square, IsPureRedPixel);
        if (c.redSquare) {
            // Asks for 1,440 of the 1,600 pixels. Gates drawn at another origin would mostly miss
            // the square, and gates drawn before the plot would be covered by its dots.
            EXPECT_GE(red, 40 * 40 * 9 / 10) << "gates not at the plot's origin or under the plot";
        } else {
            EXPECT_EQ(red, 0);
        }
        // The whole picture may hold no more red than the square does, so gates drawn twice or
        // shifted are noticed even when enough of the square is covered.
        EXPECT_EQ(shot.CountIn(frame, IsPureRedPixel), red) << "red outside the gate square";
    }
}

// A failed reload has to leave GetPicture as an LException with its error code intact, not as a
// null or an empty picture.
TEST_F(GGraphPanePicturesTest, AFailedReloadMakesNoPicture)
{
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
    // Set only after Open, whose plot needs the events to load normally.
    mGraph->sample->failReload = true;
    try {
        std::unique_ptr<Pic> pic(mPane->GetPicture(-2));
        ADD_FAILURE() << "a picture without its events";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), fnfErr);
    }
    // The gates are drawn by the pane during the export, so an untouched value shows that the
    // error came before that step.
    EXPECT_EQ(mPane->lastGates, 0) << "drawn although the reload failed";
}

// Builds the frame list for each case and reads the ranges from the queued tasks without running
// them, so only the layout of the movie is tested here.
TEST_F(GGraphPanePicturesTest, KineticsFramesCoverTheRowsAsTheWindowAndStepAsk)
{
    struct Range {
        SInt32 first, end;
    };
    struct Case {
        const char* name;
        SInt32 lastRow;   // population = rows 0..lastRow
        short frames;
        bool accumulate;
        size_t count;
        // With 40 frames the starts are 250 rows apart. For 5,000 events the window is 5 %, or 500
        // rows, and the 40th frame starts at 9750 and is cut from 10250 to 10000. For 10 events
        // the window is a tenth, 1,000 rows, and the 38th frame starts at 37 * 250 = 9250 and is
        // cut in the same way. Accumulated frames keep the start at 0 and move only the end.
        Range firstFrame, secondFrame, lastFrame;
    };
    // 10,000 rows: the window is max(5 % (or 1 / events), 1 / frames) of them.
    const Case cases[] = {
        {"5,000 events, 10 frames", 4999, 10, false, 10, {0, 1000}, {1000, 2000}, {9000, 10000}},
        {"accumulated", 4999, 10, true, 10, {0, 1000}, {0, 2000}, {0, 10000}},
        {"5,000 events, 40 frames: 5 % windows, the last clipped", 4999, 40, false, 40, {0, 500}, {250, 750},
         {9750, 10000}},
        {"10 events, 40 frames: tenth-of-the-rows windows, fewer frames than asked", 9, 40, false, 38, {0, 1000},
         {250, 1250}, {9250, 10000}},
        {"one frame", 4999, 1, false, 1, {0, 10000}, {0, 10000}, {0, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot, 0, c.lastRow);
        // Declared before the list, so it is destroyed after it.
        MultiTaskPlaceHolder job(&mGraph->workspace, nullptr, 59, SString());
        Rect movieRect = {0, 0, 0, 0};
        std::unique_ptr<PicList> master(mPane->MakeTimePicList(c.frames, movieRect, c.accumulate, true, &job));
        ASSERT_NE(master, nullptr);
        // The call fills in the rectangle. Its top of -20 makes room for the strip above the
        // graph's frame.
        EXPECT_EQ(movieRect, (Rect{-20, 0, 306, 340}));
        const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
        ASSERT_EQ(tasks.size(), c.count);
        ASSERT_EQ(master->GetCount(), c.count);
        EXPECT_EQ(job.PendingTasks(), SInt32(c.count));
        auto range = [](const MovieFrameTaskFields& t) { return std::make_pair(t.first, t.end); };
        EXPECT_EQ(range(tasks.front()), std::make_pair(c.firstFrame.first, c.firstFrame.end));
        // A movie of one frame has no second entry to look at, and the table's secondFrame is then
        // only a filler.
        if (c.count > 1) {
            EXPECT_EQ(range(tasks[1]), std::make_pair(c.secondFrame.first, c.secondFrame.end));
        }
        EXPECT_EQ(range(tasks.back()), std::make_pair(c.lastFrame.first, c.lastFrame.end));
        for (size_t i = 0; i < tasks.size(); ++i) {
            const MovieFrameTaskFields& t = tasks[i];
            EXPECT_EQ(t.plot, kPicPlotRect);
            EXPECT_EQ(t.flags, mPane->GetGraphFlags());
            // The true passed to MakeTimePicList arrives in the task as 1.
            EXPECT_EQ(t.gates, 1);
            EXPECT_GT(t.specBytes, 0);
            // Each task finds its own frame and the placeholder in it.
            auto* frame = ResolveTaskReference<PicList>(t.listReference);
            ASSERT_NE(frame, nullptr);
            // List items are numbered from 1 while the task vector starts at 0.
            EXPECT_EQ(frame, master->GetItem(SInt32(i) + 1));
            SString title;
            // The title identifies the placeholder that waits for the plot. It is still there
            // because no task has run.
            frame->GetItem(t.index)->GetTitle(title);
            EXPECT_EQ(std::string(title.Data(), size_t(title.Length())), "Time Movie Frame");
        }
        // The queue is emptied while the job and the list are still alive, as both go out of scope
        // at the end of the pass.
        gTaskManager->DeleteAllTasks();
    }
}

// Frames either divide the 256 channels evenly or divide the population's events evenly. The even
// ranges are known in advance; those by event count depend on the data and are checked by their
// properties.
TEST_F(GGraphPanePicturesTest, ParameterFramesCoverChannelRanges)
{
    struct Case {
        const char* name;
        const char* parameter;
        short frames;
        bool equal;
        bool accumulate;
        // Four equal frames take 256 / 4 = 64 channels each. A request for 1,000 frames yields
        // 256, because a frame covers at least one whole channel.
        size_t count;   // 0: at most frames
        std::vector<std::pair<SInt32, SInt32>> leading;   // the first frames' ranges
    };
    const Case cases[] = {
        {"4 equal ranges", "FSC-A", 4, true, false, 4, {{0, 64}, {64, 128}, {128, 192}, {192, 256}}},
        {"accumulated", "FSC-A", 4, true, true, 4, {{0, 64}, {0, 128}, {0, 192}, {0, 256}}},
        {"1,000 frames: one channel each up to the last", "FSC-A", 1000, true, false, 256, {{0, 1}, {1, 2}, {2, 3}}},
        {"event counts", "FSC-A", 4, false, false, 0, {}},
        {"event number: counts even when equal ranges are asked", "Event #", 4, true, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
        GParameter* parameter = mGraph->sample->FindParmByName(SString(c.parameter), true);
        // Skipping leaves the entire test, not just this case. The event-number case is last in
        // the table so that the others have run by then.
        if (parameter == nullptr && SParameter::IsEventNumber(SString(c.parameter))) {
            GTEST_SKIP() << "the sample has no event-number parameter";
        }
        ASSERT_NE(parameter, nullptr);
        MultiTaskPlaceHolder job(&mGraph->workspace, nullptr, 60, SString());
        Rect movieRect = {0, 0, 0, 0};
        std::unique_ptr<PicList> master(
            mPane->MakeParameterPicList(c.frames, parameter, c.equal, movieRect, c.accumulate, false, &job));
        ASSERT_NE(master, nullptr);
        const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
        ASSERT_EQ(master->GetCount(), tasks.size());
        if (c.count != 0) {
            EXPECT_EQ(tasks.size(), c.count);
        } else {
            // How many frames come out depends on how the events spread over the channels, so only
            // the limits are checked: more than one, and no more than asked for.
            EXPECT_GE(tasks.size(), 2u);
            EXPECT_LE(tasks.size(), size_t(c.frames));
        }
        for (size_t i = 0; i < c.leading.size() && i < tasks.size(); ++i)
            EXPECT_EQ(std::make_pair(tasks[i].first, tasks[i].end), c.leading[i]) << "frame " << i;
        for (size_t i = 0; i < tasks.size(); ++i) {
            EXPECT_EQ(tasks[i].code, kMakeParmFrameTask);
            EXPECT_EQ(ResolveTaskReference<GParameter>(tasks[i].parameterReference), parameter);
            EXPECT_EQ(tasks[i].gates, 0);
            // Without accumulation the ranges follow one another.
            if (!c.accumulate && i > 0) {
                EXPECT_EQ(tasks[i].first, tasks[i - 1].end);
            }
            // No frame may have an empty channel range, not even when more frames are asked for
            // than there are channels.
            EXPECT_LT(tasks[i].first, tasks[i].end);
        }
        if (c.count == 0) {
            // Ranges by event count: the population (rows 0..4,999) holds a
            // quarter of its events in each of 4 frames, so event numbers of
            // the first half of 10,000 rows end far below 64 channels.
            if (SParameter::IsEventNumber(SString(c.parameter))) {
                // Equal ranges would end the first frame exactly at channel 64. Dividing by
                // events, 1,250 of 10,000 event numbers end near channel 32, so this tells the two
                // ways apart.
                EXPECT_LT(tasks[0].end, 64);
                // Each frame names its events, numbered on from the last frame's.
                SInt64 expectedFirst = 1;
                for (size_t i = 0; i < tasks.size(); ++i) {
                    auto* frame = dynamic_cast<PicList*>(master->GetItem(SInt32(i) + 1));
                    ASSERT_NE(frame, nullptr);
                    // The range display is the last item of the frame, and since items count from
                    // 1 its number is the count itself.
                    auto* display = dynamic_cast<Pic*>(frame->GetItem(SInt32(frame->GetCount())));
                    ASSERT_NE(display, nullptr);
                    Rect r = display->BoundingRect(false);
                    SString listing;
                    display->RenderAsText(r, listing);
                    const std::string text(listing.Data(), size_t(listing.Length()));
                    const std::string prefix = "Event numbers: " + std::to_string(expectedFirst) + " - ";
                    const size_t at = text.find(prefix);
                    ASSERT_NE(at, std::string::npos) << "frame " << i << ":\n" << text;
                    // The number is followed by other text or the end of the listing; the
                    // conversion stops at the first character that is not a digit.
                    const SInt64 last = std::stoll(text.substr(at + prefix.size()));
                    // A quarter of the 5,000 events is 1,250, the least that each frame must name.
                    // The next frame has to begin with the number after this one's last, so no
                    // event is left out or shown twice.
                    EXPECT_GE(last - expectedFirst + 1, 5000 / 4) << "frame " << i;
                    expectedFirst = last + 1;
                }
            }
        }
        // The rectangle handed back to the caller has to enclose the whole list, since it becomes
        // the size of the movie.
        EXPECT_EQ(movieRect, master->BoundingRect(false));
        // Each frame: axes, plot placeholder, legend, range display. The
        // legend sits below the axes and their labels, never over them.
        for (SInt32 i = 1; i <= SInt32(master->GetCount()); ++i) {
            auto* frame = dynamic_cast<PicList*>(master->GetItem(i));
            ASSERT_NE(frame, nullptr);
            ASSERT_EQ(frame->GetCount(), 4);
            const Rect axesRect = frame->GetItemRect(1, nullptr);
            const Rect legendRect = frame->GetItemRect(3, nullptr);
            EXPECT_GE(legendRect.top, axesRect.bottom) << "frame " << i;
        }
        if (c.count == 4 && !c.accumulate) {
            // The legend under the plot marks the frame's channels in red.
            const RenderedGraphPicture second = RenderGraphPicture(*master->GetItem(2), movieRect,
                                                  (QtWindowsTest::ScreenshotDir() / "graph-movie-parm-frame-2.png").string());
            // Accepts strong red with little blue, so shades of the legend's marking count as
            // well. The second frame covers channels 64 to 128, which at one pixel per channel is
            // 64 columns, and the limit asks for 30 rows of them.
            EXPECT_GT(second.CountIn(movieRect, [](UInt32 px) { return (px & 0xFF0000u) > 0xC00000u && (px & 0xFFu) < 0x40u; }),
                      64 * 30)
                << "no range band";
        }
        gTaskManager->DeleteAllTasks();
    }
}

TEST_F(GGraphPanePicturesTest, AnEmptyPopulationMakesNoMovie)
{
    // Rows beyond the file: a population of no events.
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot, 10, 5);
    // The first row, 10, lies after the last, 5, so no row belongs to the population. The test
    // rests on this count being 0.
    ASSERT_EQ(mGraph->population->Count(true), 0);
    Rect movieRect = {0, 0, 0, 0};
    // The job may be null here, because an empty population ends the call before any frame is
    // queued.
    EXPECT_EQ(mPane->MakeTimePicList(10, movieRect, false, false, nullptr), nullptr);
    GParameter* fsc = mGraph->sample->FindParmByName(SString("FSC-A"), true);
    EXPECT_EQ(mPane->MakeParameterPicList(4, fsc, true, movieRect, false, false, nullptr), nullptr);
    const size_t windows = CountMovieWindowsOpen();
    // Unlike the list functions, these two commands make their own job, so they also have to clear
    // it away when no list results.
    mPane->MakeTimeMovie(10, false, false);
    mPane->MakeParameterMovie(4, fsc, true, false, false);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_TRUE(ShownMovieJobWindows().empty()) << "the job's window stayed without a job";
    // Running the queue makes sure that no movie window was merely put off until later.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(CountMovieWindowsOpen(), windows) << "a movie window opened";
}

// Goes through the three ways a list can end early: its holder deletes it, the job discards it, or
// the job itself is destroyed. In each, no task may be left that could draw into a deleted frame.
TEST_F(GGraphPanePicturesTest, DiscardingAMovieListWithdrawsItsFrameTasks)
{
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
    // Deleted by whoever holds it: the queued tasks find nothing to draw into.
    {
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(&mGraph->workspace, nullptr, 59, SString());
        Rect movieRect;
        std::unique_ptr<PicList> master(mPane->MakeTimePicList(3, movieRect, false, true, job));
        ASSERT_NE(master, nullptr);
        const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
        ASSERT_EQ(tasks.size(), 3u);
        // The tasks stay queued here, as nobody told the job. Only their references to the frames
        // stop resolving.
        master.reset();
        for (const MovieFrameTaskFields& t : tasks) EXPECT_EQ(ResolveTaskReference<PicList>(t.listReference), nullptr);
        gTaskManager->DoTasks(false);   // they run harmlessly
        EXPECT_EQ(job->PendingTasks(), 0);
        // With no list and no pending tasks the job is finished at once, and there is no movie.
        job->MakeMovie(nullptr, movieRect);
        EXPECT_TRUE(job->IsFinished());
        EXPECT_EQ(job->GetMovie(), nullptr);
    }
    // Discarded by the job while its tasks wait: they are withdrawn.
    {
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(&mGraph->workspace, nullptr, 59, SString());
        Rect movieRect;
        // A plain pointer, because MakeMovie hands the list over to the job. A unique_ptr here
        // would delete it a second time.
        PicList* master = mPane->MakeTimePicList(3, movieRect, false, true, job);
        ASSERT_NE(master, nullptr);
        // Decoded before the discard, which takes the tasks and their inputs out of the queue.
        const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
        job->MakeMovie(master, movieRect);
        // Three tasks are still waiting, so the job keeps the list and does not write yet.
        EXPECT_FALSE(job->IsFinished());
        job->DiscardMovie();
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
        EXPECT_EQ(job->PendingTasks(), 0);
        for (const MovieFrameTaskFields& t : tasks) EXPECT_EQ(ResolveTaskReference<PicList>(t.listReference), nullptr);
    }
    // A job that goes takes its tasks with it.
    {
        // Built directly and held by the test, so that the test decides when the job is destroyed.
        auto job = std::make_unique<MultiTaskPlaceHolder>(&mGraph->workspace, nullptr, 59, SString());
        Rect movieRect;
        PicList* master = mPane->MakeTimePicList(2, movieRect, false, true, job.get());
        ASSERT_NE(master, nullptr);
        job->MakeMovie(master, movieRect);
        EXPECT_EQ(gTaskManager->TaskCount(), 2);
        job.reset();
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
    }
}

// Follows a movie the whole way: queued frames, drawn frames, the written file, and the file read
// back.
TEST_F(GGraphPanePicturesTest, FrameTasksDrawTheFramesAndTheJobWritesTheMovie)
{
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    const std::filesystem::path folder = QtWindowsTest::ScreenshotDir() / "graph-movie";
    // Files of an earlier run are removed, so what is found later was written by this one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FSSpec folderSpec;
    ASSERT_EQ(FSPathMakeFSSpec(folder.string(), &folderSpec), noErr);
    SInt32 folderID = 0;
    Boolean isFolder = false;
    ASSERT_EQ(FSpGetDirectoryID(&folderSpec, &folderID, &isFolder), noErr);

    MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(&mGraph->workspace, nullptr, 59, SString());
    job->SetMovieFolder(folderID);
    // No window is to open for the movie, so the test reaches it through the job.
    job->SetShowMovie(false);
    Rect movieRect;
    PicList* master = mPane->MakeTimePicList(3, movieRect, false, true, job);
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->GetCount(), 3u);
    // The item numbers are saved now, because running the tasks empties the queue that holds them.
    const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
    ASSERT_EQ(tasks.size(), 3u);

    // The frame tasks replace each placeholder with the frame's plot.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(job->PendingTasks(), 0);
    for (size_t i = 0; i < tasks.size(); ++i) {
        auto* frame = dynamic_cast<PicList*>(master->GetItem(SInt32(i) + 1));
        ASSERT_NE(frame, nullptr);
        SString title;
        // The plot takes the placeholder's own position in the frame, so the saved number now
        // leads to an item with a different title.
        frame->GetItem(tasks[i].index)->GetTitle(title);
        EXPECT_NE(std::string(title.Data(), size_t(title.Length())), "Time Movie Frame") << "frame " << i;
    }
    const RenderedGraphPicture first = RenderGraphPicture(*master->GetItem(1), movieRect,
                                         (QtWindowsTest::ScreenshotDir() / "graph-movie-frame-1.png").string());
    EXPECT_GT(first.CountIn(kPicPlotRect, graphpanetest::IsMarked), 100) << "an empty frame";

    // All frames are drawn by now, so the job writes the movie within this call and is finished
    // when it returns. The list belongs to the job from here on.
    job->MakeMovie(master, movieRect);
    EXPECT_TRUE(job->IsFinished());
    ASSERT_NE(job->GetMovie(), nullptr);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // The file is read twice, once for its sizes and frame durations alone and once with its
    // frames decoded, so an error in one reader is not hidden by the other.
    const std::string path = FSSpecPath(job->GetMovie()->GetTempFile());
    const QTMovieFileInfo info = QTProbeMovieFile(path);
    EXPECT_EQ(info.durations.size(), 3u);
    auto back = QTMovie::ReadFile(path);
    EXPECT_EQ(back->FrameCount(), 3);
    EXPECT_EQ(info.width, movieRect.right - movieRect.left);
    // The title strip above the graph's frame is in the movie too.
    EXPECT_EQ(info.height, movieRect.bottom - movieRect.top);
    ASSERT_EQ(back->FrameCount(), 3);
    // Three bytes per pixel, rows from the top. The reference points into the movie that was read
    // back, which therefore has to stay alive below.
    const std::vector<UInt8>& rgb = *back->Frames()[0].rgb;
    int strip = 0;
    // The first 20 rows of the movie are the rows -20 to 0 of the graph. A pixel counts as dark
    // when its first colour byte is below 0x80.
    for (SInt32 v = 0; v < 20; ++v)
        for (SInt32 h = 0; h < info.width; ++h) strip += rgb[size_t((v * info.width + h) * 3)] < 0x80 ? 1 : 0;
    EXPECT_GT(strip, 20) << "no time label in the first frame";
}

// After plotting, a pane may have lost its picture or its bitmap. The export should plot again
// only if the form this graph type is drawn from is gone.
TEST_F(GGraphPanePicturesTest, TheExportedFormFollowsTheGraphTypeAndReplotsOnlyAMissingForm)
{
    struct Case {
        const char* name;
        UInt32 type;
        const char* y;
        bool dropPicture, dropBitmap;
        bool replotted;   // the pane's plot picture was made anew
    };
    const Case cases[] = {
        {"density, bitmap kept: drawn from the bitmap", kGraphTypeDensity, "SSC-A", true, false, false},
        {"density, bitmap purged: plotted again", kGraphTypeDensity, "SSC-A", false, true, true},
        {"histogram, picture purged: plotted again as vectors", kGraphTypeHistogram, "", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PICTURES_OPEN_OR_SKIP("FSC-A", c.y, c.type);
        // Called after Open has plotted, so the pane starts from a finished plot with one form
        // taken away.
        mPane->DropForms(c.dropPicture, c.dropBitmap);
        std::unique_ptr<Pic> pic(mPane->GetPicture(-1));
        ASSERT_NE(pic, nullptr);
        // A plot brings back the form that had gone.
        const bool replotted = c.dropPicture ? mPane->GetPlotPicture() != nullptr : mPane->GetPlotBitmap() != nullptr;
        // Looks only at the form that was dropped. A density plot without its picture can be
        // exported from the bitmap, so the picture stays null; a histogram needs the picture and
        // gets it back.
        EXPECT_EQ(replotted, c.replotted);
        const Rect frame = pic->OriginalRect();
        const RenderedGraphPicture shot = RenderGraphPicture(*pic, frame, "");
        EXPECT_GT(shot.CountIn(kPicPlotRect, graphpanetest::IsMarked), 200) << "an empty plot";
    }
}

// Stopping the layout halfway has to undo the frames already made, although their tasks are in the
// queue.
TEST_F(GGraphPanePicturesTest, CancellingWhileParameterFramesAreLaidOutDiscardsTheList)
{
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
    GParameter* fsc = mGraph->sample->FindParmByName(SString("FSC-A"), true);
    ASSERT_NE(fsc, nullptr);
    MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(&mGraph->workspace, nullptr, 60, SString());
    TheProgressDouble().Reset();
    // The person stops the layout at the third frame.
    TheProgressDouble().stopAnswers.Push(false, false, true);
    Rect movieRect = {0, 0, 0, 0};
    std::unique_ptr<PicList> master(mPane->MakeParameterPicList(8, fsc, true, movieRect, false, false, job));
    EXPECT_EQ(master, nullptr);
    const std::vector<MovieFrameTaskFields> tasks = QueuedMovieFrameTasks();
    EXPECT_EQ(tasks.size(), 2u);
    for (const MovieFrameTaskFields& t : tasks) {
        EXPECT_EQ(ResolveTaskReference<PicList>(t.listReference), nullptr);
        // The sample still has its parameter. It is the reference given to the tasks that has been
        // withdrawn.
        EXPECT_EQ(ResolveTaskReference<GParameter>(t.parameterReference), nullptr);
    }
    // The list is null here, and this call also clears the two leftover tasks from the queue and
    // finishes the job.
    job->MakeMovie(master.release(), movieRect);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_TRUE(job->IsFinished());
    // The scripted answers are shared by the tests, so none may be left for the next one.
    TheProgressDouble().Reset();
}

// Runs the command as a whole, with a job it makes for itself, and checks what a person sees
// before, during and after the drawing.
TEST_F(GGraphPanePicturesTest, TheParameterMovieCommandEndsInAMovieWindowOfItsFrames)
{
    PICTURES_OPEN_OR_SKIP("FSC-A", "SSC-A", kGraphTypeDotPlot);
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    // The movie window is built by class tag, so its classes have to be registered before the
    // command runs.
    TRegistrar<SMovieWindow>::Register('MvWn');
    TRegistrar<SMoovCommander>::Register('SMvC');
    GParameter* fsc = mGraph->sample->FindParmByName(SString("FSC-A"), true);
    ASSERT_NE(fsc, nullptr);
    const size_t windows = CountMovieWindowsOpen();
    mPane->MakeParameterMovie(4, fsc, true, false, true);
    EXPECT_EQ(gTaskManager->TaskCount(), 4);
    EXPECT_EQ(CountMovieWindowsOpen(), windows) << "a movie before its frames were drawn";
    // The job shows what it makes and how many frames are still to draw.
    const std::vector<MultiTaskPlaceHolder*> jobs = ShownMovieJobWindows();
    ASSERT_EQ(jobs.size(), 1u);
    // A Pascal string: the first byte is the length and the characters start at the second, hence
    // the text + 1 and text[0] below.
    Str255 text;
    jobs[0]->FindPaneByID('Titl')->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]),
              GetQyntelMessage(kQyntelAnimationStrings, 60));
    jobs[0]->FindPaneByID('Itm#')->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "4");
    // With true a single task runs, which takes the waiting frames from 4 to 3.
    gTaskManager->DoTasks(true);
    jobs[0]->FindPaneByID('Itm#')->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "3");
    // The bar counts in thousandths: one frame of four is 1000 / 4 = 250.
    EXPECT_EQ(jobs[0]->FindPaneByID('PBar')->GetValue(), 250);
    // The last of the three remaining tasks completes the job, which then opens the movie and goes
    // away. The pointers in jobs must not be used after this.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_TRUE(ShownMovieJobWindows().empty()) << "the job's window outlived the job";
    ASSERT_EQ(CountMovieWindowsOpen(), windows + 1);
    SMovieWindow* window = nullptr;
    for (LWindow* w : LWindow::WindowList())
        if (auto* m = dynamic_cast<SMovieWindow*>(w)) window = m;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetMovie(), nullptr);
    // Each of the four frames is shown for one frameDuration.
    EXPECT_EQ(window->GetMovie()->GetDuration(), 4 * frameDuration);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}
